// The application context: every constant the shell needs about this application, built once at start-up.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "permissions.hpp"
#include "shell/assets.hpp"
#include "util/semver.hpp"

namespace hooks {
struct TestHooks;  // hooks/hooks.hpp
}

namespace config {

// The application's identifier, which also names its data folder.
inline constexpr std::string_view identifier = "com.tovrin.quillpane";

// The shell's own origins. The app page and the preview documents live in different origins, so that a
// preview's scripts never share the app's origin (and with it the command channel and the app's storage).
inline constexpr std::string_view app_scheme = "quillpane";
inline constexpr std::string_view app_origin = "quillpane://app";
inline constexpr std::string_view preview_scheme = "quillpane-preview";
inline constexpr std::string_view preview_origin = "quillpane-preview://frame";

// Fields marked "table only" are kept so that the compiled-in table is the whole configuration: nothing in the
// program reads them.
struct WindowConfig {
    std::string label;
    std::string url;  // a page of the app's own assets
    std::string title;
    int width = 800, height = 600;
    std::optional<int> min_width, min_height;
    bool create = true, visible = true, resizable = true;
    // Table only.
    std::optional<int> max_width, max_height;
    std::optional<int> x, y;
    bool center = false;
    bool focus = true, decorations = true, maximizable = true, minimizable = true, closable = true,
         drag_drop_enabled = true;
    bool fullscreen = false, maximized = false, transparent = false, always_on_top = false, skip_taskbar = false,
         incognito = false, zoom_hotkeys_enabled = false;
};

struct SecurityConfig {
    std::string csp;
    // Table only.
    bool freeze_prototype = false;
    bool shell_may_modify_csp = true;  // the asset server adds its hashes and nonces
    bool asset_protocol_enabled = false;
    std::string pattern = "brownfield";
};

// Table only.
struct BuildConfig {
    std::string dev_url;       // parsed at build time
    std::string frontend_dist;  // a folder: pages come from the compiled-in table
};

struct PackageInfo {
    std::string name;          // table only
    std::string version_text;  // table only
    util::SemVer version;
    std::string authors;       // table only
    std::string description;   // table only
    std::string package_name;  // table only
};

struct Config {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    SecurityConfig security;
    BuildConfig build;
    std::vector<std::string> bundle_icons;  // table only
    // Settings of the platform services by service key; only "updater" has any.
    std::unordered_map<std::string, nlohmann::ordered_json> plugins;
};

// The application's own folders, put together once at start from the XDG variables and the identifier.
struct Folders {
    std::string data;     // $XDG_DATA_HOME/<identifier>: the web view's storage, the folder's lock, logs, the unsaved copy
    std::string cache;    // $XDG_CACHE_HOME/<identifier>
    std::string runtime;  // $XDG_RUNTIME_DIR/<identifier> (else under the cache folder): the hand-over socket
};

// The folders of `identifier` as the environment names them now.
Folders folders_of(std::string_view identifier);

struct Context {
    Config config;
    Folders folders;
    PackageInfo package;
    shell::AssetTable assets;
    std::span<const std::uint8_t> default_window_icon;  // 32 × 32 RGBA
    const CommandPermissions* permissions = nullptr;
};

// The stored content-security policy of the app's pages.
std::string content_security_policy();
// The service settings object of the update service, keys in order active, dialog, endpoints, pubkey.
nlohmann::ordered_json updater_settings();

// Builds the context around the asset table and the window icon; the test program's hooks, if any, run first. A
// constant that fails to parse is a programming error and throws (the context thread turns that into exit code 101).
Context build_context(shell::AssetTable assets, std::span<const std::uint8_t> window_icon,
                      const hooks::TestHooks* test = nullptr);

}  // namespace config

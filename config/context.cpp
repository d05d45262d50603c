/*
 * Assembles the shell's start-up context from compile-time constants, the caller's asset table and
 * icon, and folders taken from the environment. The settings are filled in first, the folders are
 * derived from their identifier, and the whole is then moved into the context, where the later
 * steps read it. The version text and the permission grants are parsed on the way, so a bad
 * constant ends the build with an exception.
 */
#include "context.hpp"

#include <stdexcept>

#include "hooks/hooks.hpp"
#include "shell/xdg.hpp"
#include "version.hpp"

namespace config {

namespace {

// The space goes in only once out holds text, so {"'self'", "data:"} gives "'self' data:" and an
// empty list gives an empty string.
std::string join(const std::vector<std::string>& sources) {
    std::string out;
    for (const auto& s : sources) out += (out.empty() ? "" : " ") + s;
    return out;
}

}  // namespace

std::string content_security_policy() {
    const std::string pages = "https://" QP_PAGES_HOST;
    const std::vector<std::pair<std::string, std::vector<std::string>>> directives = {
        {"default-src", {"'self'", std::string(app_scheme) + ":"}},
        {"script-src", {"'self'", "'unsafe-inline'", "'wasm-unsafe-eval'"}},
        {"style-src", {"'self'", "'unsafe-inline'"}},
        {"img-src", {"'self'", "data:", "blob:", "https:"}},
        {"font-src", {"'self'", "data:"}},
        {"connect-src", {"'self'", "https://api.github.com", pages, "https://github.com", "http://localhost:*",
                         "ws://localhost:*"}},
        {"worker-src", {"'self'", "blob:"}},
        // The preview runs in the shell's preview origin, a frame of its own.
        {"frame-src", {"'self'", "blob:", "data:", std::string(preview_origin)}},
    };
    std::string out;
    // Each directive closes with its own semicolon, the last one too, as in "font-src 'self'
    // data:; connect-src ...;".
    for (const auto& [name, sources] : directives) out += (out.empty() ? "" : " ") + name + " " + join(sources) + ";";
    return out;
}

nlohmann::ordered_json updater_settings() {
    nlohmann::ordered_json updater = nlohmann::ordered_json::object();
    updater["active"] = true;
    updater["dialog"] = false;
    updater["endpoints"] = nlohmann::ordered_json::array({"https://" QP_PAGES_HOST "/tovrin-quillpane/updater/latest.json"});
    updater["pubkey"] = QP_UPDATER_PUBKEY;
    return updater;
}

Folders folders_of(std::string_view identifier) {
    std::string own = "/" + std::string(identifier);
    return {shell::xdg::data_home() + own, shell::xdg::cache_home() + own, shell::xdg::runtime_dir_or_cache() + own};
}

Context build_context(shell::AssetTable assets, std::span<const std::uint8_t> window_icon, const hooks::TestHooks* test) {
    if (test && test->before_context) test->before_context();
    Config c;
    c.product_name = "Tovrin Quillpane";
    c.version = std::string(release_version());
    c.identifier = std::string(identifier);

    WindowConfig main;
    main.label = "main";
    main.url = "index.html";
    main.title = "Tovrin Quillpane";
    main.width = 1400;
    main.height = 900;
    main.min_width = 800;
    main.min_height = 500;
    main.center = false;  // the Linux session step centres it
    c.windows.push_back(main);

    c.security.csp = content_security_policy();

    c.build.dev_url = "http://localhost:5173/";
    c.build.frontend_dist = "../dist";

    c.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
    c.plugins.emplace("updater", updater_settings());

    Context ctx;
    // Must come before the move below, which leaves c's strings unspecified; from there on they
    // are read through ctx.config.
    ctx.folders = folders_of(c.identifier);
    ctx.config = std::move(c);
    ctx.assets = std::move(assets);

    auto version = util::SemVer::parse(ctx.config.version);
    if (!version) throw std::runtime_error("invalid package version: " + ctx.config.version);
    ctx.package = {ctx.config.product_name, ctx.config.version, *version, "Tovrin Studio",
                   "Tovrin Quillpane \u2014 live HTML/CSS/JS editor", "tovrin-quillpane"};
    // Only a view is stored, so the icon's bytes must outlive the context.
    ctx.default_window_icon = window_icon;

    // This result serves only as a check: a pattern that fails to parse becomes an exception here,
    // where command_permissions() would abort. The context then points at that function's
    // process-wide table, not at this local one, so the pointer stays valid after the return.
    auto permissions = build_command_permissions();
    if (!permissions) throw std::runtime_error("invalid command permissions: " + permissions.error());
    ctx.permissions = &command_permissions();
    return ctx;
}

}  // namespace config

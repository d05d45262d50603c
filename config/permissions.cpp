/*
 * Turns a fixed list of grants into a lookup table and answers from it whether a window may run a
 * command. The grants are listed in order; those with commands are spread over the allowed map,
 * one entry per command, and those without go into global scopes. One table is built on first use
 * and kept for the process, while the check and scope functions work on whichever table they are
 * handed. A key the table does not hold is refused.
 */
#include "permissions.hpp"

#include <initializer_list>

#include "shell/preview_protocol.hpp"

namespace config {
namespace {

// One single permission after its grant has been resolved through the catalogue's sets.
struct Permission {
    // Several permissions may share one key; their commands and URLs add up in the table.
    std::string_view key;  // catalogue key, "core:window" for the shell's own services
    std::vector<std::string_view> commands;
    // A permission without commands contributes only to the global scope of its key.
    std::vector<std::string_view> url_allow;
};

// The eleven grants of window "main", resolved in grant order. Each inner block is one grant.
std::vector<Permission> resolved_grants() {
    // Grant order is kept and repeats are not removed, which decides the order of the entries and
    // scope values in the finished table.
    std::vector<Permission> out;
    auto add = [&](std::initializer_list<Permission> ps) { out.insert(out.end(), ps); };

    // core:default — the nine core default sets.
    add({
        {"core:app",
         {"version", "name", "toolkit_version", "identifier", "bundle_type", "supports_multiple_windows",
          "register_listener", "remove_listener"}, {}},
        {"core:event", {"listen", "unlisten", "emit", "emit_to"}, {}},
        {"core:image", {"new", "from_bytes", "from_path", "rgba", "size"}, {}},
        {"core:menu",
         {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
          "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled",
          "set_accelerator", "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked",
          "set_checked", "set_icon"}, {}},
        {"core:path",
         {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"}, {}},
        {"core:resources", {"close"}, {}},
        {"core:tray",
         {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
          "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template", "set_show_menu_on_left_click"}, {}},
        {"core:webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}, {}},
        {"core:window",
         {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
          "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
          "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title", "current_monitor",
          "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position", "theme",
          "is_always_on_top", "activity_name", "scene_identifier", "internal_toggle_maximize"}, {}},
    });
    // dialog:default, dialog:allow-open, dialog:allow-save
    add({{"dialog", {"message"}, {}}, {"dialog", {"save"}, {}}, {"dialog", {"open"}, {}}});
    // The default set above already grants this command, so "plugin:dialog|open" gets two equal
    // entries. The check stops at the first match, so the repeat changes no answer.
    add({{"dialog", {"open"}, {}}});
    add({{"dialog", {"save"}, {}}});
    // fs:default: create-app-specific-dirs, read-app-specific-dirs-recursive, deny-default's two members.
    add({
        {"fs", {"mkdir", "scope-app-index"}, {}},
        {"fs",
         {"read_dir", "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "exists",
          "scope-app-recursive"}, {}},
        {"fs", {}, {}},
        {"fs", {}, {}},
    });
    // fs:allow-read-text-file, fs:allow-write-file, fs:allow-write-text-file
    add({{"fs", {"read_text_file"}, {}}});
    add({{"fs", {"write_file", "open", "write"}, {}}});
    add({{"fs", {"write_text_file"}, {}}});
    // opener:default
    add({
        {"opener", {"open_url"}, {}},
        {"opener", {"reveal_item_in_dir"}, {}},
        {"opener", {}, {"mailto:*", "tel:*", "http://*", "https://*"}},
    });
    // updater:default
    add({{"updater", {"check"}, {}}, {"updater", {"download"}, {}}, {"updater", {"install"}, {}},
         {"updater", {"download_and_install"}, {}}});
    // preview:default — the shell's own preview view, placed and fed by the app page.
    {
        namespace preview = shell::preview::protocol;
        add({{preview::plugin, {preview::command::last_end, preview::command::layout, preview::command::load, preview::command::prepare}, {}}});
    }
    return out;
}

constexpr std::string_view kWindowPattern = "main";

// Builds the key that the page's calls are checked under. The "core:" prefix, five characters, is
// dropped: "core:window" with "title" gives "plugin:window|title", while "fs" with "write_file"
// gives "plugin:fs|write_file".
std::string command_key(std::string_view catalogue_key, std::string_view command) {
    if (catalogue_key.starts_with("core:")) catalogue_key.remove_prefix(5);
    return "plugin:" + std::string(catalogue_key) + "|" + std::string(command);
}

}  // namespace

shell::Result<CommandPermissions> build_command_permissions() {
    auto window = shell::Glob::parse(kWindowPattern);
    if (!window) return shell::fail(window.error());

    CommandPermissions table;
    for (const Permission& p : resolved_grants()) {
        // A permission takes one path or the other: URLs listed beside commands would be ignored.
        if (p.commands.empty()) {
            // The lookup creates the scope even when there are no URLs to add. The two empty fs
            // permissions therefore leave an empty "fs" scope, which global_scope returns instead
            // of nullptr, and the opener's gets four {"url": ...} objects.
            Scope& scope = table.global_scopes[std::string(p.key)];
            for (auto url : p.url_allow) scope.allow.push_back(shell::Json{{"url", url}});
            continue;
        }
        for (auto command : p.commands) {
            PermissionEntry entry;
            // The entry keeps local = true and no webview patterns, so it can match only by window
            // label and only for a page of the app's own origin.
            entry.window_patterns.push_back(*window);
            table.allowed[command_key(p.key, command)].push_back(std::move(entry));
        }
    }
    return table;
}

const CommandPermissions& command_permissions() {
    // A function-local static is initialised once even when threads race to the first call, and
    // the reference stays valid until the program ends.
    static const CommandPermissions table = [] {
        auto built = build_command_permissions();
        if (!built) std::abort();  // the one pattern is a constant that parses
        return std::move(*built);
    }();
    return table;
}

// With the built table, "plugin:fs|write_file" from window "main" is allowed, but the same key
// with local_origin false is refused, since no entry has local set to false.
bool allowed(const CommandPermissions& table, std::string_view window_label, std::string_view key,
             std::string_view webview_label, bool local_origin) {
    std::string k(key);
    // A denial is looked up by key alone, so it overrides every grant of that key whatever the
    // window or origin. The builder above puts nothing in this map.
    if (table.denied.contains(k)) return false;
    auto it = table.allowed.find(k);
    if (it == table.allowed.end()) return false;
    for (const PermissionEntry& entry : it->second) {
        if (entry.local != local_origin) continue;
        // A match on either label is enough: a webview pattern can admit the call even when no
        // window pattern does.
        for (const auto& p : entry.webview_patterns)
            if (p.matches(webview_label)) return true;
        for (const auto& p : entry.window_patterns)
            if (p.matches(window_label)) return true;
    }
    return false;
}

bool allowed(std::string_view window_label, std::string_view key) {
    return allowed(command_permissions(), window_label, key);
}

std::string acl_refusal(std::string_view key) { return "Command " + std::string(key) + " not allowed by ACL"; }

// The pointer leads into the caller's table, so it must not be used after that table is gone.
const Scope* global_scope(const CommandPermissions& table, std::string_view catalogue_key) {
    auto it = table.global_scopes.find(std::string(catalogue_key));
    return it == table.global_scopes.end() ? nullptr : &it->second;
}

std::vector<shell::Glob> opener_url_patterns(const CommandPermissions& table) {
    std::vector<shell::Glob> out;
    if (const Scope* scope = global_scope(table, "opener")) {
        for (const auto& value : scope->allow) {
            // Scope values may be JSON of any kind, so the shape is checked before the read and
            // other entries are passed over.
            if (!value.is_object() || !value.contains("url") || !value["url"].is_string()) continue;
            // A pattern that does not parse is left out without an error, so the result can be
            // shorter than the scope's list.
            if (auto glob = shell::Glob::parse(value["url"].get<std::string>())) out.push_back(std::move(*glob));
        }
    }
    return out;
}

}  // namespace config

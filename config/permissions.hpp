// The compiled-in command permission table of the page's platform-service calls.
// The command channel checks every "plugin:" call with config::allowed(window_label, key) before it runs,
// and refuses with config::acl_refusal(key). The program's own host commands are not checked.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/glob.hpp"
#include "shell/result.hpp"

namespace config {

struct PermissionEntry {
    bool local = true;  // the page served by the shell from the embedded front end
    std::optional<std::string> remote_url;  // pattern of a remote context; kept for the table, nothing reads it
    std::vector<shell::Glob> window_patterns;
    std::vector<shell::Glob> webview_patterns;
    std::optional<std::uint64_t> scope;
};

// Values are JSON of any kind; allow and deny keep their order of resolution.
struct Scope {
    std::vector<shell::Json> allow;
    std::vector<shell::Json> deny;
};

struct CommandPermissions {
    std::map<std::string, std::vector<PermissionEntry>> allowed;
    std::map<std::string, std::vector<PermissionEntry>> denied;
    std::map<std::uint64_t, Scope> command_scopes;
    std::map<std::string, Scope> global_scopes;
    bool app_command_check = false;
};

// Resolves the program's grants; fails only when a window pattern does not parse.
shell::Result<CommandPermissions> build_command_permissions();

// The table of this process, built on first use (the context build calls it first).
const CommandPermissions& command_permissions();

// Whether `key` ("plugin:fs|write_file") may run for a page of the app's own origin in the window `window_label`.
bool allowed(const CommandPermissions& table, std::string_view window_label, std::string_view key,
             std::string_view webview_label = {}, bool local_origin = true);
bool allowed(std::string_view window_label, std::string_view key);

std::string acl_refusal(std::string_view key);

// The global scope of a catalogue key ("opener", "fs"); nullptr when the table has none.
const Scope* global_scope(const CommandPermissions& table, std::string_view catalogue_key);

// The URL patterns of the opener's global scope, in order.
std::vector<shell::Glob> opener_url_patterns(const CommandPermissions& table);

}  // namespace config

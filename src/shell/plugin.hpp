// A platform service reached by the page as "plugin:<service>|<command>".
#pragma once

#include <string>
#include <string_view>

#include "shell/app.hpp"

namespace shell {

class Plugin {
public:
    virtual ~Plugin() = default;
    // The service name of its command keys, e.g. "fs" in "plugin:fs|write_text_file".
    virtual std::string_view name() const = 0;
    // Called on the event-loop thread after the permission check; replies through call.reply.
    // Returns false for a command the service does not know.
    virtual bool handle(App& app, const std::string& command, CommandCall& call) = 0;
};

// Splits "plugin:fs|read_text_file" into {"fs", "read_text_file"}; false for any other form.
inline bool split_plugin_command(std::string_view name, std::string_view& service, std::string_view& command) {
    constexpr std::string_view prefix = "plugin:";
    if (!name.starts_with(prefix)) return false;
    name.remove_prefix(prefix.size());
    auto bar = name.find('|');
    if (bar == std::string_view::npos || bar == 0 || bar + 1 == name.size()) return false;
    service = name.substr(0, bar);
    command = name.substr(bar + 1);
    return true;
}

}  // namespace shell

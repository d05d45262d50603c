// The shell's side of the command channel, free of GTK: routing of a page's call and the listener table
// behind broadcast events.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.hpp"
#include "shell/plugin.hpp"

namespace shell {

// Letters, digits, "-", "/", ":" and "_", at least one.
bool valid_event_name(std::string_view name);

// Who listens to what, per web view. Ids count up across the application and are never reused.
class ListenerTable {
public:
    std::uint64_t listen(std::uint64_t webview, const std::string& event);
    void unlisten(std::uint64_t webview, const std::string& event, std::uint64_t id);
    // A page that navigated or a view that went away keeps no listeners.
    void forget(std::uint64_t webview);
    // Listener ids of one view for one event, oldest first.
    std::vector<std::uint64_t> ids(std::uint64_t webview, std::string_view event) const;
    // Whether a page of any view listens to the event.
    bool any(std::string_view event) const;

private:
    std::uint64_t next_ = 1;
    std::map<std::uint64_t, std::map<std::string, std::set<std::uint64_t>, std::less<>>> table_;
};

// The script that hands one broadcast to the page's dispatcher; null payloads and odd bytes are safe.
std::string delivery_script(const std::vector<std::uint64_t>& ids, std::string_view event, const Json& payload);

// The reply envelope the isolated bridge script unpacks: {"ok":true,"value":…} or {"ok":false,"error":"…"}.
std::string reply_envelope_ok(const std::string& value_json);
std::string reply_envelope_error(std::string_view error);

struct CommandRouter {
    // Permission check of "plugin:" calls and its refusal text.
    std::function<bool(std::string_view window_label, std::string_view key)> allowed;
    std::function<std::string(std::string_view key)> refusal;
    std::map<std::string, std::unique_ptr<Plugin>, std::less<>> plugins;  // by service name
    CommandHandler handler;
    ListenerTable listeners;

    // Routes one call from `webview`: the shell's event service, a platform service, or the command handler.
    // Every path ends in exactly one reply, now or later.
    void route(App& app, CommandCall& call, std::uint64_t webview);
};

}  // namespace shell

// The shell's side of the command channel, free of GTK: routing of a page's call, and the listener table and
// the inbox behind broadcast events.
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

// The events on their way to each page. The page's bridge keeps one ask for them open, which the host holds
// until it has some and then answers with all it has, oldest first. The bridge asks again once the page's
// listeners have run them: that next ask is what runs their `delivered`.
class EventInbox {
public:
    // Answers a held ask with the JSON list of messages, each {"ids":[…],"event":"…","payload":…}.
    using Answer = std::function<void(const std::string& messages)>;

    // The page's ask: the batch it was answered with before has run. Answered now when events wait, else held
    // (in place of one still held, which is answered with an empty list).
    void ask(std::uint64_t webview, Answer answer);
    // An event for the listeners `ids` of the page in `webview`; `delivered` runs once the page has run them.
    void put(std::uint64_t webview, const std::vector<std::uint64_t>& ids, std::string_view event, const Json& payload,
             std::function<void()> delivered);
    // A page that navigated or a view that went away: its held ask goes unanswered, its events are never run,
    // and their `delivered` run now, so that nothing waits for them.
    void forget(std::uint64_t webview);

private:
    struct Page {
        Answer held;
        Json waiting = Json::array();
        std::vector<std::function<void()>> waiting_done;  // of the events in `waiting`
        std::vector<std::function<void()>> handed_done;   // of the batch the page runs now
    };
    void answer(Page& page);

    std::map<std::uint64_t, Page> pages_;
};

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
    EventInbox inbox;

    // Routes one call from `webview`: the shell's event service, a platform service, or the command handler.
    // Every path ends in exactly one reply, now or later.
    void route(App& app, CommandCall& call, std::uint64_t webview);
};

}  // namespace shell

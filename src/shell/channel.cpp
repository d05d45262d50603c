/*
 * Answers a page's command calls and keeps, per web view, what event delivery needs. A call goes
 * by its name to the event service, a platform service or the application's handler, and the event
 * service writes the listener table. The inbox pairs a page's ask with waiting events, whichever
 * comes first, and replies once it has both. Nothing here locks, so calls on the same objects must
 * not overlap.
 */
#include "shell/channel.hpp"

#include <cctype>

namespace shell {

bool valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '-' && c != '/' && c != ':' && c != '_') return false;
    return true;
}

std::uint64_t ListenerTable::listen(std::uint64_t webview, const std::string& event) {
    auto id = next_++;
    table_[webview][event].insert(id);
    return id;
}

void ListenerTable::unlisten(std::uint64_t webview, const std::string& event, std::uint64_t id) {
    auto view = table_.find(webview);
    if (view == table_.end()) return;
    auto ev = view->second.find(event);
    if (ev == view->second.end()) return;
    ev->second.erase(id);
    // An event's key goes with its last listener: any() tests only for the key and would otherwise
    // report listeners that are gone.
    if (ev->second.empty()) view->second.erase(ev);
}

void ListenerTable::forget(std::uint64_t webview) { table_.erase(webview); }

std::vector<std::uint64_t> ListenerTable::ids(std::uint64_t webview, std::string_view event) const {
    auto view = table_.find(webview);
    if (view == table_.end()) return {};
    auto ev = view->second.find(event);
    if (ev == view->second.end()) return {};
    return {ev->second.begin(), ev->second.end()};
}

bool ListenerTable::any(std::string_view event) const {
    for (const auto& [view, events] : table_)
        if (events.contains(event)) return true;
    return false;
}

namespace {

// Bytes that are not valid UTF-8 become replacement characters; the default handler would throw
// instead.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

void EventInbox::ask(std::uint64_t webview, Answer answer) {
    auto& page = pages_[webview];
    // Taken out before answer() below can fill handed_done with the next batch. With A handed out
    // and B waiting, this ask sends [B] first and then runs A's callback, from a local list that a
    // put made by the callback cannot disturb.
    auto ran = std::move(page.handed_done);
    page.handed_done.clear();
    if (page.held) {
        auto older = std::move(page.held);
        older("[]");
    }
    page.held = std::move(answer);
    this->answer(page);
    for (auto& done : ran) done();
}

void EventInbox::put(std::uint64_t webview, const std::vector<std::uint64_t>& ids, std::string_view event,
                     const Json& payload, std::function<void()> delivered) {
    auto& page = pages_[webview];
    page.waiting.push_back({{"ids", ids}, {"event", std::string(event)}, {"payload", payload}});
    page.waiting_done.push_back(std::move(delivered));
    answer(page);
}

void EventInbox::forget(std::uint64_t webview) {
    // Extracted first, so a callback that puts an event for this view starts a new entry and
    // leaves the lists being walked alone.
    auto node = pages_.extract(webview);
    if (node.empty()) return;
    for (auto& done : node.mapped().handed_done) done();
    for (auto& done : node.mapped().waiting_done) done();
}

void EventInbox::answer(Page& page) {
    if (!page.held || page.waiting.empty()) return;
    auto held = std::move(page.held);
    page.held = nullptr;
    auto messages = dump(page.waiting);
    page.waiting = Json::array();
    // Overwrites nothing: the ask now held emptied handed_done, and only answering that ask fills
    // it again.
    page.handed_done = std::move(page.waiting_done);
    page.waiting_done.clear();
    // Called last, with the page already reset, so an ask or put made from within finds consistent
    // state.
    held(messages);
}

std::string reply_envelope_ok(const std::string& value_json) { return "{\"ok\":true,\"value\":" + value_json + "}"; }

std::string reply_envelope_error(std::string_view error) {
    Json envelope = {{"ok", false}, {"error", std::string(error)}};
    return dump(envelope);
}

namespace {

void route_event_service(CommandRouter& router, std::string_view command, CommandCall& call, std::uint64_t webview) {
    const Json& args = call.args;
    auto event_name = [&]() -> Result<std::string> {
        if (!args.is_object() || !args.contains("event") || !args["event"].is_string())
            return fail("invalid args `event` for command `" + std::string(command) + "`: expected a string");
        auto name = args["event"].get<std::string>();
        if (!valid_event_name(name))
            return fail("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
        return name;
    };
    if (command == "listen") {
        auto name = event_name();
        if (!name) return call.reply->reject(name.error());
        call.reply->resolve(router.listeners.listen(webview, *name));
        return;
    }
    if (command == "unlisten") {
        auto name = event_name();
        if (!name) return call.reply->reject(name.error());
        // A negative or fractional id is refused; an unknown one still resolves, as the table
        // ignores it.
        if (!args.contains("eventId") || !args["eventId"].is_number_unsigned())
            return call.reply->reject("invalid args `eventId` for command `unlisten`: expected a listener id");
        router.listeners.unlisten(webview, *name, args["eventId"].get<std::uint64_t>());
        call.reply->resolve(nullptr);
        return;
    }
    call.reply->reject("Command " + call.name + " not found");
}

}  // namespace

void CommandRouter::route(App& app, CommandCall& call, std::uint64_t webview) {
    std::string_view service, command;
    if (split_plugin_command(call.name, service, command)) {
        // Without an `allowed` function each plugin call is refused, the event service's too,
        // since this check comes first.
        if (!allowed || !allowed(call.window_label, call.name))
            return call.reply->reject(refusal ? refusal(call.name) : "Command " + call.name + " not allowed by ACL");
        if (service == "event") return route_event_service(*this, command, call, webview);
        auto plugin = plugins.find(service);
        // A service that returns false must not have replied, because the rejection here is then
        // the call's one reply.
        if (plugin == plugins.end() || !plugin->second->handle(app, std::string(command), call))
            call.reply->reject("Command " + call.name + " not found");
        return;
    }
    if (!handler || !handler(app, call)) call.reply->reject("Command " + call.name + " not found");
}

}  // namespace shell

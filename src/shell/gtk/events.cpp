// Events from the host to the pages: an event runs the listeners its page registered for it, in one window's page
// or in every window's. It reaches a page through the page's inbox (channel.hpp), never as a script the host
// evaluates there: that would run as if the user had just acted in the page.
#include <functional>
#include <memory>
#include <string>

#include "shell/gtk/shell_app.hpp"

namespace shell::gtk {

Status ShellApp::emit(std::string_view event, const Json& payload) {
    if (!valid_event_name(event)) return fail("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
    if (!accepting_.load()) return fail("failed to send message to the webview");
    // Broadcasts may come from any thread; the web views live on the loop.
    post([this, name = std::string(event), copy = payload] { broadcast(name, copy, [] {}); });
    return {};
}

void ShellApp::broadcast(std::string_view event, const Json& payload, std::function<void()> delivered) {
    // A count for each page and one for this loop, so that `delivered` runs once, after the last page.
    struct Waiting {
        std::size_t pages;
        std::function<void()> delivered;
    };
    auto waiting = std::make_shared<Waiting>(Waiting{windows_.size() + 1, std::move(delivered)});
    auto one_done = [waiting] {
        if (--waiting->pages == 0) waiting->delivered();
    };
    for (auto& [label, window] : windows_) window->deliver(event, payload, one_done);
    one_done();
}

void ShellWindow::deliver(std::string_view event, const Json& payload, std::function<void()> delivered) {
    auto ids = app_.router.listeners.ids(id_, event);
    if (ids.empty()) return delivered();  // nothing is kept for a later listener
    app_.router.inbox.put(id_, ids, event, payload, std::move(delivered));
}

}  // namespace shell::gtk

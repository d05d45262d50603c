// Events from the host to the pages: an event runs the listeners its page registered for it, in one window's page
// or in every window's.
#include <functional>
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "shell/glib_ptr.hpp"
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
    auto script = delivery_script(ids, event, payload);
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(data));
            GError* error = nullptr;
            GPtr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error));
            g_clear_error(&error);
            (*done)();
        },
        new std::function<void()>(std::move(delivered)));
}

}  // namespace shell::gtk

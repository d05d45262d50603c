/*
 * Turns a window's command into a call on that window's PreviewView and settles the reply. The
 * view is looked up anew for each command and never kept. Arguments are parsed before the view is
 * touched, so a malformed call changes nothing in it.
 */
#include "shell/gtk/preview_service.hpp"

#include "shell/preview_protocol.hpp"

namespace shell::gtk {

namespace {

class PreviewService final : public Plugin {
public:
    explicit PreviewService(std::function<PreviewView*(std::string_view)> preview_of) : preview_of_(std::move(preview_of)) {}
    std::string_view name() const override { return preview::protocol::plugin; }
    bool handle(App&, const std::string& command, CommandCall& call) override {
        namespace command_name = preview::protocol::command;
        PreviewView* preview = preview_of_(call.window_label);
        // Checked before the command is matched: without a view, even an unknown command is
        // rejected and counts as handled.
        if (!preview) {
            call.reply->reject("The preview is not available.");
            return true;
        }
        // Read from the marker file, which a load that starts a document removes: ask before
        // loading.
        if (command == command_name::last_end) {
            call.reply->resolve(preview->last_end());
        } else if (command == command_name::layout) {
            auto layout = preview::parse_layout(call.args);
            // The comma drops reject's result and returns true, since a rejected call is still a
            // handled one.
            if (!layout) return call.reply->reject(layout.error()), true;
            preview->layout(std::move(*layout));
            call.reply->resolve(nullptr);
        } else if (command == command_name::prepare) {
            auto next = preview::parse_prepare(call.args);
            if (!next) return call.reply->reject(next.error()), true;
            call.reply->resolve(preview->prepare(std::move(*next)));
        } else if (command == command_name::load) {
            auto load = preview::parse_load(call.args);
            if (!load) return call.reply->reject(load.error()), true;
            // False comes back before anything is sent to the host page.
            if (!preview->load(std::move(*load))) return call.reply->reject(std::string(preview::protocol::error::none_ahead)), true;
            call.reply->resolve(nullptr);
        } else {
            // The only path that leaves the reply unsettled.
            return false;
        }
        return true;
    }

private:
    std::function<PreviewView*(std::string_view)> preview_of_;
};

}  // namespace

std::unique_ptr<Plugin> preview_service(std::function<PreviewView*(std::string_view)> preview_of) {
    return std::make_unique<PreviewService>(std::move(preview_of));
}

}  // namespace shell::gtk

// The command channel of the app's page: the page world's invoke() and the bridge in an isolated world of the
// top frame that alone may post to the host (channel/*.js), and the host's side, which routes each call and
// answers it once, and holds the bridge's ask for the page's events.
#include <atomic>
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "channel_scripts.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/gtk/command_channel.hpp"
#include "shell/gtk/shell_app.hpp"
#include "util/json.hpp"

namespace shell::gtk {

namespace {

constexpr const char* channel_name = "quillpane";
constexpr const char* bridge_world = "quillpane-bridge";
constexpr const char* request_event = "quillpane-invoke";
constexpr const char* reply_event = "quillpane-reply";
constexpr const char* deliver_event = "quillpane-deliver";
// The bridge's ask for the page's events: no command (those are JSON objects).
constexpr std::string_view inbox_ask = "inbox";

// A script of the channel, called with the names both sides use.
std::string channel_script(std::string_view source) {
    Json names = {{"origin", config::app_origin},
                  {"handler", channel_name},
                  {"requestEvent", request_event},
                  {"replyEvent", reply_event},
                  {"deliverEvent", deliver_event},
                  {"inbox", inbox_ask}};
    return std::string(source) + "(" + names.dump() + ");\n";
}

// One page call's reply: resolves or rejects the page's promise on the event loop, once.
class ShellReply final : public Reply {
public:
    ShellReply(ShellApp& app, WebKitScriptMessageReply* reply, JSCContext* context)
        : app_(app), reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
    ~ShellReply() override {
        // Unanswered (a task dropped its reply): the promise is left pending, as for a restart.
        auto* reply = reply_;
        auto* context = context_;
        if (app_.accepting()) app_.post([reply, context] {
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    }
    void resolve(const Json& value) override { send(reply_envelope_ok(value.dump(-1, ' ', false, Json::error_handler_t::replace))); }
    void resolve_ordered(const OrderedJson& value) override {
        send(reply_envelope_ok(value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace)));
    }
    void reject(const std::string& error) override { send(reply_envelope_error(error)); }

private:
    void send(std::string envelope) {
        if (answered_.exchange(true)) return;
        auto* reply = webkit_script_message_reply_ref(reply_);
        auto* context = JSC_CONTEXT(g_object_ref(context_));
        app_.post([reply, context, envelope = std::move(envelope)] {
            GPtr<JSCValue> value(jsc_value_new_string(context, envelope.c_str()));
            webkit_script_message_reply_return_value(reply, value.get());
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        });
    }

    ShellApp& app_;
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
    std::atomic<bool> answered_{false};
};

// Only the app's own top-level page: the sending view must still show the app origin.
bool shows_app_page(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    return uri && std::string_view(uri).starts_with(std::string(config::app_origin) + "/");
}

}  // namespace

GPtr<WebKitUserContentManager> create_channel_content() {
    using UserScript = GOwned<WebKitUserScript, webkit_user_script_unref>;
    GPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    auto page = channel_script(channel_scripts::page_world_js), bridge = channel_script(channel_scripts::bridge_world_js);
    UserScript page_script(webkit_user_script_new(page.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    UserScript bridge_script(webkit_user_script_new_for_world(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                              WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bridge_world,
                                                              nullptr, nullptr));
    webkit_user_content_manager_add_script(content.get(), page_script.get());
    webkit_user_content_manager_add_script(content.get(), bridge_script.get());
    webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), channel_name, bridge_world);
    return content;
}

const char* channel_message_signal() {
    static const std::string signal = std::string("script-message-with-reply-received::") + channel_name;
    return signal.c_str();
}

EventInbox::Answer read_inbox_ask(WebKitWebView* sender, JSCValue* value, WebKitScriptMessageReply* reply) {
    if (!shows_app_page(sender) || !jsc_value_is_string(value)) return nullptr;
    if (GChars text(jsc_value_to_string(value)); std::string_view(text.get()) != inbox_ask) return nullptr;
    // Held on the loop until the page has events; a page that goes away first never gets the answer.
    struct Held {
        GOwned<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply;
        GPtr<JSCContext> context;
    };
    auto held = std::make_shared<Held>();
    held->reply.reset(webkit_script_message_reply_ref(reply));
    held->context.reset(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))));
    return [held](const std::string& messages) {
        GPtr<JSCValue> text(jsc_value_new_string(held->context.get(), messages.c_str()));
        webkit_script_message_reply_return_value(held->reply.get(), text.get());
    };
}

std::unique_ptr<CommandCall> read_command_call(ShellApp& app, WebKitWebView* sender, JSCValue* value,
                                               WebKitScriptMessageReply* reply) {
    auto call = std::make_unique<CommandCall>();
    call->reply = std::make_shared<ShellReply>(app, reply, jsc_value_get_context(value));

    if (!shows_app_page(sender) || !jsc_value_is_string(value)) {
        call->reply->reject("The command channel is open only to the application's own page.");
        return nullptr;
    }
    GChars text(jsc_value_to_string(value));
    auto parsed = util::parse_json(text.get());
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
        call->reply->reject("invalid command message");
        return nullptr;
    }
    call->name = parsed["cmd"].get<std::string>();
    if (parsed.contains("args") && !parsed["args"].is_null()) call->args = std::move(parsed["args"]);
    return call;
}

}  // namespace shell::gtk

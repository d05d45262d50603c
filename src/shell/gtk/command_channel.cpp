// The command channel of the app's page: the page world's invoke(), the bridge in an isolated world of the top
// frame that alone may post to the host, and the host's side, which routes each call and answers it once.
#include <atomic>
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "shell/glib_ptr.hpp"
#include "shell/gtk/shell_app.hpp"
#include "util/json.hpp"

namespace shell::gtk {

namespace {

constexpr const char* channel_name = "quillpane";
constexpr const char* bridge_world = "quillpane-bridge";
constexpr const char* request_event = "quillpane-invoke";
constexpr const char* reply_event = "quillpane-reply";

// The page world's global. invoke() hands the call to the isolated bridge through a DOM event and waits for
// the bridge's answering event; the page sets __deliver to receive broadcasts. Both events carry the call's id,
// a line break and the JSON text that the host takes or gave: the bridge passes that text on as it is, so a
// large argument or answer is serialised once, not again in each world.
std::string page_world_script() {
    return std::string(R"JS((function () {
  if (window.__QUILLPANE__) return;
  var pending = new Map();
  var next = 1;
  window.addEventListener(')JS") + reply_event + R"JS(', function (e) {
    if (typeof e.detail !== 'string') return;
    var cut = e.detail.indexOf('\n');
    var id = Number(e.detail.slice(0, cut));
    var waiting = cut > 0 && pending.get(id);
    if (!waiting) return;
    var reply;
    try { reply = JSON.parse(e.detail.slice(cut + 1)); } catch (err) { return; }
    pending.delete(id);
    if (reply.ok) waiting.resolve(reply.value); else waiting.reject(reply.error);
  });
  var shell = {};
  Object.defineProperty(shell, 'desktop', { value: true, enumerable: true });
  Object.defineProperty(shell, 'invoke', { enumerable: true, value: function (cmd, args) {
    return new Promise(function (resolve, reject) {
      var id = next++;
      var detail;
      try { detail = id + '\n' + JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args }); }
      catch (err) { reject(String(err && err.message || err)); return; }
      pending.set(id, { resolve: resolve, reject: reject });
      window.dispatchEvent(new CustomEvent(')JS" + request_event + R"JS(', { detail: detail }));
    });
  } });
  Object.defineProperty(window, '__QUILLPANE__', { value: shell, enumerable: false, configurable: false, writable: false });
})();)JS";
}

// Runs in an isolated world of the top frame only: the one place that can post to the message handler.
std::string bridge_world_script() {
    return std::string(R"JS((function () {
  if (window.top !== window || location.protocol + '//' + location.host !== ')JS") +
           std::string(config::app_origin) + R"JS(') return;
  function answer(id, text) {
    window.dispatchEvent(new CustomEvent(')JS" + reply_event + R"JS(', { detail: id + '\n' + text }));
  }
  window.addEventListener(')JS" + request_event + R"JS(', function (e) {
    if (typeof e.detail !== 'string') return;
    var cut = e.detail.indexOf('\n');
    var id = Number(e.detail.slice(0, cut));
    if (cut < 1 || !Number.isSafeInteger(id)) return;
    // The host checks the call's text itself.
    window.webkit.messageHandlers.)JS" + channel_name + R"JS(.postMessage(e.detail.slice(cut + 1))
      .then(function (text) { answer(id, text); },
            function (err) { answer(id, JSON.stringify({ ok: false, error: String(err && err.message || err) })); });
  });
})();)JS";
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

}  // namespace

GPtr<WebKitUserContentManager> ShellApp::create_channel_content(ShellWindow& window) {
    GPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    auto page = page_world_script(), bridge = bridge_world_script();
    WebKitUserScript* page_script = webkit_user_script_new(page.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    WebKitUserScript* bridge_script =
        webkit_user_script_new_for_world(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bridge_world, nullptr, nullptr);
    webkit_user_content_manager_add_script(content.get(), page_script);
    webkit_user_content_manager_add_script(content.get(), bridge_script);
    webkit_user_script_unref(page_script);
    webkit_user_script_unref(bridge_script);
    webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), channel_name, bridge_world);
    g_signal_connect(content.get(), (std::string("script-message-with-reply-received::") + channel_name).c_str(),
                     G_CALLBACK(&ShellApp::on_message), &window);
    return content;
}

gboolean ShellApp::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                              gpointer data) {
    auto* window = static_cast<ShellWindow*>(data);
    ShellApp* app = &window->app();
    auto call = std::make_unique<CommandCall>();
    call->reply = std::make_shared<ShellReply>(*app, reply, jsc_value_get_context(value));

    // Only the app's own top-level page: the sending view must still show the app origin.
    const char* uri = webkit_web_view_get_uri(window->view);
    bool app_page = uri && std::string_view(uri).starts_with(std::string(config::app_origin) + "/");
    if (!app_page || !jsc_value_is_string(value)) {
        call->reply->reject("The command channel is open only to the application's own page.");
        return TRUE;
    }
    GChars text(jsc_value_to_string(value));
    auto parsed = util::parse_json(text.get());
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
        call->reply->reject("invalid command message");
        return TRUE;
    }
    call->name = parsed["cmd"].get<std::string>();
    if (parsed.contains("args") && !parsed["args"].is_null()) call->args = std::move(parsed["args"]);
    call->window_label = window->label();
    app->router.route(*app, *call, window->id());
    return TRUE;
}

}  // namespace shell::gtk

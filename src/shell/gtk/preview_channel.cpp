/*
 * Carries JSON messages from the host to the preview page and strings from the page to the host,
 * over one script message handler. The page asks for messages and its reply is held open;
 * whichever comes second, the ask or a queued message, makes answer() send the whole queue as one
 * array. That uses the reply up, so the page has to ask again for more.
 */
#include "shell/gtk/preview_channel.hpp"

#include "preview_page.hpp"
#include "shell/gtk/scheme_response.hpp"
#include "shell/preview.hpp"

namespace shell::gtk {

namespace {

constexpr const char* bridge_world = "quillpane-preview";

// The user's page may run inline scripts and load libraries, styles and fonts from https; it reaches nothing of
// the app (that scheme is not even served to this view).
constexpr const char* preview_policy =
    "default-src 'self' https: data: blob:; script-src 'self' 'unsafe-inline' 'unsafe-eval' https: blob: data:; "
    "style-src 'self' 'unsafe-inline' https: data:; font-src 'self' https: data:; img-src 'self' https: data: blob:; "
    "connect-src 'self' https:; frame-src https: data: blob: quillpane-preview:; worker-src 'self' blob: data:;";

void reply_with(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& text) {
    GPtr<JSCValue> value(jsc_value_new_string(context, text.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
}

}  // namespace

void respond_preview(WebKitURISchemeRequest* request, int status, std::string_view content_type, std::string body) {
    respond(request, status, content_type, std::move(body), {{"Content-Security-Policy", preview_policy}});
}

PreviewChannel::PreviewChannel(std::function<void(std::string_view)> receive)
    : content_(webkit_user_content_manager_new()), receive_(std::move(receive)) {
    auto source = preview::bridge_script(preview_page::bridge_js);
    // Injected into the top frame only, before the page's own scripts run; frames inside the page
    // get no bridge.
    GOwned<WebKitUserScript, webkit_user_script_unref> bridge(webkit_user_script_new_for_world(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bridge_world,
        nullptr, nullptr));
    webkit_user_content_manager_add_script(content_.get(), bridge.get());
    std::string handler(preview::protocol::host_page::handler);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), handler.c_str(), bridge_world);
    g_signal_connect(content_.get(), ("script-message-with-reply-received::" + handler).c_str(),
                     G_CALLBACK(&PreviewChannel::on_message), this);
}

PreviewChannel::~PreviewChannel() {
    reset();
    // The content manager is reference-counted and can outlive this object, whose bare pointer the
    // signal handler holds.
    g_signal_handlers_disconnect_by_data(content_.get(), this);
}

gboolean PreviewChannel::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* self = static_cast<PreviewChannel*>(data);
    if (!jsc_value_is_string(value)) return FALSE;
    std::string message(GChars(jsc_value_to_string(value)).get());
    if (message == preview::protocol::host_page::inbox) {
        // One ask is open at a time; a newer one takes the older one's place.
        if (self->held_) {
            // An empty array settles the older ask, which would otherwise stay open in the page.
            reply_with(self->held_.get(), self->held_context_.get(), "[]");
            self->reset_held();
        }
        // Reply and context are used after this callback returns, so each needs a reference of its
        // own.
        self->held_.reset(webkit_script_message_reply_ref(reply));
        self->held_context_.reset(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))));
        self->answer();
        return TRUE;
    }
    // Answered before receive_ runs, so the page's call does not wait for the host's work;
    // anything the host sends back travels through the held ask.
    reply_with(reply, jsc_value_get_context(value), "null");
    self->receive_(message);
    return TRUE;
}

void PreviewChannel::send(Json message) {
    queue_.push_back(std::move(message));
    answer();
}

void PreviewChannel::reset() {
    queue_.clear();
    // The page it was held for is going away; the reply goes nowhere.
    reset_held();
}

void PreviewChannel::reset_held() {
    held_.reset();
    held_context_.reset();
}

// Two sends without an ask leave [a, b] queued; the next ask takes both at once, and the one after
// it waits for a new send.
void PreviewChannel::answer() {
    if (!held_ || queue_.empty()) return;
    Json messages(std::move(queue_));
    queue_.clear();
    // With `replace`, invalid UTF-8 in a message becomes the replacement character instead of
    // making dump() throw.
    reply_with(held_.get(), held_context_.get(), messages.dump(-1, ' ', false, Json::error_handler_t::replace));
    reset_held();
}

}  // namespace shell::gtk

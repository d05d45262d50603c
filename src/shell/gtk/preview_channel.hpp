// The channel between the host and the preview's host page. The bridge runs in a script world of its own in that
// page (the user's document in its frame can neither see nor call it) and posts to the host through a message
// handler of that world. The host reaches the bridge through the replies: the bridge keeps one message asking
// for its inbox unanswered at all times, and the host answers it with what it has to say. No script of the host
// is evaluated in the page for it, so nothing the host hands over runs with an activation (an evaluated script
// carries one into whatever it starts, a document among them) or takes away one the user gave the preview.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include <webkit2/webkit2.h>

#include "shell/glib_ptr.hpp"
#include "shell/result.hpp"

namespace shell::gtk {

class PreviewChannel {
public:
    // `receive` takes each message the bridge posts, as its JSON text.
    explicit PreviewChannel(std::function<void(std::string_view)> receive);
    ~PreviewChannel();
    PreviewChannel(const PreviewChannel&) = delete;
    PreviewChannel& operator=(const PreviewChannel&) = delete;

    // For the view: the bridge script and its handler.
    WebKitUserContentManager* content() const { return content_.get(); }
    // Hands a message to the bridge, in order with the others.
    void send(Json message);
    // A new host page: nothing queued or held is meant for it.
    void reset();

private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer self);
    void answer();
    void reset_held();

    GPtr<WebKitUserContentManager> content_;
    std::function<void(std::string_view)> receive_;
    std::vector<Json> queue_;
    GOwned<WebKitScriptMessageReply, webkit_script_message_reply_unref> held_;  // the bridge's ask for its inbox
    GPtr<JSCContext> held_context_;  // ... and the context its answer is made in
};

// Answers a request of the preview's scheme with a text and the preview's content-security policy.
void respond_preview(WebKitURISchemeRequest* request, int status, std::string_view content_type, std::string body);

}  // namespace shell::gtk

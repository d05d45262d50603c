// The command channel of the app's page (command_channel.cpp): the scripts and the handler's registration a
// window's app view gets, and the host's reading of one page call or ask for events.
#pragma once

#include <memory>

#include <webkit2/webkit2.h>

#include "shell/app.hpp"
#include "shell/channel.hpp"
#include "shell/glib_ptr.hpp"

namespace shell::gtk {

class ShellApp;

// The content manager of an app view: the page world's invoke(), the bridge's world and the handler it posts to.
GPtr<WebKitUserContentManager> create_channel_content();
// The detailed signal a message of the channel arrives with.
const char* channel_message_signal();
// The bridge's ask for the events of the app's own page in `sender`, as the answer that replies to it; none
// when the message is no such ask.
EventInbox::Answer read_inbox_ask(WebKitWebView* sender, JSCValue* value, WebKitScriptMessageReply* reply);
// A page's message as a call whose reply answers the page once; none when the message was refused (and answered
// so): it is not the app's own page in `sender`, or not a command.
std::unique_ptr<CommandCall> read_command_call(ShellApp& app, WebKitWebView* sender, JSCValue* value,
                                               WebKitScriptMessageReply* reply);

}  // namespace shell::gtk

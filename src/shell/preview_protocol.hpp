// The desktop preview's protocol on the host: the names, payloads and limits that the app page's table
// (frontend/src/preview/protocol.ts) holds, mirrored once here, and the channel between the host and the
// preview's own host page, which only the host and that page's bridge speak.
//
// App page -> host, commands of the plugin "preview":
//   last_end  {}                                          -> {held: "unresponsive" | "crashed" | "memory" | null}
//   layout    {area: {x,y,width,height} | null, covers: [{x,y,width,height,kind}], background, viewport}
//   prepare   {html, sandbox}                             -> token (a number)
//   load      {generation, html: string | null, sandbox}  -> null
//             {generation, token, sandbox}                -> null, or the error none_ahead
// Host -> app page, events:
//   console   {generation, entries: [{method, args, timestamp}], dropped}
//   ended     {generation, reason}
//   escape    {}  (Escape pressed in the preview's view)
//
// Host <-> host page: the messages of namespace host_page below, objects whose "type" is the name. The host
// speaks through the page's inbox, the reply to the bridge's one open ask for it, which the bridge makes again
// as soon as it has an answer, so that nothing the host hands over runs with an activation the user gave the app
// (a script the host evaluated would carry one into everything it starts). Each answer is a list of messages.
//
// The document sent ahead, in order:
//   1. The app page publishes new code and sends its document with prepare while the 500 ms run.
//   2. The host keeps it as the document ahead, replacing any other, and answers with its token, a number never
//      given before. An opaque one also goes to the host page with its token: its spare loader holds it and
//      runs nothing. The app page keeps the token and the edit the document came from, not its text.
//   3. When the document of that edit is due, the app page's load names the token (one due before the token
//      came sends it whole).
//   4. The host makes it the current document, and the host page runs the spare loader's text if it holds that
//      token; one that does not asks for it (resend with the token) and is sent it whole, unless a later
//      document has replaced it. A host that holds no document of that token, or one of another sandbox,
//      refuses with none_ahead, and the app page sends the document whole, unless a later load went meanwhile.
//   Every load, named or whole, spends the document ahead: a later load never runs it.
#pragma once

#include <cstddef>
#include <string_view>

namespace shell::preview::protocol {

inline constexpr std::string_view plugin = "preview";

namespace command {
inline constexpr std::string_view last_end = "last_end";
inline constexpr std::string_view layout = "layout";
inline constexpr std::string_view prepare = "prepare";
inline constexpr std::string_view load = "load";
}  // namespace command

namespace event {
inline constexpr std::string_view console = "quillpane:preview-console";
inline constexpr std::string_view ended = "quillpane:preview-ended";
inline constexpr std::string_view escape = "quillpane:preview-escape";
}  // namespace event

namespace error {
inline constexpr std::string_view none_ahead = "The preview holds no document sent ahead.";
}  // namespace error

// What the console carries, counted in UTF-16 code units as the pages count them (so at most three bytes
// each): the entries kept, the strings of one entry, and the strings one batch, or one frame, brings.
namespace limit {
inline constexpr std::size_t entries = 200;
inline constexpr std::size_t entry_chars = 8192;
inline constexpr std::size_t batch_chars = 65536;
}  // namespace limit

// The message the capture script posts for each console call.
inline constexpr std::string_view console_message_type = "quorvell-console";

// The channel to the preview's own host page, whose bridge the host hands these names (bridge_script).
namespace host_page {
inline constexpr std::string_view handler = "quillpanePreview";
// What the bridge posts to ask for its inbox; the reply is the inbox's messages, as a JSON list.
inline constexpr std::string_view inbox = "inbox";

// Host -> host page, in its inbox.
namespace to_page {
// {generation, sandbox, source: {text} | {token} | {url} | null}
inline constexpr std::string_view show = "show";
inline constexpr std::string_view prepare = "prepare";  // {sandbox, text, token}: the opaque document sent ahead
inline constexpr std::string_view style = "style";      // {background, viewport}
inline constexpr std::string_view dialog = "dialog";    // {generation, at, args}: the line of a script dialog answered
inline constexpr std::string_view taken = "taken";      // {}: the last console batch is taken, the next may come
inline constexpr std::string_view ping = "ping";        // {serial}
}  // namespace to_page

// Host page -> host, through its message handler.
namespace from_page {
inline constexpr std::string_view ready = "ready";      // {}
inline constexpr std::string_view shown = "shown";      // {generation}: it took that document
inline constexpr std::string_view pong = "pong";        // {serial}
inline constexpr std::string_view resend = "resend";    // {token}: it lacks the text of that token
inline constexpr std::string_view console = "console";  // {generation, entries: [{method, args, timestamp}], dropped}
}  // namespace from_page
}  // namespace host_page

}  // namespace shell::preview::protocol

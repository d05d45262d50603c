// The desktop preview without GTK: what the app page asks of the preview view, what the preview's own page
// reports back, and the watchdog. The protocol's names, limits and the order of the document sent ahead are in
// preview_protocol.hpp.
//
// The user's page runs in a web view of its own, in a web process of its own, laid over the preview area of
// the app page. The app page tells the host where that area is and which of its own elements are drawn over it;
// it hands each document over with a generation number, and gets the console lines back in batches, one at a
// time and at most one a frame. A preview that stops answering is ended by the host, never waited for.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/preview_protocol.hpp"
#include "shell/result.hpp"

namespace shell::preview {

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const Rect&) const = default;
};

// Where the page draws over the preview: a visual cover hides the preview there (menus, dialogs, tooltips),
// within its rounded corners; a tint lays a see-through colour over it (a dialog's backdrop); an input cover
// only takes the pointer (a transparent click catcher that closes a menu). Every cover takes the pointer.
struct Cover {
    enum class Kind { Visual, Input, Tint };
    Rect rect;  // relative to the preview area
    Kind kind = Kind::Visual;
    int radius = 0;                            // of its corners, in pixels
    std::array<double, 4> tint{0, 0, 0, 0};    // a tint's red, green, blue and alpha, each 0 to 1
    bool operator==(const Cover&) const = default;
};

struct Layout {
    std::optional<Rect> area;  // in the app view's coordinates; none while the page shows no preview
    std::vector<Cover> covers;
    std::string background = "white";  // "white", "dark" or "checkerboard"
    std::optional<int> viewport;       // a device width in CSS pixels; none fills the area
    // The app page's own width in CSS pixels. The page measures in CSS pixels, which the engine zooms (text
    // scaling, the view's zoom level): the view's width over this is the zoom that places the preview.
    std::optional<double> page_width;
};

// layout {area: {x,y,width,height} | null, covers: [{x,y,width,height,kind,radius?,tint?}], background, viewport,
//         pageWidth?}
Result<Layout> parse_layout(const Json& args);

struct Load {
    std::uint64_t generation = 0;
    std::optional<std::string> html;  // none: no document (the preview is paused)
    std::string sandbox;              // the frame's sandbox tokens
    // The token of the document sent ahead that the load names instead of sending it again; in the current
    // document, the token it ran from.
    std::optional<std::uint64_t> token = std::nullopt;
    bool same_origin() const;
};

// load {generation, html: string | null, sandbox} or {generation, token, sandbox}
Result<Load> parse_load(const Json& args);

// prepare {html, sandbox}: the document that is to run next, sent while its delay runs so that
// it is at hand when it is due. Nothing of it runs before its load.
Result<Load> parse_prepare(const Json& args);

// The preview's own origins: the host page that frames the user's document, and the origin a document gets
// when its sandbox allows same-origin (strict documents get an opaque one).
inline constexpr std::string_view host_page_url = "quillpane-preview://frame/";
inline constexpr std::string_view document_url_prefix = "quillpane-preview://page/";
std::string document_url(std::uint64_t generation);
// The generation a document address names; none for any other address.
std::optional<std::uint64_t> generation_of(std::string_view url);

// A message of the preview's host page, as JSON text (preview_protocol.hpp): ready, shown {generation},
// pong {serial}, resend {token}, or console {generation, entries, dropped}. Anything else is refused. A console batch
// whose entries are not a method and a list of strings each, or that is past the console's limits, comes
// without its batch (null), and so does a text longer than any batch: nothing of it is shown, but the bridge
// still waits to hear that it was taken.
struct HostPageMessage {
    enum class Type { Ready, Shown, Pong, Resend, Console };
    Type type = Type::Ready;
    std::uint64_t generation = 0;  // shown, console
    std::uint64_t serial = 0;      // pong
    std::uint64_t token = 0;       // resend
    Json batch;                    // console: {generation, entries: [{method, args, timestamp}], dropped}
};
std::optional<HostPageMessage> parse_host_page_message(std::string_view json);

// The length of a UTF-8 text in UTF-16 code units, as the pages count it.
std::size_t utf16_length(std::string_view text);

// A script dialog's text as its console line carries it, taken before anything of it is kept or sent: within
// the console's entry bound, a longer one cut at a character and ended with the mark the bridge gives a shortened
// string ("… [N more characters]"), short enough that the bridge keeps it as it is.
std::string dialog_line_text(std::string_view text);

// The bridge script that runs in the host page's own script world: its source (a function expression that
// takes the protocol) called with the names and limits it speaks.
std::string bridge_script(std::string_view source);

// Pings the preview's page while it shows a document. An unanswered ping first makes the preview suspect (the
// host notes it, so that a start after a kill does not run the same page blindly), then ends it.
class Watchdog {
public:
    enum class Action { None, Ping, Suspect, End };
    static constexpr std::int64_t suspect_after_ms = 1000;
    static constexpr std::int64_t end_after_ms = 6000;

    void start() { running_ = true, ping_sent_.reset(), suspected_ = false; }
    void stop() { running_ = false, ping_sent_.reset(), suspected_ = false; }
    bool running() const { return running_; }
    // Called on every tick of the host's timer; Ping means "send one now".
    Action tick(std::int64_t now_ms);
    // The page answered a ping: true when it had been suspect.
    bool answered();

private:
    bool running_ = false;
    std::optional<std::int64_t> ping_sent_;
    bool suspected_ = false;
};

// Why the last preview ended, kept on disk between runs.
enum class EndReason { Unresponsive, Crashed, Memory };
std::string_view reason_name(EndReason reason);
std::optional<EndReason> reason_from_name(std::string_view name);

}  // namespace shell::preview

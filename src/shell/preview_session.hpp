// One preview's state apart from the view that shows it: its documents and the one sent ahead, the console's
// pacing, the watchdog's pings and what is left when the preview ends. The view does what it decides.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shell/preview.hpp"

namespace shell::preview {

class Session {
public:
    // At most one console batch a frame reaches the app page.
    static constexpr std::int64_t frame_ms = 16;

    // The document that is to run next, kept until a load names it or another load runs.
    void prepare(Load next) { ahead_ = std::move(next); }
    const std::optional<Load>& ahead() const { return ahead_; }
    // Takes the document that runs now; false when it names the document sent ahead and none of its sandbox is
    // held (nothing changes then). Whatever runs, the text sent ahead is spent.
    bool load(Load next);
    const std::optional<Load>& document() const { return document_; }
    // The generation of the document that runs, if one does.
    std::optional<std::uint64_t> running() const;
    // The load that leaves nothing shown after the current document.
    Load blank() const;
    // The host page's message that shows the current document; `named`: the load named the document sent
    // ahead, which the host page holds unless it says otherwise. None without a document.
    std::optional<Json> show_message(bool named) const;
    // A same-origin document's text, served while its generation is the current one.
    const std::string* served(std::uint64_t generation) const;
    void shown(std::uint64_t generation) { shown_generation_ = generation; }

    // The console: one batch on its way at a time, and at most one a frame.
    void console(Json batch) { console_waiting_ = std::move(batch); }
    void drop_console() { console_waiting_.reset(); }
    struct ConsoleTurn {
        std::optional<Json> batch;  // to deliver now
        std::int64_t wait_ms = 0;   // else how long until one may go
    };
    ConsoleTurn console_turn(std::int64_t now_ms);
    void console_taken() { delivering_ = false; }

    // The watchdog's pings: the serial of a new one, and whether an answer clears a suspect page.
    Watchdog& watchdog() { return watchdog_; }
    std::uint64_t ping() { return ++ping_serial_; }
    bool pong(std::uint64_t serial) { return serial == ping_serial_ && watchdog_.answered(); }

    // The preview's web process ended. `rerun`: the page changed while the old one hung, and the newest runs
    // at once; otherwise the document is gone with its process. `generation`: the one the app page is told of.
    struct End {
        bool rerun = false;
        std::uint64_t generation = 0;
    };
    End ended();

private:
    std::optional<Load> document_;       // the current document, with its generation
    std::uint64_t shown_generation_ = 0;  // the last document the host page took
    std::optional<Load> ahead_;           // the document sent ahead of its load

    std::optional<Json> console_waiting_;
    bool delivering_ = false;
    std::int64_t last_delivery_ms_ = 0;

    Watchdog watchdog_;
    std::uint64_t ping_serial_ = 0;
};

}  // namespace shell::preview

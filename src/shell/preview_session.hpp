// One preview's state apart from the view that shows it: its host page's loads, its documents and the one sent
// ahead, the console's pacing, the watchdog's pings and what is left when the preview ends. The view does what
// it decides.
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
    // Names one document sent ahead. A count: only the app page names documents (the user's page never reaches
    // the host's commands, nor the bridge that learns the tokens), so a token need only never come again, and a
    // stale one then never names a newer document.
    using Token = std::uint64_t;

    // The preview's host page, loaded afresh in each web process. It is sent nothing until its bridge says it is
    // ready, and each load of it has a number: what was meant for an earlier one never reaches it.
    void host_page_loading();
    // Its bridge answered: the message that shows it the current document, whole (it holds nothing sent ahead).
    std::optional<Json> host_page_ready();
    bool host_ready() const { return host_page_ == HostPage::Ready; }
    // Neither ready nor on its way (its process ended): a document to show must load it first.
    bool host_page_wanted() const { return host_page_ == HostPage::None; }
    std::uint64_t host_page_load() const { return host_page_loads_; }

    // The document that is to run next, kept until a load names its token or another load runs; with the
    // message that hands an opaque one to a ready host page (one of its own origin is served when it runs).
    struct Prepared {
        Token token = 0;
        std::optional<Json> message;
    };
    Prepared prepare(Load next);
    // The document held ahead, with its token.
    const std::optional<Load>& ahead() const { return ahead_; }
    // Takes the document that runs now; false when it names a token other than that of the document held ahead,
    // or one of another sandbox (nothing changes then). Whatever runs, the document sent ahead is spent.
    bool load(Load next);
    const std::optional<Load>& document() const { return document_; }
    // The generation of the document that runs, if one does.
    std::optional<std::uint64_t> running() const;
    // The load that leaves nothing shown after the current document.
    Load blank() const;
    // The host page's message that shows the current document: one that ran from the text sent ahead is named
    // by its token, which the host page holds unless it asks again. None without a document.
    std::optional<Json> show_message() const { return show(false); }
    // The host page lacks the text `token` names: the current document whole, when it ran from that token; none
    // for a token a later document has replaced (that one is on its way).
    std::optional<Json> resend(Token token) const;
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
    // The watchdog's turn on the host's timer. A host page still on its way has nothing to answer with yet. At
    // End the host ends the web process itself, and `ending` says so until it has ended.
    Watchdog::Action tick(std::int64_t now_ms);
    bool ending() const { return ending_; }

    // The preview's web process ended. `rerun`: the page changed while the old one hung, and the newest runs
    // at once; otherwise the document is gone with its process. `generation`: the one the app page is told of.
    struct End {
        bool rerun = false;
        std::uint64_t generation = 0;
    };
    End ended();

private:
    std::optional<Json> show(bool whole) const;

    enum class HostPage { None, Loading, Ready };
    HostPage host_page_ = HostPage::None;
    std::uint64_t host_page_loads_ = 0;
    bool ending_ = false;

    std::optional<Load> document_;       // the current document, with its generation
    std::uint64_t shown_generation_ = 0;  // the last document the host page took
    std::optional<Load> ahead_;           // the document sent ahead of its load, with its token
    Token last_token_ = 0;

    std::optional<Json> console_waiting_;
    bool delivering_ = false;
    std::int64_t last_delivery_ms_ = 0;

    Watchdog watchdog_;
    std::uint64_t ping_serial_ = 0;
};

}  // namespace shell::preview

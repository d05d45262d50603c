/*
 * Decides what a preview's host page should be told and returns it as messages, waits or verdicts;
 * nothing is sent from here. A document may first pass through prepare(), which parks it in ahead_
 * under a new token. load() then makes it document_, and show() describes it by address, token or
 * full text. The generation ties together what is loaded, what the host page reported as shown and
 * what ended() reports back.
 */
#include "shell/preview_session.hpp"

namespace shell::preview {

namespace to_page = protocol::host_page::to_page;

void Session::host_page_loading() {
    ++host_page_loads_;
    host_page_ = HostPage::Loading;
    drop_console();
}

std::optional<Json> Session::host_page_ready() {
    host_page_ = HostPage::Ready;
    return show(true);
}

Session::Prepared Session::prepare(Load next) {
    next.token = ++last_token_;
    ahead_ = std::move(next);
    // The token is read from ahead_ because next has been moved from. A document that is not
    // same-origin must carry its text here, since the message dereferences html.
    Prepared prepared{*ahead_->token, std::nullopt};
    if (host_ready() && !ahead_->same_origin())
        prepared.message = Json{{"type", to_page::prepare}, {"sandbox", ahead_->sandbox}, {"text", *ahead_->html}, {"token", prepared.token}};
    return prepared;
}

bool Session::load(Load next) {
    if (next.token) {
        if (!ahead_ || ahead_->token != next.token || ahead_->sandbox != next.sandbox) return false;
        // The parked text replaces whatever html the load brought, and has to be taken before
        // ahead_ is reset. The token stays on the document, so show() can name it.
        next.html = std::move(ahead_->html);
    }
    // The host page is never told to run the text sent ahead later.
    ahead_.reset();
    document_ = std::move(next);
    if (!document_->html)
        watchdog_.stop();
    else if (!watchdog_.running())
        watchdog_.start();
    return true;
}

std::optional<std::uint64_t> Session::running() const {
    if (!document_ || !document_->html) return std::nullopt;
    return document_->generation;
}

// One past the current generation, so 7 gives 8; without a document it is 0. Having no text is
// what makes load() stop the watchdog.
Load Session::blank() const { return Load{document_ ? document_->generation + 1 : 0, std::nullopt, "allow-scripts"}; }

std::optional<Json> Session::show(bool whole) const {
    if (!document_) return std::nullopt;
    Json source = nullptr;
    if (document_->html) {
        if (document_->same_origin())
            source = {{"url", document_url(document_->generation)}};
        else if (document_->token && !whole)
            source = {{"token", *document_->token}};  // the host page has it, or asks for it
        else
            source = {{"text", *document_->html}};
    }
    return Json{{"type", to_page::show}, {"generation", document_->generation}, {"sandbox", document_->sandbox}, {"source", source}};
}

std::optional<Json> Session::resend(Token token) const {
    if (!document_ || document_->token != token) return std::nullopt;
    return show(true);
}

const std::string* Session::served(std::uint64_t generation) const {
    if (document_ && document_->generation == generation && document_->html && document_->same_origin()) return &*document_->html;
    return nullptr;
}

Session::ConsoleTurn Session::console_turn(std::int64_t now_ms) {
    if (delivering_ || !console_waiting_) return {};
    // With the last delivery at 100, a call at 110 returns a wait of 6, and one at 116 delivers.
    if (std::int64_t wait = last_delivery_ms_ + frame_ms - now_ms; wait > 0) return {std::nullopt, wait};
    delivering_ = true;
    last_delivery_ms_ = now_ms;
    ConsoleTurn turn{std::move(console_waiting_), 0};
    // A moved-from optional still counts as holding a value, so without this reset an emptied
    // batch would be delivered next.
    console_waiting_.reset();
    return turn;
}

Watchdog::Action Session::tick(std::int64_t now_ms) {
    if (!host_ready()) {
        watchdog_.answered();
        return Watchdog::Action::None;
    }
    auto action = watchdog_.tick(now_ms);
    if (action == Watchdog::Action::End) ending_ = true;
    return action;
}

Session::End Session::ended() {
    host_page_ = HostPage::None;
    ending_ = false;
    console_waiting_.reset();
    watchdog_.stop();
    // With generation 4 shown and 5 loaded with text, this returns {true, 4} and keeps 5 for the
    // next host page. Had 5 been shown, its text would be dropped and {false, 5} returned.
    if (document_ && document_->html && document_->generation != shown_generation_) {
        watchdog_.start();
        return {true, shown_generation_};
    }
    std::uint64_t generation = document_ ? document_->generation : 0;
    // The next document starts a new process with a fresh host page.
    if (document_) document_->html.reset();
    return {false, generation};
}

}  // namespace shell::preview

// A preview's state without its view: the host page's loads, the document sent ahead and the token its load
// names, what the host page is sent to show, the console's pacing and what an end leaves.
#include <functional>

#include <gtest/gtest.h>

#include "shell/preview_session.hpp"

using namespace shell::preview;
using shell::Json;

namespace {

Load document(std::uint64_t generation, std::string html, std::string sandbox = "allow-scripts") {
    return Load{generation, std::move(html), std::move(sandbox)};
}

Load named(std::uint64_t generation, Session::Token token, std::string sandbox = "allow-scripts") {
    Load load{generation, std::nullopt, std::move(sandbox)};
    load.token = token;
    return load;
}

}  // namespace

TEST(PreviewSession, ALoadThatNamesTheDocumentSentAheadRunsItsText) {
    Session session;
    auto token = session.prepare(document(0, "<p>next</p>")).token;
    ASSERT_TRUE(session.load(named(4, token)));
    EXPECT_EQ(session.document()->html, "<p>next</p>");
    EXPECT_EQ(session.running(), 4u);
    EXPECT_FALSE(session.ahead());
    EXPECT_TRUE(session.watchdog().running());
    // The host page holds it: it is only named.
    EXPECT_EQ((*session.show_message())["source"], Json({{"token", token}}));
    // Asked again (a host page that lacks it), the text goes whole.
    EXPECT_EQ((*session.resend(token))["source"], Json({{"text", "<p>next</p>"}}));
    // Spent: a second load cannot name it.
    EXPECT_FALSE(session.load(named(5, token)));
    EXPECT_EQ(session.running(), 4u);
}

TEST(PreviewSession, NamesNoDocumentSentAheadInAnotherSandboxOrNoneAtAll) {
    Session session;
    EXPECT_FALSE(session.load(named(1, 1)));
    EXPECT_FALSE(session.document());
    auto token = session.prepare(document(0, "<p>a</p>", "allow-scripts allow-modals")).token;
    EXPECT_FALSE(session.load(named(1, token)));
    EXPECT_TRUE(session.ahead());  // refused, nothing changed
    // Any other load spends the text sent ahead.
    ASSERT_TRUE(session.load(document(2, "<p>b</p>")));
    EXPECT_FALSE(session.ahead());
}

TEST(PreviewSession, ALoadRunsTheDocumentAheadOnlyWhenItNamesTheTokenHeldInItsSandbox) {
    struct Case {
        const char* name;
        // Prepares and loads as the case has it; gives the load that names a token.
        std::function<Load(Session&)> arrange;
        std::optional<std::string> runs;  // none: refused
    };
    const Case cases[] = {
        {"named and held", [](Session& s) { return named(1, s.prepare(document(0, "<p>a</p>")).token); }, "<p>a</p>"},
        {"none held", [](Session&) { return named(1, 1); }, std::nullopt},
        {"an unknown token", [](Session& s) { return named(1, s.prepare(document(0, "<p>a</p>")).token + 1); }, std::nullopt},
        {"of another sandbox",
         [](Session& s) { return named(1, s.prepare(document(0, "<p>a</p>")).token, "allow-scripts allow-modals"); }, std::nullopt},
        {"spent by a later whole load",
         [](Session& s) {
             auto token = s.prepare(document(0, "<p>a</p>")).token;
             EXPECT_TRUE(s.load(document(1, "<p>b</p>")));
             return named(2, token);
         },
         std::nullopt},
        {"replaced by a later prepare",
         [](Session& s) {
             auto token = s.prepare(document(0, "<p>a</p>")).token;
             s.prepare(document(0, "<p>b</p>"));
             return named(1, token);
         },
         std::nullopt},
        {"the one that replaced another",
         [](Session& s) {
             s.prepare(document(0, "<p>a</p>"));
             return named(1, s.prepare(document(0, "<p>b</p>")).token);
         },
         "<p>b</p>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        Load load = c.arrange(session);
        auto held = session.ahead() ? session.ahead()->token : std::nullopt;
        auto current = session.document() ? session.document()->generation : 0;
        ASSERT_EQ(session.load(load), c.runs.has_value());
        if (c.runs) {
            EXPECT_EQ(session.document()->html, *c.runs);
            EXPECT_EQ(session.document()->generation, load.generation);
            EXPECT_EQ(session.document()->token, load.token);
            EXPECT_FALSE(session.ahead());
            continue;
        }
        // Refused: nothing changed, and the whole load that follows spends what is held.
        EXPECT_EQ(session.ahead() ? session.ahead()->token : std::nullopt, held);
        EXPECT_EQ(session.document() ? session.document()->generation : 0, current);
        ASSERT_TRUE(session.load(document(load.generation, "<p>whole</p>")));
        EXPECT_FALSE(session.ahead());
        EXPECT_EQ(session.document()->html, "<p>whole</p>");
    }
}

TEST(PreviewSession, HandsAReadyHostPageTheTextSentAheadAndResendsOnlyTheDocumentStillCurrent) {
    Session session;
    EXPECT_TRUE(session.host_page_wanted());
    session.host_page_loading();
    EXPECT_FALSE(session.host_ready());
    EXPECT_FALSE(session.host_page_wanted());
    // Not ready: only the host holds it, and a ready host page gets the document it ran from whole.
    auto early = session.prepare(document(0, "<p>early</p>"));
    EXPECT_FALSE(early.message);
    ASSERT_TRUE(session.load(named(1, early.token)));
    EXPECT_EQ((*session.host_page_ready())["source"], Json({{"text", "<p>early</p>"}}));
    EXPECT_TRUE(session.host_ready());

    auto next = session.prepare(document(0, "<p>next</p>"));
    EXPECT_GT(next.token, early.token);
    EXPECT_EQ(next.message, Json({{"type", "prepare"}, {"sandbox", "allow-scripts"}, {"text", "<p>next</p>"}, {"token", next.token}}));
    // One of the preview's own origin is served when it runs.
    auto own = session.prepare(document(0, "<p>own</p>", "allow-scripts allow-same-origin"));
    EXPECT_FALSE(own.message);
    ASSERT_TRUE(session.load(named(2, own.token, "allow-scripts allow-same-origin")));
    EXPECT_EQ((*session.show_message())["source"], Json({{"url", document_url(2)}}));

    // A host page that lacked a text sent ahead asks for it after a later document replaced it: that one is
    // on its way, and the replaced one never runs.
    auto replaced = session.prepare(document(0, "<p>a</p>"));
    ASSERT_TRUE(session.load(named(3, replaced.token)));
    ASSERT_TRUE(session.load(document(4, "<p>b</p>")));
    EXPECT_FALSE(session.resend(replaced.token));
    EXPECT_FALSE(session.resend(0));

    // Each load of the host page has its number; an end leaves it to be loaded again.
    auto load = session.host_page_load();
    session.host_page_loading();
    EXPECT_EQ(session.host_page_load(), load + 1);
    session.ended();
    EXPECT_FALSE(session.host_ready());
    EXPECT_TRUE(session.host_page_wanted());
}

TEST(PreviewSession, TheWatchdogWaitsForTheHostPageAndAnEndItCallsHoldsUntilTheProcessEnded) {
    Session session;
    ASSERT_TRUE(session.load(document(1, "<p>loop</p>")));
    session.host_page_loading();
    EXPECT_EQ(session.tick(0), Watchdog::Action::None);
    session.host_page_ready();
    EXPECT_EQ(session.tick(0), Watchdog::Action::Ping);
    EXPECT_EQ(session.tick(Watchdog::suspect_after_ms), Watchdog::Action::Suspect);
    EXPECT_FALSE(session.ending());
    EXPECT_EQ(session.tick(Watchdog::end_after_ms), Watchdog::Action::End);
    EXPECT_TRUE(session.ending());
    session.ended();
    EXPECT_FALSE(session.ending());
}

TEST(PreviewSession, ShowsEachKindOfDocument) {
    Session session;
    EXPECT_FALSE(session.show_message());
    ASSERT_TRUE(session.load(document(3, "<p>own</p>", "allow-scripts allow-same-origin")));
    auto shown = *session.show_message();
    EXPECT_EQ(shown["type"], "show");
    EXPECT_EQ(shown["generation"], 3);
    EXPECT_EQ(shown["sandbox"], "allow-scripts allow-same-origin");
    EXPECT_EQ(shown["source"], Json({{"url", document_url(3)}}));
    ASSERT_NE(session.served(3), nullptr);
    EXPECT_EQ(*session.served(3), "<p>own</p>");
    EXPECT_EQ(session.served(2), nullptr);

    ASSERT_TRUE(session.load(document(4, "<p>strict</p>")));
    EXPECT_EQ(session.served(4), nullptr);  // an opaque origin is never served

    ASSERT_TRUE(session.load(session.blank()));
    EXPECT_EQ((*session.show_message())["source"], nullptr);
    EXPECT_EQ(session.document()->generation, 5u);
    EXPECT_FALSE(session.running());
    EXPECT_FALSE(session.watchdog().running());
}

TEST(PreviewSession, DeliversOneConsoleBatchAtATimeAndAtMostOneAFrame) {
    Session session;
    EXPECT_FALSE(session.console_turn(1000).batch);
    session.console(Json{{"n", 1}});
    auto first = session.console_turn(1000);
    ASSERT_TRUE(first.batch);
    EXPECT_EQ((*first.batch)["n"], 1);
    // The next waits until the app page took the first, and then for its frame.
    session.console(Json{{"n", 2}});
    auto held = session.console_turn(1100);
    EXPECT_FALSE(held.batch);
    EXPECT_EQ(held.wait_ms, 0);
    session.console_taken();
    session.console(Json{{"n", 3}});  // the newest replaces one still waiting
    EXPECT_EQ(session.console_turn(1000 + Session::frame_ms - 6).wait_ms, 6);
    auto next = session.console_turn(1000 + Session::frame_ms);
    ASSERT_TRUE(next.batch);
    EXPECT_EQ((*next.batch)["n"], 3);
    session.console_taken();
    session.console(Json{{"n", 4}});
    session.drop_console();
    EXPECT_FALSE(session.console_turn(5000).batch);
}

TEST(PreviewSession, AnEndRerunsAPageThatChangedWhileTheOldOneHungAndElseDropsTheDocument) {
    Session session;
    ASSERT_TRUE(session.load(document(1, "<p>loop</p>")));
    session.shown(1);
    ASSERT_TRUE(session.load(document(2, "<p>fixed</p>")));
    session.console(Json{{"n", 1}});
    auto rerun = session.ended();
    EXPECT_TRUE(rerun.rerun);
    EXPECT_EQ(rerun.generation, 1u);  // the one that hung
    EXPECT_EQ(session.running(), 2u);
    EXPECT_TRUE(session.watchdog().running());
    EXPECT_FALSE(session.console_turn(0).batch);

    session.shown(2);
    auto gone = session.ended();
    EXPECT_FALSE(gone.rerun);
    EXPECT_EQ(gone.generation, 2u);
    EXPECT_FALSE(session.running());
    EXPECT_FALSE(session.watchdog().running());

    Session empty;
    EXPECT_EQ(empty.ended().generation, 0u);
}

TEST(PreviewSession, APongClearsASuspectPageOnlyForTheLastPing) {
    Session session;
    ASSERT_TRUE(session.load(document(1, "<p>slow</p>")));
    EXPECT_EQ(session.watchdog().tick(0), Watchdog::Action::Ping);
    std::uint64_t first = session.ping();
    EXPECT_EQ(session.watchdog().tick(1200), Watchdog::Action::Suspect);
    EXPECT_FALSE(session.pong(first + 1));
    EXPECT_TRUE(session.pong(first));
    EXPECT_FALSE(session.pong(first));  // no longer suspect
}

// A preview's state without its view: the document sent ahead and its load, what the host page is sent to show,
// the console's pacing and what an end leaves.
#include <gtest/gtest.h>

#include "shell/preview_session.hpp"

using namespace shell::preview;
using shell::Json;

namespace {

Load document(std::uint64_t generation, std::string html, std::string sandbox = "allow-scripts") {
    return Load{generation, std::move(html), std::move(sandbox)};
}

Load named(std::uint64_t generation, std::string sandbox = "allow-scripts") {
    Load load{generation, std::nullopt, std::move(sandbox)};
    load.ahead = true;
    return load;
}

}  // namespace

TEST(PreviewSession, ALoadThatNamesTheDocumentSentAheadRunsItsText) {
    Session session;
    session.prepare(document(0, "<p>next</p>"));
    ASSERT_TRUE(session.load(named(4)));
    EXPECT_EQ(session.document()->html, "<p>next</p>");
    EXPECT_EQ(session.running(), 4u);
    EXPECT_FALSE(session.ahead());
    EXPECT_TRUE(session.watchdog().running());
    // The host page holds it: it is only named.
    EXPECT_EQ((*session.show_message(true))["source"], Json({{"ahead", true}}));
    // Asked again (a host page that lacks it), the text goes whole.
    EXPECT_EQ((*session.show_message(false))["source"], Json({{"text", "<p>next</p>"}}));
    // Spent: a second load cannot name it.
    EXPECT_FALSE(session.load(named(5)));
    EXPECT_EQ(session.running(), 4u);
}

TEST(PreviewSession, NamesNoDocumentSentAheadInAnotherSandboxOrNoneAtAll) {
    Session session;
    EXPECT_FALSE(session.load(named(1)));
    EXPECT_FALSE(session.document());
    session.prepare(document(0, "<p>a</p>", "allow-scripts allow-modals"));
    EXPECT_FALSE(session.load(named(1)));
    EXPECT_TRUE(session.ahead());  // refused, nothing changed
    // Any other load spends the text sent ahead.
    ASSERT_TRUE(session.load(document(2, "<p>b</p>")));
    EXPECT_FALSE(session.ahead());
}

TEST(PreviewSession, ShowsEachKindOfDocument) {
    Session session;
    EXPECT_FALSE(session.show_message(false));
    ASSERT_TRUE(session.load(document(3, "<p>own</p>", "allow-scripts allow-same-origin")));
    auto shown = *session.show_message(false);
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
    EXPECT_EQ((*session.show_message(false))["source"], nullptr);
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

// Routing of the page's calls, and the listener table and the inbox behind broadcast events.
#include <gtest/gtest.h>

#include "fake_shell.hpp"
#include "shell/channel.hpp"

namespace {

using testing_shell::FakeApp;
using testing_shell::FakeReply;

// Stands in for the file service and knows one command. Returning false means that it has not
// replied, which leaves the answer to the router; replying and then returning false would risk a
// second answer.
struct EchoPlugin : shell::Plugin {
    std::string_view name() const override { return "fs"; }
    bool handle(shell::App&, const std::string& command, shell::CommandCall& call) override {
        if (command != "read_text_file") return false;
        call.reply->resolve("read " + call.args.value("path", std::string()));
        return true;
    }
};

// What one routed call left behind. Neither field set means no answer; the count shows a second
// answer, which the two fields alone would hide.
struct Routed {
    std::optional<shell::Json> value;
    std::optional<std::string> error;
    int replies = 0;
};

struct RouterFixture : ::testing::Test {
    FakeApp app;
    shell::CommandRouter router;
    std::vector<std::string> handled;

    void SetUp() override {
        // Grants two commands that nothing here serves, write_file and dialog's open, so that
        // "granted but unknown" can be told from "refused". Plain commands are not listed, yet
        // they reach the handler: the grant is asked for plugin calls.
        router.allowed = [](std::string_view window, std::string_view key) {
            return window == "main" && (key == "plugin:fs|read_text_file" || key == "plugin:fs|write_file" ||
                                        key == "plugin:event|listen" || key == "plugin:event|unlisten" ||
                                        key == "plugin:dialog|open");
        };
        router.refusal = [](std::string_view key) { return "Command " + std::string(key) + " not allowed by ACL"; };
        router.plugins["fs"] = std::make_unique<EchoPlugin>();
        // Like a plugin, the handler returns false without replying to a name it does not know,
        // and the router then sends the "not found" error.
        router.handler = [this](shell::App&, shell::CommandCall& call) {
            if (call.name != "take_pending_open_files") return false;
            handled.push_back(call.name);
            call.reply->resolve(shell::Json::array());
            return true;
        };
    }

    // Window and view are separate: the grant looks at the window's label, the listener table at
    // the view's number. The reply is shared so that it can be read once route returns, which
    // means that only answers given during the call are seen.
    Routed call(std::string name, shell::Json args = shell::Json::object(), std::string window = "main", std::uint64_t view = 1) {
        auto reply = std::make_shared<FakeReply>();
        shell::CommandCall c{std::move(name), std::move(args), std::move(window), reply};
        router.route(app, c, view);
        return {reply->value, reply->error, reply->replies};
    }
};

TEST_F(RouterFixture, EveryCallIsAnsweredExactlyOnceWithTheRightText) {
    struct Case {
        std::string name;
        shell::Json args;
        std::string window;
        std::optional<shell::Json> value;
        std::optional<std::string> error;
    };
    const std::vector<Case> cases = {
        {"take_pending_open_files", {}, "main", shell::Json::array(), std::nullopt},
        {"nope", {}, "main", std::nullopt, "Command nope not found"},
        {"Take_Pending_Open_Files", {}, "main", std::nullopt, "Command Take_Pending_Open_Files not found"},
        {"plugin:fs|read_text_file", {{"path", "/a"}}, "main", shell::Json("read /a"), std::nullopt},
        // Granted, but the service does not know the command: never a success.
        {"plugin:fs|write_file", {}, "main", std::nullopt, "Command plugin:fs|write_file not found"},
        // Granted, but no such service is registered.
        {"plugin:dialog|open", {}, "main", std::nullopt, "Command plugin:dialog|open not found"},
        {"plugin:clipboard-manager|write_text", {}, "main", std::nullopt,
         "Command plugin:clipboard-manager|write_text not allowed by ACL"},
        {"plugin:fs|read_text_file", {{"path", "/a"}}, "other", std::nullopt,
         "Command plugin:fs|read_text_file not allowed by ACL"},
        // Not of the plugin form: the command handler's, which does not know it.
        {"plugin:fs", {}, "main", std::nullopt, "Command plugin:fs not found"},
    };
    for (const auto& c : cases) {
        auto r = call(c.name, c.args, c.window);
        EXPECT_EQ(r.replies, 1) << c.name;
        EXPECT_EQ(r.value, c.value) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
    }
    // Over all the cases the handler accepted one call. The misspelt name with capitals did not
    // match, and the plugin command that succeeded was not counted here.
    EXPECT_EQ(handled, std::vector<std::string>{"take_pending_open_files"});
}

TEST_F(RouterFixture, ListenRepliesFreshIdsAndUnlistenRemovesOnlyThatListener) {
    auto a = call("plugin:event|listen", {{"event", "quillpane:file-open"}, {"target", {{"kind", "Any"}}}});
    auto b = call("plugin:event|listen", {{"event", "quillpane:file-open"}, {"target", {{"kind", "Any"}}}});
    // The same window label but another view, and no target: the listener is accepted without one
    // and kept apart from those of view 1.
    auto other_view = call("plugin:event|listen", {{"event", "quillpane:file-open"}}, "main", 2);
    // Stops before the values are read; a refused call would leave them empty.
    ASSERT_TRUE(a.value && b.value && other_view.value);
    auto id_a = a.value->get<std::uint64_t>(), id_b = b.value->get<std::uint64_t>();
    EXPECT_NE(id_a, id_b);
    // Ids come back in the order in which the listeners were added.
    EXPECT_EQ(router.listeners.ids(1, "quillpane:file-open"), (std::vector<std::uint64_t>{id_a, id_b}));
    EXPECT_EQ(router.listeners.ids(2, "quillpane:file-open"), (std::vector<std::uint64_t>{other_view.value->get<std::uint64_t>()}));

    auto gone = call("plugin:event|unlisten", {{"event", "quillpane:file-open"}, {"eventId", id_a}});
    // Success is an explicit JSON null, not a missing value.
    EXPECT_EQ(gone.value, shell::Json(nullptr));
    EXPECT_EQ(router.listeners.ids(1, "quillpane:file-open"), std::vector<std::uint64_t>{id_b});
    // An event nobody listens to gives an empty list, not an error.
    EXPECT_TRUE(router.listeners.ids(1, "quillpane:file-save").empty());

    EXPECT_TRUE(router.listeners.any("quillpane:file-open"));
    EXPECT_FALSE(router.listeners.any("quillpane:file-save"));

    // Drops the listeners of view 1 whatever their event; those of view 2 must survive.
    router.listeners.forget(1);
    EXPECT_TRUE(router.listeners.ids(1, "quillpane:file-open").empty());
    EXPECT_EQ(router.listeners.ids(2, "quillpane:file-open").size(), 1u);
    // Another view's listener still counts; with it gone, nobody listens.
    EXPECT_TRUE(router.listeners.any("quillpane:file-open"));
    router.listeners.forget(2);
    EXPECT_FALSE(router.listeners.any("quillpane:file-open"));
}

TEST_F(RouterFixture, ListenRefusesBadEventNames) {
    // In turn: no name, a name that is not a string, an empty one, and two with characters outside
    // the permitted set.
    for (shell::Json args : {shell::Json::object(), shell::Json{{"event", 5}}, shell::Json{{"event", ""}},
                             shell::Json{{"event", "has space"}}, shell::Json{{"event", "semi;colon"}}}) {
        auto r = call("plugin:event|listen", args);
        EXPECT_EQ(r.replies, 1) << args;
        EXPECT_TRUE(r.error) << args;
    }
    // The name is valid here, but without an eventId there is no listener to remove, so the call
    // fails.
    EXPECT_TRUE(call("plugin:event|unlisten", {{"event", "x"}}).error);
}

TEST(EventNames, OnlyTheShellsCharacterSet) {
    // Together these show the permitted set: letters, digits, dash, colon, slash and underscore.
    // The dot is refused below, as are the empty name and letters beyond ASCII.
    for (auto ok : {"window-close-requested", "quillpane:file-open", "a/b_c", "X9"}) EXPECT_TRUE(shell::valid_event_name(ok)) << ok;
    for (auto bad : {"", "a b", "a.b", "é", "a\"b"}) EXPECT_FALSE(shell::valid_event_name(bad)) << bad;
}

// A page's side of the inbox: the answers its asks got, and the events whose `delivered` ran.
struct InboxPage {
    InboxPage(shell::EventInbox& inbox, std::uint64_t view) : inbox(inbox), view(view) {}
    shell::EventInbox& inbox;
    std::uint64_t view;
    std::vector<std::string> answers;

    void ask() {
        // The callback keeps a pointer to this object and may run much later, from a put, so the
        // page must not be moved or destroyed while its ask can still be answered.
        inbox.ask(view, [this](const std::string& messages) { answers.push_back(messages); });
    }
};

struct InboxFixture : ::testing::Test {
    shell::EventInbox inbox;
    std::vector<std::string> delivered;

    void put(std::uint64_t view, std::vector<std::uint64_t> ids, std::string event, shell::Json payload = nullptr) {
        // The event name is captured by value because `delivered` runs after put has returned, at
        // a later ask or when the view is forgotten.
        inbox.put(view, ids, event, payload, [this, event] { delivered.push_back(event); });
    }
};

// An event passes through three states: waiting, handed over with an answer, and delivered. The
// page's next ask is what acknowledges the previous answer, so nothing else has to be sent back.
TEST_F(InboxFixture, AHeldAskIsAnsweredWhenAnEventComesAndTheNextAskRunsDelivered) {
    InboxPage page{inbox, 1};
    page.ask();
    EXPECT_TRUE(page.answers.empty());  // held: nothing to say yet
    put(1, {3, 7}, "quillpane:pending-files", shell::Json::array({"/a b", "</script>"}));
    ASSERT_EQ(page.answers.size(), 1u);
    // The answer is an array even for a single event, with its keys in alphabetical order. One
    // message carries the ids of all the listeners, so the payload is sent once.
    EXPECT_EQ(page.answers[0], R"([{"event":"quillpane:pending-files","ids":[3,7],"payload":["/a b","</script>"]}])");
    // Handed over, not yet run by the page.
    EXPECT_TRUE(delivered.empty());
    page.ask();
    EXPECT_EQ(delivered, std::vector<std::string>{"quillpane:pending-files"});
    // The second ask acknowledged the event, but nothing new was waiting, so it is held and not
    // answered.
    EXPECT_EQ(page.answers.size(), 1u);
    // A later ask has nothing to acknowledge.
    page.ask();
    EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(InboxFixture, EventsBeforeTheNextAskWaitInOrderForOneAnswer) {
    InboxPage page{inbox, 1};
    put(1, {1}, "quillpane:file-open");
    put(1, {2}, "quillpane:open-file", shell::Json(std::string("/tmp/\xff\xfe.html")));  // not UTF-8: no throw
    put(1, {1}, "quillpane:file-save");
    page.ask();
    ASSERT_EQ(page.answers.size(), 1u);
    // Parsing proves that the invalid bytes in the second payload did not break the whole answer.
    auto messages = shell::Json::parse(page.answers[0]);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0]["event"], "quillpane:file-open");
    EXPECT_EQ(messages[0]["payload"], nullptr);
    EXPECT_EQ(messages[1]["ids"], shell::Json::array({2}));
    // Checks just the type: the bytes 0xff 0xfe cannot survive in JSON text, so the string differs
    // from the one put in.
    EXPECT_TRUE(messages[1]["payload"].is_string());
    EXPECT_EQ(messages[2]["event"], "quillpane:file-save");
    page.ask();
    // One ask acknowledges all the events of the previous answer, in the order in which they were
    // put.
    EXPECT_EQ(delivered, (std::vector<std::string>{"quillpane:file-open", "quillpane:open-file", "quillpane:file-save"}));
}

TEST_F(InboxFixture, EachViewHasItsOwnAskAndEvents) {
    InboxPage one{inbox, 1}, two{inbox, 2};
    one.ask();
    two.ask();
    put(2, {5}, "quillpane:before-quit");
    // The event was for view 2, so the ask held for view 1 must stay open.
    EXPECT_TRUE(one.answers.empty());
    ASSERT_EQ(two.answers.size(), 1u);
    // Only the page that ran the event acknowledges it.
    one.ask();
    EXPECT_TRUE(delivered.empty());
    two.ask();
    EXPECT_EQ(delivered, std::vector<std::string>{"quillpane:before-quit"});
}

TEST_F(InboxFixture, ANewerAskTakesTheHeldOnesPlace) {
    InboxPage page{inbox, 1};
    page.ask();
    page.ask();
    // The first ask is closed with an empty list, so its request does not stay open, and the
    // second is held in its place.
    EXPECT_EQ(page.answers, std::vector<std::string>{"[]"});
    put(1, {1}, "quillpane:file-open");
    // Two and not three: the event goes to the newer ask alone, as the older one has had its
    // answer.
    EXPECT_EQ(page.answers.size(), 2u);
}

TEST_F(InboxFixture, AForgottenPageDropsWhatWaitsAndWhatItRunsAndNothingWaitsForIt) {
    InboxPage page{inbox, 1};
    page.ask();
    put(1, {1}, "quillpane:file-open");  // handed over
    put(1, {1}, "quillpane:file-save");  // waits for the next ask
    inbox.forget(1);
    // Forgetting a view runs `delivered` for events in both states, first the one handed over and
    // then the one still waiting. Without that, whoever waits for delivery would wait forever for
    // a page that is gone.
    EXPECT_EQ(delivered, (std::vector<std::string>{"quillpane:file-open", "quillpane:file-save"}));
    // The new page's first ask finds nothing of the old one's.
    InboxPage next{inbox, 1};
    next.ask();
    EXPECT_TRUE(next.answers.empty());
    // The new page's first ask must not acknowledge the old page's events a second time.
    EXPECT_EQ(delivered.size(), 2u);
    put(1, {9}, "quillpane:file-close");
    ASSERT_EQ(next.answers.size(), 1u);
    EXPECT_NE(next.answers[0].find("quillpane:file-close"), std::string::npos);
    EXPECT_EQ(next.answers[0].find("quillpane:file-save"), std::string::npos);
    EXPECT_EQ(page.answers.size(), 1u);  // the old page's held ask is never answered
}

TEST_F(InboxFixture, ADeliveredCallbackMayPutTheNextEvent) {
    InboxPage page{inbox, 1};
    page.ask();
    // The callback changes the inbox while an ask is running it, so the inbox must not be walking
    // a list that this put alters.
    inbox.put(1, {1}, "preview:console", shell::Json::array({1}), [this] {
        delivered.push_back("first");
        put(1, {1}, "preview:console", shell::Json::array({2}));
    });
    ASSERT_EQ(page.answers.size(), 1u);
    page.ask();
    EXPECT_EQ(delivered, std::vector<std::string>{"first"});
    // The ask runs the callback first and looks for waiting events afterwards, so it finds the
    // second event and is answered at once. Looking first would have left the event waiting beside
    // a held ask.
    ASSERT_EQ(page.answers.size(), 2u);
    EXPECT_EQ(shell::Json::parse(page.answers[1])[0]["payload"], shell::Json::array({2}));
}

TEST(Envelopes, OkAndErrorForms) {
    // The value is JSON text already and goes in as it is: "null" becomes a null, not a string.
    EXPECT_EQ(shell::reply_envelope_ok("null"), "{\"ok\":true,\"value\":null}");
    // The error is plain text, so its quotes must be escaped to keep the envelope valid JSON.
    EXPECT_EQ(shell::reply_envelope_error("Command \"x\" not found"), "{\"error\":\"Command \\\"x\\\" not found\",\"ok\":false}");
}

}  // namespace

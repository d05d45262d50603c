// Routing of the page's calls and the listener table behind broadcast events.
#include <gtest/gtest.h>

#include "fake_shell.hpp"
#include "shell/channel.hpp"

namespace {

using testing_shell::FakeApp;
using testing_shell::FakeReply;

struct EchoPlugin : shell::Plugin {
    std::string_view name() const override { return "fs"; }
    bool handle(shell::App&, const std::string& command, shell::CommandCall& call) override {
        if (command != "read_text_file") return false;
        call.reply->resolve("read " + call.args.value("path", std::string()));
        return true;
    }
};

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
        router.allowed = [](std::string_view window, std::string_view key) {
            return window == "main" && (key == "plugin:fs|read_text_file" || key == "plugin:fs|write_file" ||
                                        key == "plugin:event|listen" || key == "plugin:event|unlisten" ||
                                        key == "plugin:dialog|open");
        };
        router.refusal = [](std::string_view key) { return "Command " + std::string(key) + " not allowed by ACL"; };
        router.plugins["fs"] = std::make_unique<EchoPlugin>();
        router.handler = [this](shell::App&, shell::CommandCall& call) {
            if (call.name != "take_pending_open_files") return false;
            handled.push_back(call.name);
            call.reply->resolve(shell::Json::array());
            return true;
        };
    }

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
    EXPECT_EQ(handled, std::vector<std::string>{"take_pending_open_files"});
}

TEST_F(RouterFixture, ListenRepliesFreshIdsAndUnlistenRemovesOnlyThatListener) {
    auto a = call("plugin:event|listen", {{"event", "quillpane:file-open"}, {"target", {{"kind", "Any"}}}});
    auto b = call("plugin:event|listen", {{"event", "quillpane:file-open"}, {"target", {{"kind", "Any"}}}});
    auto other_view = call("plugin:event|listen", {{"event", "quillpane:file-open"}}, "main", 2);
    ASSERT_TRUE(a.value && b.value && other_view.value);
    auto id_a = a.value->get<std::uint64_t>(), id_b = b.value->get<std::uint64_t>();
    EXPECT_NE(id_a, id_b);
    EXPECT_EQ(router.listeners.ids(1, "quillpane:file-open"), (std::vector<std::uint64_t>{id_a, id_b}));
    EXPECT_EQ(router.listeners.ids(2, "quillpane:file-open"), (std::vector<std::uint64_t>{other_view.value->get<std::uint64_t>()}));

    auto gone = call("plugin:event|unlisten", {{"event", "quillpane:file-open"}, {"eventId", id_a}});
    EXPECT_EQ(gone.value, shell::Json(nullptr));
    EXPECT_EQ(router.listeners.ids(1, "quillpane:file-open"), std::vector<std::uint64_t>{id_b});
    EXPECT_TRUE(router.listeners.ids(1, "quillpane:file-save").empty());

    EXPECT_TRUE(router.listeners.any("quillpane:file-open"));
    EXPECT_FALSE(router.listeners.any("quillpane:file-save"));

    router.listeners.forget(1);
    EXPECT_TRUE(router.listeners.ids(1, "quillpane:file-open").empty());
    EXPECT_EQ(router.listeners.ids(2, "quillpane:file-open").size(), 1u);
    // Another view's listener still counts; with it gone, nobody listens.
    EXPECT_TRUE(router.listeners.any("quillpane:file-open"));
    router.listeners.forget(2);
    EXPECT_FALSE(router.listeners.any("quillpane:file-open"));
}

TEST_F(RouterFixture, ListenRefusesBadEventNames) {
    for (shell::Json args : {shell::Json::object(), shell::Json{{"event", 5}}, shell::Json{{"event", ""}},
                             shell::Json{{"event", "has space"}}, shell::Json{{"event", "semi;colon"}}}) {
        auto r = call("plugin:event|listen", args);
        EXPECT_EQ(r.replies, 1) << args;
        EXPECT_TRUE(r.error) << args;
    }
    EXPECT_TRUE(call("plugin:event|unlisten", {{"event", "x"}}).error);
}

TEST(EventNames, OnlyTheShellsCharacterSet) {
    for (auto ok : {"window-close-requested", "quillpane:file-open", "a/b_c", "X9"}) EXPECT_TRUE(shell::valid_event_name(ok)) << ok;
    for (auto bad : {"", "a b", "a.b", "é", "a\"b"}) EXPECT_FALSE(shell::valid_event_name(bad)) << bad;
}

TEST(Delivery, TheScriptCallsTheDispatcherWithIdsNameAndPayloadAndSurvivesOddBytes) {
    EXPECT_EQ(shell::delivery_script({3, 7}, "quillpane:pending-files", shell::Json::array({"/a b", "</script>"})),
              "(function(s){if(s&&typeof s.__deliver==='function')s.__deliver([3,7],\"quillpane:pending-files\","
              "[\"/a b\",\"</script>\"]);})(window.__QUILLPANE__);");
    // Bytes that are not UTF-8 (a path from the command line) must not throw.
    auto script = shell::delivery_script({1}, "quillpane:open-file", shell::Json(std::string("/tmp/\xff\xfe.html")));
    EXPECT_NE(script.find("__deliver([1]"), std::string::npos);
}

TEST(Envelopes, OkAndErrorForms) {
    EXPECT_EQ(shell::reply_envelope_ok("null"), "{\"ok\":true,\"value\":null}");
    EXPECT_EQ(shell::reply_envelope_error("Command \"x\" not found"), "{\"error\":\"Command \\\"x\\\" not found\",\"ok\":false}");
}

}  // namespace

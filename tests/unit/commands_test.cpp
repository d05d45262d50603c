/*
 * Sends named commands with JSON arguments through the dispatcher on a fake app and checks when
 * the reply arrives and what it holds. Some commands answer inside the dispatch call; the file
 * read, once its argument decodes, and the update commands queue a task, so their answer appears
 * after the app is drained. A separate reply object per call records the number of replies, the
 * value and the error. The close gate and the pending file list live in the app's state and carry
 * effects from one call to the next.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "fake_shell.hpp"
#include "lib/commands.hpp"
#include "lib/state.hpp"
#include "temp_dir.hpp"
#include "util/path_text.hpp"
#include "util/utf8.hpp"

namespace {

using shell::Json;
using testing_shell::FakeApp;
using testing_shell::FakeReply;

struct Commands : ::testing::Test {
    FakeApp app;
    // Has to be declared after app, because members are initialised in declaration order and this
    // one calls into app.
    testing_shell::FakeWindow& main = app.add_window("main");
    Commands() {
        app.states().manage<lib::PendingFiles>();
        app.states().manage<lib::CloseGate>();
    }
    // The reply is shared between the command and the test, so a task that answers after this
    // function has returned still has somewhere to write, and the test can look at it before and
    // after draining.
    std::shared_ptr<FakeReply> call(const std::string& name, Json args = Json::object(), std::string label = "main") {
        auto reply = std::make_shared<FakeReply>();
        shell::CommandCall c{name, std::move(args), std::move(label), reply};
        handled = lib::dispatch_command(app, c);
        return reply;
    }
    // Holds the dispatcher's result for the latest call and is overwritten by the next one, so it
    // has to be checked in between.
    bool handled = false;
};

TEST_F(Commands, NamesMatchExactly) {
    for (const char* name : {"Finish_close", "finish-close", "FINISH_CLOSE", "take-pending-open-files",
                             "read_text_file_path ", "check_for_update", "", "plugin:fs|read_text_file"}) {
        // An unknown name is reported by the false result alone. The reply stays untouched, so a
        // different handler could still answer it.
        auto reply = call(name);
        EXPECT_FALSE(handled) << name;
        EXPECT_EQ(reply->replies, 0) << name;
    }
    EXPECT_EQ(main.closes, 0);
    EXPECT_FALSE(app.state<lib::CloseGate>().open.load());
}

// The decoding refusals come before any body runs; the page sees exactly these sentences.
TEST_F(Commands, ReadTextFilePathArgumentRefusals) {
    const std::string head = "invalid args `path` for command `read_text_file_path`: ";
    // Numbers and booleans are quoted with their value, while null, sequences and maps are named
    // by type alone. With {"path": 5} the full sentence is the head followed by "invalid type:
    // integer `5`, expected a string". Arguments that are an array count as an object without the
    // key.
    struct Case {
        Json args;
        std::string reason;
    } cases[] = {
        {Json::object(), "command read_text_file_path missing required key path"},
        {Json{{"other", "/x"}}, "command read_text_file_path missing required key path"},
        {Json::array(), "command read_text_file_path missing required key path"},
        {Json{{"path", 5}}, "invalid type: integer `5`, expected a string"},
        {Json{{"path", -3}}, "invalid type: integer `-3`, expected a string"},
        {Json{{"path", 1.5}}, "invalid type: floating point `1.5`, expected a string"},
        {Json{{"path", true}}, "invalid type: boolean `true`, expected a string"},
        {Json{{"path", nullptr}}, "invalid type: null, expected a string"},
        {Json{{"path", Json::array({"/a"})}}, "invalid type: sequence, expected a string"},
        {Json{{"path", Json{{"p", "/a"}}}}, "invalid type: map, expected a string"},
    };
    for (const auto& c : cases) {
        auto reply = call("read_text_file_path", c.args);
        // A refused argument still counts as handled, since the name was recognised. The reply is
        // checked without draining, which shows that this refusal is given inside the dispatch
        // call.
        EXPECT_TRUE(handled);
        ASSERT_EQ(reply->replies, 1) << c.args.dump();
        EXPECT_EQ(reply->error.value_or(""), head + c.reason) << c.args.dump();
    }
}

// The immediate commands reply on the calling thread, with the body's value or its sentence.
TEST_F(Commands, ImmediateBodiesReplyAtOnce) {
    // Taking the list also empties it: the first call gets both paths in order and the second gets
    // an empty array, not an error.
    app.state<lib::PendingFiles>().paths = {"/home/u/a.html", "/home/u/b.css"};
    auto first = call("take_pending_open_files", Json{{"state", "ignored"}});
    EXPECT_EQ(first->value, Json::array({"/home/u/a.html", "/home/u/b.css"}));
    auto second = call("take_pending_open_files");
    EXPECT_EQ(second->value, Json::array());
    app.state<lib::PendingFiles>().poisoned = true;
    EXPECT_EQ(call("take_pending_open_files")->error.value_or(""), "poisoned lock: another task failed inside");

    EXPECT_TRUE(app.spawned.empty());
    EXPECT_TRUE(app.posted.empty());
}

// A file whose name is not UTF-8 reaches the page as text that names it, and the guarded read opens it.
TEST_F(Commands, ReadTextFilePathOpensANameThatIsNotUtf8) {
    // Under /tmp, an area the guarded read allows.
    const testing_fs::TempDir folder("qp-bytes", "/tmp");
    // Byte E9 opens a three-byte UTF-8 sequence, but the space after it is no continuation byte,
    // so the name is invalid. The literal percent sign has to survive the conversion to text and
    // back as well.
    const std::string path = folder.file("caf\xE9 100%.html");
    std::ofstream(path, std::ios::binary) << "<p>bytes</p>";
    auto text = util::path_as_text(path);
    ASSERT_TRUE(util::is_valid_utf8(text));
    auto read = call("read_text_file_path", Json{{"path", text}});
    // The lossy form names no file.
    auto lossy = call("read_text_file_path", Json{{"path", util::lossy_utf8(path)}});
    // Both reads are still queued here; neither reply has a value or an error until the tasks run.
    app.drain();
    EXPECT_EQ(read->value, Json("<p>bytes</p>"));
    EXPECT_TRUE(lossy->error.has_value());
}

// The guarded read leaves the event loop once its argument decodes; the body's sentence comes from the task.
TEST_F(Commands, ReadTextFilePathRunsAsATask) {
    // The argument is a proper string, so decoding succeeds and the relative path is turned down
    // later, by the body inside the task.
    auto relative = call("read_text_file_path", Json{{"path", "notes.txt"}});
    EXPECT_EQ(relative->replies, 0) << "answered on the event loop";
    ASSERT_EQ(app.spawned.size(), 1u);
    app.drain();
    EXPECT_EQ(relative->error.value_or(""), "Only absolute file paths are allowed.");
}

TEST_F(Commands, FinishCloseOpensGateClosesCallerAndIgnoresArguments) {
    auto first = call("finish_close", Json{{"force", false}, {"path", 7}});
    EXPECT_TRUE(handled);
    ASSERT_EQ(first->replies, 1);
    // Success is a reply whose value is JSON null, which differs from a reply with no value at
    // all, as after a failed close.
    EXPECT_EQ(first->value, Json(nullptr));
    EXPECT_TRUE(app.state<lib::CloseGate>().open.load());
    EXPECT_EQ(main.closes, 1);

    // A second call posts another close and succeeds again.
    auto second = call("finish_close");
    EXPECT_EQ(second->value, Json(nullptr));
    EXPECT_EQ(main.closes, 2);
    EXPECT_TRUE(app.emitted.empty());
}

TEST_F(Commands, FinishCloseWhenTheLoopTakesNoMessagesKeepsGateOpen) {
    main.loop_closed = true;
    auto reply = call("finish_close");
    EXPECT_EQ(reply->error.value_or(""), "runtime error: failed to send message to the webview");
    EXPECT_FALSE(reply->value.has_value());
    // The gate opens even though the close could not be posted, and the failure does not shut it
    // again.
    EXPECT_TRUE(app.state<lib::CloseGate>().open.load());
}

TEST_F(Commands, FinishCloseClosesTheCallingWindow) {
    auto& other = app.add_window("other");
    call("finish_close", Json::object(), "other");
    EXPECT_EQ(other.closes, 1);
    EXPECT_EQ(main.closes, 0);
}

// Update commands leave the event loop at once; their refusals come from the task.
TEST_F(Commands, UpdateCommandsRunAsTasksAndRefuseWrongChannelTypes) {
    for (const char* name : {"check_for_updates", "install_update"}) {
        struct Case {
            Json channel;
            std::string reason;
        } cases[] = {
            {Json(5), "invalid type: integer `5`, expected a string"},
            {Json(false), "invalid type: boolean `false`, expected a string"},
            {Json::array(), "invalid type: sequence, expected a string"},
            {Json::object(), "invalid type: map, expected a string"},
        };
        for (const auto& c : cases) {
            auto reply = call(name, Json{{"channel", c.channel}});
            EXPECT_TRUE(handled);
            // Unlike the file read, these commands decode their argument inside the task, so even
            // a wrong type gets no answer before the drain.
            EXPECT_EQ(reply->replies, 0) << "answered on the event loop";
            // Exactly one task holds on each pass because the drain of the pass before emptied the
            // queue.
            ASSERT_EQ(app.spawned.size(), 1u);
            app.drain();
            ASSERT_EQ(reply->replies, 1);
            EXPECT_EQ(reply->error.value_or(""),
                      "invalid args `channel` for command `" + std::string(name) + "`: " + c.reason);
        }
    }
}

// Update work waits on the network, so it has workers of its own; the two commands that end it answer at once.
TEST_F(Commands, UpdateCommandsWaitOnTheNetworkWorkersAndTheirCancelsAnswerAtOnce) {
    // The three tasks are left undrained, so no update work runs; the test looks at where they
    // were queued. The file read adds to spawned but not to network_tasks, hence 3 and 2.
    call("check_for_updates");
    call("install_update", Json{{"channel", "beta"}});
    call("read_text_file_path", Json{{"path", "/nowhere.txt"}});
    EXPECT_EQ(app.spawned.size(), 3u);
    EXPECT_EQ(app.network_tasks, 2);
    for (const char* name : {"cancel_update_check", "cancel_update_install"}) {
        // A channel of 5 is refused by the update commands, but the cancel commands ignore their
        // arguments and succeed.
        auto reply = call(name, Json{{"channel", 5}});
        EXPECT_TRUE(handled) << name;
        ASSERT_EQ(reply->replies, 1) << name;
        EXPECT_EQ(reply->value, Json(nullptr)) << name;
    }
    EXPECT_EQ(app.spawned.size(), 3u);
}

}  // namespace

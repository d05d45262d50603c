/*
 * Checks how an unsaved copy of the page's work is kept in a data folder, how the jobs on that
 * folder are put in order, and which file path a recovered copy opens to the file-system service.
 * The direct tests call the functions on a temporary folder and compare results and error text.
 * The lane and command tests use a fake app whose spawned tasks wait in a queue, so they can show
 * that nothing happens before drain() and that the work is done, in order, after it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "context.hpp"
#include "lib/commands.hpp"
#include "lib/data_folder.hpp"
#include "shell/fs_scope.hpp"
#include "fake_shell.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using testing_fs::TempDir;

// The copy's text, "(none)" when there is none, or the failure.
std::string copy_in(const std::string& folder) {
    // Two layers are unpacked: the outer result fails when the read itself fails, while the inner
    // optional is empty when there is simply no copy.
    auto text = lib::read_unsaved_copy(folder);
    if (!text) return "failed: " + text.error();
    return text->value_or("(none)");
}

TEST(DataFolder, AWritableFolderIsMadeWhenMissingAndLeftWithoutTheProbe) {
    TempDir home("data-folder");
    std::string folder = (home / "share" / "com.tovrin.quillpane").string();
    EXPECT_EQ(lib::data_folder_problem(folder), std::nullopt);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST(DataFolder, AFolderThatCannotBeMadeGivesTheSystemsReason) {
    TempDir home("data-folder");
    // A regular file stands where a parent folder is needed, so nothing can be made below it.
    // Unlike a missing permission, this stops root as well.
    std::ofstream(home / "file") << "not a folder";
    EXPECT_EQ(lib::data_folder_problem((home / "file" / "com.tovrin.quillpane").string()), "Not a directory");
}

TEST(DataFolder, TheUnsavedCopyIsKeptReadAgainAndDropped) {
    TempDir home("data-folder");
    std::string folder = (home / "com.tovrin.quillpane").string();
    ASSERT_EQ(copy_in(folder), "(none)");
    // 9 << 20 is 9,437,184 bytes. The short copy kept next must replace it whole, with no tail of
    // the long text left behind it.
    std::string big(9 << 20, 'x');
    ASSERT_TRUE(lib::keep_unsaved_copy(folder, big));
    ASSERT_TRUE(lib::keep_unsaved_copy(folder, "{\"path\":\"/a.html\"}"));
    EXPECT_EQ(copy_in(folder), "{\"path\":\"/a.html\"}");
    ASSERT_TRUE(lib::drop_unsaved_copy(folder));
    EXPECT_EQ(copy_in(folder), "(none)");
    EXPECT_TRUE(lib::drop_unsaved_copy(folder)) << "dropping no copy is no failure";
}

TEST(DataFolder, ACopyThatCannotBeWrittenSaysWhereAndWhy) {
    TempDir home("data-folder");
    std::ofstream(home / "file") << "not a folder";
    auto kept = lib::keep_unsaved_copy((home / "file" / "com.tovrin.quillpane").string(), "text");
    ASSERT_FALSE(kept);
    // The error names the file inside the folder, unsaved-file.json, although the caller passed
    // only the folder.
    EXPECT_EQ(kept.error(), "Failed to write " + (home / "file" / "com.tovrin.quillpane" / "unsaved-file.json").string() + ": Not a directory");
}

TEST(DataFolderLane, RunsItsJobsOnOneWorkerAtATimeInTheOrderTheyCame) {
    testing_shell::FakeApp app;
    lib::DataFolderLane lane;
    std::vector<int> ran;
    lane.run(app, [&] { ran.push_back(1); });
    lane.run(app, [&] {
        ran.push_back(2);
        // Queued while the lane runs: after the jobs before it, on the same worker.
        lane.run(app, [&] { ran.push_back(4); });
    });
    lane.run(app, [&] { ran.push_back(3); });
    EXPECT_EQ(app.spawned.size(), 1u) << "one worker takes the jobs";
    EXPECT_TRUE(ran.empty()) << "nothing runs on the caller's thread";
    // A wait of zero milliseconds only asks for the state. The lane counts as busy once jobs are
    // queued, even though none has begun.
    EXPECT_FALSE(lane.wait_idle(std::chrono::milliseconds(0)));
    app.drain();
    // Job 2 queues 4 when 3 is already waiting, so 4 comes last. Running it at once, inside job 2,
    // would give 1, 2, 4, 3.
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(lane.wait_idle(std::chrono::milliseconds(0)));
    lane.run(app, [&] { ran.push_back(5); });
    // drain() emptied the queue of spawned tasks, so a size of 1 here means a new worker and not
    // the first one.
    EXPECT_EQ(app.spawned.size(), 1u) << "an idle lane takes a worker again";
    app.drain();
    EXPECT_EQ(ran.back(), 5);
}

TEST(DataFolderLane, AJobThatThrowsLeavesTheLaneFree) {
    testing_shell::FakeApp app;
    lib::DataFolderLane lane;
    bool after = false;
    // drain() has no try block, so an exception that left the lane's worker would end the test
    // before the second job ran.
    lane.run(app, [] { throw std::runtime_error("out of memory"); });
    lane.run(app, [&] { after = true; });
    app.drain();
    EXPECT_TRUE(after);
    EXPECT_TRUE(lane.wait_idle(std::chrono::milliseconds(0)));
}

// The page's copies of a file, sent one after the other: none is written on the event loop, and the file ends
// with the last one, answered after it is written.
TEST(DataFolderLane, TheCopyCommandsAreAnsweredOffTheLoopAndTheLastCopyStays) {
    TempDir home("data-folder");
    testing_shell::FakeApp app;
    // dispatch_command gets only the app and the call, so the lane and the folder must be in the
    // registry before the first command is sent.
    app.registry.manage<lib::DataFolderLane>();
    app.registry.manage<config::Folders>(config::Folders{.data = (home / "com.tovrin.quillpane").string(), .cache = {}, .runtime = {}});
    auto send = [&](const std::string& name, shell::Json args = shell::Json::object()) {
        auto reply = std::make_shared<testing_shell::FakeReply>();
        // The reply is shared because the queued job answers it after this call object is gone,
        // and the test reads it later still.
        shell::CommandCall call{name, std::move(args), "main", reply};
        EXPECT_TRUE(lib::dispatch_command(app, call));
        return reply;
    };
    auto first = send("keep_unsaved_copy", {{"text", std::string(1 << 20, 'a')}});
    auto second = send("keep_unsaved_copy", {{"text", "{\"path\":\"/b.html\"}"}});
    auto read = send("read_unsaved_copy");
    auto check = send("check_data_folder");
    EXPECT_EQ(first->replies + second->replies + read->replies + check->replies, 0) << "answered on the loop";
    EXPECT_FALSE(fs::exists(home / "com.tovrin.quillpane" / "unsaved-file.json"));
    app.drain();
    EXPECT_EQ(first->value, shell::Json(nullptr));
    EXPECT_EQ(second->value, shell::Json(nullptr));
    // The read was queued after both copies, so getting the second text shows that the order was
    // kept between different commands too.
    EXPECT_EQ(read->value, shell::Json("{\"path\":\"/b.html\"}"));
    EXPECT_EQ(check->value, shell::Json(nullptr));
    auto dropped = send("drop_unsaved_copy");
    app.drain();
    EXPECT_EQ(dropped->value, shell::Json(nullptr));
    EXPECT_FALSE(fs::exists(home / "com.tovrin.quillpane" / "unsaved-file.json"));
}

// [the copy's text, the path the file-system service then admits, or "" for none]
TEST(DataFolder, TheFileOfARecoveredCopyIsAdmittedToTheFileSystemService) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"path":"/home/u/notes.html","htmlCode":"x","cssCode":"","jsCode":""})", "/home/u/notes.html"},
        {R"({"path":"/home/u/lost.html","lost":"No space left on device"})", "/home/u/lost.html"},
        {R"({"path":42})", ""},
        {R"(not json)", ""},
        {R"(["/home/u/notes.html"])", ""},
    };
    for (const auto& [copy, admitted] : cases) {
        // Each row gets a new app and scope, so a path admitted by one row cannot make a later row
        // pass.
        testing_shell::FakeApp app;
        app.registry.manage<shell::FsScope>();
        lib::admit_unsaved_copy_file(app, copy);
        auto& scope = app.registry.get<shell::FsScope>();
        // Both paths are asked about in each row. For the first row notes.html must be allowed and
        // lost.html refused; where admitted is "", it equals neither path, so both must be
        // refused.
        for (std::string path : {"/home/u/notes.html", "/home/u/lost.html"})
            EXPECT_EQ(scope.is_allowed(path), path == admitted) << copy << " / " << path;
    }
}

}  // namespace

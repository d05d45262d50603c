#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>

#include <gio/gio.h>

#include "shell/data_folder_lock.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using shell::FolderClaim;
using shell::HandOver;

// A data folder and a runtime folder of their own; the hand-overs a holder takes arrive on this thread's loop.
// Under /tmp whatever TMPDIR says: a socket's path has to stay short.
class DataFolderLock : public ::testing::Test {
protected:
    testing_fs::TempDir root{"qp-lock", "/tmp"};
    std::string folder = (root / "data" / "com.tovrin.quillpane").string();
    std::string sockets = (root / "run" / "com.tovrin.quillpane").string();

    std::unique_ptr<shell::DataFolderLock> hold() {
        auto claim = shell::claim_data_folder(folder, {}, 1s);
        EXPECT_TRUE(claim.has_value());
        EXPECT_EQ(claim->outcome, FolderClaim::Outcome::Holds);
        return std::move(claim->lock);
    }
    // A second copy's claim, made on a thread of its own while this thread's loop serves the holder.
    shell::Result<FolderClaim> second_claim(const HandOver& mine, std::chrono::milliseconds patience) {
        auto claim = std::async(std::launch::async, [&] { return shell::claim_data_folder(folder, mine, patience); });
        while (claim.wait_for(0s) != std::future_status::ready) g_main_context_iteration(nullptr, FALSE);
        return claim.get();
    }
};

TEST_F(DataFolderLock, ASecondCopyHandsItsArgumentsToTheHolder) {
    auto lock = hold();
    std::vector<HandOver> taken;
    ASSERT_TRUE(lock->serve(sockets, [&](HandOver h) { taken.push_back(std::move(h)); }));
    // Arguments are bytes: one that is no UTF-8 arrives as it was given.
    const HandOver mine{{"quillpane", "--flag", "\xff.html", "notes dir/a.txt"}, "/home/u/work"};
    auto claim = second_claim(mine, 10s);
    ASSERT_TRUE(claim.has_value()) << claim.error();
    EXPECT_EQ(claim->outcome, FolderClaim::Outcome::HandedOver);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].args, mine.args);
    EXPECT_EQ(taken[0].working_dir, mine.working_dir);
    // The socket lives in a folder of the user's own.
    struct stat st {};
    ASSERT_EQ(::stat(sockets.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(DataFolderLock, ACopyThatGetsNoAnswerSaysWhyItDoesNotStart) {
    const std::string opening = "Not started: another copy of the program (process " + std::to_string(::getpid()) +
                                ") works on the data folder " + folder + " and did not take this launch's files (";
    const std::string closing = "). Close that copy, or give this one a data folder of its own with XDG_DATA_HOME.";
    auto lock = hold();
    // A holder that takes no hand-overs.
    auto claim = shell::claim_data_folder(folder, {{"quillpane"}, "/"}, 300ms);
    ASSERT_FALSE(claim.has_value());
    EXPECT_EQ(claim.error(), opening + "it takes no files from other copies" + closing);
    // A holder whose loop does not run: the hand-over waits in its socket unanswered.
    ASSERT_TRUE(lock->serve(sockets, [](HandOver) { ADD_FAILURE() << "a hand-over after the sender gave up"; }));
    claim = shell::claim_data_folder(folder, {{"quillpane"}, "/"}, 300ms);
    ASSERT_FALSE(claim.has_value());
    EXPECT_EQ(claim.error(), opening + "it did not answer" + closing);
    // Its loop runs again: the sender that gave up is not handed over late.
    for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
}

TEST_F(DataFolderLock, ACopyStartedWhileTheHolderEndsTakesTheFolderOnceItIsFree) {
    auto lock = hold();
    ASSERT_TRUE(lock->serve(sockets, [](HandOver) { ADD_FAILURE() << "a hand-over to a holder that ends"; }));
    lock->stop_serving();
    auto claim = std::async(std::launch::async, [&] { return shell::claim_data_folder(folder, {{"quillpane"}, "/"}, 30s); });
    EXPECT_EQ(claim.wait_for(300ms), std::future_status::timeout);
    lock.reset();
    auto next = claim.get();
    ASSERT_TRUE(next.has_value()) << next.error();
    ASSERT_EQ(next->outcome, FolderClaim::Outcome::Holds);
    // It serves at the same socket, which the holder before it left behind.
    std::vector<HandOver> taken;
    ASSERT_TRUE(next->lock->serve(sockets, [&](HandOver h) { taken.push_back(std::move(h)); }));
    auto third = second_claim({{"quillpane", "b.html"}, "/"}, 10s);
    ASSERT_TRUE(third.has_value()) << third.error();
    EXPECT_EQ(third->outcome, FolderClaim::Outcome::HandedOver);
    EXPECT_EQ(taken.size(), 1u);
}

TEST_F(DataFolderLock, AFolderThatCannotBeLockedLeavesTheCopyUnguarded) {
    fs::create_directories(folder);
    fs::create_symlink("/nonexistent", folder + "/instance.lock");
    auto claim = shell::claim_data_folder(folder, {}, 1s);
    ASSERT_TRUE(claim.has_value());
    EXPECT_EQ(claim->outcome, FolderClaim::Outcome::Unguarded);
    EXPECT_EQ(claim->reason, folder + "/instance.lock: Too many levels of symbolic links");
}

}  // namespace

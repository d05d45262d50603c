#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>
#include <algorithm>
#include <cstring>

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
    // The socket a holder serves at.
    std::string socket_path() const {
        for (const auto& entry : fs::directory_iterator(sockets))
            if (entry.path().extension() == ".sock") return entry.path().string();
        return {};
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

// A connected socket to `path`, or -1.
int connect_to(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the other end has closed `fd`: it reads as ended, with nothing sent.
bool closed_by_holder(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    char byte;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

TEST_F(DataFolderLock, SilentConnectionsAreFewAtATimeAndShortLived) {
    auto lock = hold();
    std::vector<HandOver> taken;
    ASSERT_TRUE(lock->serve(sockets, [&](HandOver h) { taken.push_back(std::move(h)); }));
    std::vector<int> silent;
    for (int i = 0; i < 200; ++i) {
        int fd = connect_to(socket_path());
        ASSERT_GE(fd, 0);
        silent.push_back(fd);
        g_main_context_iteration(nullptr, FALSE);
    }
    auto closed = [&] { return std::count_if(silent.begin(), silent.end(), closed_by_holder); };
    // Past the few it reads at a time, the holder closes them at once.
    for (int i = 0; i < 20000 && closed() < 180; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_GE(closed(), 180);
    // A copy's hand-over still comes through: the silent ones are given up in time, and then all are closed.
    auto claim = second_claim({{"quillpane", "a.html"}, "/"}, 60s);
    ASSERT_TRUE(claim.has_value()) << claim.error();
    EXPECT_EQ(claim->outcome, FolderClaim::Outcome::HandedOver);
    EXPECT_EQ(taken.size(), 1u);
    EXPECT_EQ(closed(), 200);
    for (int fd : silent) ::close(fd);
}

// Another user, as root makes one: a listener of its own in the holder's place gets nothing from a later copy.
TEST_F(DataFolderLock, NothingIsHandedToAListenerOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to be another user";
    auto lock = hold();
    fs::create_directories(sockets);
    fs::permissions(sockets, fs::perms::owner_all);
    const std::string path = sockets + "/other.sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The lock file names it, as if someone had written it there.
    std::string names = std::to_string(::getpid()) + "\n" + path + "\n";
    int lock_file = ::open((folder + "/instance.lock").c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(lock_file, names.data(), names.size(), 0), static_cast<ssize_t>(names.size()));
    ::close(lock_file);
    // Listening as user 65534, it reads what comes and says how much: its exit status.
    pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::listen(listener, 4) != 0) _exit(100);
        int peer = ::accept(listener, nullptr, nullptr);
        char buffer[4096];
        ssize_t n = peer < 0 ? -1 : ::read(peer, buffer, sizeof buffer);
        _exit(n < 0 ? 101 : n > 99 ? 99 : static_cast<int>(n));
    }
    ::close(listener);
    std::this_thread::sleep_for(200ms);  // the child listens first; a copy that finds no listener yet tries again
    auto claim = shell::claim_data_folder(folder, {{"quillpane", "/home/u/private.html"}, "/home/u"}, 5s);
    ASSERT_FALSE(claim.has_value());
    EXPECT_NE(claim.error().find("(its socket is held by user id 65534)"), std::string::npos) << claim.error();
    // It ends once it has read the refused connection to its end; one that never got it is ended after a while.
    int status = 0;
    for (int i = 0; i < 600 && ::waitpid(child, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(50ms);
    if (::kill(child, 0) == 0 && ::waitpid(child, &status, WNOHANG) == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user's listener read something, or never listened: " << status;
}

// Another user who reaches the holder's socket all the same (here through a descriptor root opened for it) is
// closed unread: nothing of its hand-over is taken.
TEST_F(DataFolderLock, TheHolderTakesNothingFromAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to be another user";
    auto lock = hold();
    std::vector<HandOver> taken;
    ASSERT_TRUE(lock->serve(sockets, [&](HandOver h) { taken.push_back(std::move(h)); }));
    const std::string path = socket_path();
    ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
    pid_t child = ::fork();
    if (child == 0) {
        int way = ::open(path.c_str(), O_PATH);
        if (way < 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) _exit(10);
        int fd = connect_to("/proc/self/fd/" + std::to_string(way));
        if (fd < 0) _exit(11);
        const std::string message = std::string("/\0quillpane\0/tmp/private.html\0", 30);
        if (::write(fd, message.data(), message.size()) != static_cast<ssize_t>(message.size())) _exit(12);
        ::shutdown(fd, SHUT_WR);
        char answer[16];
        _exit(::read(fd, answer, sizeof answer) <= 0 ? 0 : 13);  // closed without an answer (or reset, its bytes unread)
    }
    int status = 0;
    for (int i = 0; i < 200000 && ::waitpid(child, &status, WNOHANG) == 0; ++i) {
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user's connection: " << status;
    EXPECT_TRUE(taken.empty());
}

// A hand-over folder that another user made first, or that anyone may enter, is not taken: no socket in it.
TEST_F(DataFolderLock, AHandOverFolderThatIsNotTheUsersOwnIsRefused) {
    auto lock = hold();
    fs::create_directories(sockets);
    struct Case {
        fs::perms perms;
        std::string reason;
    };
    for (const auto& c : {Case{fs::perms::all, "its mode is 0777, not 0700"}, Case{fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, "its mode is 0750, not 0700"}}) {
        fs::permissions(sockets, c.perms);
        auto served = lock->serve(sockets, [](HandOver) {});
        ASSERT_FALSE(served);
        EXPECT_EQ(served.error(), "the folder " + sockets + " is not this user's own (" + c.reason + ")");
        EXPECT_EQ(socket_path(), "");
    }
    fs::remove(sockets);
    fs::create_directory_symlink(root / "run", sockets);
    auto served = lock->serve(sockets, [](HandOver) {});
    ASSERT_FALSE(served);
    EXPECT_EQ(served.error(), "the folder " + sockets + " is not this user's own (it is a symbolic link)");
}

}  // namespace

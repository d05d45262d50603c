// The update package in its sealed memory file, its own version, and the .deb install that reads it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>

#include "updater/package.hpp"
#include "updater_test_support.hpp"

namespace {

using namespace updater_test;

// Dereferences the parse result unchecked, so the text must be a valid version.
util::SemVer v(const char* text) { return *util::SemVer::parse(text); }

TEST(PackageVersion, MustBeTheAnnouncedOneAndNewerThanTheRunningOne) {
    struct Case {
        const char* package;
        const char* announced;
        const char* running;
        const char* error;  // nullptr: may be installed
    };
    // The order of the checks shows in the errors: beta.5 announced as beta.7 is also older than
    // the running beta.6, yet the mismatch is reported. Build metadata counts in both comparisons:
    // beta.6+build.2 is newer than beta.6, and beta.7+other is not the announced beta.7. An empty
    // text or one with a Debian epoch such as "1:" is refused as no release version.
    const Case cases[] = {
        {"0.1.0-beta.7", "0.1.0-beta.7", "0.1.0-beta.6", nullptr},
        {"0.1.0", "0.1.0", "0.1.0-beta.6", nullptr},
        {"0.1.0-beta.6+build.2", "0.1.0-beta.6+build.2", "0.1.0-beta.6", nullptr},
        // An older, validly signed package behind a manifest that announces a newer version.
        {"0.1.0-beta.5", "0.1.0-beta.7", "0.1.0-beta.6",
         "the package is version 0.1.0-beta.5, not the 0.1.0-beta.7 that the release manifest announced"},
        {"0.1.0-beta.8", "0.1.0-beta.7", "0.1.0-beta.6",
         "the package is version 0.1.0-beta.8, not the 0.1.0-beta.7 that the release manifest announced"},
        {"0.1.0-beta.7+other", "0.1.0-beta.7", "0.1.0-beta.6",
         "the package is version 0.1.0-beta.7+other, not the 0.1.0-beta.7 that the release manifest announced"},
        {"0.1.0-beta.6", "0.1.0-beta.6", "0.1.0-beta.6", "the package's version 0.1.0-beta.6 is not newer than the running 0.1.0-beta.6"},
        {"0.1.0-beta.5", "0.1.0-beta.5", "0.1.0-beta.6", "the package's version 0.1.0-beta.5 is not newer than the running 0.1.0-beta.6"},
        {"", "0.1.0-beta.7", "0.1.0-beta.6", "the package's own version \"\" is not a release version"},
        {"1:0.1.0-beta.7", "0.1.0-beta.7", "0.1.0-beta.6", "the package's own version \"1:0.1.0-beta.7\" is not a release version"},
    };
    for (const auto& c : cases) {
        auto checked = updater::check_package_version(c.package, v(c.announced), v(c.running));
        EXPECT_EQ(checked.has_value(), c.error == nullptr) << c.package;
        // Reads the error only if there is one; a wrongly accepted version has already failed the
        // expectation above.
        if (c.error && !checked) {
            EXPECT_EQ(checked.error(), c.error) << c.package;
        }
    }
}

TEST(PackageVersion, TheDebianFormOfAReleaseVersionReadsBack) {
    // Debian sorts a tilde before the end of a version, which is why prereleases are written with
    // it. Every tilde is turned back into a hyphen, not just the first: 1.0.0~rc~1+b.2 gives
    // 1.0.0-rc-1+b.2.
    for (auto [debian, release] : std::initializer_list<std::pair<const char*, const char*>>{
             {"0.1.0~beta.7", "0.1.0-beta.7"}, {"0.1.0", "0.1.0"}, {"1.0.0~rc~1+b.2", "1.0.0-rc-1+b.2"}})
        EXPECT_EQ(updater::release_version_of_debian(debian), release);
}

TEST(SealedPackage, HoldsTheBytesAndNoOneCanChangeThem) {
    const std::string bytes = "package\0bytes" + std::string(100000, 'x');
    auto package = updater::SealedPackage::seal(bytes);
    ASSERT_TRUE(package) << package.error();
    EXPECT_EQ(package->bytes(), bytes);

    // Reopened for writing through its /proc name, as another process of the same user would.
    const std::string name = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(package->fd());
    int writer = ::open(name.c_str(), O_WRONLY);
    // Opening succeeds; it is the seals on the file that refuse the changes afterwards, not its
    // permissions.
    ASSERT_GE(writer, 0);
    EXPECT_EQ(::pwrite(writer, "X", 1, 0), -1);
    EXPECT_EQ(errno, EPERM);
    // Cutting to 0 tests the seal against shrinking, and 1 << 20, or 1048576 bytes, lies above the
    // package's size and tests the one against growing.
    EXPECT_EQ(::ftruncate(writer, 0), -1);
    EXPECT_EQ(::ftruncate(writer, 1 << 20), -1);
    ::close(writer);
    EXPECT_EQ(::fcntl(package->fd(), F_ADD_SEALS, F_SEAL_FUTURE_WRITE), -1) << "the seals are sealed";

    // Another process fares no better.
    pid_t child = ::fork();
    // The name was built before the fork, so it still leads to the parent's descriptor. The child
    // reports through its exit status and leaves by _exit, which skips the exit handlers and
    // buffered output inherited from the test program.
    if (child == 0) {
        int fd = ::open(name.c_str(), O_RDWR);
        _exit(fd >= 0 && ::write(fd, "X", 1) == -1 && errno == EPERM ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is asked first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(package->bytes(), bytes);

    // A package of no bytes is still sealed successfully and reads back as empty.
    auto empty = updater::SealedPackage::seal("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->bytes(), "");
}

class DebInstall : public ::testing::Test {
protected:
    testing_fs::TempDir dir{"qp-deb-install"};
    // Takes the value without checking that sealing worked. A new package is made for each
    // install.
    updater::SealedPackage sealed(const std::string& bytes) { return std::move(*updater::SealedPackage::seal(bytes)); }
};

TEST_F(DebInstall, DpkgReadsExactlyTheSealedBytes) {
    // Runs the install once directly and once through the elevation command, since both ways have
    // to hand over the same bytes.
    for (bool elevated : {false, true}) {
        FakeDebTools deb(elevated);
        const std::string bytes = make_deb(dir, "0.1.0~beta.7");
        auto result = updater::install_deb(sealed(bytes), v("0.1.0-beta.7"), v("0.1.0-beta.6"), deb.tools);
        ASSERT_TRUE(result) << result.error();
        EXPECT_EQ(deb.installed(), bytes) << elevated;
        // The package reaches dpkg as its standard input, named through /proc, so no path in the
        // file system could be exchanged between the check and the install.
        EXPECT_EQ(deb.args(), "--install /proc/self/fd/0\n");
        EXPECT_EQ(fs::exists(deb.dir / "pkexec.args"), elevated);
    }
}

TEST_F(DebInstall, NothingIsInstalledWhenTheChecksOrTheToolRefuse) {
    struct Case {
        const char* why;
        std::string package;
        // Changes the fake tools before the install; an empty function leaves them as they are.
        std::function<void(FakeDebTools&)> arrange;
        // A beginning only, because the error for unreadable control data goes on after the colon.
        std::string error;
    };
    const Case cases[] = {
        {"an older package", make_deb(dir, "0.1.0~beta.5"), [](FakeDebTools&) {},
         "the package is version 0.1.0-beta.5, not the 0.1.0-beta.7 that the release manifest announced"},
        {"not a package", "signed, but no .deb", [](FakeDebTools&) {}, "the package's control data cannot be read: "},
        {"another package", make_deb(dir, "0.1.0~beta.7", "tovrin-quillpane-nightly"), [](FakeDebTools&) {},
         "the package is named tovrin-quillpane-nightly, not tovrin-quillpane"},
        {"the install fails", make_deb(dir, "0.1.0~beta.7"), [](FakeDebTools& d) { write_file(d.dir / "status", "2"); },
         "the system package install failed (dpkg exit status 2)"},
        {"authentication refused", make_deb(dir, "0.1.0~beta.7"), [](FakeDebTools& d) {
             // Puts the fake pkexec in front of the install, so that there is an authentication to
             // refuse.
             d.tools.elevate = {(d.dir / "pkexec").string()};
             write_file(d.dir / "refuse", "");
         },
         "the authentication for the system package install was refused"},
    };
    for (const auto& c : cases) {
        // New tools for each case, so one case's settings and traces cannot reach the next.
        FakeDebTools deb;
        c.arrange(deb);
        auto result = updater::install_deb(sealed(c.package), v("0.1.0-beta.7"), v("0.1.0-beta.6"), deb.tools);
        ASSERT_FALSE(result) << c.why;
        EXPECT_TRUE(result.error().starts_with(c.error)) << c.why << ": " << result.error();
        // Only in this case has dpkg been started, and it then fails with status 2; in the others
        // it must not have run at all. The string_view makes this a comparison of text instead of
        // pointers.
        if (std::string_view(c.why) != "the install fails") {
            EXPECT_FALSE(deb.ran()) << c.why;
        }
    }
}

// Two copies install the same package at once: the one that dpkg's lock turns away says so, and reports nothing of
// the package's state, which the other dpkg is in the middle of changing.
TEST_F(DebInstall, AnInstallThatDpkgsLockRefusesSaysAnotherIsRunning) {
    RootedDpkg dpkg;
    dpkg.install(make_deb(dir, "0.1.0~beta.6"));
    // Two marker files keep both sides in step: the package's script creates the first, and the
    // test creates the second to let it continue.
    const std::string started = (dir / "started").string(), go = (dir / "go").string();
    const std::string package = make_deb(dir, "0.1.0~beta.7", "tovrin-quillpane",
                                         {{"preinst", "touch '" + started + "'; while [ ! -e '" + go + "' ]; do sleep 0.05; done"}});
    // The async policy starts the install on its own thread at once. A deferred one would run only
    // at get, and the started file would never appear.
    auto first = std::async(std::launch::async, [&] {
        return updater::install_deb(sealed(package), v("0.1.0-beta.7"), v("0.1.0-beta.6"), dpkg.tools);
    });
    ASSERT_TRUE(eventually([&] { return fs::exists(started); }));
    // The first dpkg waits in the new package's pre-installation script, the package half-installed meanwhile.
    EXPECT_EQ(dpkg.held(), "half-installed 0.1.0~beta.6");
    auto second = updater::install_deb(sealed(package), v("0.1.0-beta.7"), v("0.1.0-beta.6"), dpkg.tools);
    // Released before the assertions on the second install, so that a failing one does not leave
    // the script waiting for this file.
    write_file(go, "");
    ASSERT_FALSE(second);
    // The process id in the message differs from run to run, so the text before and after it is
    // compared separately.
    EXPECT_TRUE(second.error().starts_with("another installation is running (dpkg frontend lock was locked by another process with pid "))
        << second.error();
    EXPECT_TRUE(second.error().ends_with("), so nothing was installed and this program goes on running 0.1.0-beta.6; try "
                                         "again once it has finished"))
        << second.error();
    EXPECT_EQ(second.error().find("half-installed"), std::string::npos) << second.error();
    // Waits for the first install to finish; only then is the state below final.
    auto done = first.get();
    EXPECT_TRUE(done) << done.error();
    EXPECT_EQ(dpkg.held(), "installed 0.1.0~beta.7");
}

}  // namespace

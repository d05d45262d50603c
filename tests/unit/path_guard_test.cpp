/*
 * Checks which files a user-supplied path may reach and how their text is read. A path is resolved
 * first, then has to be a regular file, then has to lie in an allowed area; the exact refusal text
 * tells which of these checks stopped it. The fixture works on real files, links and the HOME
 * variable, while the area rules and number formats are tested on plain values. The last tests
 * change a file between check and read, to show that the limits apply to the file that is actually
 * opened.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "bounded.hpp"
#include "path_guard/path_guard.hpp"
#include "shell/file_read.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using path_guard::read_text_file_path;
using path_guard::validate_user_readable_path;

// The messages are compared in full, so each of these texts identifies the check that refused the
// path.
const std::string kNotAbsolute = "Only absolute file paths are allowed.";
const std::string kNotRegular = "Path is not a regular file.";
const std::string kSystem = "Access to system paths is not allowed.";
const std::string kOutside = "Path is outside allowed user directories (home, /tmp, /mnt, /media).";
const std::string kMissing = "Could not resolve path: No such file or directory (os error 2)";
const std::string kNul = "Could not resolve path: Invalid argument (os error 22)";

// A home folder outside every allowed area (beside the test program, in the build folder) and a
// scratch folder under /tmp. HOME points at the home folder while a test runs.
class PathGuard : public ::testing::Test {
protected:
    void SetUp() override {
        // Ends the set-up before outside is dereferenced on the next line.
        ASSERT_TRUE(outside) << "no writable folder outside /tmp, /mnt, /media and the system areas";
        root = outside->path();
        tmp = scratch.path();
        home = root / "home";
        fs::create_directories(home / "sub");
        fs::create_directories(root / "outside");
        write(home / "a.txt", "hello");
        write(root / "outside" / "a.txt", "out");
        write(tmp / "t.md", "# tmp");
        // Copied into a string, since the pointer from getenv need not stay valid once setenv
        // changes the variable. If HOME was not set, saved_home stays empty.
        if (const char* h = std::getenv("HOME")) saved_home = h;
        ::setenv("HOME", home.c_str(), 1);
    }
    void TearDown() override {
        // An unset HOME is restored by unsetting it, because an empty value would be a different
        // state.
        if (saved_home) ::setenv("HOME", saved_home->c_str(), 1);
        else ::unsetenv("HOME");
    }
    // Beside the test program when the build lives outside every allowed area; a checkout under /tmp
    // falls back to folders that are outside them too.
    static std::optional<testing_fs::TempDir> outside_root() {
        // The link in /proc is resolved first, as the area rules look at the text of a path and
        // would otherwise see /proc.
        for (fs::path base : {fs::canonical("/proc/self/exe").parent_path(), fs::path("/run"), fs::path("/var/cache")}) {
            // Judged without a home folder, so that only the fixed areas count.
            auto inside = path_guard::judge_area(base.string(), std::nullopt);
            // An error means a system area and true means an allowed one. Neither will do: only
            // the verdict false lets the tests tell "allowed because of HOME" from "allowed
            // anyway".
            if (!inside.has_value() || *inside) continue;
            // A base in which no folder can be made is passed over and the next one is tried.
            if (auto dir = testing_fs::TempDir::in(base, "qp-guard-home")) return dir;
        }
        return std::nullopt;
    }
    static void write(const fs::path& p, std::string_view bytes) { std::ofstream(p, std::ios::binary) << bytes; }
    // Gives a file its size without writing content; the gap reads as zero bytes and takes up next
    // to no disk space, which makes even a terabyte possible.
    static void sparse(const fs::path& p, std::uintmax_t size) {
        std::ofstream(p).close();
        fs::resize_file(p, size);
    }

    std::optional<testing_fs::TempDir> outside = outside_root();
    testing_fs::TempDir scratch{"qp-guard", "/tmp"};
    fs::path root, home, tmp;
    std::optional<std::string> saved_home;
};

// When accepted_as is set, error is not looked at; when it is empty, the call must fail with
// exactly that text.
struct GuardCase {
    std::string what, path;
    std::optional<std::string> accepted_as;  // canonical path when accepted
    std::string error;
};

// The fatal assertions leave only this function, so a caller goes on to its next case after a
// failure.
void check(const GuardCase& c) {
    SCOPED_TRACE(c.what);
    auto result = validate_user_readable_path(c.path);
    if (c.accepted_as) {
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(*result, *c.accepted_as);
    } else {
        ASSERT_FALSE(result.has_value()) << *result;
        EXPECT_EQ(result.error(), c.error);
    }
}

TEST_F(PathGuard, RefusesInTheOrderOfItsChecks) {
    // The link lies in an allowed folder but its target does not, so accepting it would mean that
    // the path was judged before it was resolved.
    fs::create_symlink("/etc/passwd", home / "passwd.txt");
    fs::create_symlink(home / "a.txt", tmp / "into-home.txt");
    const std::string h = home.string();
    // The rows fix the order of the checks. /dev/null lies in a system area and yet reports "not a
    // regular file", so the kind is looked at before the area, and a missing file under home fails
    // earlier still. In the climbing path the surplus ".." segments do no harm, as the parent of /
    // is / itself. The NUL rows give the length 12 explicitly: six characters, the NUL and five
    // more, which a plain literal would cut short.
    const GuardCase cases[] = {
        {"empty", "", {}, kNotAbsolute},
        {"relative", "notes/a.html", {}, kNotAbsolute},
        {"tilde", "~/a.txt", {}, kNotAbsolute},
        {"missing under home", h + "/missing.html", {}, kMissing},
        {"missing parent", h + "/nope/a.txt", {}, kMissing},
        // The system would read the name up to the NUL, a.txt, whatever follows it.
        {"a NUL inside", h + std::string("/a.txt\0.html", 12), {}, kNul},
        {"home itself", h, {}, kNotRegular},
        {"a directory in /tmp", tmp.string(), {}, kNotRegular},
        {"a device, before the system areas", "/dev/null", {}, kNotRegular},
        {"a system file", "/etc/passwd", {}, kSystem},
        {"a kernel file", "/proc/self/status", {}, kSystem},
        {"a link in home judged by its target in /etc", h + "/passwd.txt", {}, kSystem},
        {"dot segments climbing into /etc", h + "/../../../../../../../../etc/passwd", {}, kSystem},
        {"a file in home", h + "/a.txt", h + "/a.txt", ""},
        {"dot segments resolved", h + "/sub/.././a.txt", h + "/a.txt", ""},
        {"a file in /tmp", (tmp / "t.md").string(), (tmp / "t.md").string(), ""},
        {"a link in /tmp to home gives the target", (tmp / "into-home.txt").string(), h + "/a.txt", ""},
        {"outside every area", (root / "outside" / "a.txt").string(), {}, kOutside},
    };
    for (const auto& c : cases) check(c);
    // The reading function must refuse the same path with the same message, rather than open
    // a.txt.
    auto read = read_text_file_path(h + std::string("/a.txt\0.html", 12));
    ASSERT_FALSE(read.has_value()) << *read;
    EXPECT_EQ(read.error(), kNul);
}

// HOME is changed between calls in one process, so a value remembered from an earlier call would
// make these checks fail.
TEST_F(PathGuard, HomeIsReadAndResolvedAtEveryCall) {
    const std::string in_home = (home / "a.txt").string();
    const std::string outside = (root / "outside" / "a.txt").string();
    const std::string in_tmp = (tmp / "t.md").string();

    ::unsetenv("HOME");
    // The folder is still the one created by the fixture; without HOME it is merely a place
    // outside the allowed areas.
    check({"HOME unset: home refused", in_home, {}, kOutside});
    check({"HOME unset: fixed areas stay", in_tmp, in_tmp, ""});
    ::setenv("HOME", "", 1);
    check({"HOME empty", in_home, {}, kOutside});
    ::setenv("HOME", (root / "missing").c_str(), 1);
    check({"HOME unresolvable", in_home, {}, kOutside});
    ::setenv("HOME", "/", 1);
    // Every absolute path lies below /, so this file becomes readable although it is outside the
    // usual home.
    check({"HOME root: any file outside the system areas", outside, outside, ""});
    check({"HOME root: system areas still denied", "/etc/passwd", {}, kSystem});
    // Whole components: a home of .../hom does not cover .../home.
    ::setenv("HOME", (root.string() + "/hom").c_str(), 1);
    // The shorter folder has to exist. Otherwise HOME would not resolve and the refusal would say
    // nothing about how prefixes are compared.
    fs::create_directory(root / "hom");
    check({"home prefix that splits a component", in_home, {}, kOutside});
    // A link as HOME is resolved; retargeting it takes effect at the next call.
    fs::create_directory_symlink(home, root / "home-link");
    ::setenv("HOME", (root / "home-link").c_str(), 1);
    check({"HOME through a link", in_home, in_home, ""});
    check({"HOME through a link, other folder", outside, {}, kOutside});
    // Removes the link alone; the home folder it points to stays, so the refusal that follows is
    // not caused by a missing file.
    fs::remove(root / "home-link");
    fs::create_directory_symlink(root / "outside", root / "home-link");
    check({"retargeted link: old home refused", in_home, {}, kOutside});
    check({"retargeted link: new home accepted", outside, outside, ""});
}

// These paths are judged by their text alone and need not exist. The result has three states: an
// error for a system area, true for an allowed area, and false for everything else.
TEST(PathGuardAreas, WholeComponentsInTheirOrder) {
    struct Case {
        const char* path;
        std::optional<std::string> home;
        std::optional<bool> inside;  // nullopt: denied as a system path
    };
    // System areas are judged before home, so /etc/a.txt stays denied with / as home, while
    // /srv/a.txt is allowed. Areas match by whole components: /run/systemd is denied, but
    // /run/systemdx is just an unlisted folder. The folder /run shows all three results: systemd
    // is denied, user and media are allowed, lock is neither.
    const Case cases[] = {
        {"/etc", std::nullopt, std::nullopt},
        {"/etc/a.txt", std::nullopt, std::nullopt},
        {"/etcetera/a.txt", std::nullopt, false},
        {"/devices/a.txt", std::nullopt, false},
        {"/dev/sda", std::nullopt, std::nullopt},
        {"/proc/1/environ", std::nullopt, std::nullopt},
        {"/sys/x", std::nullopt, std::nullopt},
        {"/run/systemd/notify.txt", std::nullopt, std::nullopt},
        {"/run/systemdx/a.txt", std::nullopt, false},
        {"/run/user/1000/a.txt", std::nullopt, true},
        {"/run/media/usb/a.txt", std::nullopt, true},
        {"/run/lock/a.txt", std::nullopt, false},
        {"/tmp", std::nullopt, true},
        {"/tmp/a.txt", std::nullopt, true},
        {"/tmpfiles/a.txt", std::nullopt, false},
        {"/var/tmp/a.txt", std::nullopt, true},
        {"/var/tmpx/a.txt", std::nullopt, false},
        {"/mnt/disk/a.txt", std::nullopt, true},
        {"/media/cd/a.txt", std::nullopt, true},
        {"/tmp/\xFF.txt", std::nullopt, true},
        {"/home/u/a.txt", "/home/u", true},
        {"/home/u", "/home/u", true},
        {"/home/user2/a.txt", "/home/u", false},
        {"/srv/a.txt", "/", true},
        {"/etc/a.txt", "/", std::nullopt},
        {"/etc/x/a.txt", "/etc/x", std::nullopt},  // a home inside a system area grants nothing there
        {"/home/\xFFu/a.txt", "/home/\xFFu", true},
        {"/home/\xFEu/a.txt", "/home/\xFFu", false},  // home compares bytes, not the lossy text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto verdict = path_guard::judge_area(c.path, c.home);
        if (c.inside) {
            ASSERT_TRUE(verdict.has_value()) << verdict.error();
            EXPECT_EQ(*verdict, *c.inside);
        } else {
            ASSERT_FALSE(verdict.has_value());
            EXPECT_EQ(verdict.error(), kSystem);
        }
    }
}

TEST(PathGuardFigures, SizeInMebibytesRoundsTiesToEven) {
    struct Case {
        std::uint64_t bytes;
        const char* shown;
    };
    // One MiB is 1,048,576 bytes, so 10,747,904 is exactly 10.25 and the tie goes to the even
    // digit, 10.2; 10.75 goes to 10.8. One byte more than 10.25 is no longer a tie and gives 10.3.
    const Case cases[] = {
        {10'485'761, "10.0"}, {10'747'904, "10.2"} /* 10.25 */, {11'272'192, "10.8"} /* 10.75 */,
        {10'747'905, "10.3"}, {12'540'969, "12.0"}, {1'099'511'627'776, "1048576.0"}, {0, "0.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(path_guard::format_mebibytes(c.bytes), c.shown) << c.bytes;
    EXPECT_EQ(path_guard::os_error_text(2), "No such file or directory (os error 2)");
    EXPECT_EQ(path_guard::os_error_text(13), "Permission denied (os error 13)");
}

TEST_F(PathGuard, ReadsWholeUtf8TextUpToTheLimit) {
    struct Case {
        std::string what;
        std::string content;
        std::optional<std::string> error;
    };
    // The accepted rows must come back byte for byte: a byte order mark is not stripped, line ends
    // are not converted and a NUL does not end the text. The refused ones are a continuation byte
    // with no lead, a three-byte sequence cut off after two, and ED A0 80, which would encode
    // U+D800.
    const Case cases[] = {
        {"empty file", "", std::nullopt},
        {"text unchanged: BOM, CRLF, NUL", std::string("\xEF\xBB\xBFline\r\nnext\0end", 17), std::nullopt},
        {"multi-byte text", "caf\xC3\xA9 \xF0\x9F\x98\x80", std::nullopt},
        {"a stray continuation byte", "ab\x80", "stream did not contain valid UTF-8"},
        {"a truncated sequence at the end", "ab\xE2\x82", "stream did not contain valid UTF-8"},
        {"an encoded surrogate", "\xED\xA0\x80", "stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Opening for writing empties the file, so nothing of the previous case remains.
        write(home / "f.txt", c.content);
        auto text = read_text_file_path((home / "f.txt").string());
        if (c.error) {
            ASSERT_FALSE(text.has_value());
            EXPECT_EQ(text.error(), *c.error);
        } else {
            ASSERT_TRUE(text.has_value()) << text.error();
            EXPECT_EQ(*text, c.content);
        }
    }
    // The reader applies the path checks before it opens anything, and passes on their message.
    auto refused = read_text_file_path("notes/a.html");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), kNotAbsolute);
}

TEST_F(PathGuard, SizeLimitComesFromTheFileStatus) {
    // The limit is inclusive: 10,485,760 bytes are read in full.
    sparse(tmp / "limit.txt", path_guard::kMaxTextFileBytes);
    auto at_limit = read_text_file_path((tmp / "limit.txt").string());
    ASSERT_TRUE(at_limit.has_value()) << at_limit.error();
    EXPECT_EQ(at_limit->size(), 10'485'760u);

    // One byte over is refused, and because the size is rounded to one decimal the message shows
    // 10.0 against a limit of 10.
    sparse(tmp / "over.txt", path_guard::kMaxTextFileBytes + 1);
    auto over = read_text_file_path((tmp / "over.txt").string());
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error(), "File is too large to open (10.0 MB; limit is 10 MB).");

    // A terabyte that is never read: the refusal comes from the status alone.
    sparse(tmp / "huge.txt", 1ull << 40);
    auto huge = read_text_file_path((tmp / "huge.txt").string());
    ASSERT_FALSE(huge.has_value());
    EXPECT_EQ(huge.error(), "File is too large to open (1048576.0 MB; limit is 10 MB).");
}

// A file that grows after its size was checked is read no further than one byte past the limit.
TEST_F(PathGuard, AFileGrowingPastTheLimitIsReadOnlyToOneByteMore) {
    const auto path = (tmp / "growing.txt").string();
    // Ten bytes, under the limit of 16 used below, so the check on opening passes.
    write(path, "0123456789");
    auto file = shell::open_regular_file(path, O_NOFOLLOW, 16);
    ASSERT_TRUE(file.has_value());
    // Rewrites the same file in place, so the descriptor opened above now sees 4096 bytes,
    // although its size was checked at 10.
    write(path, std::string(4096, 'x'));
    auto read = shell::read_to_end(*file, 16);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, shell::ReadFault::Kind::TooLarge);
    // 16 + 1: the extra byte is what proves that there is more than the limit, and reading ends
    // there.
    EXPECT_EQ(read.error().size, 17u);
    // A new open sees the grown size in the file status and refuses before reading, so it reports
    // 4096 instead of 17.
    EXPECT_EQ(shell::open_regular_file(path, O_NOFOLLOW, 16).error().size, 4096u);
}

// A second thread swaps the checked file for another entry again and again. Whatever the timing, a call gives the
// checked file's own text or a refusal: never the bytes of a file the guard would refuse, never more than the
// limit, and never a wait on a FIFO.
TEST_F(PathGuard, ChecksHoldForTheFileActuallyRead) {
    const fs::path race = tmp / "race";
    fs::create_directories(race / "dir");
    write(race / "page.txt", "good");
    // Named passwd so that the path dir/passwd also exists once dir has been exchanged for the
    // link to /etc; the same text then leads to /etc/passwd.
    write(race / "dir" / "passwd", "good");
    fs::create_symlink("/etc/passwd", race / "passwd-link");
    // 20 << 20 is 20 MiB, twice the limit.
    sparse(race / "big.txt", 20 << 20);
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here.
    ASSERT_EQ(::mkfifo((race / "fifo.txt").c_str(), 0600), 0);
    fs::create_directory_symlink("/etc", race / "etc-link");

    struct Case {
        std::string what;
        fs::path checked, swapped;  // exchanged with each other, over and over
    } cases[] = {
        {"the file for a link into /etc", race / "page.txt", race / "passwd-link"},
        {"the file for a 20 MiB file", race / "page.txt", race / "big.txt"},
        {"the file for a FIFO", race / "page.txt", race / "fifo.txt"},
        {"its folder for a link to /etc", race / "dir", race / "etc-link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // In the folder case the entry exchanged is the parent, so the path to read is the file
        // inside it.
        const std::string path = (c.checked.filename() == "dir" ? c.checked / "passwd" : c.checked).string();
        // Confirms the starting state; a refusal becomes an empty text and fails the comparison.
        ASSERT_EQ(path_guard::read_text_file_path(path).value_or(""), "good");
        std::atomic<bool> stop{false};
        // The two names trade places in one atomic step, so neither is ever absent. A "no such
        // file" result is therefore not among the refusals accepted below.
        auto exchange = [&] { return ::renameat2(AT_FDCWD, c.checked.c_str(), AT_FDCWD, c.swapped.c_str(), RENAME_EXCHANGE) == 0; };
        // Flips with each successful exchange and so tells whether the two are currently swapped.
        // Only the swapping thread writes it, and it is read after the join.
        bool exchanged = false;
        std::thread swapper([&] {
            while (!stop)
                if (exchange()) exchanged = !exchanged;
        });
        // Collects whatever is not the expected text. A set is enough, as it matters which
        // outcomes occur and not how often.
        std::set<std::string> outcomes;
        const bool finished = testing_bounds::finishes_within(
            std::chrono::seconds(60),
            [&] {
                for (int i = 0; i < 2000; ++i) {
                    auto text = path_guard::read_text_file_path(path);
                    if (!text) outcomes.insert(text.error());
                    else if (*text != "good") outcomes.insert("read " + std::to_string(text->size()) + " other bytes");
                }
            },
            [&] {
                // Swapping is stopped first, then readers are released under both names, since the
                // FIFO may be under either one at that moment.
                stop = true;
                for (const auto& name : {c.checked, c.swapped}) testing_bounds::release_fifo_readers(name);
            });
        // The swapping loop runs until this flag is set, so the join would not return without it.
        stop = true;
        swapper.join();
        // Asserted after the join, because leaving the test with the thread still joinable would
        // terminate the whole program.
        ASSERT_TRUE(finished) << "a read waited on the FIFO";
        // What the swap may cause: the swapped entry seen by the path checks, a link refused on opening, an
        // opened file that fails the checks.
        const std::set<std::string> refusals = {
            kNotRegular, kSystem, "Too many levels of symbolic links (os error 40)",
            "File is too large to open (20.0 MB; limit is 10 MB).",
        };
        // Text from another file was recorded as "read ... other bytes", which is not in the set,
        // so such a read fails here as well.
        for (const auto& outcome : outcomes) EXPECT_TRUE(refusals.contains(outcome)) << outcome;
        // After an odd number of exchanges the names are still swapped. The first three cases
        // share page.txt, so it must hold "good" again before the next one starts.
        if (exchanged) {
            ASSERT_TRUE(exchange());  // back where they started, for the next case
        }
    }
}

}  // namespace

/*
 * Exercises file access for the page, from the path rules up to the replies the page gets. The
 * first tests call the path check, the scope, Base64 and the atomic write directly, with real
 * files in temporary folders and write faults brought in through replaceable write and fsync
 * operations. The fixture then sends whole commands to the service, runs the queued tasks and
 * reads the reply; a path has to be admitted to the shared scope before a command on it can
 * succeed. The last tests pass URLs to the opener, with a launcher that records them or fails.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bounded.hpp"
#include "fake_shell.hpp"
#include "permissions.hpp"
#include "shell/base64.hpp"
#include "shell/fs_scope.hpp"
#include "shell/fs_service.hpp"
#include "shell/opener_service.hpp"
#include "temp_dir.hpp"
#include "util/utf8.hpp"

namespace {

namespace fs = std::filesystem;
using shell::Json;
using testing_fs::TempDir;
using testing_shell::FakeApp;
using testing_shell::FakeReply;

// A file that cannot be opened reads as an empty string, so only a comparison with non-empty text
// also proves that the file is there.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
// Success gives an empty string, so a comparison with an expected message also fails when the call
// wrongly succeeds.
template <class R>
std::string error_of(const R& r) { return r ? std::string() : r.error(); }

// Replaces old content. The temporary stream closes at the end of the statement, so the text is in
// the file before the caller's next step.
void put(const std::string& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

// A directory iterator promises no order, so the names are sorted to make two listings comparable.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The scope decides on exactly the text that is then opened: a spelling the system would read as another path
// is refused before the scope is consulted, and admissions keep the plain spelling of what they name.
TEST(FsScope, DecidesOnThePathThatIsOpened) {
    TempDir dir{"qp-fs"};
    // The temporary folder may itself be reached through a link. The expected paths are compared
    // as text, so they must start from the resolved form.
    const std::string d = fs::canonical(dir.path()).string();
    fs::create_directories(dir.path() / "deep" / "inner");
    fs::create_directory_symlink(dir.path() / "deep" / "inner", dir.path() / "link");
    // PATH_MAX counts the ending null byte, so a usable path has at most PATH_MAX - 1 characters.
    // This one has PATH_MAX + 1.
    const std::string long_path = "/" + std::string(PATH_MAX, 'a');
    // An empty out means refused. In d/link/../f the link leads to deep/inner, whose parent is
    // deep, so the result is d/deep/f and not d/f. With missing there is nothing to resolve before
    // the "..", so that path is refused. The explicit length 4 keeps the null byte and the b after
    // it in the string.
    struct Plain {
        std::string in, out;
    } plain[] = {
        {"/a/b", "/a/b"}, {"/a//b/", "/a/b"}, {"/a/./b", "/a/b"}, {"/", "/"}, {"//", "/"},
        {"/../a", "/a"}, {d + "/deep/../f", d + "/f"},
        {d + "/link/../f", d + "/deep/f"},  // ".." after a link leaves the link's target, as the system reads it
        {d + "/missing/../f", ""}, {std::string("/a\0b", 4), ""}, {"a/b", ""}, {"", ""}, {long_path, ""},
    };
    for (const auto& c : plain) EXPECT_EQ(shell::plain_absolute_path(c.in), c.out) << c.in;

    shell::FsScope scope;
    const std::string picked = d + "/picked.html";
    scope.allow_file(picked);
    // The ending slash is dropped on admission: the checks below expect d/dropped itself and paths
    // under it to pass, while a request that ends in a slash is refused.
    scope.allow_directory(d + "/dropped/");
    // Admissions are put into plain form, so this admits d/other.html. Requests get no such help:
    // one with ".." in it is refused even when it leads to an admitted file.
    scope.allow_file(d + "/deep/../other.html");
    scope.allow_file("relative.html");  // ignored: only absolute paths are admitted
    // The rows with a null byte matter because a system call stops reading there: the 20 bytes of
    // "/etc/hostname\0/../.." before picked would open /etc/hostname, although the whole text
    // seems to lead back to picked. droppedX begins with the same letters as dropped but is not
    // inside it, so a folder match has to end at a slash.
    struct Check {
        std::string path;
        bool allowed;
    } checks[] = {
        {picked, true},
        {d + "/other.html", true},
        {d + "//picked.html", false},
        {d + "/./picked.html", false},
        {d + "/x/../picked.html", false},
        {d + "/link/../../picked.html", false},
        {picked + "/", false},
        {std::string("/etc/hostname\0/../..", 20) + picked, false},
        {picked + std::string("\0.txt", 5), false},
        {d + "/picked.htm", false},
        {picked + "/x", false},
        {d, false},
        {d + "/dropped", true},
        {d + "/dropped/a/b.css", true},
        {d + "/dropped/a/", false},
        {d + "/droppedX/a", false},
        {d + "/dropped/../secret", false},
        {d + "/dropped/../../../etc/passwd", false},
        {"relative.html", false},
        {"picked.html", false},
        {long_path, false},
    };
    for (const auto& c : checks) EXPECT_EQ(scope.is_allowed(c.path), c.allowed) << c.path;
}

TEST(Base64, DecodesStrictly) {
    // The cases go through the three possible endings: one byte over needs "==", two need "=", and
    // a full group of three needs none. The outputs with a null byte and with 0xFF show that the
    // result is bytes, not text.
    struct Case {
        const char* in;
        std::string out;
    } good[] = {{"", ""}, {"Zg==", "f"}, {"Zm8=", "fo"}, {"Zm9v", "foo"}, {"Zm9vYg==", "foob"},
                {"Zm9vYmE=", "fooba"}, {"Zm9vYmFy", "foobar"}, {"AP8=", std::string("\0\xFF", 2)},
                {"+/+/", "\xFB\xFF\xBF"}};
    for (const auto& c : good) {
        auto r = shell::base64_decode(c.in);
        ASSERT_TRUE(r) << c.in;
        EXPECT_EQ(*r, c.out) << c.in;
    }
    // "Zh==" is the subtle one: h is 33, or 100001, so its last four bits, 0001, belong to no
    // byte. Dropping them would decode to "f", just like "Zg==", and one value would have two
    // spellings. "Zm-v" and "Zm_v" use the URL alphabet, which is refused too.
    for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v\n", "Zm-v", "Zm_v", "=Zm9", "Zg==Zg==", "Zh=="})
        EXPECT_EQ(error_of(shell::base64_decode(bad)), "invalid Base64 data") << bad;
    for (const auto& c : good) EXPECT_EQ(shell::base64_encode(c.out), c.in) << c.in;
}

// Saves run with the rights of an ordinary user. Under root they take the effective ids of "nobody" and no
// other group, so that what a plain write may do is what it may do for a user; "someone else" is then root.
struct AsUser {
    static constexpr uid_t kNobody = 65534;
    // Asks for the real id, which seteuid leaves alone. It therefore stays true while the
    // effective id is lowered, and the destructor knows that there is something to restore.
    static bool root() { return ::getuid() == 0; }
    static uid_t uid() { return root() ? kNobody : ::getuid(); }
    static gid_t gid() { return root() ? kNobody : ::getgid(); }
    // The groups held before the switch, filled only under root and put back by the destructor.
    std::vector<gid_t> groups;
    AsUser() {
        if (!root()) return;
        // A size of 0 makes getgroups return just the count. The second call fills the list, and
        // the resize around it trims the list to what was really returned.
        groups.resize(static_cast<std::size_t>(::getgroups(0, nullptr)));
        groups.resize(static_cast<std::size_t>(::getgroups(static_cast<int>(groups.size()), groups.data())));
        gid_t only = kNobody;
        // The user id goes last: without the effective id of root the process could no longer
        // change its groups. A half-made switch would falsify the results, so it aborts.
        if (::setgroups(1, &only) != 0 || ::setegid(kNobody) != 0 || ::seteuid(kNobody) != 0) std::abort();
    }
    ~AsUser() {
        if (!root()) return;
        // The reverse order: the user id returns first, because setting the group ids needs root
        // again.
        if (::seteuid(0) != 0 || ::setegid(0) != 0 || ::setgroups(groups.size(), groups.data()) != 0) std::abort();
    }
};

// What a careful editor does with each kind of file: refuse where a plain write would be refused, write in
// place where a new file would break the file's links, owner or group, replace through a temporary file
// everywhere else.
TEST(AtomicWrite, SavesWhatAPlainWriteMayAndKeepsTheFile) {
    enum class Outcome { Replaced, InPlace, Refused };
    // The defaults describe the user's own file in a folder open to all; a row names only what
    // differs from that.
    struct Case {
        const char* what;
        Outcome outcome;
        std::string reason = "";
        mode_t file_mode = 0640;
        // Under root the folder belongs to root while the save runs as nobody, so the folder must
        // let others write unless a row forbids it.
        mode_t folder_mode = 0777;
        bool exists = true, second_link = false, fifo = false;
        std::optional<uid_t> owner = std::nullopt;  // someone else's file
        std::optional<gid_t> group = std::nullopt;  // a group the user is not in
        std::string name = "page.html";
    };
    const bool root = AsUser::root();
    // A read-only file in a writable folder could be replaced by a rename, which needs rights on
    // the folder alone, so the save has to look at the file's own mode as well. In a folder with
    // mode 0555 no temporary file can be made, but a writable file there can still be written in
    // place. The last name has 250 + 5 = 255 bytes.
    const Case cases[] = {
        {.what = "the user's own file: replaced, mode kept", .outcome = Outcome::Replaced},
        {.what = "a new file", .outcome = Outcome::Replaced, .exists = false},
        {.what = "a read-only file", .outcome = Outcome::Refused, .reason = "Permission denied", .file_mode = 0444},
        {.what = "a read-only file in a read-only folder", .outcome = Outcome::Refused, .reason = "Permission denied",
         .file_mode = 0444, .folder_mode = 0555},
        {.what = "a new file in a read-only folder", .outcome = Outcome::Refused, .reason = "Permission denied",
         .folder_mode = 0555, .exists = false},
        {.what = "a writable file in a read-only folder", .outcome = Outcome::InPlace, .folder_mode = 0555},
        {.what = "a file with a second hard link", .outcome = Outcome::InPlace, .second_link = true},
        {.what = "someone else's file the user may write", .outcome = Outcome::InPlace, .file_mode = 0666, .owner = 0},
        {.what = "a file of a group the user is not in", .outcome = Outcome::InPlace, .file_mode = 0664, .group = 0},
        {.what = "a FIFO", .outcome = Outcome::Refused, .reason = "not a regular file", .fifo = true},
        {.what = "a name of 255 bytes", .outcome = Outcome::Replaced, .name = std::string(250, 'n') + ".html"},
    };
    // One row; a failed assertion ends only its own row.
    auto check = [&](const Case& c) {
        if ((c.owner || c.group) && !root) {
            std::printf("skipped \"%s\": only root can give a file to someone else\n", c.what);
            return;
        }
        TempDir dir{"qp-fs"};
        const std::string path = dir.file(c.name), link = dir.file("other-name.html");
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
        } else if (c.exists) {
            put(path, "old");
            // Set after the write, so that the umask does not alter the mode and 0444 does not
            // stop put().
            ASSERT_EQ(::chmod(path.c_str(), c.file_mode), 0);
            if (root) {
                // Under root the file was created by root. Without this step the plain rows would
                // test someone else's file instead of the user's own.
                ASSERT_EQ(::chown(path.c_str(), c.owner.value_or(AsUser::uid()), c.group.value_or(AsUser::gid())), 0);
            }
        }
        if (c.second_link) fs::create_hard_link(path, link);
        // The folder's mode is set last, since 0555 would keep an ordinary user from making the
        // file and the link above.
        ASSERT_EQ(::chmod(dir.path().c_str(), c.folder_mode), 0);
        const auto before = entries(dir.path());
        struct stat old {};
        ::stat(path.c_str(), &old);

        shell::Status saved;
        {
            // The rights are lowered for the save alone. The destructor restores them at the end
            // of the block, before the folder is opened up again and the results are read.
            AsUser user;
            saved = shell::write_file_atomically(path, "new");
        }
        ::chmod(dir.path().c_str(), 0700);
        if (c.outcome == Outcome::Refused) {
            ASSERT_FALSE(saved);
            EXPECT_EQ(saved.error(), "Failed to write " + path + ": " + c.reason);
            // A new file has no old content to compare, and reading a FIFO that has no writer
            // would block the test.
            if (!c.fifo && c.exists) {
                EXPECT_EQ(slurp(path), "old");
            }
            EXPECT_EQ(entries(dir.path()), before);
            return;
        }
        ASSERT_TRUE(saved) << saved.error();
        EXPECT_EQ(slurp(path), "new");
        struct stat now {};
        ::stat(path.c_str(), &now);
        if (c.exists) {
            // The inode number tells the two ways of saving apart: a write in place keeps it,
            // while a rename puts another file, with its own number, under the name.
            EXPECT_EQ(now.st_ino == old.st_ino, c.outcome == Outcome::InPlace);
            EXPECT_EQ(now.st_mode, old.st_mode);
            EXPECT_EQ(now.st_uid, old.st_uid);
            EXPECT_EQ(now.st_gid, old.st_gid);
            EXPECT_EQ(now.st_nlink, old.st_nlink);
        }
        if (c.second_link) {
            // Both names must show the new text. A rename would have changed only one of them and
            // left the other with the old.
            EXPECT_EQ(slurp(link), "new");
        }
        auto expected = before;
        // Only a new file changes the listing; for every other row that succeeds, the names must
        // be just what they were.
        if (!c.exists) expected = {c.name};
        EXPECT_EQ(entries(dir.path()), expected) << "no temporary file is left";
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        check(c);
    }
}

// A temporary name never makes a valid name too long, and never cuts a character in two.
TEST(AtomicWrite, TemporaryNameFitsTheFolderLimit) {
    // Each step adds one character of two bytes, so the loop ends at exactly 250 bytes, and
    // ".html" brings the name to 255.
    std::string accented;
    while (accented.size() < 250) accented += "\xC3\xA9";
    for (const std::string& name : {std::string(255, 'n'), accented + ".html", std::string("a")}) {
        SCOPED_TRACE(name.size());
        TempDir dir{"qp-fs"};
        put(dir.file(name), "old");
        std::vector<std::string> seen;
        auto system = shell::WriteOps::system();
        // The flush is the moment to look: the temporary file exists by then and has not yet taken
        // the real name.
        shell::WriteOps watching{.write = system.write, .fsync = [&](int fd) {
                                     seen = entries(dir.path());
                                     return system.fsync(fd);
                                 }};
        ASSERT_TRUE(shell::write_file_atomically(dir.file(name), "new", watching));
        // The two entries are the old file and the temporary one.
        ASSERT_EQ(seen.size(), 2u);
        for (const auto& entry : seen) {
            EXPECT_LE(entry.size(), 255u);
            // A cut between the two bytes of an accented character would leave a lone first byte,
            // which is not valid UTF-8.
            EXPECT_TRUE(util::is_valid_utf8(entry)) << entry;
        }
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{name});
    }
}

TEST(AtomicWrite, FollowsASymbolicLinkAndKeepsIt) {
    TempDir dir{"qp-fs"};
    auto real = dir.file("real.html");
    auto link = dir.file("link.html");
    put(real, "old");
    fs::create_symlink(real, link);
    // A rename onto the link's own path would turn the link into a regular file and leave
    // real.html old, so both the link and its target are checked.
    ASSERT_TRUE(shell::write_file_atomically(link, "through link"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(real), "through link");
}

// A disk that fills up part-way, or a flush that fails, leaves the old file as it was and no temporary behind;
// a write in place puts the old content back.
TEST(AtomicWrite, FailedWriteLeavesOldFileIntact) {
    struct Fault {
        const char* name;
        shell::WriteOps ops;
        std::string reason;
    };
    auto system = shell::WriteOps::system();
    int calls = 0;
    Fault faults[] = {
        {"disk full after a first chunk",
         {.write = [&](int fd, const void* d, std::size_t n) -> ssize_t {
              // The first call takes at most 3 bytes and reports that number, as a real write may.
              // The writer then has to call again for the rest, and that call meets the full disk.
              if (calls++ == 0) return system.write(fd, d, std::min<std::size_t>(n, 3));
              errno = ENOSPC;
              return -1;
          },
          .fsync = system.fsync},
         "No space left on device"},
        {"flush fails", {.write = system.write, .fsync = [](int) { errno = EIO; return -1; }},
         "Input/output error"},
    };
    for (auto& f : faults) {
        for (bool in_place : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (in_place ? ", written in place" : ", through a temporary file"));
            TempDir dir{"qp-fs"};
            auto path = dir.file("doc.html");
            put(path, "precious old content");
            std::vector<std::string> names = {"doc.html"};
            if (in_place) {
                // A second hard link is what makes the save write in place, as in the table of
                // file kinds above.
                fs::create_hard_link(path, dir.file("link.html"));
                names.push_back("link.html");
            }
            // Without the reset only the very first run would get its short first chunk, and later
            // runs would fail on their first call.
            calls = 0;
            auto r = shell::write_file_atomically(path, "replacement that will not fit", f.ops);
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), "Failed to write " + path + ": " + f.reason);
            EXPECT_EQ(slurp(path), "precious old content");
            EXPECT_EQ(entries(dir.path()), names);
            if (in_place) {
                // Still 2, so both names lead to one file and the old content was not restored by
                // putting a new file under one of them.
                EXPECT_EQ(fs::hard_link_count(path), 2u);
            }
        }
    }
}

TEST(AtomicWrite, MissingFolderOrDirectoryTargetFails) {
    TempDir dir{"qp-fs"};
    // Missing parent folders are reported and not created.
    EXPECT_EQ(error_of(shell::write_file_atomically(dir.file("no/such/x.html"), "x")),
              "Failed to write " + dir.file("no/such/x.html") + ": No such file or directory");
    fs::create_directory(dir.path() / "sub");
    EXPECT_EQ(error_of(shell::write_file_atomically(dir.file("sub"), "x")),
              "Failed to write " + dir.file("sub") + ": Is a directory");
}

// The tests admit paths through scope after service has been built on it, and the service sees
// them. Members are built in the order they are declared, so scope must stay before service.
struct FsServiceFixture : ::testing::Test {
    FakeApp app;
    shell::FsScope scope;
    shell::FsService service{scope};
    TempDir dir{"qp-fs"};
    // What handle() returned for the latest call. False means the command is not one of this
    // service's; a refused path still counts as handled.
    bool handled = false;
    // The reply as the page gets it, once the runtime tasks have run.
    std::shared_ptr<FakeReply> call(const std::string& command, Json args) {
        auto reply = std::make_shared<FakeReply>();
        shell::CommandCall c{"plugin:fs|" + command, std::move(args), "main", reply};
        // The call carries the full name with its prefix, while handle() gets the short one.
        handled = service.handle(app, command, c);
        app.drain();
        return reply;
    }
};

TEST_F(FsServiceFixture, PathsNoDialogPickedAreForbidden) {
    // The file exists and can be read, so the refusals below come from the scope alone and not
    // from the file system.
    auto path = dir.file("launch.html");
    put(path, "from the command line");
    struct Case {
        const char* command;
        Json args;
    } cases[] = {
        {"read_file", {{"path", path}}},
        {"read_text_file", {{"path", path}}},
        {"write_text_file", {{"path", path}, {"contents", "x"}}},
        {"write_file", {{"path", path}, {"data", "eA=="}}},
    };
    for (auto& c : cases) {
        auto reply = call(c.command, c.args);
        EXPECT_TRUE(handled);
        EXPECT_EQ(reply->error.value_or(""), "forbidden path: " + path) << c.command;
    }
    EXPECT_EQ(slurp(path), "from the command line");
}

TEST_F(FsServiceFixture, PickedFileRoundTrips) {
    auto path = dir.file("picked.html");
    scope.allow_file(path);
    auto wrote = call("write_text_file", {{"path", path}, {"contents", "<p>h\xC3\xA9</p>"}});
    EXPECT_EQ(wrote->value, Json(nullptr)) << wrote->error.value_or("");
    auto read = call("read_text_file", {{"path", path}});
    EXPECT_EQ(read->value, Json("<p>h\xC3\xA9</p>"));

    // Bytes the page decodes as a browser would: BOM dropped, ill-formed UTF-8 replaced.
    auto bytes = call("write_file", {{"path", path}, {"data", "77u/YQ==" /* BOM + "a" */}});
    EXPECT_EQ(bytes->value, Json(nullptr));
    // The literal is split before the a because a hex escape takes in every hex digit that follows
    // it, and a is one.
    EXPECT_EQ(slurp(path), "\xEF\xBB\xBF" "a");
    EXPECT_EQ(call("read_text_file", {{"path", path}})->value, Json("a"));
    put(path, "a\xFF" "b");
    // The byte 0xFF cannot occur in UTF-8. It comes back as the replacement character U+FFFD,
    // which is EF BF BD, and the letters around it stay.
    EXPECT_EQ(call("read_text_file", {{"path", path}})->value, Json("a\xEF\xBF\xBD" "b"));
    // Or the bytes as they are, for the page to decode in the file's own encoding.
    put(path, std::string("\xFF\xFE<\0", 4));
    // The four bytes FF FE 3C 00 are a UTF-16 byte order mark and "<". read_file passes them on as
    // Base64 without decoding or dropping the mark.
    EXPECT_EQ(call("read_file", {{"path", path}})->value, Json("//48AA=="));
}

// Whatever the OS would read as another path than the scope saw is refused before anything is opened.
TEST_F(FsServiceFixture, OtherSpellingsOfAnAllowedPathAreRefused) {
    const std::string d = fs::canonical(dir.path()).string();
    const std::string picked = d + "/picked.html";
    put(picked, "picked");
    scope.allow_file(picked);
    // Each spelling has picked.html in it, so a check that only looked for the admitted path
    // somewhere in the text, or tidied the request first, could let one through.
    const std::string spellings[] = {
        std::string("/etc/hostname\0/../..", 20) + picked,
        d + std::string("/new.html\0/../picked.html", 26),
        d + "/sub/../picked.html",
        d + "//picked.html",
        d + "/./picked.html",
        picked + "/",
    };
    for (const auto& path : spellings) {
        for (auto [command, args] : std::initializer_list<std::pair<const char*, Json>>{
                 {"read_text_file", {{"path", path}}},
                 {"write_text_file", {{"path", path}, {"contents", "x"}}},
                 {"write_file", {{"path", path}, {"data", "eA=="}}}}) {
            auto reply = call(command, args);
            EXPECT_EQ(reply->error.value_or(""), "forbidden path: " + path) << command << " " << path;
        }
    }
    // Had a write followed the text before the null byte in the second spelling, new.html would be
    // listed here.
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"picked.html"});
    EXPECT_EQ(slurp(picked), "picked");
}

// A refusal quotes a path of any length only as far as a real path can go, and never cuts a character.
TEST_F(FsServiceFixture, RefusalsQuoteAShortenedPath) {
    // The quote holds at most 1024 bytes. The first path is 1 + 1023 bytes and is quoted whole. In
    // the third, the slash and 1022 letters make 1023 bytes and the accented letter needs two
    // more, so it is left out entirely and the ellipsis follows the last a.
    struct Case {
        std::string path, quoted;
    } cases[] = {
        {"/" + std::string(1023, 'a'), "/" + std::string(1023, 'a')},
        {"/" + std::string(100'000, 'a'), "/" + std::string(1023, 'a') + "\u2026"},
        {"/" + std::string(1022, 'a') + "\u00e9tude", "/" + std::string(1022, 'a') + "\u2026"},
    };
    for (const auto& c : cases) {
        auto reply = call("read_text_file", {{"path", c.path}});
        EXPECT_EQ(reply->error.value_or(""), "forbidden path: " + c.quoted) << c.path.size();
    }
}

// A picked FIFO or device is refused at once: the read never waits for a writer, and it runs off the loop.
TEST_F(FsServiceFixture, ReadsOffTheLoopAndNeverWaitOnAFifoOrDevice) {
    const std::string fifo = dir.file("page.html");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        // Admitted on purpose, so that the refusal comes from the kind of file and not from the
        // scope.
        scope.allow_file(path);
        // The fixture's call() drains at once. This test needs the moment between handle() and
        // drain(), so it builds the call itself.
        auto reply = std::make_shared<FakeReply>();
        shell::CommandCall c{"plugin:fs|read_text_file", {{"path", path}}, "main", reply};
        std::size_t spawned = 0;
        // Opening a FIFO for reading normally blocks until a writer comes, so a mistake in the
        // read would hang the test run without this limit.
        const bool finished = testing_bounds::finishes_within(
            std::chrono::seconds(30),
            [&] {
                service.handle(app, "read_text_file", c);
                // Taken before the drain, which empties the queue. One task means that the read
                // was handed over instead of being done inside handle().
                spawned = app.spawned.size();
                EXPECT_EQ(reply->replies, 0) << "answered on the event loop";
                app.drain();
            },
            [&] { testing_bounds::release_fifo_readers(fifo); });
        ASSERT_TRUE(finished) << "the read waited on the FIFO";
        EXPECT_EQ(spawned, 1u);
        EXPECT_EQ(reply->error.value_or(""), "Failed to read " + path + ": not a regular file");
    }
}

TEST_F(FsServiceFixture, ArgumentRefusalsAndUnknownCommands) {
    auto path = dir.file("picked.zip");
    scope.allow_file(path);
    // The path is admitted, so each error below comes from the arguments. The message names the
    // argument, the command and the reason, and a wrong type is quoted with its value.
    struct Case {
        const char* command;
        Json args;
        std::string error;
    } cases[] = {
        {"read_text_file", Json::object(),
         "invalid args `path` for command `read_text_file`: command read_text_file missing required key path"},
        {"read_file", {{"path", 1}},
         "invalid args `path` for command `read_file`: invalid type: integer `1`, expected a string"},
        {"write_text_file", {{"path", path}},
         "invalid args `contents` for command `write_text_file`: command write_text_file missing required key contents"},
        {"write_text_file", {{"path", path}, {"contents", 3}},
         "invalid args `contents` for command `write_text_file`: invalid type: integer `3`, expected a string"},
        {"write_file", {{"path", path}, {"data", "not base64!"}},
         "invalid args `data` for command `write_file`: invalid Base64 data"},
    };
    for (auto& c : cases) EXPECT_EQ(call(c.command, c.args)->error.value_or(""), c.error) << c.command;
    // The refused writes must not even leave an empty file behind.
    EXPECT_FALSE(fs::exists(path));
    // Granted commands that this service does not provide are left to the channel's refusal.
    for (const char* other : {"exists", "mkdir", "read_dir", "open", "write", "seek"}) {
        auto reply = call(other, {{"path", path}});
        EXPECT_FALSE(handled) << other;
        // When handle() returns false the reply must be untouched, or the page would be answered
        // twice once the caller refuses the command.
        EXPECT_EQ(reply->replies, 0);
    }
}

TEST(Opener, OnlyTheScopesUrlPatternsReachTheLauncher) {
    std::vector<std::string> launched;
    // The patterns are taken from the configured permissions and not written out in the test, so a
    // change to those permissions shows up here as well.
    shell::OpenerService opener(config::opener_url_patterns(config::command_permissions()),
                                [&](const std::string& url) { launched.push_back(url); return shell::Status{}; });
    FakeApp app;
    // The match is on the text as given. A browser would accept "HTTPS:" in capitals or a leading
    // space as an ordinary https address, but here both are refused.
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"mailto:bugs@example.org?subject=Bug", true}, {"tel:+4912345", true}, {"http://example.org", true},
        {"https://example.org/releases", true},       {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},               {"ftp://example.org", false},
        {"HTTPS://example.org", false},               {" https://example.org", false},
        {"quillpane://app/index.html", false},
    };
    for (const auto& c : cases) {
        auto reply = std::make_shared<FakeReply>();
        shell::CommandCall call{"plugin:opener|open_url", {{"url", c.url}}, "main", reply};
        // True for the refused URLs too: a refusal is this service's answer, not a sign that the
        // command is unknown.
        EXPECT_TRUE(opener.handle(app, "open_url", call));
        if (c.allowed)
            EXPECT_EQ(reply->value, Json(nullptr)) << c.url;
        else
            EXPECT_EQ(reply->error.value_or(""), std::string("Not allowed to open url ") + c.url);
    }
    // The list is compared whole, so a refused URL that still reached the launcher would show, and
    // so would one launched twice.
    EXPECT_EQ(launched, (std::vector<std::string>{"mailto:bugs@example.org?subject=Bug", "tel:+4912345",
                                                  "http://example.org", "https://example.org/releases"}));
}

TEST(Opener, LauncherFailureReachesThePage) {
    shell::OpenerService opener(config::opener_url_patterns(config::command_permissions()),
                                [](const std::string&) { return shell::Status(shell::fail("no handler")); });
    FakeApp app;
    auto reply = std::make_shared<FakeReply>();
    shell::CommandCall call{"plugin:opener|open_url", {{"url", "https://example.org"}}, "main", reply};
    opener.handle(app, "open_url", call);
    // The launcher's own message reaches the page with nothing added.
    EXPECT_EQ(reply->error.value_or(""), "no handler");
    auto missing = std::make_shared<FakeReply>();
    shell::CommandCall bad{"plugin:opener|open_url", Json::object(), "main", missing};
    opener.handle(app, "open_url", bad);
    // This launcher fails with "no handler" on every call, so the different message shows that the
    // argument is checked before anything is launched.
    EXPECT_EQ(missing->error.value_or(""),
              "invalid args `url` for command `open_url`: command open_url missing required key url");
    // The reply already answered above is reused, as only the return value of handle() is checked
    // here.
    shell::CommandCall reveal{"plugin:opener|reveal_item_in_dir", Json::object(), "main", missing};
    EXPECT_FALSE(opener.handle(app, "reveal_item_in_dir", reveal));
}

}  // namespace

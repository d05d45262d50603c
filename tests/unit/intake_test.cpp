/*
 * Follows file paths from a program launch to the page: arguments are turned into a list of paths,
 * unsupported types drop out, and the rest is broadcast as an event or appended to a queue that
 * the page empties later. The collecting tests run on real files in a scratch working directory,
 * because existence, links and the current directory decide their results. The hand-over tests use
 * a fake application that records events and window calls. Its windows, managed state and
 * listening flag have to be set before the call under test, which decides by them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "fake_shell.hpp"
#include "lib/intake.hpp"
#include "shell/fs_scope.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;
using testing_shell::FakeApp;

// A scratch folder with the files the cases name; the process works inside it while a test runs.
class IntakeDir : public ::testing::Test {
protected:
    // Relative arguments are resolved against the process's working directory, so the tree is
    // built first and the process then moves into it.
    void SetUp() override {
        // The byte 0xFF and the rest of the name are separate literals because a hex escape takes
        // in every hex digit that follows, and the b, a and d of "bad" are hex digits.
        for (const char* name : {"a.html", "b.css", "notes.txt", "image.png", "index.html", "-x.html", "\xFF" "bad.html"})
            std::ofstream(dir / name) << "x";
        // A directory with a supported extension: it shows that a plain argument is refused for
        // not being a regular file, whatever its name.
        fs::create_directory(dir / "site.html");
        fs::create_directories(dir / "other" / "deeper");
        std::ofstream(dir / "other" / "x.html") << "x";
        // The link points one level below other, so "linkdir/.." is other when the system follows
        // the link, but the scratch folder when the text alone is shortened. Only other holds
        // x.html, which tells the two readings apart.
        fs::create_directory_symlink(dir / "other" / "deeper", dir / "linkdir");
        fs::create_symlink(dir / "a.html", dir / "link.html");
        // gone.html is never created, so this link exists while its target does not.
        fs::create_symlink(dir / "gone.html", dir / "broken.html");
        // Must be saved before the change of directory on the next line, or TearDown would have
        // nowhere to return to.
        old_cwd = fs::current_path();
        fs::current_path(dir);
    }
    // Runs before the members are destroyed, so the process has left the scratch folder by the
    // time dir goes away.
    void TearDown() override { fs::current_path(old_cwd); }
    std::string abs(const std::string& name) const { return dir.file(name); }

    testing_fs::TempDir dir{"qp-intake", "/tmp"};
    fs::path old_cwd;
};

// The one-argument overload receives no program name, so the first element already counts as a
// path. File type plays no part at this stage: image.png is collected like the others.
TEST_F(IntakeDir, FirstLaunchTakesUrlsUntestedAndOnlyExistingRegularFiles) {
    struct Case {
        const char* what;
        Paths args, expected;
    };
    // The same directory gives two results: "site.html" as a plain argument is dropped, while its
    // file URL is passed on, because URLs are decoded without looking at the disk. For that reason
    // "/home/user/My Page.html" is expected although the fixture creates no such file. A URL
    // naming a host other than localhost yields no path and is then tried as a file name, which
    // does not exist here.
    const Case cases[] = {
        {"no arguments", {}, {}},
        {"options are passed over even when such a file exists", {"-x.html", "--open", "-", "--"}, {}},
        {"a path that only looks like an option", {"./-x.html"}, {abs("-x.html")}},
        {"dot segments and doubled slashes are spelled plainly", {"./a.html", "other/../b.css", ".//notes.txt"},
         {abs("a.html"), abs("b.css"), abs("notes.txt")}},
        {"a .. after a link leaves the link's target, as the system reads it", {"linkdir/../x.html"},
         {abs("other/x.html")}},
        {"a file URL with an empty segment", {"file://" + dir.path().string() + "//a.html"}, {abs("a.html")}},
        {"relative paths become absolute, every type, in order", {"notes.txt", "a.html", "image.png"},
         {abs("notes.txt"), abs("a.html"), abs("image.png")}},
        {"missing file, directory, broken link, empty argument", {"missing.html", "site.html", "broken.html", ""}, {}},
        {"a link to a regular file counts", {"link.html"}, {abs("link.html")}},
        {"duplicates stay", {"a.html", "a.html"}, {abs("a.html"), abs("a.html")}},
        {"an absolute path", {abs("b.css")}, {abs("b.css")}},
        {"a file URL is percent-decoded and not tested", {"file:///home/user/My%20Page.html"}, {"/home/user/My Page.html"}},
        {"a directory as a file URL is handed over", {"file://" + abs("site.html")}, {abs("site.html")}},
        {"the loopback host name", {"file://localhost" + abs("a.html")}, {abs("a.html")}},
        {"another host gives no path and the text is no file", {"file://server/a.html", "file://127.0.0.1/a.html"}, {}},
        {"bytes that are not UTF-8 stay a byte path", {"\xFF" "bad.html"}, {abs("\xFF" "bad.html")}},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message; the expectation below does not end the loop, so the
        // remaining rows still run.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lib::collect_paths_from_args(c.args), c.expected);
    }
}

// The two-argument overload skips the first element as the program name and looks for relative
// paths in the directory it is given, not in the one this process works in.
TEST_F(IntakeDir, SecondLaunchJoinsRelativePathsOntoItsOwnWorkingDirectory) {
    const std::string other = abs("other");
    // index.html now exists both here and in the scratch folder, so the returned path shows which
    // directory was used.
    std::ofstream(dir / "other" / "index.html") << "x";
    struct Case {
        const char* what;
        Paths argv;
        std::string cwd;
        Paths expected;
    };
    // The row with "a.html" alone proves the skip, since that file exists and would otherwise be
    // returned. With an empty directory the path is found through the process's own directory but
    // comes back relative, as "index.html", where the first launch would have made it absolute.
    const Case cases[] = {
        {"nothing but the program name", {"quillpane"}, abs(""), {}},
        {"an empty list", {}, abs(""), {}},
        {"the program name is never a path", {"a.html"}, abs(""), {}},
        {"joined onto the forwarded directory, in order", {"quillpane", "b.css", "a.html"}, dir.path().string(),
         {abs("b.css"), abs("a.html")}},
        {"a trailing slash on the directory", {"quillpane", "a.html"}, dir.path().string() + "/", {abs("a.html")}},
        {"the forwarded directory wins over the process's own", {"quillpane", "index.html"}, other,
         {other + "/index.html"}},
        {"not found in the forwarded directory", {"quillpane", "notes.txt"}, other, {}},
        {"an empty directory tests against the process's own", {"quillpane", "index.html"}, "", {"index.html"}},
        {"absolute paths are left as they are", {"quillpane", abs("notes.txt")}, other, {abs("notes.txt")}},
        {"options and URLs as at the first launch", {"quillpane", "--new-window", "file:///x/y.md"}, other, {"/x/y.md"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lib::collect_paths_from_args(c.argv, c.cwd), c.expected);
    }
}

TEST(IntakeTypes, SupportedByFinalExtensionIgnoringAsciiCase) {
    struct Case {
        const char* path;
        bool supported;
    };
    // The path is judged as text, by its last component. A trailing "/" or "/." is ignored, so
    // "a.html/" still counts, while "a.html/.." ends in a component without an extension. A
    // leading dot starts a name rather than an extension, which rules out ".html". Bytes before
    // the final dot do not matter, so "\xFF.md" is supported, but the extension has to match
    // completely: "a.js " fails on its trailing space.
    const Case cases[] = {
        {"a.html", true},         {"Page.HTML", true},      {"STYLE.Css", true},   {"readme.MD", true},
        {"x.htm", true},          {"app.js", true},         {"/abs/notes.txt", true}, {"dir.d/a.txt", true},
        {"a.html/", true},        {"a.html/.", true},       {"v1.2/archive.tar.js", true},
        {"page.markdown", false}, {"page.html.bak", false}, {".html", false},      {"README", false},
        {"name.", false},         {"", false},              {"/", false},          {"a.html/..", false},
        {"..", false},            {".", false},             {"image.png", false},  {"dir.html/file", false},
        {"a.\xFF", false},        {"\xFF.md", true},        {"a.\xC4\xB0ml", false},  // no folding beyond A-Z
        {"a.js ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(lib::is_supported_file(c.path), c.supported);
    }
}

// One row of the hand-over table: the inputs are the launch, whether a window exists, the paths
// and whether the page listens; the other fields are the expected outcome.
struct HandOverCase {
    const char* what;
    lib::Launch launch;
    bool window;
    Paths paths;
    std::vector<std::pair<std::string, shell::Json>> emitted;
    Paths queued;
    // One number stands for three counters, as coming forward means that the window is shown,
    // unminimized and focused equally often.
    int focused;
    // Last and with a default, so that only the rows about a page that has not subscribed need to
    // spell it out.
    bool page_listens = true;
};

TEST(IntakeHandOver, BroadcastsOrQueuesBySourceAndWindow) {
    using L = lib::Launch;
    // A broadcast needs a second launch, a window and a listening page; if one of them is lacking,
    // the paths go to the queue. The number of supported files picks the event: {"/r.pdf",
    // "/s/a.md", "/i.png"} leaves one, so open-file carries a plain string and the window is
    // raised, while two files travel as an array in pending-files without focus. Only a path with
    // invalid bytes is rewritten as a file URL: in "/s/\xC3(.md" the byte C3 lacks its
    // continuation and becomes %C3, and "/s/ok.md" beside it stays plain.
    const HandOverCase cases[] = {
        {"first launch always queues, even with the web view up", L::First, true, {"a.html", "image.png", "notes.txt"},
         {}, {"a.html", "notes.txt"}, 0},
        {"first launch without a window", L::First, false, {"a.html"}, {}, {"a.html"}, 0},
        {"one file: open-file, then the window comes forward", L::Second, true, {"/s/a.html"},
         {{"quillpane:open-file", "/s/a.html"}}, {}, 1},
        {"two files: pending-files in order, no focus", L::Second, true, {"/s/b.css", "/s/a.html"},
         {{"quillpane:pending-files", shell::Json::array({"/s/b.css", "/s/a.html"})}}, {}, 0},
        {"one supported among others counts as one", L::Second, true, {"/r.pdf", "/s/a.md", "/i.png"},
         {{"quillpane:open-file", "/s/a.md"}}, {}, 1},
        {"only unsupported files: nothing handed over", L::Second, true, {"report.pdf"}, {}, {}, 0},
        {"no web view: the second launch queues", L::Second, false, {"/s/b.css", "/s/a.html"}, {},
         {"/s/b.css", "/s/a.html"}, 0},
        // Bytes that are not UTF-8 travel escaped, so the page's read names the same file.
        {"bad bytes are escaped at hand-over", L::Second, true, {"/s/\xFF\xFE" "x.html"},
         {{"quillpane:open-file", "file:///s/%FF%FEx.html"}}, {}, 1},
        {"bad bytes queued at the first launch", L::First, true, {"/s/\xC3(.md", "/s/ok.md"},
         {}, {"file:///s/%C3(.md", "/s/ok.md"}, 0},
        {"duplicates are handed over twice", L::Second, true, {"/a.js", "/a.js"},
         {{"quillpane:pending-files", shell::Json::array({"/a.js", "/a.js"})}}, {}, 0},
        // The window is up but its page has not subscribed yet: it takes the queue once it has.
        {"a page not listening yet: one file queues", L::Second, true, {"/s/a.html"}, {}, {"/s/a.html"}, 0, false},
        {"a page not listening yet: two files queue", L::Second, true, {"/s/b.css", "/s/a.html"}, {},
         {"/s/b.css", "/s/a.html"}, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeApp app;
        lib::PendingFiles pending;
        // Null stands for the rows without a window, whose counters are then skipped below.
        testing_shell::FakeWindow* window = c.window ? &app.add_window("main") : nullptr;
        // Set before the hand-over, which chooses between event and queue by it.
        app.page_listens = c.page_listens;
        lib::queue_or_emit_files(app, c.paths, pending, c.launch);
        // Events and queue are both compared in every row, so a path that was sent and also queued
        // would fail the test.
        EXPECT_EQ(app.emitted, c.emitted);
        EXPECT_EQ(pending.paths, c.queued);
        // Whatever reaches the page must serialise: the JSON writer refuses bytes that are not UTF-8.
        EXPECT_NO_THROW((void)shell::Json(pending.paths).dump());
        for (const auto& [event, payload] : app.emitted) EXPECT_NO_THROW((void)payload.dump());
        if (window) {
            EXPECT_EQ(window->shown, c.focused);
            EXPECT_EQ(window->unminimized, c.focused);
            EXPECT_EQ(window->focused, c.focused);
        }
    }
}

// A handed-over file of another type is not opened, and the window says so; supported ones still go over.
TEST(IntakeHandOver, SaysWhichHandedOverFilesItCannotOpen) {
    const std::string opens = "It opens HTML, CSS, JavaScript, Markdown and text files (.html, .htm, .css, .js, .md and .txt).";
    // Each message is a pair: the first text names the refused files by their last path component,
    // the second lists what can be opened. The wording changes between one refused file and
    // several, and supported files are left out of it. An invalid byte in a name appears as
    // U+FFFD, written here as EF BF BD.
    const struct {
        const char* what;
        lib::Launch launch;
        Paths paths;
        std::vector<std::pair<std::string, std::string>> messages;
        std::size_t handed_over;
    } cases[] = {
        {"one log file at the first launch", lib::Launch::First, {"/var/log/server.log"},
         {{"Tovrin Quillpane cannot open \u201Cserver.log\u201D.", opens}}, 0},
        {"several, beside a supported one", lib::Launch::Second, {"/etc/app.conf", "/s/a.html", "/s/README"},
         {{"Tovrin Quillpane cannot open these files: \u201Capp.conf\u201D, \u201CREADME\u201D.", opens}}, 1},
        {"a name that is not UTF-8 is shown readable", lib::Launch::Second, {"/s/\xFF.log"},
         {{"Tovrin Quillpane cannot open \u201C\xEF\xBF\xBD.log\u201D.", opens}}, 0},
        {"supported files only: no message", lib::Launch::Second, {"/s/a.html", "/s/b.TXT"}, {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeApp app;
        auto& window = app.add_window("main");
        lib::PendingFiles pending;
        lib::queue_or_emit_files(app, c.paths, pending, c.launch);
        EXPECT_EQ(window.messages, c.messages);
        // Adds up both routes, because the launch decides which one is taken. An array payload
        // counts its elements and a single string counts as one, so "/s/a.html" with "/s/b.TXT"
        // gives 2 from one event.
        std::size_t handed = pending.paths.size();
        for (const auto& [event, payload] : app.emitted) handed += payload.is_array() ? payload.size() : 1;
        EXPECT_EQ(handed, c.handed_over);
    }
    // Without a window there is nobody to tell, and nothing fails.
    FakeApp app;
    lib::PendingFiles pending;
    // With no window this launch would queue a supported file; the log file must be dropped rather
    // than wait there for a page that cannot open it.
    lib::queue_or_emit_files(app, Paths{"/a.log"}, pending, lib::Launch::Second);
    EXPECT_TRUE(pending.paths.empty());
}

// The page reads a handed-over file as it reads a picked one, so the file-system scope admits it.
TEST(IntakeHandOver, AdmitsHandedOverFilesToTheFileSystemScope) {
    // The first launch queues and the second broadcasts, and both routes have to admit the files.
    for (auto launch : {lib::Launch::First, lib::Launch::Second}) {
        FakeApp app;
        app.add_window("main");
        // The scope is registered before the hand-over so that the call finds it among the managed
        // state.
        app.states().manage<shell::FsScope>();
        lib::PendingFiles pending;
        lib::queue_or_emit_files(app, Paths{"/s/a.html", "/s/\xFF.html", "/s/report.pdf", "/s/b.css"}, pending, launch);
        auto& scope = app.state<shell::FsScope>();
        EXPECT_TRUE(scope.is_allowed("/s/a.html"));
        EXPECT_TRUE(scope.is_allowed("/s/b.css"));
        EXPECT_FALSE(scope.is_allowed("/s/report.pdf"));
        // The name with U+FFFD in place of the byte FF belongs to a different file. Admitting it
        // would mean that the scope had stored the display text instead of the real bytes.
        EXPECT_FALSE(scope.is_allowed("/s/\xEF\xBF\xBD.html"));
        // Admitting files must not open up the folder that holds them.
        EXPECT_FALSE(scope.is_allowed("/s"));
    }
}

TEST(IntakeHandOver, QueueAppendsAfterWhatIsWaiting) {
    FakeApp app;
    lib::PendingFiles pending;
    pending.paths = {"/first.html"};
    // There is no window, so even a second launch goes to the queue; the path already waiting
    // keeps its place at the front.
    lib::queue_or_emit_files(app, Paths{"/second.css", "/third.js"}, pending, lib::Launch::Second);
    EXPECT_EQ(pending.paths, (Paths{"/first.html", "/second.css", "/third.js"}));
}

TEST(IntakeHandOver, FocusNeedsWindowMain) {
    FakeApp app;
    auto& other = app.add_window("settings");
    lib::focus_main_window(app);
    // The counters are summed, so one call of whichever kind on the wrong window makes this fail.
    EXPECT_EQ(other.shown + other.unminimized + other.focused, 0);
    // With a web view but no "main", a second launch's single file is still broadcast.
    lib::PendingFiles pending;
    // Broadcasting depends on there being a window at all, raising on one labelled "main". The
    // event therefore goes out although nothing can be brought forward.
    lib::queue_or_emit_files(app, Paths{"/a.html"}, pending, lib::Launch::Second);
    ASSERT_EQ(app.emitted.size(), 1u);
    EXPECT_TRUE(pending.paths.empty());
}

TEST_F(IntakeDir, SecondInstanceRaisesOrHandsOver) {
    struct Case {
        const char* what;
        Paths argv;
        std::vector<std::pair<std::string, shell::Json>> emitted;
        int focused;
    };
    // Raising without an event depends on the collected list being empty, before types are looked
    // at. "missing.html" is not collected, so the window is raised; "image.png" exists and is
    // collected, then drops out as unsupported, and the window stays where it is.
    const Case cases[] = {
        {"no arguments: only raised", {"quillpane"}, {}, 1},
        {"options only: only raised", {"quillpane", "--verbose"}, {}, 1},
        {"a missing file: only raised", {"quillpane", "missing.html"}, {}, 1},
        {"one file", {"quillpane", "a.html"}, {{"quillpane:open-file", abs("a.html")}}, 1},
        {"two files", {"quillpane", "b.css", "a.html"},
         {{"quillpane:pending-files", shell::Json::array({abs("b.css"), abs("a.html")})}}, 0},
        {"an existing unsupported file: nothing", {"quillpane", "image.png"}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeApp app;
        // The handler takes no queue as a parameter; it uses the one managed by the application,
        // so that has to be registered first.
        app.states().manage<lib::PendingFiles>();
        auto& window = app.add_window("main");
        lib::handle_second_instance(app, c.argv, dir.path().string());
        EXPECT_EQ(app.emitted, c.emitted);
        EXPECT_EQ(window.focused, c.focused);
        EXPECT_EQ(window.shown, c.focused);
        EXPECT_TRUE(app.state<lib::PendingFiles>().paths.empty());
    }
}

TEST_F(IntakeDir, SecondInstanceWithoutWebViewQueues) {
    FakeApp app;
    app.states().manage<lib::PendingFiles>();
    lib::handle_second_instance(app, {"quillpane", "notes.txt", "a.html"}, dir.path().string());
    EXPECT_TRUE(app.emitted.empty());
    // Taken through the same function that the page's request uses, which also confirms that the
    // order of the arguments survives the queue.
    EXPECT_EQ(lib::take_pending_open_files(app.state<lib::PendingFiles>()).value(),
              (Paths{abs("notes.txt"), abs("a.html")}));
}

TEST(IntakeTake, TakesTheWholeQueueOnce) {
    lib::PendingFiles pending;
    // An empty queue is a success with an empty list, not an error.
    EXPECT_EQ(lib::take_pending_open_files(pending).value(), Paths{});
    pending.paths = {"a.html", "notes.txt"};
    EXPECT_EQ(lib::take_pending_open_files(pending).value(), (Paths{"a.html", "notes.txt"}));
    // The take before this one emptied the queue, so the same files are not opened twice.
    EXPECT_EQ(lib::take_pending_open_files(pending).value(), Paths{});
}

TEST(IntakeTake, PoisonedLockRefusesAndKeepsTheList) {
    lib::PendingFiles pending;
    pending.paths = {"a.html"};
    // Set by hand to stand for a task that failed while holding the lock.
    pending.poisoned = true;
    auto taken = lib::take_pending_open_files(pending);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error(), "poisoned lock: another task failed inside");
    // The refusal leaves the list as it was, so no path is lost by asking.
    EXPECT_EQ(pending.paths, Paths{"a.html"});
}

TEST(IntakeTakeDeathTest, AppendToPoisonedLockIsFatal) {
    // The statement runs in a child process, which has to die with this text on its error output.
    // Taking from a poisoned lock returns an error, whereas appending ends the process. A first
    // launch is used because it queues whatever the window state.
    EXPECT_DEATH(
        {
            FakeApp app;
            lib::PendingFiles pending;
            pending.poisoned = true;
            lib::queue_or_emit_files(app, Paths{"a.html"}, pending, lib::Launch::First);
        },
        "pending files lock");
}

// Appends from the second-launch path race with the page's takes; every path arrives exactly once, in order.
TEST(IntakeTake, ConcurrentAppendsAndTakesLoseNothing) {
    // No window is added, so each launch below appends to the queue. Only the second thread uses
    // app; the queue is all that the two threads share.
    FakeApp app;
    lib::PendingFiles pending;
    constexpr int kLaunches = 2000;
    std::thread second_launches([&] {
        for (int i = 0; i < kLaunches; ++i)
            lib::queue_or_emit_files(app, Paths{"/f" + std::to_string(i) + ".txt"}, pending, lib::Launch::Second);
    });
    Paths received;
    // Counts arrivals instead of waiting for the writer to finish, so that takes overlap with
    // appends.
    while (received.size() < static_cast<std::size_t>(kLaunches)) {
        auto taken = lib::take_pending_open_files(pending).value();
        received.insert(received.end(), taken.begin(), taken.end());
        // An empty take means that the reader is ahead, so it gives the writer a chance to run.
        if (taken.empty()) std::this_thread::yield();
    }
    second_launches.join();
    // With one writer the arrival order is the launch order, "/f0.txt" up to "/f1999.txt". A path
    // delivered twice would shift the ones after it and fail here.
    for (int i = 0; i < kLaunches; ++i) ASSERT_EQ(received[i], "/f" + std::to_string(i) + ".txt");
    EXPECT_TRUE(lib::take_pending_open_files(pending).value().empty());
}

}  // namespace

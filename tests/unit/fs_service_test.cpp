#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "fake_shell.hpp"
#include "permissions.hpp"
#include "shell/base64.hpp"
#include "shell/fs_scope.hpp"
#include "shell/fs_service.hpp"
#include "shell/opener_service.hpp"

namespace {

namespace fs = std::filesystem;
using shell::Json;
using testing_shell::FakeApp;
using testing_shell::FakeReply;

struct TempDir {
    fs::path path;
    TempDir() {
        std::string templ = (fs::temp_directory_path() / "qp-fs-XXXXXX").string();
        path = ::mkdtemp(templ.data());
    }
    ~TempDir() { fs::remove_all(path); }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
template <class R>
std::string error_of(const R& r) { return r ? std::string() : r.error(); }

void put(const std::string& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(FsScope, NormalisesAndAdmitsOnlyWhatWasAllowed) {
    struct Case {
        const char* in;
        const char* out;
    } norm[] = {{"/a/b", "/a/b"}, {"/a//b/", "/a/b"}, {"/a/./b", "/a/b"}, {"/a/../b", "/b"},
                {"/../a", "/a"},  {"/", "/"},         {"a/b", ""},          {"", ""}};
    for (const auto& c : norm) EXPECT_EQ(shell::normalize_absolute_path(c.in), c.out) << c.in;

    shell::FsScope scope;
    scope.allow_file("/home/u/picked.html");
    scope.allow_directory("/home/u/dropped");
    scope.allow_file("relative.html");  // ignored: only absolute paths are admitted
    struct Check {
        const char* path;
        bool allowed;
    } checks[] = {
        {"/home/u/picked.html", true},       {"/home/u//picked.html", true},
        {"/home/u/x/../picked.html", true},  {"/home/u/picked.htm", false},
        {"/home/u/picked.html/x", false},    {"/home/u", false},
        {"/home/u/dropped", true},           {"/home/u/dropped/a/b.css", true},
        {"/home/u/droppedX/a", false},       {"/home/u/dropped/../secret", false},
        {"/home/u/dropped/../../../etc/passwd", false}, {"relative.html", false},
        {"picked.html", false},
    };
    for (const auto& c : checks) EXPECT_EQ(scope.is_allowed(c.path), c.allowed) << c.path;
}

TEST(Base64, DecodesStrictly) {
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
    for (const char* bad : {"Zg", "Zg=", "Z===", "Zm9v\n", "Zm-v", "Zm_v", "=Zm9", "Zg==Zg==", "Zh=="})
        EXPECT_EQ(error_of(shell::base64_decode(bad)), "invalid Base64 data") << bad;
}

TEST(AtomicWrite, ReplacesContentKeepsModeAndLeavesNoTempFile) {
    TempDir dir;
    auto path = dir.file("page.html");
    put(path, "old");
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(shell::write_file_atomically(path, "new content"));
    EXPECT_EQ(slurp(path), "new content");
    struct stat st {};
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(dir.path), std::vector<std::string>{"page.html"});

    auto fresh = dir.file("new.html");
    ASSERT_TRUE(shell::write_file_atomically(fresh, ""));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_EQ(fs::file_size(fresh), 0u);
}

TEST(AtomicWrite, FollowsASymbolicLinkAndKeepsIt) {
    TempDir dir;
    auto real = dir.file("real.html");
    auto link = dir.file("link.html");
    put(real, "old");
    fs::create_symlink(real, link);
    ASSERT_TRUE(shell::write_file_atomically(link, "through link"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(real), "through link");
}

// A disk that fills up part-way, or a flush that fails, leaves the old file as it was and no temporary behind.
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
        TempDir dir;
        auto path = dir.file("doc.html");
        put(path, "precious old content");
        calls = 0;
        auto r = shell::write_file_atomically(path, "replacement that will not fit", f.ops);
        ASSERT_FALSE(r) << f.name;
        EXPECT_EQ(r.error(), "Failed to write " + path + ": " + f.reason) << f.name;
        EXPECT_EQ(slurp(path), "precious old content") << f.name;
        EXPECT_EQ(entries(dir.path), std::vector<std::string>{"doc.html"}) << f.name;
    }
}

TEST(AtomicWrite, MissingFolderOrDirectoryTargetFails) {
    TempDir dir;
    EXPECT_EQ(error_of(shell::write_file_atomically(dir.file("no/such/x.html"), "x")),
              "Failed to write " + dir.file("no/such/x.html") + ": No such file or directory");
    fs::create_directory(dir.path / "sub");
    EXPECT_EQ(error_of(shell::write_file_atomically(dir.file("sub"), "x")),
              "Failed to write " + dir.file("sub") + ": Is a directory");
}

struct FsServiceFixture : ::testing::Test {
    FakeApp app;
    shell::FsScope scope;
    shell::FsService service{scope};
    TempDir dir;
    bool handled = false;
    std::shared_ptr<FakeReply> call(const std::string& command, Json args) {
        auto reply = std::make_shared<FakeReply>();
        shell::CommandCall c{"plugin:fs|" + command, std::move(args), "main", reply};
        handled = service.handle(app, command, c);
        return reply;
    }
};

TEST_F(FsServiceFixture, PathsNoDialogPickedAreForbidden) {
    auto path = dir.file("launch.html");
    put(path, "from the command line");
    struct Case {
        const char* command;
        Json args;
    } cases[] = {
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
    EXPECT_EQ(slurp(path), "\xEF\xBB\xBF" "a");
    EXPECT_EQ(call("read_text_file", {{"path", path}})->value, Json("a"));
    put(path, "a\xFF" "b");
    EXPECT_EQ(call("read_text_file", {{"path", path}})->value, Json("a\xEF\xBF\xBD" "b"));
}

TEST_F(FsServiceFixture, ArgumentRefusalsAndUnknownCommands) {
    auto path = dir.file("picked.zip");
    scope.allow_file(path);
    struct Case {
        const char* command;
        Json args;
        std::string error;
    } cases[] = {
        {"read_text_file", Json::object(),
         "invalid args `path` for command `read_text_file`: command read_text_file missing required key path"},
        {"write_text_file", {{"path", path}},
         "invalid args `contents` for command `write_text_file`: command write_text_file missing required key contents"},
        {"write_text_file", {{"path", path}, {"contents", 3}},
         "invalid args `contents` for command `write_text_file`: invalid type: integer `3`, expected a string"},
        {"write_file", {{"path", path}, {"data", "not base64!"}},
         "invalid args `data` for command `write_file`: invalid Base64 data"},
    };
    for (auto& c : cases) EXPECT_EQ(call(c.command, c.args)->error.value_or(""), c.error) << c.command;
    EXPECT_FALSE(fs::exists(path));
    // Granted commands that this service does not provide are left to the channel's refusal.
    for (const char* other : {"exists", "mkdir", "read_dir", "open", "write", "seek"}) {
        auto reply = call(other, {{"path", path}});
        EXPECT_FALSE(handled) << other;
        EXPECT_EQ(reply->replies, 0);
    }
}

TEST(Opener, OnlyTheScopesUrlPatternsReachTheLauncher) {
    std::vector<std::string> launched;
    shell::OpenerService opener(config::opener_url_patterns(config::command_permissions()),
                                [&](const std::string& url) { launched.push_back(url); return shell::Status{}; });
    FakeApp app;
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
        EXPECT_TRUE(opener.handle(app, "open_url", call));
        if (c.allowed)
            EXPECT_EQ(reply->value, Json(nullptr)) << c.url;
        else
            EXPECT_EQ(reply->error.value_or(""), std::string("Not allowed to open url ") + c.url);
    }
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
    EXPECT_EQ(reply->error.value_or(""), "no handler");
    auto missing = std::make_shared<FakeReply>();
    shell::CommandCall bad{"plugin:opener|open_url", Json::object(), "main", missing};
    opener.handle(app, "open_url", bad);
    EXPECT_EQ(missing->error.value_or(""),
              "invalid args `url` for command `open_url`: command open_url missing required key url");
    shell::CommandCall reveal{"plugin:opener|reveal_item_in_dir", Json::object(), "main", missing};
    EXPECT_FALSE(opener.handle(app, "reveal_item_in_dir", reveal));
}

}  // namespace

#include <gtest/gtest.h>

#include "util/path_text.hpp"
#include "util/utf8.hpp"

namespace {

TEST(PathText, NamesEveryPathExactlyAsValidText) {
    struct Case {
        std::string path, text;
    };
    const Case cases[] = {
        {"/home/u/page.html", "/home/u/page.html"},
        {"/home/u/caf\xC3\xA9 100%.html", "/home/u/caf\xC3\xA9 100%.html"},  // valid UTF-8 is its own text
        {"/tmp/caf\xE9.html", "file:///tmp/caf%E9.html"},
        {"/tmp/\xFF\xFE" "x.html", "file:///tmp/%FF%FEx.html"},
        {"/tmp/100%\xFF.html", "file:///tmp/100%25%FF.html"},                       // "%" escaped beside bad bytes
        {"/tmp/\xC3\xA9\xE2\x82" "a.md", "file:///tmp/\xC3\xA9%E2%82" "a.md"},  // a cut-off sequence, byte by byte
        {"/tmp/\xF0\x9F\x98\x80\xC0.txt", "file:///tmp/\xF0\x9F\x98\x80%C0.txt"},
        {"rel/\xFF.html", "rel/\xEF\xBF\xBD.html"},  // relative: no reader takes it, so it stays lossy
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.path));
        auto text = util::path_as_text(c.path);
        EXPECT_EQ(text, c.text);
        EXPECT_TRUE(util::is_valid_utf8(text));
        if (c.path.starts_with('/')) {
            EXPECT_EQ(util::path_from_text(text), c.path);
        }
    }
}

TEST(PathText, OnlyTheEscapedFormOfABytePathDecodes) {
    const std::string unchanged[] = {
        "/home/u/a%FF.html",         // an ordinary path that happens to hold "%FF"
        "file:///home/u/page.html",  // a file URL naming a UTF-8 path stays what it was: no absolute path
        "file:///home/u/my%20page.html",
        "file://%FF",                // no absolute path behind it
        "notes.txt",
        "",
    };
    for (const auto& text : unchanged) EXPECT_EQ(util::path_from_text(text), text) << text;
    EXPECT_EQ(util::path_from_text("file:///tmp/caf%e9.html"), "/tmp/caf\xE9.html");
}

}  // namespace

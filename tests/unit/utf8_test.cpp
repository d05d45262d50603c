/*
 * Runs one table of byte strings through both util::lossy_utf8 and util::is_valid_utf8, so the
 * repaired text and the validity verdict are checked on the same input.
 */
#include <gtest/gtest.h>

#include "util/utf8.hpp"

namespace {

// U+FFFD in UTF-8; a std::string so that the table can join it to literals with +.
const std::string kReplacement = "\xEF\xBF\xBD";

TEST(Utf8, LossyRenderingReplacesEachMaximalSubpart) {
    struct Case {
        std::string bytes, text;
        bool valid;
    };
    // E2 82 can still begin a character, so the pair yields one replacement; ED cannot be followed
    // by A0, so ED A0 80 yields three. The NUL case passes its length because a bare literal would
    // stop at "a".
    const Case cases[] = {
        {"", "", true},
        {"plain/ascii.html", "plain/ascii.html", true},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
        {std::string("a\0b", 3), std::string("a\0b", 3), true},
        {"\xFF" "x.html", kReplacement + "x.html", false},
        {"\x80\x80", kReplacement + kReplacement, false},                  // lone continuation bytes, one each
        {"\xE2\x82" "x", kReplacement + "x", false},                       // truncated three-byte sequence: one
        {"\xF0\x9F\x98", kReplacement, false},                              // truncated at the end
        {"\xC0\xAF", kReplacement + kReplacement, false},                  // overlong lead is no prefix
        {"\xED\xA0\x80", kReplacement + kReplacement + kReplacement, false},  // surrogate
        {"\xF4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement, false},  // past U+10FFFF
        {"\xE0\x80\x80", kReplacement + kReplacement + kReplacement, false},  // overlong three-byte
    };
    for (const auto& c : cases) {
        // Names the failing input, since every case fails at the same source line.
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(util::lossy_utf8(c.bytes), c.text);
        EXPECT_EQ(util::is_valid_utf8(c.bytes), c.valid);
    }
}

}  // namespace

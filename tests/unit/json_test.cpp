/*
 * Checks that the JSON reader accepts nesting up to a fixed depth and turns down deeper, malformed
 * or NUL-carrying text by returning a discarded value.
 */
#include <gtest/gtest.h>

#include "util/json.hpp"

namespace {

// Wraps the number 1 in the given brackets: nested(2) gives [[1]], and with the object pair one
// level gives {"a":1}.
std::string nested(int levels, const std::string& open = "[", const std::string& close = "]") {
    std::string text;
    for (int i = 0; i < levels; ++i) text += open;
    text += "1";
    for (int i = 0; i < levels; ++i) text += close;
    return text;
}

TEST(BoundedJson, ReadsWhatNestsUpToTheLimitAndRefusesTheRest) {
    struct Case {
        std::string why, text;
        bool read;
    };
    // The limit itself is still read and one level more is not. The NUL is added as a character
    // because a plain literal would end there when converted to a string.
    const Case cases[] = {
        {"a scalar", "\"text\"", true},
        {"a manifest", R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://x/p.deb","signature":"s"}}})", true},
        {"arrays at the limit", nested(util::kJsonDepthLimit), true},
        {"objects at the limit", nested(util::kJsonDepthLimit, R"({"a":)", "}"), true},
        {"arrays one past it", nested(util::kJsonDepthLimit + 1), false},
        {"objects one past it", nested(util::kJsonDepthLimit + 1, R"({"a":)", "}"), false},
        // As deep as a megabyte holds: refused without touching the stack.
        {"objects 200,000 deep", R"({"version":"0.2.0","platforms":)" + nested(200000, R"({"a":)", "}") + "}", false},
        {"arrays 500,000 deep", nested(500000), false},
        {"not JSON", "{\"a\":", false},
        {"trailing text", "{} x", false},
        {"text after a NUL", std::string(R"({"version":"9.9.9","platforms":{}})") + '\0' + "not json", false},
        {"a NUL after the value", std::string("{}") + '\0', false},
        {"a NUL inside a string", std::string("[\"a") + '\0' + "b\"]", false},
    };
    for (const auto& c : cases) {
        auto value = util::parse_json(c.text);
        EXPECT_EQ(!value.is_discarded(), c.read) << c.why;
    }
    // Shows that an accepted text is really parsed, not merely let through.
    EXPECT_EQ(util::parse_json(R"({"cmd":"x","args":{"path":"/a"}})")["args"]["path"], "/a");
}

}  // namespace

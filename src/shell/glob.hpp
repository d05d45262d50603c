// Glob patterns of the permission table (window labels) and of scopes (URLs).
#pragma once

#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace shell {

// `*` matches any run of characters (slashes included), `?` one character, `[abc]`, `[a-z]` and `[!a-z]`
// one character of a class; `\` takes the next character literally. Everything else matches itself, case-sensitive.
class Glob {
public:
    // Fails for a pattern that does not parse (an unclosed class, a trailing backslash).
    static Result<Glob> parse(std::string_view pattern);
    bool matches(std::string_view text) const;
    const std::string& pattern() const { return pattern_; }

private:
    explicit Glob(std::string pattern) : pattern_(std::move(pattern)) {}
    std::string pattern_;
};

}  // namespace shell

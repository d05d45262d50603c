/*
 * Checks a glob pattern once and then matches texts against it in place, without building a
 * compiled form. The matcher does no checking of its own: it relies on every pattern having passed
 * the parser, which guarantees closed classes and a character after each backslash.
 */
#include "shell/glob.hpp"

namespace shell {
namespace {

// Length of the class starting at pattern[i] == '[', or 0 when it never closes.
std::size_t class_length(std::string_view p, std::size_t i) {
    // "[]a]" has length 4, while "[]" and "[!]" never close and give 0. A backslash in a class is
    // an ordinary member.
    std::size_t j = i + 1;
    if (j < p.size() && p[j] == '!') ++j;
    if (j < p.size() && p[j] == ']') ++j;  // a leading ']' is a member
    while (j < p.size() && p[j] != ']') ++j;
    return j < p.size() ? j - i + 1 : 0;
}

bool class_matches(std::string_view cls, char c) {
    // cls is "[...]" including brackets.
    std::size_t j = 1;
    bool negate = false;
    if (cls[j] == '!') { negate = true; ++j; }
    bool found = false;
    std::size_t end = cls.size() - 1;
    while (j < end) {
        char lo = cls[j];
        // A '-' makes a range only with a member on both sides: in "[a-]" it stands for itself.
        if (j + 2 < end && cls[j + 1] == '-') {
            char hi = cls[j + 2];
            // Compared as unsigned, so that bytes from 0x80 up sort above ASCII where char is
            // signed. A reversed range such as "[z-a]" matches nothing.
            if (static_cast<unsigned char>(lo) <= static_cast<unsigned char>(c) &&
                static_cast<unsigned char>(c) <= static_cast<unsigned char>(hi))
                found = true;
            j += 3;
        } else {
            if (lo == c) found = true;
            ++j;
        }
    }
    return found != negate;
}

bool match_at(std::string_view p, std::string_view t) {
    // Iterative match with one backtrack point for the last '*'.
    std::size_t pi = 0, ti = 0, star = std::string_view::npos, star_t = 0;
    while (ti < t.size()) {
        if (pi < p.size()) {
            char pc = p[pi];
            if (pc == '*') { star = pi++; star_t = ti; continue; }
            if (pc == '?') { ++pi; ++ti; continue; }
            if (pc == '[') {
                std::size_t len = class_length(p, pi);
                if (class_matches(p.substr(pi, len), t[ti])) { pi += len; ++ti; continue; }
            } else if (pc == '\\') {
                if (p[pi + 1] == t[ti]) { pi += 2; ++ti; continue; }
            } else if (pc == t[ti]) { ++pi; ++ti; continue; }
        }
        // A mismatch, or text left over after the pattern's end, lets the last '*' take one more
        // character and retries behind it. "a*bc" on "abbc" first fails at the second b; the star
        // then takes the first b and "bc" fits. Earlier stars need no retry, since the last one
        // can absorb whatever they would have.
        if (star == std::string_view::npos) return false;
        pi = star + 1;
        ti = ++star_t;
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // Text is used up here, so only stars, which match nothing as well, may remain.
    return pi == p.size();
}

}  // namespace

Result<Glob> Glob::parse(std::string_view pattern) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\\') {
            if (i + 1 == pattern.size()) return fail("invalid glob pattern `" + std::string(pattern) + "`: trailing backslash");
            ++i;
        } else if (pattern[i] == '[') {
            std::size_t len = class_length(pattern, i);
            if (len == 0) return fail("invalid glob pattern `" + std::string(pattern) + "`: unclosed character class");
            // Jumps to the closing bracket, so that a '[' or backslash inside the class is not
            // read as a new start.
            i += len - 1;
        }
    }
    return Glob(std::string(pattern));
}

bool Glob::matches(std::string_view text) const { return match_at(pattern_, text); }

}  // namespace shell

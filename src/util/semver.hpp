// Semantic Versioning 2.0.0: strict parsing, precedence and text form.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace util {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre;  // dot-separated pre-release identifiers; empty for a release
    std::string build;             // build metadata without the "+"; ignored by precedence

    // The whole text must be a version: no "v" prefix, no blanks, no leading zeros in numbers.
    static std::optional<SemVer> parse(std::string_view text);

    std::string to_string() const;

    // Precedence: build metadata takes no part, so 1.0.0+a == 1.0.0+b.
    friend std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
    friend bool operator==(const SemVer& a, const SemVer& b) { return (a <=> b) == 0; }
};

// Precedence first, then build metadata as the tie-break (none before any, then identifier by identifier as
// for pre-releases, numbers by value so that 1.0.0+001 and 1.0.0+1 tie). The updater's "greater version"
// rule uses it.
std::strong_ordering compare_with_build(const SemVer& a, const SemVer& b);

}  // namespace util

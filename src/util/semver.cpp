/*
 * Parses, prints and orders semantic versions. SemVer::parse cuts the text into three numbers, a
 * list of pre-release identifiers and the build text, and to_string joins them again. Both
 * orderings compare identifiers with the same helper: operator<=> leaves build metadata out, and
 * compare_with_build uses it to break a tie.
 */
#include "util/semver.hpp"

#include <algorithm>
#include <charconv>

namespace util {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

// Refuses an empty text, a leading zero such as "01", and a value that does not fit 64 bits, for
// which from_chars reports an error.
std::optional<std::uint64_t> parse_number(std::string_view s) {
    if (s.empty() || !all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;  // overflow
    return value;
}

// Splits at dots; every piece must be a non-empty run of [0-9A-Za-z-].
std::optional<std::vector<std::string>> split_identifiers(std::string_view s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // A dot at the end leaves an empty last piece, so "a." is refused, as are "a..b" and an empty
    // text.
    while (true) {
        std::size_t dot = s.find('.', start);
        std::string_view piece = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (piece.empty() || !std::all_of(piece.begin(), piece.end(), is_ident_char)) return std::nullopt;
        out.emplace_back(piece);
        if (dot == std::string_view::npos) return out;
        start = dot + 1;
    }
}

// Both identifiers must be non-empty, as split_identifiers ensures: size() - 1 below would wrap
// around otherwise. Numbers are compared as text without conversion, so their length is not
// limited: "10" beats "9" by being longer.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    bool a_num = all_digits(a), b_num = all_digits(b);
    if (a_num && b_num) {
        // By value: build metadata may write a number with leading zeros ("001" is 1). Without them, a
        // longer number is the larger.
        a.remove_prefix(std::min(a.find_first_not_of('0'), a.size() - 1));
        // For "000" the search finds nothing and returns npos; the cap at size() - 1 then leaves
        // one "0".
        b.remove_prefix(std::min(b.find_first_not_of('0'), b.size() - 1));
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    if (a_num) return std::strong_ordering::less;  // numeric sorts before alphanumeric
    if (b_num) return std::strong_ordering::greater;
    return a.compare(b) <=> 0;  // ASCII order
}

}  // namespace

// The build part is cut off first because it may contain a dash: "1.2.3+a-b" has a build and no
// pre-release. A leading "v" is not accepted; read_manifest strips it beforehand.
std::optional<SemVer> SemVer::parse(std::string_view text) {
    SemVer v;
    std::string_view rest = text;
    if (auto plus = rest.find('+'); plus != std::string_view::npos) {
        auto build = split_identifiers(rest.substr(plus + 1));
        if (!build) return std::nullopt;
        v.build = std::string(rest.substr(plus + 1));
        rest = rest.substr(0, plus);
    }
    if (auto dash = rest.find('-'); dash != std::string_view::npos) {
        auto pre = split_identifiers(rest.substr(dash + 1));
        if (!pre) return std::nullopt;
        // Leading zeros are refused in numeric pre-release identifiers only: "1.0.0-01" fails,
        // while "1.0.0+01" is read.
        for (const auto& id : *pre)
            if (all_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
        v.pre = std::move(*pre);
        rest = rest.substr(0, dash);
    }
    std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    for (int i = 0; i < 3; ++i) {
        std::size_t dot = rest.find('.');
        if ((i < 2) != (dot != std::string_view::npos)) return std::nullopt;
        auto number = parse_number(rest.substr(0, dot));
        if (!number) return std::nullopt;
        *parts[i] = *number;
        rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
    }
    return v;
}

std::string SemVer::to_string() const {
    std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    for (std::size_t i = 0; i < pre.size(); ++i) out += (i == 0 ? "-" : ".") + pre[i];
    if (!build.empty()) out += "+" + build;
    return out;
}

// Versions that differ only in build metadata compare equal here, as 1.0.0+1 and 1.0.0+2 do.
std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // A release ranks above any of its pre-releases.
    if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    std::size_t n = std::min(a.pre.size(), b.pre.size());
    for (std::size_t i = 0; i < n; ++i)
        if (auto c = compare_identifier(a.pre[i], b.pre[i]); c != 0) return c;
    // With all shared identifiers equal, the longer list is greater: 1.0.0-rc sorts before
    // 1.0.0-rc.1.
    return a.pre.size() <=> b.pre.size();
}

// Gives check() an order between builds of one version: 1.0.0+2 is less than 1.0.0+10, since
// numeric identifiers go by value.
std::strong_ordering compare_with_build(const SemVer& a, const SemVer& b) {
    if (auto c = a <=> b; c != 0) return c;
    // false sorts before true, so a version with build metadata is greater than the same one
    // without; two without are equal.
    if (a.build.empty() || b.build.empty()) return !a.build.empty() <=> !b.build.empty();
    // A build text set without SemVer::parse may not split; it is then compared whole, as one
    // identifier.
    auto ids_a = split_identifiers(a.build).value_or(std::vector<std::string>{a.build});
    auto ids_b = split_identifiers(b.build).value_or(std::vector<std::string>{b.build});
    std::size_t n = std::min(ids_a.size(), ids_b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (auto c = compare_identifier(ids_a[i], ids_b[i]); c != 0) return c;
    return ids_a.size() <=> ids_b.size();
}

}  // namespace util

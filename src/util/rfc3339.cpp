/*
 * Reads an RFC 3339 date-time into its written fields and writes such a moment out as text. The
 * parser takes the first 19 characters at fixed positions, then walks an index over the optional
 * fraction and the required offset, and refuses anything left over. Nothing is converted to UTC;
 * the offset is kept beside the local time.
 */
#include "util/rfc3339.hpp"

#include <cstdio>
#include <cstdlib>

namespace util {
namespace {

// Checks the bounds before reading, and leaves out untouched on failure. The callers ask for two
// or four digits, so the int cannot overflow.
bool digits(std::string_view s, std::size_t pos, std::size_t count, int& out) {
    if (pos + count > s.size()) return false;
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + (s[i] - '0');
    }
    out = value;
    return true;
}

bool leap_year(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, since it indexes the table; the parser tests it earlier in the same
// condition.
int days_in_month(std::int64_t year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap_year(year) ? 29 : days[month - 1];
}

std::string two(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

}  // namespace

std::optional<DateTime> parse_rfc3339(std::string_view s) {
    DateTime t;
    int year = 0;
    // full-date "YYYY-MM-DD", then "T" (either case, or a blank as RFC 3339 allows), then partial-time.
    if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, t.month) || s[7] != '-' ||
        !digits(s, 8, 2, t.day))
        return std::nullopt;
    if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return std::nullopt;
    if (!digits(s, 11, 2, t.hour) || s[13] != ':' || !digits(s, 14, 2, t.minute) || s[16] != ':' ||
        !digits(s, 17, 2, t.second))
        return std::nullopt;
    t.year = year;
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > days_in_month(t.year, t.month)) return std::nullopt;
    // Second 60 passes here because judging it needs the offset, read further down.
    // "01:59:60+02:00" gives 119 - 120 = -1 minutes, wrapped to 1439, which is 23:59 UTC, and is
    // accepted.
    if (t.hour > 23 || t.minute > 59 || t.second > 60) return std::nullopt;

    std::size_t pos = 19;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        std::size_t start = pos;
        std::uint32_t nanos = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            // Digits after the ninth are skipped but still consumed, which also keeps nanos within
            // 32 bits.
            if (pos - start < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(s[pos] - '0');
            ++pos;
        }
        if (pos == start) return std::nullopt;
        // Scales a short fraction up to nanoseconds: ".25" is read as 25 and multiplied by ten
        // seven times, giving 250000000.
        for (std::size_t n = pos - start; n < 9; ++n) nanos *= 10;
        t.nanosecond = nanos;
    }
    if (pos >= s.size()) return std::nullopt;  // the offset is required
    if (s[pos] == 'Z' || s[pos] == 'z') {
        t.offset_seconds = 0;
        ++pos;
    } else if (s[pos] == '+' || s[pos] == '-') {
        int oh = 0, om = 0;
        if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, om))
            return std::nullopt;
        if (oh > 23 || om > 59) return std::nullopt;
        // "-05:30" becomes -(18000 + 1800) = -19800.
        t.offset_seconds = (s[pos] == '-' ? -1 : 1) * (oh * 3600 + om * 60);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;
    // A leap second is the 61st second of the last minute of a UTC day, whatever the offset it is written in.
    if (t.second == 60 && ((t.hour * 60 + t.minute - t.offset_seconds / 60) % 1440 + 1440) % 1440 != 23 * 60 + 59)
        return std::nullopt;
    return t;
}

std::string format_date_text(const DateTime& m) {
    std::string out;
    char year[32];
    // The parser yields years 0 to 9999 only; others get a sign, so 12025 is written "+12025".
    if (m.year >= 0 && m.year <= 9999)
        std::snprintf(year, sizeof year, "%04lld", static_cast<long long>(m.year));
    else
        std::snprintf(year, sizeof year, "%c%04lld", m.year < 0 ? '-' : '+', std::llabs(static_cast<long long>(m.year)));
    out += year;
    out += "-" + two(m.month) + "-" + two(m.day) + " ";
    out += std::to_string(m.hour) + ":" + two(m.minute) + ":" + two(m.second) + ".";
    char frac[16];
    // Padding to nine digits keeps the leading zeros: 250000000 is trimmed to "25", 5000000 to
    // "005", and zero to a single "0".
    std::snprintf(frac, sizeof frac, "%09u", static_cast<unsigned>(m.nanosecond));
    std::string fraction = frac;
    while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
    out += fraction;
    // Split without its sign, which is written once in front: -19800 gives "-05:30:00".
    int offset = m.offset_seconds < 0 ? -m.offset_seconds : m.offset_seconds;
    out += m.offset_seconds < 0 ? " -" : " +";
    out += two(offset / 3600) + ":" + two(offset / 60 % 60) + ":" + two(offset % 60);
    return out;
}

}  // namespace util

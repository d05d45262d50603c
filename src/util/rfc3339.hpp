// RFC 3339 date-times as release manifests carry them, and the text the update check writes for one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace util {

// A moment as written: calendar date, time of day and the UTC offset it was given with (no conversion).
struct DateTime {
    std::int64_t year = 0;
    int month = 1, day = 1;
    int hour = 0, minute = 0, second = 0;
    std::uint32_t nanosecond = 0;
    int offset_seconds = 0;  // east of UTC; "Z" and "-00:00" are both zero
};

// "2025-03-04T05:06:07.25+02:00". Fractions beyond nanoseconds are cut off. A leap second (":60") is kept as
// second 60, and only in the last minute of a UTC day.
std::optional<DateTime> parse_rfc3339(std::string_view text);

// "2025-03-04 5:06:07.25 +02:00:00": hour without a leading zero, fraction trimmed to at least one digit,
// signed offset with seconds.
std::string format_date_text(const DateTime& moment);

}  // namespace util

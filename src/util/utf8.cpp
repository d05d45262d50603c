/*
 * Walks byte strings one UTF-8 sequence at a time to validate or repair them, and shortens text at
 * character boundaries. Validation and repair share one decoder step, so they agree on what is
 * well formed; the shortening only looks for continuation bytes and expects valid text.
 */
#include "util/utf8.hpp"

#include <cstddef>

namespace util {
namespace {

// Length of the well-formed sequence at the start of s, or 0 with `subpart` set to the length of
// its maximal ill-formed prefix (at least 1).
std::size_t well_formed_length(std::string_view s, std::size_t& subpart) {
    // s must not be empty, as the first byte is read unchecked.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char b0 = byte(0);
    subpart = 1;
    if (b0 < 0x80) return 1;
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) need = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 3;
        // The narrowed ranges exclude overlong forms (E0, F0), surrogates (ED) and values above
        // U+10FFFF (F4).
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else
        return 0;
    for (std::size_t i = 1; i < need; ++i) {
        if (i >= s.size()) return 0;
        unsigned char b = byte(i);
        unsigned char l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
        if (b < l || b > h) return 0;
        // For E2 82 41 this ends at 2, so the 41 is kept as a character of its own.
        subpart = i + 1;
    }
    return need;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        std::size_t subpart;
        std::size_t n = well_formed_length(bytes, subpart);
        if (n == 0) return false;
        bytes.remove_prefix(n);
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        std::size_t subpart;
        std::size_t n = well_formed_length(bytes, subpart);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // subpart is at least 1, so the loop always advances.
            bytes.remove_prefix(subpart);
        } else {
            out.append(bytes.substr(0, n));
            bytes.remove_prefix(n);
        }
    }
    return out;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    // With 61 C3 A9 and a limit of 2, the cut moves from A9 back to C3, leaving just 61.
    std::size_t cut = max_bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

}  // namespace util

/*
 * Converts bytes to padded Base64 text and back, three bytes to four characters at a time, through
 * a 24-bit group. Decoding is strict: a length that is no multiple of four, a character outside
 * the alphabet or a misplaced equals sign fails the whole text, while empty text gives an empty
 * result.
 */
#include "shell/base64.hpp"

#include <algorithm>

namespace shell {
namespace {

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        unsigned value = 0;
        for (std::size_t k = 0; k < 3; ++k)
            value = value << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        // n bytes fill n + 1 digits and the rest is padding: the single byte 0x4D gives 0x4D0000,
        // digits 19 and 16, hence "TQ==".
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kAlphabet[value >> (18 - 6 * k) & 0x3F] : '=';
    }
    return out;
}

Result<std::string> base64_decode(std::string_view text) {
    const auto invalid = [] { return fail("invalid Base64 data"); };
    if (text.size() % 4 != 0) return invalid();
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') ++padding;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        std::size_t pad_here = last ? padding : 0;
        unsigned value = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            // Padding counts as zero bits only at the end of the last group; an equals sign
            // anywhere else gets -1 from sextet and is refused.
            int s = k >= 4 - pad_here ? 0 : sextet(text[i + k]);
            if (s < 0) return invalid();
            value = value << 6 | static_cast<unsigned>(s);
        }
        // Bits under the padding must be zero, so each text decodes from exactly one form.
        if ((pad_here == 1 && (value & 0xFF)) || (pad_here == 2 && (value & 0xFFFF))) return invalid();
        out += static_cast<char>(value >> 16 & 0xFF);
        // Each padding character drops one byte: "TQ==" yields only 0x4D.
        if (pad_here < 2) out += static_cast<char>(value >> 8 & 0xFF);
        if (pad_here < 1) out += static_cast<char>(value & 0xFF);
    }
    return out;
}

}  // namespace shell

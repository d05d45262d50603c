/*
 * Turns raw text into a Url in one pass of a state machine, and turns a Url back into text. The
 * state machine cuts the input into components and percent-encodes each for its place; host text
 * goes through a separate step that classifies it as an IPv6 or IPv4 address, a domain or an
 * opaque host and rewrites it in one fixed spelling. A failure at any stage gives nullopt, so a
 * caller sees a complete Url or none. Since the stored components are already encoded, the
 * accessors and the serialiser just join them, and decoding happens again only for file paths.
 */
#include "util/url.hpp"

#include <array>
#include <charconv>

#include "util/utf8.hpp"

namespace util {
namespace {

constexpr char kEof = '\0';  // what reading past the end gives; states test the position, not this value

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// Valid only for a character that passed is_hex; anything else gives a meaningless number.
int hex_value(char c) { return is_digit(c) ? c - '0' : lower(c) - 'a' + 10; }

// Names the place a byte is written to, which decides the bytes that must be escaped there.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

// The tests run from the smallest set to the largest, each returning as soon as its set is
// settled, so their order matters. Fragment comes before the shared query characters because it
// escapes the backtick but leaves "#" alone. No set contains "%", so escapes already in the input
// pass through unchanged and are not encoded twice.
bool in_set(unsigned char b, EncodeSet set) {
    if (b <= 0x1F || b > 0x7E) return true;
    if (set == EncodeSet::C0Control) return false;
    auto any = [b](std::string_view chars) { return chars.find(static_cast<char>(b)) != std::string_view::npos; };
    if (set == EncodeSet::Fragment) return any(" \"<>`");
    if (any(" \"#<>")) return true;  // the query set, which the rest build on
    if (set == EncodeSet::Query) return false;
    if (set == EncodeSet::SpecialQuery) return b == '\'';
    if (any("?^`{}")) return true;
    if (set == EncodeSet::Path) return false;
    return any("/:;=@[\\]|");
}

// Appends to out, so callers can feed it one byte at a time. A multi-byte UTF-8 character comes
// out right even then, as each of its bytes is above 0x7E and is escaped separately: C3 A9 becomes
// "%C3%A9".
void percent_encode_into(std::string& out, std::string_view bytes, EncodeSet set) {
    static constexpr char digits[] = "0123456789ABCDEF";
    for (char ch : bytes) {
        // Without the unsigned cast a byte of 0x80 or more could be negative, and the shift below
        // would index outside the digits.
        auto b = static_cast<unsigned char>(ch);
        if (in_set(b, set)) {
            out += '%';
            out += digits[b >> 4];
            out += digits[b & 0xF];
        } else {
            out += ch;
        }
    }
}

// Special schemes need a non-empty host (except "file"), take a backslash as a slash and have a
// path of at least "/". The state machine asks this again at many steps, so adding a scheme here
// changes all of them.
bool is_special_scheme(std::string_view s) {
    return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

// "file" is special but has no default port, so it falls through to nullopt like an unknown
// scheme.
std::optional<std::uint16_t> default_port(std::string_view s) {
    if (s == "http" || s == "ws") return 80;
    if (s == "https" || s == "wss") return 443;
    if (s == "ftp") return 21;
    return std::nullopt;
}

bool is_forbidden_host(char c) {
    // The length is spelled out because the list starts with a NUL, at which a plain literal would
    // end and leave the list empty.
    return std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17).find(c) != std::string_view::npos;
}
// Applied after percent-decoding, so a "%" found here is one that decoding left behind or
// produced.
bool is_forbidden_domain(char c) {
    auto b = static_cast<unsigned char>(c);
    return is_forbidden_host(c) || b <= 0x1F || c == '%' || b == 0x7F;
}

// Accepts "C:" and "C|"; the path state rewrites the second form to the first, which is the one
// shorten_path looks for.
bool is_windows_drive_letter(std::string_view s) { return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|'); }
bool is_normalized_drive_letter(std::string_view s) { return is_windows_drive_letter(s) && s[1] == ':'; }

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}
// The escaped spellings count as dots too, because path segments are compared while still
// percent-encoded.
bool is_single_dot(std::string_view s) { return s == "." || iequals(s, "%2e"); }
bool is_double_dot(std::string_view s) {
    return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

// Gives one part more than there are dots, so the result is never empty and callers may use back()
// freely: "" gives one empty part and "a." gives "a" and "". The views point into s and must not
// outlive it.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        auto dot = s.find('.', start);
        parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

// An IPv4 number: decimal, 0x-hex or 0-octal; values past 2^32 are clamped, which fails the caller's range test.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
    // An empty part is no number, but a bare "0x" is: its prefix is removed, no digits remain and
    // the value is 0.
    if (s.empty()) return std::nullopt;
    int radix = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        radix = 16;
        s.remove_prefix(2);
    } else if (s.size() >= 2 && s[0] == '0') {
        // A lone "0" stays decimal. "010" is read as octal 8, and "08" fails because 8 is not an
        // octal digit.
        radix = 8;
        s.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (char c : s) {
        int digit;
        if (radix == 16 && is_hex(c)) digit = hex_value(c);
        else if (is_digit(c) && c - '0' < radix) digit = c - '0';
        else return std::nullopt;
        value = value * radix + digit;
        // Clamping at each digit keeps the next multiplication well within 64 bits, however long
        // the input is. The cap of 2^40 is above the largest limit parse_ipv4 tests against, 2^32,
        // so a clamped value still fails there.
        if (value > (1ull << 40)) value = 1ull << 40;
    }
    return value;
}

// Decides whether a host has to be an IPv4 address, looking at the last label alone and ignoring
// one trailing dot. Once this is true there is no way back to a domain: parse_host refuses the
// host if parse_ipv4 fails.
bool ends_in_a_number(std::string_view s) {
    auto parts = split_dots(s);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    auto last = parts.back();
    // All-digit labels count even when they are not valid numbers. "a.09" therefore ends in a
    // number and is refused as a bad address, where the octal test below alone would have let it
    // pass as a domain.
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
    return parse_ipv4_number(last).has_value();
}

// Accepts one to four numbers, the last of which fills all the bytes the others leave. For "1.2"
// the limit is 2^24 and the result is (1 << 24) + 2, or 0x01000002.
std::optional<std::uint32_t> parse_ipv4(std::string_view s) {
    auto parts = split_dots(s);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = parse_ipv4_number(part);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::nullopt;
    // With n numbers the last one covers 5 - n bytes: 2^32 for a single number, 2^8 for four. The
    // count is between 1 and 4 here, so the shift stays in range.
    std::uint64_t limit = 1ull << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t address) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift) out += '.';
    }
    return out;
}

// Takes the text between the brackets. piece is the index of the next 16-bit group to fill, and
// compress remembers the index just after a "::", whose missing zeros are put in once the number
// of groups is known.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view in) {
    if (in.find('\0') != std::string_view::npos) return std::nullopt;  // NUL would read as the end
    std::array<std::uint16_t, 8> address{};
    int piece = 0;
    std::optional<int> compress;
    std::size_t p = 0;
    auto at = [&](std::size_t i) { return i < in.size() ? in[i] : kEof; };
    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        // The "::" itself takes up one piece, left at zero, so it stands for at least one group.
        compress = ++piece;
    }
    while (at(p) != kEof) {
        if (piece == 8) return std::nullopt;
        if (at(p) == ':') {
            // A second "::" would make the lengths of both gaps ambiguous. The colon seen here is
            // the second of a pair, since the first was consumed after the previous group.
            if (compress) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0, length = 0;
        while (length < 4 && is_hex(at(p))) {
            value = value * 16 + hex_value(at(p));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) return std::nullopt;
            // The digits just read as hex belong to a decimal number, so the position goes back to
            // read them again.
            p -= length;
            // The dotted form fills two pieces, so it can start at index 6 at the latest.
            if (piece > 6) return std::nullopt;
            int numbers_seen = 0;
            while (at(p) != kEof) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) ++p;
                    else return std::nullopt;
                }
                if (!is_digit(at(p))) return std::nullopt;
                while (is_digit(at(p))) {
                    int number = at(p) - '0';
                    if (ipv4_piece == -1) ipv4_piece = number;
                    else if (ipv4_piece == 0) return std::nullopt;
                    else ipv4_piece = ipv4_piece * 10 + number;
                    if (ipv4_piece > 255) return std::nullopt;
                    ++p;
                }
                // Two decimal numbers share a piece, the first in the high byte: "1.2" gives
                // 0x0102. The piece index advances after the second and the fourth number.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A single colon at the end promises a group that never comes.
            if (at(p) == kEof) return std::nullopt;
        } else if (at(p) != kEof) {
            return std::nullopt;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    // Moves the groups read after the "::" to the end, last one first, and the zeros swapped out
    // fill the gap. For "::1" the 1 sits at index 1 with compress 1 and piece 2, so one swap takes
    // it to index 7.
    if (compress) {
        int swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
    // Compress the first longest run of two or more zero pieces.
    int best = -1, best_len = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && address[j] == 0) ++j;
        // A strict comparison keeps the earliest of equally long runs, and starting best_len at 1
        // leaves a single zero group written as "0".
        if (j - i > best_len) {
            best = i;
            best_len = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    std::string out = "[";
    bool ignore0 = false;
    for (int i = 0; i < 8; ++i) {
        if (ignore0 && address[i] == 0) continue;
        ignore0 = false;
        if (i == best) {
            // After an earlier group its own colon is already written, so one more completes the
            // "::"; at the start both are needed.
            out += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        char buf[8];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, address[i], 16);
        out.append(buf, end);
        if (i != 7) out += ':';
    }
    return out + "]";
}

struct Host {
    Url::HostKind kind;
    std::string text;
};

// Brackets decide first, then the scheme: is_opaque is set for non-special schemes, whose hosts
// are only checked and escaped. For the others the order is decode, lower-case, then test, so that
// an escaped capital or delimiter is judged by the character it stands for.
std::optional<Host> parse_host(std::string_view input, bool is_opaque) {
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']' || input.size() < 2) return std::nullopt;
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return std::nullopt;
        return Host{Url::HostKind::Ipv6, serialize_ipv6(*address)};
    }
    if (is_opaque) {
        for (char c : input)
            if (is_forbidden_host(c)) return std::nullopt;
        std::string out;
        percent_encode_into(out, input, EncodeSet::C0Control);
        return Host{input.empty() ? Url::HostKind::Empty : Url::HostKind::Opaque, out};
    }
    // Decoding happens once: "%2541" becomes "%41", and the "%" left over makes
    // is_forbidden_domain refuse the host.
    std::string domain = percent_decode(input);
    for (char& c : domain) {
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;  // would need IDNA
        c = lower(c);
    }
    for (auto label : split_dots(domain))
        if (label.starts_with("xn--")) return std::nullopt;  // would need IDNA validation
    if (domain.empty()) return std::nullopt;
    for (char c : domain)
        if (is_forbidden_domain(c)) return std::nullopt;
    if (ends_in_a_number(domain)) {
        auto address = parse_ipv4(domain);
        if (!address) return std::nullopt;
        return Host{Url::HostKind::Ipv4, serialize_ipv4(*address)};
    }
    return Host{Url::HostKind::Domain, domain};
}

}  // namespace

// A "%" without two hex digits after it is copied as it is, so this cannot fail. The result may
// hold any bytes, NUL and invalid UTF-8 included.
std::string percent_decode(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i] == '%' && i + 2 < input.size() && is_hex(input[i + 1]) && is_hex(input[i + 2])) {
            out += static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
            i += 2;
        } else {
            out += input[i];
        }
    }
    return out;
}

// Kept apart from Url so that the parsing machinery stays out of the header; as a friend it fills
// the private fields directly.
class UrlParser {
public:
    static std::optional<Url> run(std::string_view raw);
};

std::optional<Url> UrlParser::run(std::string_view raw) {
    // Checked once for the whole input, because the states below work byte by byte and would not
    // notice a broken sequence.
    if (!is_valid_utf8(raw)) return std::nullopt;
    // Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere.
    auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!raw.empty() && is_c0_or_space(raw.front())) raw.remove_prefix(1);
    while (!raw.empty() && is_c0_or_space(raw.back())) raw.remove_suffix(1);
    std::string input;
    for (char c : raw)
        if (c != '\t' && c != '\n' && c != '\r') input += c;
    enum class State {
        SchemeStart, Scheme, SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, PathOrAuthority, Authority,
        Host, Port, File, FileSlash, FileHost, PathStart, Path, OpaquePath, Query, Fragment
    };
    Url url;
    State state = State::SchemeStart;
    // Collects the component being read. It must be empty when a new component starts, except for
    // a drive letter handed from FileHost to Path.
    std::string buffer;
    bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
    auto special = [&] { return is_special_scheme(url.scheme_); };
    auto at = [&](std::ptrdiff_t i) { return i >= 0 && i < static_cast<std::ptrdiff_t>(input.size()) ? input[i] : kEof; };
    auto remaining_starts_with = [&](std::ptrdiff_t p, std::string_view s) {
        return p + 1 <= static_cast<std::ptrdiff_t>(input.size()) && std::string_view(input).substr(p + 1).starts_with(s);
    };
    // Removes the last segment for "..", but a file path never loses its leading drive letter:
    // "/C:/.." stays at "/C:/".
    auto shorten_path = [&] {
        if (url.scheme_ == "file" && url.segments_.size() == 1 && is_normalized_drive_letter(url.segments_[0])) return;
        if (!url.segments_.empty()) url.segments_.pop_back();
    };

    // Each turn handles the character at p and then steps on. A state that does --p before
    // switching makes the next state see the same character. This works at the end of input too:
    // the step back keeps the exit test at the bottom false, so the next state still gets its turn
    // with eof set.
    for (std::ptrdiff_t p = 0;; ++p) {
        const char c = at(p);
        const bool eof = p >= static_cast<std::ptrdiff_t>(input.size());
        switch (state) {
        case State::SchemeStart:
            if (is_alpha(c)) {
                buffer += lower(c);
                state = State::Scheme;
            } else {
                return std::nullopt;  // no scheme, and there is no base URL to resolve against
            }
            break;
        case State::Scheme:
            if (!eof && (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) {
                buffer += lower(c);
            } else if (c == ':' && !eof) {
                url.scheme_ = std::move(buffer);
                buffer.clear();
                if (url.scheme_ == "file") {
                    state = State::File;
                } else if (special()) {
                    state = State::SpecialAuthoritySlashes;
                } else if (remaining_starts_with(p, "/")) {
                    state = State::PathOrAuthority;
                    // Skips the slash just looked at, so PathOrAuthority starts on the character
                    // after it.
                    ++p;
                } else {
                    url.opaque_path_ = "";
                    state = State::OpaquePath;
                }
            } else {
                return std::nullopt;
            }
            break;
        case State::SpecialAuthoritySlashes:
            // Missing or extra slashes are tolerated for special schemes: a pair is skipped here,
            // and the next state drops whatever slashes or backslashes follow.
            if (c == '/' && remaining_starts_with(p, "/")) ++p;
            else --p;
            state = State::SpecialAuthorityIgnoreSlashes;
            break;
        case State::SpecialAuthorityIgnoreSlashes:
            if (eof || (c != '/' && c != '\\')) {
                state = State::Authority;
                --p;
            }
            break;
        case State::PathOrAuthority:
            if (c == '/' && !eof) {
                state = State::Authority;
            } else {
                state = State::Path;
                --p;
            }
            break;
        case State::Authority:
            if (c == '@' && !eof) {
                // An earlier "@" turned out to be part of the credentials, so it is put back in
                // escaped form. In "a@b@h" the user name becomes "a%40b" and the host is "h".
                if (at_sign_seen) buffer.insert(0, "%40");
                at_sign_seen = true;
                for (char b : buffer) {
                    // Only the first colon separates user name from password; later ones are
                    // escaped as part of the password. The flag outlives this loop because a
                    // further "@" adds to the same field.
                    if (b == ':' && !password_token_seen) {
                        password_token_seen = true;
                        continue;
                    }
                    percent_encode_into(password_token_seen ? url.password_ : url.username_, std::string_view(&b, 1),
                                        EncodeSet::Userinfo);
                }
                buffer.clear();
            } else if (eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                if (at_sign_seen && buffer.empty()) return std::nullopt;
                // What was collected since the last "@" is really the host and port. Going back by
                // its length plus one, with the loop's own step, puts Host on its first character.
                p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                buffer.clear();
                state = State::Host;
            } else {
                buffer += c;
            }
            break;
        case State::Host:
            // Inside brackets a colon belongs to an IPv6 address and does not start a port.
            if (c == ':' && !eof && !inside_brackets) {
                if (buffer.empty()) return std::nullopt;
                auto host = parse_host(buffer, !special());
                if (!host) return std::nullopt;
                url.host_kind_ = host->kind;
                url.host_ = std::move(host->text);
                buffer.clear();
                state = State::Port;
            } else if (eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                --p;
                // Non-special schemes may have an empty host, which parse_host reports as Empty,
                // distinct from None.
                if (special() && buffer.empty()) return std::nullopt;
                auto host = parse_host(buffer, !special());
                if (!host) return std::nullopt;
                url.host_kind_ = host->kind;
                url.host_ = std::move(host->text);
                buffer.clear();
                state = State::PathStart;
            } else {
                if (c == '[') inside_brackets = true;
                if (c == ']') inside_brackets = false;
                buffer += c;
            }
            break;
        case State::Port:
            if (!eof && is_digit(c)) {
                buffer += c;
            } else if (eof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                if (!buffer.empty()) {
                    std::uint64_t port = 0;
                    for (char d : buffer) {
                        port = port * 10 + (d - '0');
                        // Testing after every digit stops an overlong number before it can
                        // overflow, while leading zeros do no harm.
                        if (port > 65535) return std::nullopt;
                    }
                    if (default_port(url.scheme_) == port) url.port_.reset();
                    else url.port_ = static_cast<std::uint16_t>(port);
                    buffer.clear();
                }
                state = State::PathStart;
                --p;
            } else {
                return std::nullopt;
            }
            break;
        case State::File:
            // A file URL has an empty host from the start, so href() writes "//" even for
            // "file:/x".
            url.host_kind_ = Url::HostKind::Empty;
            url.host_.clear();
            if (!eof && (c == '/' || c == '\\')) {
                state = State::FileSlash;
            } else {
                state = State::Path;
                --p;
            }
            break;
        case State::FileSlash:
            if (!eof && (c == '/' || c == '\\')) {
                state = State::FileHost;
            } else {
                state = State::Path;
                --p;
            }
            break;
        case State::FileHost:
            if (eof || c == '/' || c == '\\' || c == '?' || c == '#') {
                --p;
                if (is_windows_drive_letter(buffer)) {
                    state = State::Path;  // the drive letter stays in the buffer and opens the path
                } else if (buffer.empty()) {
                    state = State::PathStart;
                } else {
                    auto host = parse_host(buffer, false);
                    if (!host) return std::nullopt;
                    // "localhost" means the same as no host in a file URL, so both end up in one
                    // form.
                    if (host->kind == Url::HostKind::Domain && host->text == "localhost") {
                        url.host_kind_ = Url::HostKind::Empty;
                        url.host_.clear();
                    } else {
                        url.host_kind_ = host->kind;
                        url.host_ = std::move(host->text);
                    }
                    buffer.clear();
                    state = State::PathStart;
                }
            } else {
                buffer += c;
            }
            break;
        case State::PathStart:
            if (special()) {
                state = State::Path;
                if (eof || (c != '/' && c != '\\')) --p;
            } else if (c == '?' && !eof) {
                url.query_ = "";
                state = State::Query;
            } else if (c == '#' && !eof) {
                url.fragment_ = "";
                state = State::Fragment;
            } else if (!eof) {
                state = State::Path;
                if (c != '/') --p;
            }
            break;
        case State::Path:
            if (eof || c == '/' || (special() && c == '\\') || c == '?' || c == '#') {
                const bool slash = !eof && (c == '/' || (special() && c == '\\'));
                // The segment is complete. A dot segment at the very end leaves an empty one
                // behind to keep the trailing slash: "/a/b/.." gives "a" and "", written "/a/".
                // Followed by a slash it adds nothing.
                if (is_double_dot(buffer)) {
                    shorten_path();
                    if (!slash) url.segments_.emplace_back();
                } else if (is_single_dot(buffer) && !slash) {
                    url.segments_.emplace_back();
                } else if (!is_single_dot(buffer)) {
                    // Works on the encoded buffer, which is possible because the path set leaves
                    // "|" unescaped.
                    if (url.scheme_ == "file" && url.segments_.empty() && is_windows_drive_letter(buffer)) buffer[1] = ':';
                    url.segments_.push_back(buffer);
                }
                buffer.clear();
                if (!eof && c == '?') {
                    url.query_ = "";
                    state = State::Query;
                } else if (!eof && c == '#') {
                    url.fragment_ = "";
                    state = State::Fragment;
                }
            } else {
                percent_encode_into(buffer, std::string_view(&input[p], 1), EncodeSet::Path);
            }
            break;
        case State::OpaquePath:
            if (!eof && c == '?') {
                url.query_ = "";
                state = State::Query;
            } else if (!eof && c == '#') {
                url.fragment_ = "";
                state = State::Fragment;
            } else if (!eof) {
                percent_encode_into(*url.opaque_path_, std::string_view(&input[p], 1), EncodeSet::C0Control);
            }
            break;
        case State::Query:
            if (eof || c == '#') {
                // Encoded in one go at the end of the query; special schemes also escape the
                // apostrophe.
                percent_encode_into(*url.query_, buffer, special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
                buffer.clear();
                if (!eof) {
                    url.fragment_ = "";
                    state = State::Fragment;
                }
            } else {
                buffer += c;
            }
            break;
        case State::Fragment:
            if (!eof) percent_encode_into(*url.fragment_, std::string_view(&input[p], 1), EncodeSet::Fragment);
            break;
        }
        // Ends the loop only if the state just run did not step back from the end.
        if (p >= static_cast<std::ptrdiff_t>(input.size())) break;
    }
    return url;
}

std::optional<Url> Url::parse(std::string_view input) { return UrlParser::run(input); }

bool Url::is_special() const { return is_special_scheme(scheme_); }

std::optional<std::string> Url::host() const {
    if (host_kind_ == HostKind::None) return std::nullopt;
    return host_;
}

std::string Url::path() const {
    if (opaque_path_) return *opaque_path_;
    std::string out;
    for (const auto& segment : segments_) out += "/" + segment;
    return out;
}

// The order of the parts mirrors the parser's. Components are written without further escaping, as
// the parser stored them encoded; a password without a user name still gets its colon, as in
// ":pw@".
std::string Url::href() const {
    std::string out = scheme_ + ":";
    if (host_kind_ != HostKind::None) {
        out += "//";
        if (!username_.empty() || !password_.empty()) {
            out += username_;
            if (!password_.empty()) out += ":" + password_;
            out += "@";
        }
        out += host_;
        if (port_) out += ":" + std::to_string(*port_);
    } else if (!opaque_path_ && segments_.size() > 1 && segments_[0].empty()) {
        out += "/.";  // keeps a path starting with "//" from reading as an authority
    }
    out += path();
    if (query_) out += "?" + *query_;
    if (fragment_) out += "#" + *fragment_;
    return out;
}

// Decodes each segment separately after the path has been split, so escapes play no part in where
// the segments were divided.
std::optional<std::string> Url::to_file_path() const {
    if (opaque_path_ || segments_.empty()) return std::nullopt;
    bool local = host_kind_ == HostKind::None || host_kind_ == HostKind::Empty ||
                 ((host_kind_ == HostKind::Domain || host_kind_ == HostKind::Opaque) && host_ == "localhost");
    if (!local) return std::nullopt;
    std::string path;
    for (const auto& segment : segments_) path += "/" + percent_decode(segment);
    return path;
}

}  // namespace util

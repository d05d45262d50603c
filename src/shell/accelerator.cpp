/*
 * Turns a menu shortcut text into modifier flags plus a key, and writes such flags and key back
 * out in GTK's notation. Parsing splits at each plus sign, reads every piece but the last as a
 * modifier in any letter case and keeps the last as the key; a piece that does not fit its role
 * fails the whole text.
 */
#include "shell/accelerator.hpp"

#include <cctype>
#include <vector>

namespace shell {

Result<Accelerator> parse_accelerator(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto plus = text.find('+', start);
        parts.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    const auto invalid = [&] { return fail("invalid accelerator `" + std::string(text) + "`"); };
    Accelerator out;
    // Stops before the last piece, so "F11" alone has no modifiers; an empty piece, as in
    // "Ctrl++", matches no name and is refused.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        std::string m;
        for (char c : parts[i]) m += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (m == "cmdorctrl" || m == "commandorcontrol" || m == "ctrl" || m == "control")
            out.control = true;
        else if (m == "shift")
            out.shift = true;
        else if (m == "alt" || m == "option")
            out.alt = true;
        else if (m == "super" || m == "meta")
            out.super = true;
        else
            return invalid();
    }
    std::string_view key = parts.back();
    if (key.empty()) return invalid();
    for (char c : key)
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            // Punctuation passes only as a key by itself: "," is accepted, "F-1" is not.
            if (key.size() != 1) return invalid();
        }
    out.key = key.size() == 1 ? std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(key[0]))))
                              : std::string(key);
    return out;
}

std::string gtk_accelerator_text(const Accelerator& a) {
    std::string out;
    if (a.control) out += "<Control>";
    if (a.shift) out += "<Shift>";
    if (a.alt) out += "<Alt>";
    if (a.super) out += "<Super>";
    return out + a.key;
}

}  // namespace shell

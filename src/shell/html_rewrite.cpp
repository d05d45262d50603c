/*
 * Rewrites an HTML page in one pass from left to right, giving its scripts and styles nonce
 * placeholders and collecting the text of its inline scripts. The main loop copies text, comments
 * and declarations unchanged, while each tag it can parse is read into a small structure and
 * written back in one uniform form. The body of a script or style is found by searching for its
 * end tag and copied whole, so that markup inside it is never taken for tags. A shared position
 * moves forward through all these steps, and input that breaks off early is still copied out to
 * its last byte.
 */
#include "shell/html_rewrite.hpp"

#include <cctype>
#include <optional>
#include <utility>

#include "shell/assets.hpp"

namespace shell::html {

namespace {

struct Attribute {
    std::string name;
    std::string value;  // as written in the source, entities left alone
};

// Attributes keep their source order and may repeat. Those of an end tag are parsed too, but
// serialise drops them.
struct Tag {
    std::string name;  // lower case
    std::vector<Attribute> attributes;
    bool end = false;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast matters: bytes above 127, as in UTF-8 text, may be negative as char, which tolower
    // does not accept.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Parses a tag starting at html[pos] == '<'; advances pos past '>'. None when this '<' starts no tag.
std::optional<Tag> parse_tag(std::string_view html, std::size_t& pos) {
    std::size_t i = pos + 1;
    Tag tag;
    if (i < html.size() && html[i] == '/') {
        tag.end = true;
        ++i;
    }
    // A name must start with a letter, so the '<' of "a < b" stays text. Like every failing return
    // here, this one leaves pos untouched for the caller.
    if (i >= html.size() || !std::isalpha(static_cast<unsigned char>(html[i]))) return std::nullopt;
    std::size_t start = i;
    while (i < html.size() && !is_space(html[i]) && html[i] != '>' && html[i] != '/') ++i;
    tag.name = lower(html.substr(start, i - start));
    for (;;) {
        while (i < html.size() && (is_space(html[i]) || html[i] == '/')) ++i;
        if (i >= html.size()) return std::nullopt;
        if (html[i] == '>') break;
        start = i;
        while (i < html.size() && !is_space(html[i]) && html[i] != '>' && html[i] != '=' && html[i] != '/') ++i;
        // An attribute without a value keeps an empty one, so "disabled" is written back as
        // disabled="".
        Attribute attr{lower(html.substr(start, i - start)), {}};
        while (i < html.size() && is_space(html[i])) ++i;
        if (i < html.size() && html[i] == '=') {
            ++i;
            while (i < html.size() && is_space(html[i])) ++i;
            if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                char quote = html[i++];
                auto close = html.find(quote, i);
                if (close == std::string_view::npos) return std::nullopt;
                attr.value = html.substr(i, close - i);
                i = close + 1;
            } else {
                // An unquoted value ends only at a space or '>', not at '/', so href=a/b keeps its
                // whole path.
                start = i;
                while (i < html.size() && !is_space(html[i]) && html[i] != '>') ++i;
                attr.value = html.substr(start, i - start);
            }
        }
        tag.attributes.push_back(std::move(attr));
    }
    pos = i + 1;
    return tag;
}

std::string serialise(const Tag& tag) {
    if (tag.end) return "</" + tag.name + ">";
    std::string out = "<" + tag.name;
    for (const auto& a : tag.attributes) {
        out += " " + a.name + "=\"";
        // Values found in single quotes may hold double quotes, which would end the new quoting
        // early. '&' is left alone, since the value still has its source entities and would
        // otherwise be escaped twice.
        for (char c : a.value) out += c == '"' ? std::string("&quot;") : std::string(1, c);
        out += "\"";
    }
    return out + ">";
}

bool has_attribute(const Tag& tag, std::string_view name) {
    for (const auto& a : tag.attributes)
        if (a.name == name) return true;
    return false;
}

// Position of the end tag of a raw-text element (script, style), matched without regard to case.
std::size_t find_end_tag(std::string_view html, std::size_t from, std::string_view name) {
    std::string needle = "</" + std::string(name);
    // Lowering keeps the length, so offsets in this copy fit html once from is added: in
    // "<script>a</script>", from is 8, the match is at 1 and the result is 9.
    std::string hay = lower(html.substr(from));
    for (auto at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) {
        auto after = at + needle.size();
        // The name must end here, or "</scripts>" would close a script.
        if (after >= hay.size() || is_space(hay[after]) || hay[after] == '>' || hay[after] == '/') return from + at;
    }
    return std::string_view::npos;
}

}  // namespace

Rewritten rewrite_page(std::string_view html) {
    Rewritten out;
    std::size_t pos = 0;
    while (pos < html.size()) {
        auto lt = html.find('<', pos);
        if (lt == std::string_view::npos) {
            out.html.append(html.substr(pos));
            break;
        }
        out.html.append(html.substr(pos, lt - pos));
        pos = lt;
        if (html.substr(pos).starts_with("<!--")) {
            auto end = html.find("-->", pos + 4);
            end = end == std::string_view::npos ? html.size() : end + 3;
            out.html.append(html.substr(pos, end - pos));
            pos = end;
            continue;
        }
        if (html.substr(pos).starts_with("<!") || html.substr(pos).starts_with("<?")) {
            auto end = html.find('>', pos);
            end = end == std::string_view::npos ? html.size() : end + 1;
            out.html.append(html.substr(pos, end - pos));
            pos = end;
            continue;
        }
        auto tag = parse_tag(html, pos);
        if (!tag) {
            out.html += '<';
            // Steps past this '<' alone, so that what follows is scanned again; without the step
            // the loop would never end.
            ++pos;
            continue;
        }
        bool raw = !tag->end && (tag->name == "script" || tag->name == "style");
        if (!raw) {
            out.html += serialise(*tag);
            continue;
        }
        auto end = find_end_tag(html, pos, tag->name);
        if (end == std::string_view::npos) end = html.size();
        std::string_view body = html.substr(pos, end - pos);
        // The parser has lowered attribute names, so SRC counts as well. A script with a src gets
        // no placeholder here.
        bool inline_script = tag->name == "script" && !has_attribute(*tag, "src");
        if (tag->name == "style") tag->attributes.push_back({"nonce", std::string(style_nonce_placeholder)});
        if (inline_script) {
            tag->attributes.push_back({"nonce", std::string(script_nonce_placeholder)});
            // Holds exactly the bytes written between the tags, in page order. An empty script
            // gets its nonce but no entry.
            if (!body.empty()) out.inline_scripts.emplace_back(body);
        }
        out.html += serialise(*tag);
        out.html.append(body);
        // Stops before the end tag, which the next round writes as an ordinary tag.
        pos = end;
    }
    return out;
}

}  // namespace shell::html

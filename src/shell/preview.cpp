/*
 * Turns the JSON that the app page and the preview's host page send into checked structs, and
 * builds the addresses, script and texts that go the other way. The layout parser works from the
 * outside in, through rect_of and cover_of down to coordinate, and the first bad field fails the
 * whole request. Messages of the host page come back as an optional instead, with a malformed
 * console batch still reported as a message. Watchdog is the one type that keeps state between
 * calls; its caller supplies the clock through tick and reports replies through answered.
 */
#include "shell/preview.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <set>

#include "util/json.hpp"

namespace shell::preview {

namespace {

constexpr double coordinate_limit = 1 << 16;
constexpr std::size_t cover_limit = 64;

// Reads one number and rounds it to the nearest whole one, halves away from zero: 10.5 gives 11
// and -10.5 gives -11. The bound of 65536 either way is checked before the cast, so the result
// fits an int.
Result<int> coordinate(const Json& object, const char* key) {
    if (!object.contains(key) || !object[key].is_number()) return fail(std::string("invalid preview layout: ") + key);
    double value = object[key].get<double>();
    if (!std::isfinite(value) || std::abs(value) > coordinate_limit)
        return fail(std::string("invalid preview layout: ") + key);
    return static_cast<int>(std::lround(value));
}

Result<Rect> rect_of(const Json& object) {
    if (!object.is_object()) return fail("invalid preview layout: a rectangle is not an object");
    Rect r;
    for (auto [key, field] : {std::pair{"x", &r.x}, {"y", &r.y}, {"width", &r.width}, {"height", &r.height}}) {
        auto value = coordinate(object, key);
        if (!value) return fail(value.error());
        *field = *value;
    }
    // A negative size becomes zero rather than an error, so the rectangle counts as empty and
    // parse_layout leaves it out.
    r.width = std::max(r.width, 0);
    r.height = std::max(r.height, 0);
    return r;
}

Result<Cover> cover_of(const Json& object, Rect rect) {
    Cover cover{rect};
    // A missing, non-string or unknown kind falls back to a visual cover, the kind that hides the
    // preview.
    std::string kind = object.contains("kind") && object["kind"].is_string() ? object["kind"].get<std::string>() : "visual";
    if (kind == "input") cover.kind = Cover::Kind::Input;
    if (kind == "tint") {
        cover.kind = Cover::Kind::Tint;
        const Json& tint = object.contains("tint") ? object["tint"] : Json();
        if (!tint.is_array() || tint.size() != 4) return fail("invalid preview layout: tint");
        for (std::size_t i = 0; i < 4; ++i) {
            if (!tint[i].is_number()) return fail("invalid preview layout: tint");
            double value = tint[i].get<double>();
            // Written as a negated range so that NaN, which fails both comparisons, is refused
            // too.
            if (!(value >= 0 && value <= 1)) return fail("invalid preview layout: tint");
            cover.tint[i] = value;
        }
    }
    if (object.contains("radius")) {
        if (!object["radius"].is_number()) return fail("invalid preview layout: radius");
        double radius = object["radius"].get<double>();
        if (!(radius >= 0 && radius <= coordinate_limit)) return fail("invalid preview layout: radius");
        cover.radius = static_cast<int>(std::lround(radius));
    }
    return cover;
}

}  // namespace

Result<Layout> parse_layout(const Json& args) {
    if (!args.is_object()) return fail("invalid preview layout");
    Layout layout;
    if (args.contains("area") && !args["area"].is_null()) {
        auto area = rect_of(args["area"]);
        if (!area) return fail(area.error());
        if (!area->empty()) layout.area = *area;
    }
    if (args.contains("covers")) {
        const Json& covers = args["covers"];
        if (!covers.is_array() || covers.size() > cover_limit) return fail("invalid preview layout: covers");
        for (const Json& c : covers) {
            auto rect = rect_of(c);
            if (!rect) return fail(rect.error());
            // Skipped before cover_of runs, so the tint and radius of an empty cover are not
            // checked. It still counts towards the 64 covers allowed.
            if (rect->empty()) continue;
            auto cover = cover_of(c, *rect);
            if (!cover) return fail(cover.error());
            layout.covers.push_back(*cover);
        }
    }
    if (args.contains("background")) {
        static const std::set<std::string> backgrounds = {"white", "dark", "checkerboard"};
        if (!args["background"].is_string() || !backgrounds.contains(args["background"].get<std::string>()))
            return fail("invalid preview layout: background");
        layout.background = args["background"].get<std::string>();
    }
    if (args.contains("viewport") && !args["viewport"].is_null()) {
        // Whole numbers only: 800 is taken and 800.0 is refused. An unsigned value too large for
        // long long turns negative in the conversion and fails the test for zero or less.
        if (!args["viewport"].is_number_integer()) return fail("invalid preview layout: viewport");
        auto width = args["viewport"].get<long long>();
        if (width <= 0 || width > static_cast<long long>(coordinate_limit)) return fail("invalid preview layout: viewport");
        layout.viewport = static_cast<int>(width);
    }
    if (args.contains("pageWidth")) {
        const Json& width = args["pageWidth"];
        if (!width.is_number() || !(width.get<double>() > 0 && width.get<double>() <= coordinate_limit))
            return fail("invalid preview layout: pageWidth");
        layout.page_width = width.get<double>();
    }
    return layout;
}

// Compares whole tokens, split at single spaces, so a longer token that merely contains the name
// does not count. In "allow-scripts allow-same-origin" the first token ends at index 13 and is cut
// off with its space, and the second one matches.
bool Load::same_origin() const {
    std::string_view tokens = sandbox;
    while (!tokens.empty()) {
        auto space = tokens.find(' ');
        if (tokens.substr(0, space) == "allow-same-origin") return true;
        if (space == std::string_view::npos) break;
        tokens.remove_prefix(space + 1);
    }
    return false;
}

namespace {

// The sandbox tokens: never more than the two modes of the preview allow, so no top navigation and no escape
// from the sandbox.
Result<std::string> sandbox_of(const Json& args) {
    if (!args.contains("sandbox") || !args["sandbox"].is_string()) return fail("invalid preview document: sandbox");
    static const std::set<std::string_view> allowed = {"allow-scripts", "allow-forms", "allow-modals", "allow-popups",
                                                       "allow-same-origin"};
    std::string sandbox = args["sandbox"].get<std::string>();
    std::string_view rest = sandbox;
    while (!rest.empty()) {
        auto space = rest.find(' ');
        auto token = rest.substr(0, space);
        // Empty tokens pass, so doubled spaces and an empty list are accepted; an empty list
        // grants nothing.
        if (!token.empty() && !allowed.contains(token)) return fail("invalid preview document: sandbox");
        if (space == std::string_view::npos) break;
        rest.remove_prefix(space + 1);
    }
    return sandbox;
}

}  // namespace

// A load carries its text, names a token, or has neither, which leaves html unset. A token
// together with an html key is refused, even when html is null.
Result<Load> parse_load(const Json& args) {
    if (!args.is_object() || !args.contains("generation") || !args["generation"].is_number_unsigned())
        return fail("invalid preview document: generation");
    Load load;
    load.generation = args["generation"].get<std::uint64_t>();
    if (args.contains("token")) {
        if (!args["token"].is_number_unsigned() || args.contains("html")) return fail("invalid preview document: token");
        load.token = args["token"].get<std::uint64_t>();
    } else if (args.contains("html") && !args["html"].is_null()) {
        if (!args["html"].is_string()) return fail("invalid preview document: html");
        load.html = args["html"].get<std::string>();
    }
    auto sandbox = sandbox_of(args);
    if (!sandbox) return fail(sandbox.error());
    load.sandbox = std::move(*sandbox);
    return load;
}

Result<Load> parse_prepare(const Json& args) {
    if (!args.is_object() || !args.contains("html") || !args["html"].is_string())
        return fail("invalid preview document: html");
    auto sandbox = sandbox_of(args);
    if (!sandbox) return fail(sandbox.error());
    Load next;
    next.html = args["html"].get<std::string>();
    next.sandbox = std::move(*sandbox);
    return next;
}

std::string document_url(std::uint64_t generation) {
    return std::string(document_url_prefix) + std::to_string(generation);
}

// The inverse of document_url. The whole rest after the prefix has to be a number that fits 64
// bits: 42 gives 42, while 42/, -1, an overflowing number or nothing at all gives none.
std::optional<std::uint64_t> generation_of(std::string_view url) {
    if (!url.starts_with(document_url_prefix)) return std::nullopt;
    url.remove_prefix(document_url_prefix.size());
    std::uint64_t generation = 0;
    auto [end, error] = std::from_chars(url.data(), url.data() + url.size(), generation);
    if (error != std::errc() || end != url.data() + url.size() || url.empty()) return std::nullopt;
    return generation;
}

// Counts from the lead bytes alone, without decoding. A one-byte letter, a two-byte letter and a
// four-byte emoji, 7 bytes together, make 1 + 1 + 2 = 4 units.
std::size_t utf16_length(std::string_view text) {
    std::size_t units = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) != 0x80) ++units;  // each character starts once
        if (c >= 0xF0) ++units;           // and one beyond the basic plane takes two
    }
    return units;
}

std::string dialog_line_text(std::string_view text) {
    // What the bridge's bounding keeps of the line's room for its method, the dialog's label and its marks.
    constexpr std::size_t line_room = 128;
    constexpr std::size_t room = protocol::limit::entry_chars - line_room;
    const std::size_t units = utf16_length(text);
    if (units <= room) return std::string(text);
    auto mark = [](std::size_t rest) { return "\u2026 [" + std::to_string(rest) + " more characters]"; };
    // The final remainder is not known yet, so room is set aside for a mark with the full count,
    // which is at least as long. The room is 8192 - 128 = 8064 units: for 10000 ASCII characters
    // that mark takes 25, so 8039 are kept, and the mark for the other 1961 takes 24, 8063 units
    // in all.
    const std::size_t keep = room - utf16_length(mark(units));
    std::size_t kept = 0, end = 0;
    while (end < text.size()) {
        auto c = static_cast<unsigned char>(text[end]);
        std::size_t bytes = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        std::size_t width = bytes == 4 ? 2 : 1;
        // Stops before a character that would not fit whole, so a surrogate pair is never split;
        // the second test keeps a truncated last character from running past the end.
        if (kept + width > keep || end + bytes > text.size()) break;
        kept += width;
        end += bytes;
    }
    return std::string(text.substr(0, end)) + mark(units - kept);
}

namespace {

// A console batch as the bridge sends it, within the limits it keeps; re-written with the fields the app page
// reads and nothing else. The bridge bounds the lines: the limits are checked here again only because the
// preview's web process, where the user's page runs, cannot be trusted, and a batch past them is refused whole.
std::optional<Json> console_batch(const Json& json) {
    namespace limit = protocol::limit;
    if (!json.contains("generation") || !json["generation"].is_number_unsigned()) return std::nullopt;
    if (!json.contains("entries") || !json["entries"].is_array() || json["entries"].size() > limit::entries) return std::nullopt;
    std::uint64_t dropped = 0;
    if (json.contains("dropped")) {
        if (!json["dropped"].is_number_unsigned()) return std::nullopt;
        dropped = json["dropped"].get<std::uint64_t>();
    }
    std::size_t chars = 0;
    Json entries = Json::array();
    for (const Json& e : json["entries"]) {
        if (!e.is_object() || !e.contains("method") || !e["method"].is_string() || !e.contains("args") || !e["args"].is_array())
            return std::nullopt;
        // A method of 3 units with arguments of 2 and 1 counts 3 + (2 + 1) + (1 + 1) = 8, one
        // extra for each argument. The batch total runs across entries, so reading stops at the
        // first entry that passes either bound.
        std::size_t entry_chars = utf16_length(e["method"].get_ref<const std::string&>());
        for (const Json& a : e["args"]) {
            if (!a.is_string()) return std::nullopt;
            entry_chars += utf16_length(a.get_ref<const std::string&>()) + 1;
        }
        chars += entry_chars;
        if (entry_chars > limit::entry_chars || chars > limit::batch_chars) return std::nullopt;
        Json entry = {{"method", e["method"]}, {"args", e["args"]}};
        // A missing or non-numeric timestamp becomes null instead of costing the whole batch.
        entry["timestamp"] = e.contains("timestamp") && e["timestamp"].is_number() ? e["timestamp"] : Json(nullptr);
        entries.push_back(std::move(entry));
    }
    return Json{{"generation", json["generation"]}, {"entries", std::move(entries)}, {"dropped", dropped}};
}

std::optional<std::uint64_t> unsigned_field(const Json& json, const char* key) {
    if (!json.contains(key) || !json[key].is_number_unsigned()) return std::nullopt;
    return json[key].get<std::uint64_t>();
}

}  // namespace

// Gives none for text that is not a known message, but a refused console batch still gives a
// Console message, with a null batch and generation 0. The longest text parsed is 8 * 65536 + 64 *
// 200 = 537088 bytes.
std::optional<HostPageMessage> parse_host_page_message(std::string_view text) {
    // Well past the largest batch the bridge sends, even with every character escaped. Only a batch can be that
    // long: it is refused unread, and answered as a malformed one is, so that the bridge's next batch still comes.
    if (text.size() > 8 * protocol::limit::batch_chars + 64 * protocol::limit::entries)
        return HostPageMessage{.type = HostPageMessage::Type::Console, .batch = {}};
    auto json = util::parse_json(text);
    if (json.is_discarded() || !json.is_object() || !json.contains("type") || !json["type"].is_string()) return std::nullopt;
    namespace from_page = protocol::host_page::from_page;
    HostPageMessage message;
    const auto& type = json["type"].get_ref<const std::string&>();
    if (type == from_page::ready) return message;
    if (type == from_page::resend) {
        auto token = unsigned_field(json, "token");
        if (!token) return std::nullopt;
        message.type = HostPageMessage::Type::Resend;
        message.token = *token;
        return message;
    }
    if (type == from_page::shown || type == from_page::pong) {
        bool shown = type == from_page::shown;
        auto number = unsigned_field(json, shown ? "generation" : "serial");
        if (!number) return std::nullopt;
        message.type = shown ? HostPageMessage::Type::Shown : HostPageMessage::Type::Pong;
        (shown ? message.generation : message.serial) = *number;
        return message;
    }
    if (type != from_page::console) return std::nullopt;
    message.type = HostPageMessage::Type::Console;
    if (auto batch = console_batch(json)) {
        message.generation = (*batch)["generation"].get<std::uint64_t>();
        message.batch = std::move(*batch);
    }
    return message;
}

std::string bridge_script(std::string_view source) {
    namespace limit = protocol::limit;
    namespace host_page = protocol::host_page;
    // Each message by its name, as the bridge looks them up.
    auto names = [](std::initializer_list<std::string_view> list) {
        Json object = Json::object();
        for (auto name : list) object[std::string(name)] = name;
        return object;
    };
    namespace to = host_page::to_page;
    namespace from = host_page::from_page;
    // The JSON library reads a braced list of pairs that each start with a string as an object,
    // which is why these nested braces become objects and not arrays.
    Json spoken = {
        {"hostPage", host_page_url},
        {"handler", host_page::handler},
        {"inbox", host_page::inbox},
        {"toPage", names({to::show, to::prepare, to::style, to::dialog, to::taken, to::ping})},
        {"fromPage", names({from::ready, from::shown, from::pong, from::resend, from::console})},
        {"consoleType", protocol::console_message_type},
        {"limits", {{"entries", limit::entries}, {"entryChars", limit::entry_chars}, {"batchChars", limit::batch_chars}}},
    };
    // The source must end as an expression; a semicolon after it would separate the function from
    // its argument list.
    return std::string(source) + "(" + spoken.dump() + ");\n";
}

// Times the one outstanding ping. With a ping sent at 0, the first tick from 1000 ms on returns
// Suspect, later ones None, and the first from 6000 ms on End, after which the stopped watchdog
// returns None until it is started again.
Watchdog::Action Watchdog::tick(std::int64_t now_ms) {
    if (!running_) return Action::None;
    if (!ping_sent_) {
        ping_sent_ = now_ms;
        return Action::Ping;
    }
    auto waited = now_ms - *ping_sent_;
    // Tested before the suspect limit, so a tick that comes very late, say 7000 ms after the ping,
    // ends the preview without Suspect having been returned.
    if (waited >= end_after_ms) {
        stop();
        return Action::End;
    }
    if (waited >= suspect_after_ms && !suspected_) {
        suspected_ = true;
        return Action::Suspect;
    }
    return Action::None;
}

// Clearing the ping makes the next tick of a running watchdog send another. An answer that comes
// after stop changes nothing and returns false.
bool Watchdog::answered() {
    ping_sent_.reset();
    return std::exchange(suspected_, false);
}

std::string_view reason_name(EndReason reason) {
    switch (reason) {
        case EndReason::Unresponsive: return "unresponsive";
        case EndReason::Crashed: return "crashed";
        case EndReason::Memory: return "memory";
    }
    return "unresponsive";
}

// Searches through reason_name so that the two directions cannot disagree. A new reason has to be
// added to this list as well as to the switch, or its name would not be read back.
std::optional<EndReason> reason_from_name(std::string_view name) {
    for (auto reason : {EndReason::Unresponsive, EndReason::Crashed, EndReason::Memory})
        if (reason_name(reason) == name) return reason;
    return std::nullopt;
}

}  // namespace shell::preview

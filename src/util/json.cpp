#include "util/json.hpp"

namespace util {

nlohmann::json parse_json(std::string_view text) {
    using json = nlohmann::json;
    // The parser takes a NUL byte for the end of the text and would accept whatever came before it; JSON has
    // no place for one, raw, anywhere.
    if (text.find('\0') != std::string_view::npos) return json(json::value_t::discarded);
    // The parser itself keeps its levels on the heap; the callback sees each container open at its depth and
    // stops keeping anything once one is too deep.
    bool too_deep = false;
    auto bound = [&too_deep](int depth, json::parse_event_t event, json&) {
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            depth >= kJsonDepthLimit)
            too_deep = true;
        return !too_deep;
    };
    json value = json::parse(text, bound, false);
    if (too_deep) return json(json::value_t::discarded);
    return value;
}

}  // namespace util

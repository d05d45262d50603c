/*
 * Works out which manifest addresses an update check may use. The pages manifest and the latest
 * release's manifest are fixed addresses; the beta channel adds one between them, found by
 * fetching the release list, reading it with a streaming parser and picking the newest published
 * prerelease. A failed beta lookup becomes a log line and a warning while the other addresses stay
 * in use. ReleaseListReader is a small state machine: level_ says where the parser is, field_
 * which value comes next, and skip_depth_ how deep it is inside an ignored value.
 */
#include "updater/endpoints.hpp"

#include <spdlog/spdlog.h>

#include "shell/log.hpp"

#include <nlohmann/json.hpp>

#include "updater/addresses.hpp"
#include "updater/http.hpp"

namespace updater {
namespace {

using json = nlohmann::json;

// Streams the body into records, so unknown keys (release notes, assets) are passed over without being kept.
class ReleaseListReader : public nlohmann::json_sax<json> {
public:
    // Elements are appended as they close, so the list is complete only if the whole parse
    // succeeded.
    std::vector<GhRelease> releases;

    bool null() override { return scalar(Value::Null); }
    bool boolean(bool v) override { return scalar(v ? Value::True : Value::False); }
    bool number_integer(number_integer_t) override { return scalar(Value::Other); }
    bool number_unsigned(number_unsigned_t) override { return scalar(Value::Other); }
    bool number_float(number_float_t, const string_t&) override { return scalar(Value::Other); }
    bool string(string_t& v) override {
        // The text is parked here before scalar() decides its use; a wanted field moves it out,
        // and otherwise the next string overwrites it.
        text_ = std::move(v);
        return scalar(Value::String);
    }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override {
        // Counts nesting inside an ignored value. For "assets": [{"id": 1}] the depth goes 1, 2,
        // then back to 1 and 0, and the number in between is dropped by scalar().
        if (skip_depth_ > 0) return ++skip_depth_, true;
        if (level_ == Level::List) return begin_element(Level::ElementObject);
        if (level_ == Level::ElementObject && field_ < 0) return ++skip_depth_, true;  // value of an unknown key
        return false;  // top level, a field value, or inside the four-value form
    }
    bool end_object() override {
        if (skip_depth_ > 0) return skip_value_done(), true;
        if (level_ != Level::ElementObject) return false;
        return end_element();
    }
    bool start_array(std::size_t) override {
        if (skip_depth_ > 0) return ++skip_depth_, true;
        // The body must be an array. An object at the top, such as an API error message, is
        // refused by start_object().
        if (level_ == Level::Top) return level_ = Level::List, true;
        if (level_ == Level::List) return begin_element(Level::ElementArray);
        if (level_ == Level::ElementObject && field_ < 0) return ++skip_depth_, true;
        return false;
    }
    bool end_array() override {
        if (skip_depth_ > 0) return skip_value_done(), true;
        if (level_ == Level::List) return level_ = Level::Done, true;
        // An element may also be an array of exactly four values in the order of kFields. Three
        // values fail here, and a fifth already fails in scalar() or at its opening bracket.
        if (level_ == Level::ElementArray) return position_ == 4 && end_element();
        return false;
    }
    bool key(string_t& name) override {
        if (skip_depth_ > 0) return true;
        // The index in this table is the field number used by seen_ and by the switch in scalar(),
        // so the three must change together.
        static constexpr std::string_view kFields[] = {"tag_name", "prerelease", "draft", "published_at"};
        field_ = -1;
        for (int i = 0; i < 4; ++i)
            if (name == kFields[i]) field_ = i;
        if (field_ >= 0) {
            if (seen_[field_]) return false;  // a duplicate key makes the element invalid
            seen_[field_] = true;
        }
        return true;
    }
    // A false from any handler aborts the parse, so one malformed element rejects the whole list,
    // not just itself.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    enum class Level { Top, List, ElementObject, ElementArray, Done };
    enum class Value { Null, True, False, String, Other };

    bool begin_element(Level level) {
        level_ = level;
        current_ = GhRelease{};
        seen_[0] = seen_[1] = seen_[2] = seen_[3] = false;
        field_ = -1;
        position_ = 0;
        return true;
    }
    bool end_element() {
        // Tag, prerelease and draft are required; published_at may be missing and then stays
        // empty.
        if (!seen_[0] || !seen_[1] || !seen_[2]) return false;
        releases.push_back(std::move(current_));
        level_ = Level::List;
        return true;
    }
    void skip_value_done() {
        if (--skip_depth_ == 0) field_ = -1;
    }
    bool scalar(Value v) {
        if (skip_depth_ > 0) return true;
        int field;
        if (level_ == Level::ElementObject) {
            field = field_;
            // Clearing the field once its value arrives means the next value needs a new key.
            field_ = -1;
            if (field < 0) return true;  // value of an unknown key
        } else if (level_ == Level::ElementArray) {
            if (position_ >= 4) return false;
            field = position_++;
            // Marking the position as seen lets end_element() apply the same test to both element
            // forms.
            seen_[field] = true;
        } else {
            return false;  // a scalar as the body or as an element
        }
        switch (field) {
            case 0:
                if (v != Value::String) return false;
                current_.tag_name = std::move(text_);
                return true;
            case 1:
            case 2:
                if (v != Value::True && v != Value::False) return false;
                (field == 1 ? current_.prerelease : current_.draft) = v == Value::True;
                return true;
            default:
                // Null is accepted for the publication time alone; select_latest_prerelease_tag()
                // passes over such a release.
                if (v == Value::Null) return current_.published_at.reset(), true;
                if (v != Value::String) return false;
                current_.published_at = std::move(text_);
                return true;
        }
    }

    Level level_ = Level::Top;
    GhRelease current_;
    bool seen_[4] = {};
    int field_ = -1;
    int position_ = 0;
    int skip_depth_ = 0;
    std::string text_;
};

void log_lookup_failure(const std::string& reason) {
    // The logging service's logger of this module's target: shared sinks and level filter.
    shell::log::target(kLogTarget)->log(spdlog::source_loc{__FILE__, __LINE__, SPDLOG_FUNCTION}, spdlog::level::warn,
                "Beta manifest URL lookup failed: {}", reason);
}

}  // namespace

std::optional<std::vector<GhRelease>> read_release_list(std::string_view body) {
    ReleaseListReader reader;
    // The final true is strict mode: anything but whitespace after the closing bracket makes the
    // parse fail.
    if (!json::sax_parse(body.begin(), body.end(), &reader, nlohmann::detail::input_format_t::json, true))
        return std::nullopt;
    return std::move(reader.releases);
}

std::optional<std::string> select_latest_prerelease_tag(const std::vector<GhRelease>& releases) {
    const GhRelease* best = nullptr;
    for (const auto& r : releases) {
        // Skipping releases without a time also makes the dereferences below valid.
        if (!r.prerelease || r.draft || !r.published_at) continue;
        // Byte order matches time order as long as the timestamps share one fixed-width form.
        // Because of <=, the later entry in the list wins a tie.
        if (!best || *best->published_at <= *r.published_at) best = &r;  // std::string compares bytes
    }
    if (!best) return std::nullopt;
    return best->tag_name;
}

bool is_beta_channel(std::string_view channel) {
    static constexpr std::string_view kBeta = "beta";
    if (channel.size() != kBeta.size()) return false;
    for (std::size_t i = 0; i < kBeta.size(); ++i) {
        char c = channel[i];
        // Folds ASCII letters without consulting the locale: "BETA" and "Beta" match, while
        // "beta1" already failed on its length.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kBeta[i]) return false;
    }
    return true;
}

shell::Result<util::Url> latest_beta_manifest_url(const Network& network, std::stop_token stop) {
    auto request = request_over(network, releases_list_address(network));
    request.body_limit = kFeedBodyLimit;
    request.stop = std::move(stop);
    auto response = http_get(request);
    if (!response) {
        // The error kind selects the opening of the sentence: client setup, an unusable body, or,
        // for the rest, failure to reach the API.
        switch (response.error().kind) {
            case HttpError::Kind::Build: return shell::fail("HTTP client error: " + response.error().description);
            case HttpError::Kind::Body: return shell::fail("Invalid GitHub releases response: " + response.error().description);
            default: return shell::fail("Could not reach GitHub releases API: " + response.error().description);
        }
    }
    auto releases = read_release_list(response->body);
    if (!releases) return shell::fail("Invalid GitHub releases response: error decoding response body");
    auto tag = select_latest_prerelease_tag(*releases);
    // Frees the list early; the tag is a copy and stays valid.
    releases.reset();
    if (!tag) return shell::fail("No published beta release found on GitHub.");
    auto url = util::Url::parse(beta_manifest_address(network, *tag));
    if (!url) return shell::fail("Invalid updater endpoint: not an absolute URL");
    return *url;
}

shell::Result<Endpoints> updater_endpoints(const Network& network, const std::string& channel, std::stop_token stop) {
    Endpoints result;
    // An address that does not parse is left out without an error, and the function fails only if
    // none remain. The resulting order is pages, beta, latest release.
    if (auto pages = util::Url::parse(pages_manifest_address(network))) result.urls.push_back(std::move(*pages));
    if (is_beta_channel(channel)) {
        // The token is passed as a copy because it is asked again below.
        auto beta = latest_beta_manifest_url(network, stop);
        if (beta) {
            result.urls.push_back(std::move(*beta));
        } else if (!stop.stop_requested()) {
            // Reached only for a real failure. A stopped lookup leaves no log line or warning, and
            // the function still returns the other addresses, so the caller has to notice the stop
            // itself.
            log_lookup_failure(beta.error());
            result.warning = "Beta release feed unavailable (" + beta.error() + "). Using fallback update endpoints.";
        }
    }
    if (auto latest = util::Url::parse(latest_release_manifest_address(network))) result.urls.push_back(std::move(*latest));
    if (result.urls.empty()) return shell::fail("No updater endpoints configured.");
    return result;
}

}  // namespace updater

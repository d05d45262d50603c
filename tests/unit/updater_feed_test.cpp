// The release-feed lookup against HTTPS servers on 127.0.0.1, whose CA the network handed to it trusts.
#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <mutex>

#include "shell/log.hpp"

#include "updater/ca_bundle.hpp"
#include "updater/endpoints.hpp"
#include "updater_test_support.hpp"

namespace {

using nlohmann::json;
using namespace updater_test;

// Begins with a closing parenthesis because the expected warning is glued together as an opening
// text that ends in "(", then the reason, then this.
const std::string kFallback = "). Using fallback update endpoints.";

// Builds one release record of the feed. The defaults describe a beta that may be picked, so a
// caller passes only what differs; a null published gives a JSON null date, which marks a release
// as unpublished.
json release(const std::string& tag, const char* published, bool prerelease = true, bool draft = false) {
    return {{"tag_name", tag}, {"prerelease", prerelease}, {"draft", draft},
            {"published_at", published ? json(published) : json(nullptr)}, {"body", "notes"}, {"assets", json::array()}};
}

// GoogleTest constructs a new fixture for each test, so the server and its list of received
// requests are not shared between tests.
class Feed : public ::testing::Test {
protected:
    FeedServer server;
    std::vector<std::string> hrefs(const updater::Endpoints& e) {
        std::vector<std::string> out;
        for (const auto& u : e.urls) out.push_back(u.href());
        return out;
    }
    // The exact list, in order, that remains when the lookup yields no beta manifest.
    std::vector<std::string> two() { return {server.base() + kPagesPath, server.base() + kLatestPath}; }
    void serve_feed(const json& route) { server.set({{kFeedPath, route}}); }
};

TEST_F(Feed, ASuccessfulLookupPutsTheBetaManifestBetweenTheFixedOnes) {
    // The data rules out two simpler choices: taking the first record would give beta.6, and
    // taking the newest date overall would give v0.1.0 of 1 July, which is no prerelease. Only the
    // newest date among the prereleases gives beta.7.
    serve_feed({{"body", json::array({release("v0.1.0-beta.6", "2026-06-01T00:00:00Z"),
                                      release("v0.1.0-beta.7", "2026-06-23T00:00:00Z"),
                                      release("v0.1.0", "2026-07-01T00:00:00Z", false)})
                              .dump()}});
    const auto network = network_to(server.base(), server.ca_file());
    // The channel name is compared without regard to case, so all three spellings must trigger the
    // lookup and give the same list.
    for (const char* channel : {"beta", "Beta", "BETA"}) {
        auto endpoints = updater::updater_endpoints(network, channel);
        ASSERT_TRUE(endpoints) << endpoints.error();
        EXPECT_EQ(hrefs(*endpoints), (std::vector<std::string>{server.base() + kPagesPath,
                                                               server.base() + beta_path("v0.1.0-beta.7"),
                                                               server.base() + kLatestPath}));
        EXPECT_EQ(endpoints->warning, std::nullopt);
    }
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);  // one request per call, nothing cached
    for (const auto& r : requests) {
        EXPECT_EQ(r["path"], kFeedPath);
        EXPECT_EQ(r["headers"]["user-agent"], "tovrin-quillpane-updater");
        EXPECT_EQ(r["headers"]["accept"], "*/*");
        // The request must carry no credentials.
        EXPECT_FALSE(r["headers"].contains("authorization"));
    }
}

TEST_F(Feed, TagsArePlacedUnescapedAndTheUrlParserEncodesThem) {
    struct Case {
        std::string tag, path;
    };
    // A space becomes %20 only when the finished URL is parsed. The empty tag leaves two slashes
    // in a row, which must stay as they are and not be merged into one.
    const Case cases[] = {
        {"v0.1.0 beta 7", beta_path("v0.1.0%20beta%207")},
        {"", "/" + kOwner + "/tovrin-quillpane/releases/download//latest.json"},
    };
    const auto network = network_to(server.base(), server.ca_file());
    for (const auto& c : cases) {
        serve_feed({{"body", json::array({release(c.tag, "2026-06-23T00:00:00Z")}).dump()}});
        auto endpoints = updater::updater_endpoints(network, "beta");
        ASSERT_TRUE(endpoints);
        // Three URLs show that even the release with the empty tag counts as found; the assertion
        // also guards the access to index 1 below.
        ASSERT_EQ(endpoints->urls.size(), 3u) << c.tag;
        EXPECT_EQ(endpoints->urls[1].href(), server.base() + c.path);
    }
}

TEST_F(Feed, FailedLookupsFallBackWithTheWarning) {
    // That is 5242880 spaces and two brackets. JSON permits leading white space, so without the
    // limit this would parse as an empty list and give the reason for no published release instead
    // of the decoding error.
    std::string padded_array(5u << 20, ' ');  // a valid list, but over the body limit
    padded_array += "[]";
    struct Case {
        const char* why;
        json route;
        // Only the part inside the warning's parentheses; the loop adds the text around it.
        std::string reason;
    };
    // The cases form three groups: lists that parse but hold nothing to pick, bodies that cannot
    // be read as a release list, and redirects that are refused. In the list with the null draft,
    // one bad record spoils the whole answer, although the record before it is valid.
    const Case cases[] = {
        {"empty array", {{"body", "[]"}}, "No published beta release found on GitHub."},
        {"only drafts and unpublished",
         {{"body", json::array({release("a", "2026-01-01T00:00:00Z", true, true), release("b", nullptr)}).dump()}},
         "No published beta release found on GitHub."},
        {"an HTML page", {{"body", "<html><body>Service unavailable</body></html>"}, {"status", 503}},
         "Invalid GitHub releases response: error decoding response body"},
        {"an object with status 200", {{"body", R"({"message":"API rate limit exceeded"})"}},
         "Invalid GitHub releases response: error decoding response body"},
        {"an empty body", {{"body", ""}}, "Invalid GitHub releases response: error decoding response body"},
        {"a draft of null among valid records",
         {{"body", R"([{"tag_name":"a","prerelease":true,"draft":false,"published_at":"2026"},
                      {"tag_name":"b","prerelease":true,"draft":null,"published_at":"2026"}])"}},
         "Invalid GitHub releases response: error decoding response body"},
        {"a body over the size limit", {{"body", padded_array}},
         "Invalid GitHub releases response: error decoding response body"},
        {"a redirect to plain HTTP", {{"status", 301}, {"location", "http://127.0.0.1:9/feed"}},
         "Could not reach GitHub releases API: error following redirect for url (http://127.0.0.1:9/feed)"},
        {"a redirect loop", {{"status", 302}, {"location", kFeedPath}},
         "Could not reach GitHub releases API: error following redirect for url (" + server.base() + kFeedPath + ")"},
    };
    const auto network = network_to(server.base(), server.ca_file());
    for (const auto& c : cases) {
        serve_feed(c.route);
        auto endpoints = updater::updater_endpoints(network, "beta");
        // A failed lookup is no failure of the call: the result still holds a value, with the two
        // fixed URLs and the warning.
        ASSERT_TRUE(endpoints) << c.why;
        EXPECT_EQ(hrefs(*endpoints), two()) << c.why;
        // For the empty array this gives "Beta release feed unavailable (No published beta release
        // found on GitHub.). Using fallback update endpoints."
        EXPECT_EQ(endpoints->warning, "Beta release feed unavailable (" + c.reason + kFallback) << c.why;
    }
}

TEST_F(Feed, AValidArrayIsUsedWhateverTheStatus) {
    // The body decides, not the status: this 500 carries a readable list and is used, while the
    // 503 page among the failing cases is refused for its HTML.
    serve_feed({{"status", 500}, {"body", json::array({release("v9", "2026-01-01T00:00:00Z")}).dump()}});
    const auto network = network_to(server.base(), server.ca_file());
    auto endpoints = updater::updater_endpoints(network, "beta");
    ASSERT_TRUE(endpoints);
    EXPECT_EQ(endpoints->urls.size(), 3u);
    EXPECT_EQ(endpoints->warning, std::nullopt);
}

TEST_F(Feed, NoNetworkEndsInTwoClosingParentheses) {
    // The connection has to fail before there is any response, so the reason is a sending error
    // and not a decoding one.
    const std::string base = "https://127.0.0.1:" + std::to_string(closed_port());
    const auto network = network_to(base, server.ca_file());
    auto endpoints = updater::updater_endpoints(network, "beta");
    ASSERT_TRUE(endpoints);
    EXPECT_EQ(endpoints->urls.size(), 2u);
    // The first closing parenthesis ends the quoted URL and the second ends the reason, so the
    // doubled sign is intended.
    EXPECT_EQ(endpoints->warning, "Beta release feed unavailable (Could not reach GitHub releases API: error sending "
                                  "request for url (" + base + kFeedPath + ")). Using fallback update endpoints.");
}

TEST_F(Feed, AStalledFeedIsEndedByTheTimeOut) {
    serve_feed({{"hang", true}});
    // The 300 sets a time limit for this network alone, so that the unanswered request ends soon.
    const auto network = network_to(server.base(), server.ca_file(), 300);
    auto endpoints = updater::updater_endpoints(network, "beta");
    ASSERT_TRUE(endpoints);
    EXPECT_EQ(hrefs(*endpoints), two());
    EXPECT_EQ(endpoints->warning, "Beta release feed unavailable (Could not reach GitHub releases API: error sending "
                                  "request for url (" + server.base() + kFeedPath + ")). Using fallback update endpoints.");
}

TEST_F(Feed, OnlyTrustedRootsAreAccepted) {
    // The same list is accepted when the test CA is trusted, so the failure below can come only
    // from the certificate check.
    serve_feed({{"body", json::array({release("v9", "2026-01-01T00:00:00Z")}).dump()}});
    const auto network = network_to(server.base(), "");  // the compiled-in public roots do not vouch for the test CA
    auto endpoints = updater::updater_endpoints(network, "beta");
    ASSERT_TRUE(endpoints);
    EXPECT_EQ(endpoints->urls.size(), 2u);
    ASSERT_TRUE(endpoints->warning);
    // Only the start is compared, which leaves the wording of the TLS failure open.
    EXPECT_TRUE(endpoints->warning->starts_with("Beta release feed unavailable (Could not reach GitHub releases API: "))
        << *endpoints->warning;
}

// Keeps what the logging service hands to its sinks.
class RecordSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Owns copies of its strings, because the views in a spdlog message are valid only during the
    // sink call.
    struct Record {
        spdlog::level::level_enum level;
        std::string target, message, file;
        int line;
    };
    std::vector<Record> records;

protected:
    // base_sink calls this with its mutex held, so the vector needs no lock of its own here. Name
    // and payload are copied by length since they are views without a guaranteed terminator, and a
    // message logged without a source location has a null file name, which becomes an empty
    // string.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        records.push_back({msg.level, std::string(msg.logger_name.data(), msg.logger_name.size()),
                           std::string(msg.payload.data(), msg.payload.size()),
                           msg.source.filename ? msg.source.filename : "", msg.source.line});
    }
    // The base class declares this pure virtual, and nothing is buffered here.
    void flush_() override {}
};

TEST_F(Feed, AFailedLookupWritesOneWarningRecord) {
    serve_feed({{"body", "[]"}});
    const auto network = network_to(server.base(), server.ca_file());
    auto sink = std::make_shared<RecordSink>();
    shell::log::install_sinks({sink});
    (void)updater::updater_endpoints(network, "beta");
    (void)updater::updater_endpoints(network, "stable");  // no lookup, no record
    // Taken out before the assertions, since a failing ASSERT leaves the test at once and would
    // otherwise keep the sink installed for later tests. The shared pointer keeps the records
    // readable.
    shell::log::install_sinks({});
    ASSERT_EQ(sink->records.size(), 1u);
    const auto& r = sink->records[0];
    EXPECT_EQ(r.level, spdlog::level::warn);
    EXPECT_EQ(r.target, "app_lib::updater");
    // The log record carries the bare reason, without the fallback sentence that the returned
    // warning has.
    EXPECT_EQ(r.message, "Beta manifest URL lookup failed: No published beta release found on GitHub.");
    // Compares only the end, because the directory in front depends on how the build names its
    // sources.
    EXPECT_TRUE(r.file.ends_with("endpoints.cpp")) << r.file;
    EXPECT_GT(r.line, 0);
}

TEST_F(Feed, AWarningFilterThatRefusesWarningsDropsTheRecordButNotTheWarning) {
    serve_feed({{"body", "[]"}});
    const auto network = network_to(server.base(), server.ca_file());
    auto sink = std::make_shared<RecordSink>();
    // In spdlog's order err ranks above warn, so the lookup's record falls below the threshold.
    shell::log::install_sinks({sink}, spdlog::level::err);
    auto endpoints = updater::updater_endpoints(network, "beta");
    shell::log::install_sinks({});
    EXPECT_TRUE(sink->records.empty());
    ASSERT_TRUE(endpoints);
    EXPECT_TRUE(endpoints->warning);
}

TEST(UpdaterRoots, TheBuildMachinesPublicRootsAreCompiledIn) {
    const std::string_view roots = updater::ca_bundle();
    std::size_t count = 0;
    // Searching on from one past the last match finds each certificate header once and ends at
    // npos.
    for (std::size_t at = roots.find("-----BEGIN CERTIFICATE-----"); at != std::string_view::npos;
         at = roots.find("-----BEGIN CERTIFICATE-----", at + 1))
        ++count;
    // Comparing with the system file alone would also pass if both were empty.
    EXPECT_GT(count, 50u);
    // Byte for byte, so the test has to run where this file is the same as it was at build time.
    EXPECT_EQ(roots, read_file("/etc/ssl/certs/ca-certificates.crt"));
}

}  // namespace

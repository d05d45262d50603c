#include <gtest/gtest.h>

#include "updater/endpoints.hpp"
#include "updater_test_support.hpp"

#ifndef QP_PAGES_HOST
#define QP_PAGES_HOST "tovrin-studio.github.io"
#endif
#ifndef QP_GITHUB_WEB_HOST
#define QP_GITHUB_WEB_HOST "github.com"
#endif

namespace {


std::string tag_of(const char* body) {
    auto list = updater::read_release_list(body);
    if (!list) return "<refused>";
    auto tag = updater::select_latest_prerelease_tag(*list);
    return tag ? *tag : "<none>";
}

TEST(ReleaseList, ReadsTheFourFieldsAndSkipsEverythingElse) {
    auto list = updater::read_release_list(R"(
      [ {"url": "x", "assets": [{"tag_name": 5, "draft": "no"}], "tag_name": "v1", "author": {"draft": null},
         "prerelease": true, "draft": false, "published_at": "2026-01-02T03:04:05Z", "body": "notes"},
        {"tag_name": "v2", "prerelease": false, "draft": true, "published_at": null},
        {"tag_name": "v3", "prerelease": true, "draft": false},
        ["v4", true, false, "2026-02-01T00:00:00Z"],
        ["v5", false, false, null] ] )");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 5u);
    EXPECT_EQ((*list)[0].tag_name, "v1");
    EXPECT_TRUE((*list)[0].prerelease);
    EXPECT_FALSE((*list)[0].draft);
    EXPECT_EQ((*list)[0].published_at, "2026-01-02T03:04:05Z");
    EXPECT_TRUE((*list)[1].draft);
    EXPECT_EQ((*list)[1].published_at, std::nullopt);
    EXPECT_EQ((*list)[2].published_at, std::nullopt);
    EXPECT_EQ((*list)[3].tag_name, "v4");
    EXPECT_EQ((*list)[3].published_at, "2026-02-01T00:00:00Z");
    EXPECT_EQ((*list)[4].published_at, std::nullopt);
}

// The reader streams and keeps no tree, so an unknown key's value is passed over whatever its depth.
TEST(ReleaseList, SkipsAnUnknownValueOfAnyDepth) {
    const std::size_t depth = 1'000'000;
    const std::string body = R"([{"tag_name": "v1", "reactions": )" + std::string(depth, '[') + std::string(depth, ']') +
                             R"(, "prerelease": true, "draft": false, "published_at": "2026-01-02T03:04:05Z"}])";
    EXPECT_EQ(tag_of(body.c_str()), "v1");
}

TEST(ReleaseList, OneInvalidElementRefusesTheWholeBody) {
    const char* ok = R"({"tag_name": "ok", "prerelease": true, "draft": false, "published_at": "2026"})";
    struct Case {
        const char* why;
        std::string body;
    };
    const Case cases[] = {
        {"empty body", ""},
        {"blank body", "  \n"},
        {"an object body", R"({"message": "Not Found", "documentation_url": "https://docs"})"},
        {"an HTML page", "<!DOCTYPE html><html><body>rate limited</body></html>"},
        {"two arrays", "[] []"},
        {"trailing text", "[] x"},
        {"a string element", "[\"v1\"]"},
        {"a null element", "[null]"},
        {"draft null", std::string("[") + ok + R"(, {"tag_name": "b", "prerelease": true, "draft": null})" + "]"},
        {"draft missing", std::string("[") + ok + R"(, {"tag_name": "b", "prerelease": true})" + "]"},
        {"prerelease missing", R"([{"tag_name": "b", "draft": false}])"},
        {"tag missing", R"([{"prerelease": true, "draft": false}])"},
        {"prerelease the string true", std::string("[") + ok + R"(, {"tag_name": "b", "prerelease": "true", "draft": false})" + "]"},
        {"prerelease a number", R"([{"tag_name": "b", "prerelease": 1, "draft": false}])"},
        {"tag a number", R"([{"tag_name": 7, "prerelease": true, "draft": false}])"},
        {"tag null", R"([{"tag_name": null, "prerelease": true, "draft": false}])"},
        {"published_at a number", R"([{"tag_name": "b", "prerelease": true, "draft": false, "published_at": 5}])"},
        {"published_at an object", R"([{"tag_name": "b", "prerelease": true, "draft": false, "published_at": {}}])"},
        {"duplicate tag_name", R"([{"tag_name": "a", "tag_name": "b", "prerelease": true, "draft": false}])"},
        {"duplicate draft", R"([{"tag_name": "a", "prerelease": true, "draft": false, "draft": false}])"},
        {"duplicate published_at", R"([{"tag_name": "a", "prerelease": true, "draft": false, "published_at": null, "published_at": null}])"},
        {"array form of three", R"([["a", true, false]])"},
        {"array form of five", R"([["a", true, false, null, 1]])"},
        {"array form wrong order", R"([[true, "a", false, null]])"},
        {"array form nested", R"([["a", true, false, ["2026"]]])"},
        {"truncated", std::string("[") + ok},
    };
    for (const auto& c : cases) EXPECT_FALSE(updater::read_release_list(c.body)) << c.why;
    // Only the four names count: duplicates of other keys, or of the four at a deeper level, are fine.
    EXPECT_TRUE(updater::read_release_list(
        R"([{"id": 1, "id": 2, "assets": [{"draft": 1}, {"draft": 2}], "tag_name": "a", "prerelease": true, "draft": false}])"));
}

TEST(ReleaseList, SelectsTheNewestPublishedPrerelease) {
    struct Case {
        const char* why;
        const char* body;
        const char* tag;
    };
    const Case cases[] = {
        {"empty array", "[]", "<none>"},
        {"only drafts",
         R"([{"tag_name": "a", "prerelease": true, "draft": true, "published_at": "2026-01-01T00:00:00Z"}])", "<none>"},
        {"only full releases",
         R"([{"tag_name": "a", "prerelease": false, "draft": false, "published_at": "2026-01-01T00:00:00Z"}])", "<none>"},
        {"unpublished prereleases",
         R"([{"tag_name": "a", "prerelease": true, "draft": false, "published_at": null},
             {"tag_name": "b", "prerelease": true, "draft": false}])", "<none>"},
        {"newest by date, not by order",
         R"([{"tag_name": "old", "prerelease": true, "draft": false, "published_at": "2026-01-01T00:00:00Z"},
             {"tag_name": "new", "prerelease": true, "draft": false, "published_at": "2026-03-01T00:00:00Z"},
             {"tag_name": "mid", "prerelease": true, "draft": false, "published_at": "2026-02-01T00:00:00Z"}])", "new"},
        {"newer non-candidates passed over",
         R"([{"tag_name": "beta", "prerelease": true, "draft": false, "published_at": "2026-01-01T00:00:00Z"},
             {"tag_name": "draft", "prerelease": true, "draft": true, "published_at": "2027-01-01T00:00:00Z"},
             {"tag_name": "final", "prerelease": false, "draft": false, "published_at": "2027-01-01T00:00:00Z"}])", "beta"},
        {"equal dates go to the later entry",
         R"([{"tag_name": "first", "prerelease": true, "draft": false, "published_at": "2026-01-01T00:00:00Z"},
             {"tag_name": "second", "prerelease": true, "draft": false, "published_at": "2026-01-01T00:00:00Z"}])", "second"},
        {"bytes, not times: a prefix is smaller",
         R"([{"tag_name": "long", "prerelease": true, "draft": false, "published_at": "2026-01-01T00:00:00Z"},
             {"tag_name": "short", "prerelease": true, "draft": false, "published_at": "2026-01-01"}])", "long"},
        {"bytes, not times: offsets are not applied",
         R"([{"tag_name": "utc", "prerelease": true, "draft": false, "published_at": "2026-01-01T10:00:00Z"},
             {"tag_name": "east", "prerelease": true, "draft": false, "published_at": "2026-01-01T11:00:00+05:00"}])", "east"},
        {"the four-value form takes part", R"([["arr", true, false, "2026-05-01T00:00:00Z"]])", "arr"},
    };
    for (const auto& c : cases) EXPECT_EQ(tag_of(c.body), c.tag) << c.why;
}

TEST(BetaChannel, OnlyFourBytesOfBetaInAnyCase) {
    struct Case {
        std::string channel;
        bool beta;
    };
    const Case cases[] = {{"beta", true},   {"Beta", true},   {"BETA", true},  {"bEtA", true},
                          {" beta", false}, {"beta ", false}, {"betas", false}, {"", false},
                          {"stable", false}, {"bet", false},  {std::string("beta\0", 5), false}, {"béta", false}};
    for (const auto& c : cases) EXPECT_EQ(updater::is_beta_channel(c.channel), c.beta) << '"' << c.channel << '"';
}

TEST(UpdaterEndpoints, OtherChannelsGetTheTwoFixedManifestsWithoutALookup) {
    // The feed is at a port nobody listens on; a lookup would leave a warning.
    const auto nowhere = updater_test::network_to("https://127.0.0.1:1", "");
    for (const char* channel : {"", " beta", "beta ", "stable", "betas"}) {
        auto endpoints = updater::updater_endpoints(nowhere, channel);
        ASSERT_TRUE(endpoints) << channel;
        ASSERT_EQ(endpoints->urls.size(), 2u);
        EXPECT_EQ(endpoints->urls[0].path(), "/tovrin-quillpane/updater/latest.json");
        EXPECT_TRUE(endpoints->urls[1].path().ends_with("/tovrin-quillpane/releases/latest/download/latest.json"));
        EXPECT_EQ(endpoints->warning, std::nullopt) << channel;
    }
}

TEST(UpdaterEndpoints, ShippedAddressesAreHttpsOnTheConfiguredHosts) {
    auto endpoints = updater::updater_endpoints(updater::Network{}, "stable");
    ASSERT_TRUE(endpoints);
    ASSERT_EQ(endpoints->urls.size(), 2u);
    for (const auto& url : endpoints->urls) EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(endpoints->urls[0].host(), QP_PAGES_HOST);
    EXPECT_EQ(endpoints->urls[1].host(), QP_GITHUB_WEB_HOST);
}

}  // namespace

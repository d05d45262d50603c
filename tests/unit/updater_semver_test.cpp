#include <gtest/gtest.h>

#include "util/semver.hpp"

namespace {

util::SemVer v(const char* text) {
    auto parsed = util::SemVer::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(util::SemVer{});
}

TEST(SemVer, ParsesFieldsAndWritesTheSameText) {
    auto beta = v("0.1.0-beta.6");
    EXPECT_EQ(beta.major, 0u);
    EXPECT_EQ(beta.minor, 1u);
    EXPECT_EQ(beta.patch, 0u);
    EXPECT_EQ(beta.pre, (std::vector<std::string>{"beta", "6"}));
    EXPECT_EQ(beta.build, "");
    for (const char* text : {"0.1.0-beta.6", "1.2.3", "10.20.30", "1.0.0-alpha-a.b-c+build.1-aef.1-its-okay",
                             "1.0.0+0.build.1", "1.0.0-0A.is.legal", "18446744073709551615.0.0", "1.0.0--"})
        EXPECT_EQ(v(text).to_string(), text);
}

TEST(SemVer, RejectsInvalidText) {
    for (const char* text : {"", "v1.0.0", "1", "1.0", "1.0.0.0", "01.0.0", "1.00.0", "1.0.01", "1.0.0-01",
                             "1.0.0-beta.06", "1.0.0-", "1.0.0+", "1.0.0-a..b", "1.0.0-.a", "1.0.0-a.", "1.0.0+a..b",
                             " 1.0.0", "1.0.0 ", "1.0.0-be ta", "1.0.0-é", "-1.0.0", "1.-0.0", "+1.0.0",
                             "18446744073709551616.0.0", "1.0.0-alpha+beta+gamma", "a.b.c"})
        EXPECT_FALSE(util::SemVer::parse(text)) << '"' << text << '"';
    // Leading zeros are fine inside alphanumeric identifiers and build metadata.
    EXPECT_TRUE(util::SemVer::parse("1.0.0-0a"));
    EXPECT_TRUE(util::SemVer::parse("1.0.0+001"));
}

TEST(SemVer, PrecedenceFollowsTheStandardOrder) {
    // Each entry ranks strictly below the next.
    const char* ascending[] = {
        "0.1.0-beta.6", "0.1.0-beta.7", "0.1.0-beta.10", "0.1.0",
        "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
        "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.0", "1.10.0", "2.0.0-0", "2.0.0-1", "2.0.0-A", "2.0.0-a", "2.0.0",
    };
    for (std::size_t i = 0; i < std::size(ascending); ++i)
        for (std::size_t j = 0; j < std::size(ascending); ++j) {
            auto order = v(ascending[i]) <=> v(ascending[j]);
            EXPECT_EQ(order, i <=> j) << ascending[i] << " vs " << ascending[j];
        }
}

TEST(SemVer, BuildMetadataTakesNoPartInPrecedence) {
    EXPECT_EQ(v("1.0.0+a") <=> v("1.0.0+b"), std::strong_ordering::equal);
    EXPECT_EQ(v("1.0.0-rc.1+x") <=> v("1.0.0-rc.1"), std::strong_ordering::equal);
    EXPECT_LT(v("1.0.0-rc.1+zzz"), v("1.0.0+aaa"));
}

TEST(SemVer, BuildMetadataBreaksTiesInTheTotalOrder) {
    const char* ascending[] = {"1.0.0-rc.1+zzz", "1.0.0", "1.0.0+1", "1.0.0+2", "1.0.0+10", "1.0.0+10.1",
                               "1.0.0+a", "1.0.0+b", "1.0.1"};
    for (std::size_t i = 0; i < std::size(ascending); ++i)
        for (std::size_t j = 0; j < std::size(ascending); ++j)
            EXPECT_EQ(util::compare_with_build(v(ascending[i]), v(ascending[j])), i <=> j)
                << ascending[i] << " vs " << ascending[j];
}

TEST(SemVer, BuildNumbersWithLeadingZerosTieWithTheSameNumber) {
    const std::pair<const char*, const char*> ties[] = {
        {"1.0.0+001", "1.0.0+1"}, {"1.0.0+0", "1.0.0+000"}, {"1.0.0-rc.1+b.007", "1.0.0-rc.1+b.7"}};
    for (auto [a, b] : ties) {
        EXPECT_EQ(util::compare_with_build(v(a), v(b)), std::strong_ordering::equal) << a << " vs " << b;
        EXPECT_EQ(util::compare_with_build(v(b), v(a)), std::strong_ordering::equal) << b << " vs " << a;
    }
    EXPECT_EQ(util::compare_with_build(v("1.0.0+009"), v("1.0.0+10")), std::strong_ordering::less);
    EXPECT_EQ(util::compare_with_build(v("1.0.0+01"), v("1.0.0+01a")), std::strong_ordering::less);  // numeric first
}

TEST(SemVer, NumericIdentifiersCompareAsNumbersBeyondSixtyFourBits) {
    EXPECT_LT(v("1.0.0-99999999999999999999"), v("1.0.0-100000000000000000000"));
    EXPECT_LT(v("1.0.0-99999999999999999999"), v("1.0.0-a"));
}

}  // namespace

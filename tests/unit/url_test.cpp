#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "util/url.hpp"

namespace {

using util::Url;

struct HrefCase {
    const char* input;
    std::optional<std::string> href;  // nullopt: not an absolute URL
};

// Mostly the URL Standard's own examples; hrefs as the standard serialises them.
const HrefCase kHrefCases[] = {
    {"https:example.org", "https://example.org/"},
    {"https://////example.com///", "https://example.com///"},
    {"https://example.com/././foo", "https://example.com/foo"},
    {"https://EXAMPLE.com/../x", "https://example.com/x"},
    {"https://example.org//", "https://example.org//"},
    {"https://example.org/foo bar", "https://example.org/foo%20bar"},
    {"https://example.com/[]?[]#[]", "https://example.com/[]?[]#[]"},
    {"https://example/%?%#%", "https://example/%?%#%"},
    {"https://example/%25?%25#%25", "https://example/%25?%25#%25"},
    {"https://user:password@example.org/", "https://user:password@example.org/"},
    {"https://a@b@c/", "https://a%40b@c/"},
    {"https://us er:pa:ss@x/", "https://us%20er:pa%3Ass@x/"},
    {"https://@x/", "https://x/"},
    {"https://user@/", std::nullopt},
    {"https://ex ample.org/", std::nullopt},
    {"example", std::nullopt},
    {"/just/a/path", std::nullopt},
    {"", std::nullopt},
    {"https://example.com:demo", std::nullopt},
    {"http://[www.example.com]/", std::nullopt},
    {"http://", std::nullopt},
    {" \x01https://x/a\tb\n ", "https://x/ab"},
    {"HTTP://Example.COM", "http://example.com/"},
    {"http://example%2Ecom/", "http://example.com/"},
    // ports
    {"http://example.com:80/", "http://example.com/"},
    {"https://example.com:443/x", "https://example.com/x"},
    {"ws://x:443", "ws://x:443/"},
    {"wss://x:443", "wss://x/"},
    {"ftp://x:21/", "ftp://x/"},
    {"http://x:0/", "http://x:0/"},
    {"http://x:00080/", "http://x/"},
    {"http://x:65535/", "http://x:65535/"},
    {"http://x:65536/", std::nullopt},
    {"http://x:/", "http://x/"},
    {"http://x:8a/", std::nullopt},
    // IPv4 hosts, and names that end in a number
    {"http://0x.0x.0/", "http://0.0.0.0/"},
    {"http://192.168.0.257/", std::nullopt},
    {"http://1.2.3.4.5/", std::nullopt},
    {"http://0x7F.1/", "http://127.0.0.1/"},
    {"http://2130706433/", "http://127.0.0.1/"},
    {"http://017700000001/", "http://127.0.0.1/"},
    {"http://1.2.3.09/", std::nullopt},
    {"http://test.42/", std::nullopt},
    {"http://4294967296/", std::nullopt},
    {"http://256.0.0.1/", std::nullopt},
    {"http://1.2.3.4./", "http://1.2.3.4/"},
    {"http://a.0x/", std::nullopt},  // a last label "0x" reads as the number zero
    // IPv6 hosts
    {"http://[::1]", "http://[::1]/"},
    {"http://[1:0::]/", "http://[1::]/"},
    {"http://[0:0:0:0:0:0:13.1.68.3]/", "http://[::d01:4403]/"},
    {"http://[1:0:0:2::3:0]/", "http://[1::2:0:0:3:0]/"},
    {"http://[2001:DB8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/"},
    {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
    {"http://[1:2:3:4:5:6:7:8]:8080/", "http://[1:2:3:4:5:6:7:8]:8080/"},
    {"http://[1:2:3:4:5:6:7:8:9]/", std::nullopt},
    {"http://[::1::]/", std::nullopt},
    {"http://[:1]/", std::nullopt},
    {"http://[::1.2.3]/", std::nullopt},
    {"http://[::1.2.3.04]/", std::nullopt},
    {"http://[::1/", std::nullopt},
    // hosts that would need IDNA, and forbidden code points
    {"https://fa\xC3\x9F.example/", std::nullopt},
    {"https://xn--ls8h.example/", std::nullopt},
    {"https://ex%C3%A4mple/", std::nullopt},
    {"http://a%00b/", std::nullopt},
    {"http://a<b/", std::nullopt},
    {"http://a%25b/", std::nullopt},
    {"http://a|b/", std::nullopt},
    // paths: dot segments, percent-encoding
    {"http://x/a/%2e%2E/b", "http://x/b"},
    {"http://x/a/%2e", "http://x/a/"},
    {"http://x/a/b/..", "http://x/a/"},
    {"http://x/../../..", "http://x/"},
    {"http://x\\a\\b", "http://x/a/b"},
    {"http://x/\xC3\xBC", "http://x/%C3%BC"},
    {"http://x/a\"<>`{}^|", "http://x/a%22%3C%3E%60%7B%7D%5E|"},
    {"http://x/a%2Fb", "http://x/a%2Fb"},
    // query and fragment sets
    {"https://x/?a b'c\"", "https://x/?a%20b%27c%22"},
    {"foo://x/?a'b", "foo://x/?a'b"},
    {"https://x/?", "https://x/?"},
    {"https://x/#a b`<>", "https://x/#a%20b%60%3C%3E"},
    {"https://x/#", "https://x/#"},
    {"https://x/?q#f?g#h", "https://x/?q#f?g#h"},
    // non-special schemes
    {"mailto:user@example.org", "mailto:user@example.org"},
    {"data:text/plain,hi there", "data:text/plain,hi there"},
    {"sc:\\../", "sc:\\../"},
    {"sc://\xC3\x91.test/", "sc://%C3%91.test/"},
    {"sc://a b/", std::nullopt},
    {"foo://ex%41mple/", "foo://ex%41mple/"},
    {"sc://Host/A", "sc://Host/A"},
    {"sc:///x", "sc:///x"},
    {"sc://host", "sc://host"},
    {"sc://host:99", "sc://host:99"},
    {"non-spec:/.//p", "non-spec:/.//p"},
    {"non-spec:/..//p", "non-spec:/.//p"},
    {"non-spec:/a/../b", "non-spec:/b"},
    {"a+b-c.d:x", "a+b-c.d:x"},
    {"1abc:x", std::nullopt},
    // file URLs
    {"file:///C|/demo", "file:///C:/demo"},
    {"file://loCALhost/usr/bin", "file:///usr/bin"},
    {"file://localhost", "file:///"},
    {"file:/etc/x", "file:///etc/x"},
    {"file:x", "file:///x"},
    {"file:c:\\foo\\bar", "file:///c:/foo/bar"},
    {"file:///C:/../x", "file:///C:/x"},
    {"file://server/share/a", "file://server/share/a"},
    {"file://127.0.0.1/a", "file://127.0.0.1/a"},
    {"file://host:1/a", std::nullopt},
    // not valid UTF-8: no URL
    {"file:///a\xFF.html", std::nullopt},
};

TEST(Url, ParsesAndSerialisesLikeTheStandard) {
    for (const auto& c : kHrefCases) {
        SCOPED_TRACE(c.input);
        auto url = Url::parse(c.input);
        EXPECT_EQ(url.has_value(), c.href.has_value()) << (url ? url->href() : std::string("(failure)"));
        if (url && c.href) {
            EXPECT_EQ(url->href(), *c.href);
            // The serialisation is a fixed point of the parser.
            auto again = Url::parse(url->href());
            ASSERT_TRUE(again.has_value());
            EXPECT_EQ(again->href(), url->href());
        }
    }
}

TEST(Url, SplitsIntoComponents) {
    auto url = Url::parse("HTTPS://us%65r:p@Sub.Example.COM:8443/a/b%20c/?x=1&y#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->username(), "us%65r");
    EXPECT_EQ(url->password(), "p");
    EXPECT_EQ(url->host(), "sub.example.com");
    EXPECT_EQ(url->host_kind(), Url::HostKind::Domain);
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/a/b%20c/");
    EXPECT_EQ(url->path_segments(), (std::vector<std::string>{"a", "b%20c", ""}));
    EXPECT_EQ(url->query(), "x=1&y");
    EXPECT_EQ(url->fragment(), "frag");
    EXPECT_TRUE(url->is_special());

    auto mail = Url::parse("mailto:someone@example.org?subject=Hi");
    ASSERT_TRUE(mail);
    EXPECT_TRUE(mail->has_opaque_path());
    EXPECT_EQ(mail->path(), "someone@example.org");
    EXPECT_EQ(mail->host(), std::nullopt);
    EXPECT_EQ(mail->query(), "subject=Hi");
    EXPECT_EQ(mail->fragment(), std::nullopt);

    auto ipv6 = Url::parse("http://[::1]:80/");
    ASSERT_TRUE(ipv6);
    EXPECT_EQ(ipv6->host(), "[::1]");
    EXPECT_EQ(ipv6->host_kind(), Url::HostKind::Ipv6);
    EXPECT_EQ(ipv6->port(), std::nullopt);

    auto file = Url::parse("file:///x");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->host(), "");
    EXPECT_EQ(file->host_kind(), Url::HostKind::Empty);
}

TEST(Url, TurnsLocalUrlsIntoFilePaths) {
    struct Case {
        const char* input;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"file:///home/user/My%20Page.html", "/home/user/My Page.html"},
        {"file://localhost/a.html", "/a.html"},
        {"file://LOCALHOST/a.html", "/a.html"},
        {"file:///a.html?q=1#top", "/a.html"},
        {"file:///caf%C3%A9/%FF.html", "/caf\xC3\xA9/\xFF.html"},
        {"file:///dir/", "/dir/"},
        {"file:///", "/"},
        {"file:a.html", "/a.html"},
        {"file://server/a.html", std::nullopt},
        {"file://127.0.0.1/a.html", std::nullopt},
        {"file://[::1]/a.html", std::nullopt},
        // The scheme is not examined: only the host and the kind of path count.
        {"http://localhost/x.html", "/x.html"},
        {"sc://localhost/x.html", "/x.html"},
        {"sc:/x.html", "/x.html"},
        {"http://127.0.0.1/x.html", std::nullopt},
        {"https://example.com/x.html", std::nullopt},
        {"mailto:a@b.html", std::nullopt},
        {"sc://localhost", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        auto url = Url::parse(c.input);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->to_file_path(), c.path);
    }
}

}  // namespace

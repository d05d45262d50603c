// URL parsing after the WHATWG URL Standard's basic URL parser, for absolute URLs (no base URL).
// Hosts that would need IDNA processing (non-ASCII, or a label beginning "xn--") are refused: this
// parser carries no Unicode mapping tables, and such hosts are never needed here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace util {

class Url {
public:
    enum class HostKind { None, Domain, Ipv4, Ipv6, Opaque, Empty };

    // nullopt when the input is not an absolute URL (or not valid UTF-8).
    static std::optional<Url> parse(std::string_view input);

    const std::string& scheme() const { return scheme_; }
    const std::string& username() const { return username_; }
    const std::string& password() const { return password_; }
    // Serialised host (IPv6 in brackets); nullopt when the URL has no host.
    std::optional<std::string> host() const;
    HostKind host_kind() const { return host_kind_; }
    // nullopt when absent or the scheme's default port.
    std::optional<std::uint16_t> port() const { return port_; }
    // Serialised path: the opaque path, or "/" + segment for every segment.
    std::string path() const;
    bool has_opaque_path() const { return opaque_path_.has_value(); }
    const std::vector<std::string>& path_segments() const { return segments_; }
    // Without the leading "?" / "#"; nullopt when absent (an empty query is "").
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }
    std::string href() const;
    bool is_special() const;

    // A local path for a URL with a list path and no host, an empty host or the host name "localhost":
    // every segment percent-decoded to bytes, each after a "/". The scheme is not examined.
    std::optional<std::string> to_file_path() const;

private:
    friend class UrlParser;
    std::string scheme_, username_, password_;
    HostKind host_kind_ = HostKind::None;
    std::string host_;  // domain, opaque host or serialised address
    std::optional<std::uint16_t> port_;
    std::vector<std::string> segments_;
    std::optional<std::string> opaque_path_;
    std::optional<std::string> query_, fragment_;
};

std::string percent_decode(std::string_view input);

}  // namespace util

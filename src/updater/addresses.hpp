// The updater's compiled-in addresses and the limits of its HTTP client.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace updater {

inline constexpr std::string_view kLogTarget = "app_lib::updater";
inline constexpr std::string_view kUserAgent = "tovrin-quillpane-updater";
inline constexpr std::string_view kRepository = "tovrin-quillpane";

// Ours: the feed gives none. A release list of 20 entries is well under a few hundred KiB.
inline constexpr std::size_t kFeedBodyLimit = 4u << 20;
inline constexpr std::size_t kManifestBodyLimit = 1u << 20;
inline constexpr std::size_t kPackageBodyLimit = 200u << 20;

struct Timeouts {
    std::chrono::milliseconds connect{10'000};
    std::chrono::milliseconds total{30'000};
};

// How long a package download may take: the allowance, plus its announced size (the body limit when it
// announces none) at the slowest rate waited for. A 5 MB package at 16 KiB/s: 60 s + 305 s.
struct SizeBound {
    std::chrono::milliseconds allowance{60'000};
    std::size_t bytes_per_second = 16u << 10;
};

// Where the updater's requests go, which roots they trust and how long they wait. Empty, it is the
// compiled-in ones; only the test program hands another.
struct Network {
    // One origin for every address (e.g. "https://127.0.0.1:PORT"); the paths stay.
    std::string origin;
    // PEM file trusted in place of the compiled-in roots.
    std::string ca_file;
    // Connect and total limit of feed and manifest requests, and the allowance of the size bound.
    std::optional<std::chrono::milliseconds> timeout;
};

// Whole addresses: the build settings' hosts (or the network's origin) and owner account.
std::string pages_manifest_address(const Network& network);
std::string beta_manifest_address(const Network& network, std::string_view tag);
std::string latest_release_manifest_address(const Network& network);
std::string releases_list_address(const Network& network);

// Time-outs of a feed or manifest request.
Timeouts request_timeouts(const Network& network);
// Time-outs of a package download: the connect limit, and no fixed total limit (its size bound serves).
Timeouts package_timeouts(const Network& network);
SizeBound package_size_bound(const Network& network);

}  // namespace updater

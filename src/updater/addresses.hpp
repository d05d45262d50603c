// The updater's compiled-in addresses and the limits of its HTTP client.
#pragma once

#include <chrono>
#include <cstddef>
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

// Whole addresses, from the build settings for the hosts and the owner account.
std::string pages_manifest_address();
std::string beta_manifest_address(std::string_view tag);
std::string latest_release_manifest_address();
std::string releases_list_address();

// Time-outs of a feed or manifest request; the test program may change them.
Timeouts request_timeouts();
// Time-outs of a package download: the connect limit, and no fixed total limit (its size bound serves).
Timeouts package_timeouts();
// The test program's time-out also replaces the allowance of the size bound.
SizeBound package_size_bound();
// PEM file that replaces the compiled-in roots; only the test program names one.
std::string test_ca_file();
// Public key that replaces the configured one, so an end-to-end test can sign packages with a key of its
// own; only the test program sets one.
std::string test_pubkey();

}  // namespace updater

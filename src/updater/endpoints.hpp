// Which update manifests one check or install tries, in which order, and the release-feed lookup behind
// the beta channel.
#pragma once

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.hpp"
#include "updater/addresses.hpp"
#include "util/url.hpp"

namespace updater {

// One entry of the GitHub release list; only read.
struct GhRelease {
    std::string tag_name;
    bool prerelease = false;
    bool draft = false;
    std::optional<std::string> published_at;
};

// The whole body must be one JSON array of release objects (or arrays of the four values in field order).
// Any invalid element refuses the whole list; why is never reported.
std::optional<std::vector<GhRelease>> read_release_list(std::string_view body);

// The tag of the newest published prerelease: published_at compared as bytes, ties to the later entry.
std::optional<std::string> select_latest_prerelease_tag(const std::vector<GhRelease>& releases);

// Exactly four bytes equal to "beta" without regard to ASCII case; nothing is trimmed.
bool is_beta_channel(std::string_view channel);

// The beta release's own manifest address, or the reason the lookup failed.
shell::Result<util::Url> latest_beta_manifest_url(const Network& network, std::stop_token stop = {});

struct Endpoints {
    std::vector<util::Url> urls;
    std::optional<std::string> warning;
};

// [pages manifest, (beta manifest,) latest-release manifest]. A failed beta lookup only adds the warning
// and one warning record to the log; a stopped one adds neither (the caller looks at `stop`).
shell::Result<Endpoints> updater_endpoints(const Network& network, const std::string& channel,
                                           std::stop_token stop = {});

}  // namespace updater

/*
 * Builds the updater's request addresses and limits from compiled-in defaults, which build
 * definitions can replace, and from Network, which can override them at run time.
 */
#include "updater/addresses.hpp"

namespace updater {
namespace {

#ifndef QP_GITHUB_OWNER
#define QP_GITHUB_OWNER "tovrin-studio"
#endif
#ifndef QP_GITHUB_WEB_HOST
#define QP_GITHUB_WEB_HOST "github.com"
#endif
#ifndef QP_GITHUB_API_HOST
#define QP_GITHUB_API_HOST "api.github.com"
#endif
#ifndef QP_PAGES_HOST
#define QP_PAGES_HOST "tovrin-studio.github.io"
#endif

// An origin set in the network replaces scheme, host and port together, so the web, API and pages
// addresses then share one server and differ by path.
std::string origin(const Network& network, const char* host) {
    return network.origin.empty() ? std::string("https://") + host : network.origin;
}

const std::string kOwner = QP_GITHUB_OWNER;

}  // namespace

std::string pages_manifest_address(const Network& network) {
    return origin(network, QP_PAGES_HOST) + "/tovrin-quillpane/updater/latest.json";
}

std::string beta_manifest_address(const Network& network, std::string_view tag) {
    // The tag goes into the path as it is, without percent-encoding.
    return origin(network, QP_GITHUB_WEB_HOST) + "/" + kOwner + "/tovrin-quillpane/releases/download/" + std::string(tag) +
           "/latest.json";
}

std::string latest_release_manifest_address(const Network& network) {
    return origin(network, QP_GITHUB_WEB_HOST) + "/" + kOwner + "/tovrin-quillpane/releases/latest/download/latest.json";
}

std::string releases_list_address(const Network& network) {
    return origin(network, QP_GITHUB_API_HOST) + "/repos/" + kOwner + "/tovrin-quillpane/releases?per_page=20";
}

Timeouts request_timeouts(const Network& network) {
    Timeouts t;
    if (network.timeout) t.connect = t.total = *network.timeout;
    return t;
}

Timeouts package_timeouts(const Network& network) {
    Timeouts t = request_timeouts(network);
    // Must come after request_timeouts(), which may have set both limits: a 5 s override leaves
    // connect at 5 s and total at 0.
    t.total = std::chrono::milliseconds(0);
    return t;
}

SizeBound package_size_bound(const Network& network) {
    SizeBound bound;
    // The override replaces the fixed allowance; the slowest accepted rate stays.
    if (network.timeout) bound.allowance = *network.timeout;
    return bound;
}

}  // namespace updater

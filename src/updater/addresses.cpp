#include "updater/addresses.hpp"

#include "hooks/hooks.hpp"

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

// The test program can send all four addresses to one loopback server; the paths stay.
std::string origin(const char* host) {
    const hooks::TestHooks* test = hooks::installed();
    return test && !test->updater_origin.empty() ? test->updater_origin : std::string("https://") + host;
}

const std::string kOwner = QP_GITHUB_OWNER;

}  // namespace

std::string pages_manifest_address() { return origin(QP_PAGES_HOST) + "/tovrin-quillpane/updater/latest.json"; }

std::string beta_manifest_address(std::string_view tag) {
    return origin(QP_GITHUB_WEB_HOST) + "/" + kOwner + "/tovrin-quillpane/releases/download/" + std::string(tag) +
           "/latest.json";
}

std::string latest_release_manifest_address() {
    return origin(QP_GITHUB_WEB_HOST) + "/" + kOwner + "/tovrin-quillpane/releases/latest/download/latest.json";
}

std::string releases_list_address() {
    return origin(QP_GITHUB_API_HOST) + "/repos/" + kOwner + "/tovrin-quillpane/releases?per_page=20";
}

Timeouts request_timeouts() {
    Timeouts t;
    if (const hooks::TestHooks* test = hooks::installed(); test && test->updater_timeout)
        t.connect = t.total = *test->updater_timeout;
    return t;
}

Timeouts package_timeouts() {
    Timeouts t = request_timeouts();
    t.total = std::chrono::milliseconds(0);
    return t;
}

SizeBound package_size_bound() {
    SizeBound bound;
    if (const hooks::TestHooks* test = hooks::installed(); test && test->updater_timeout) bound.allowance = *test->updater_timeout;
    return bound;
}

std::string test_ca_file() {
    const hooks::TestHooks* test = hooks::installed();
    return test ? test->updater_ca_file : std::string();
}

std::string test_pubkey() {
    const hooks::TestHooks* test = hooks::installed();
    return test ? test->updater_pubkey : std::string();
}

}  // namespace updater

#include "updater/addresses.hpp"

#include <cstdlib>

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

std::string test_env(const char* name) {
#ifdef QP_TEST_HOOKS
    if (const char* value = std::getenv(name)) return value;
#else
    (void)name;
#endif
    return {};
}

// Test builds can send all four addresses to one loopback server ("https://127.0.0.1:PORT"); the paths stay.
std::string origin(const char* host) {
    std::string base = test_env("QP_TEST_UPDATER_BASE");
    return base.empty() ? std::string("https://") + host : base;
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
    if (std::string ms = test_env("QP_TEST_UPDATER_TIMEOUT_MS"); !ms.empty()) {
        t.total = std::chrono::milliseconds(std::strtoll(ms.c_str(), nullptr, 10));
        t.connect = t.total;
    }
    return t;
}

Timeouts package_timeouts() {
    Timeouts t = request_timeouts();
    t.total = std::chrono::milliseconds(0);
    return t;
}

std::string test_ca_file() { return test_env("QP_TEST_UPDATER_CA"); }

std::string test_pubkey() { return test_env("QP_TEST_UPDATER_PUBKEY"); }

}  // namespace updater

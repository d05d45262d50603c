// The test program: the program users run plus the switches the test suites drive it with. Every switch is
// read here and nowhere else:
//   QP_TEST_FAIL_CONTEXT=1        the context build fails (exit code 101)
//   QP_TEST_UPDATER_BASE          one origin ("https://127.0.0.1:PORT") for every release-feed address
//   QP_TEST_UPDATER_CA            a PEM file trusted in place of the compiled-in roots
//   QP_TEST_UPDATER_TIMEOUT_MS    connect and total limit of feed and manifest requests
//   QP_TEST_UPDATER_PUBKEY        the minisign public key (Base64 of the key file) that signs packages
//   QP_TEST_UPDATER_DPKG          the dpkg that package installs run (this copy counts as installed from its .deb)
//   QP_TEST_UPDATER_DPKG_QUERY    the dpkg-query that reads what that dpkg holds
//   QP_TEST_ZOOM_LEVEL            the driven main view's zoom level (the engine's own; nothing in the program sets it)
//   --automation                  WebDriver may drive the program
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "automation.hpp"
#include "hooks/hooks.hpp"
#include "lib/run.hpp"

namespace {

std::string text_of(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

int main(int argc, char** argv) {
    static hooks::TestHooks test;
    if (text_of("QP_TEST_FAIL_CONTEXT") == "1")
        test.before_context = [] { throw std::runtime_error("forced failure (QP_TEST_FAIL_CONTEXT=1)"); };
    test.updater.network.origin = text_of("QP_TEST_UPDATER_BASE");
    test.updater.network.ca_file = text_of("QP_TEST_UPDATER_CA");
    if (std::string ms = text_of("QP_TEST_UPDATER_TIMEOUT_MS"); !ms.empty())
        test.updater.network.timeout = std::chrono::milliseconds(std::strtoll(ms.c_str(), nullptr, 10));
    test.updater.pubkey = text_of("QP_TEST_UPDATER_PUBKEY");
    test.updater.dpkg = text_of("QP_TEST_UPDATER_DPKG");
    test.updater.dpkg_query = text_of("QP_TEST_UPDATER_DPKG_QUERY");
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--automation")
            test.automation = &test_program::webdriver_automation(std::strtod(text_of("QP_TEST_ZOOM_LEVEL").c_str(), nullptr));
    lib::run({shell::default_builder(), shell::embedded_assets(), shell::embedded_window_icon(), &test});
}

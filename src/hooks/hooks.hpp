// Switches that only the test program has: its main reads them and hands them to lib::run with the rest of
// the program, which passes each to its reader (the context build, the shell's automation) and installs them
// here for the updater's requests. The program users run hands none, and no variable or argument reaches this
// from outside, so its feed, trusted roots and signing key are the compiled-in ones and nothing can drive it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace shell {
class Automation;  // shell/gtk/automation.hpp
}

namespace hooks {

struct TestHooks {
    // Runs first in the context build; a throw there is a failed build.
    std::function<void()> before_context;
    // One origin for every updater address (e.g. "https://127.0.0.1:PORT"); the paths stay.
    std::string updater_origin;
    // PEM file trusted in place of the compiled-in roots.
    std::string updater_ca_file;
    // Connect and total limit of feed and manifest requests.
    std::optional<std::chrono::milliseconds> updater_timeout;
    // Base64 minisign public key in place of the configured one.
    std::string updater_pubkey;
    // dpkg and dpkg-query that package installs run in place of the system's (say, over a private root); with
    // them this copy counts as installed from its .deb.
    std::string updater_dpkg;
    std::string updater_dpkg_query;
    // Lets WebDriver drive the shell.
    shell::Automation* automation = nullptr;
};

// The installed hooks, or nullptr.
const TestHooks* installed();
// Called by lib::run before anything runs (and by unit tests); nullptr removes them.
void install(const TestHooks* hooks);

}  // namespace hooks

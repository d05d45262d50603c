// The application-update service: registered once at start-up with the compiled-in settings; the update
// commands build an updater from it per call, with their own endpoint list.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/result.hpp"
#include "updater/addresses.hpp"
#include "updater/package.hpp"
#include "util/rfc3339.hpp"
#include "util/semver.hpp"
#include "util/url.hpp"

namespace updater {

// How this program was installed, judged from the running process.
enum class InstallForm { AppImage, Deb, Unknown };
InstallForm detect_install_form();

// How an update is installed here: the form, and the system tools of the deb form.
struct InstallTarget {
    InstallForm form = InstallForm::Unknown;
    DebTools deb;
};

struct ServiceSettings {
    std::vector<std::string> endpoints;  // manifest addresses, each HTTPS
    std::string pubkey;                  // Base64 of a minisign public-key file
    util::SemVer current_version;
    InstallTarget install;
    Network network;
};

// What the test program hands the updater at start in place of the compiled-in network, key and package
// tools; the program users run hands an empty one.
struct Overrides {
    Network network;
    // Base64 minisign public key in place of the configured one.
    std::string pubkey;
    // dpkg and dpkg-query that package installs run in place of the system's (say, over a private root); with
    // them this copy counts as installed from its .deb.
    std::string dpkg;
    std::string dpkg_query;
};

// Reads `endpoints` and `pubkey` of the configuration's updater object (`active` and `dialog` are not
// read), judges how this copy of the program was installed, and applies the overrides.
shell::Result<ServiceSettings> read_service_settings(const nlohmann::ordered_json& updater_object,
                                                      const util::SemVer& current_version, const Overrides& overrides);

// An update the check found: the manifest's release for a greater version.
struct Update {
    std::string version;  // Semantic Versioning text, any leading "v" of the manifest dropped
    std::optional<std::string> notes;
    std::optional<util::DateTime> date;
    nlohmann::json platforms;  // the manifest's "platforms" object
};

using ProgressCallback = std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)>;
using FinishedCallback = std::function<void()>;

class Updater {
public:
    Updater(std::vector<std::string> endpoints, std::string pubkey, util::SemVer current_version, InstallTarget install,
            Network network);
    // Tries the endpoints in order; the first usable manifest decides. No update is not a failure.
    shell::Result<std::optional<Update>> check(std::stop_token stop = {}) const;
    // Refuses a form of installation it cannot update, then downloads the package for this platform (within
    // the bound its size allows), verifies its signature and its own name and version, and installs it in
    // the form the program was installed in. `stop` ends it until the system install begins.
    shell::Status download_and_install(const Update& update, const ProgressCallback& on_chunk,
                                       const FinishedCallback& on_finished, std::stop_token stop = {}) const;

private:
    std::vector<std::string> endpoints_;
    std::string pubkey_;
    util::SemVer current_version_;
    InstallTarget install_;
    Network network_;
};

class UpdaterBuilder {
public:
    explicit UpdaterBuilder(const ServiceSettings& settings) : settings_(settings) {}
    shell::Status set_endpoints(const std::vector<util::Url>& urls);
    shell::Result<Updater> build() const;

private:
    ServiceSettings settings_;
};

class Service {
public:
    explicit Service(ServiceSettings settings) : settings_(std::move(settings)) {}
    UpdaterBuilder builder() const { return UpdaterBuilder(settings_); }
    const util::SemVer& current_version() const { return settings_.current_version; }
    const Network& network() const { return settings_.network; }

    // One check at a time: beginning one ends the one before; cancel_check ends the current one.
    std::stop_token begin_check();
    void cancel_check();

    // One install at a time: a second is refused (none) while the first runs (or restarts the program). The
    // token stops the install; cancel_install asks it to.
    std::optional<std::stop_token> try_begin_install();
    void end_install();
    void cancel_install();

private:
    ServiceSettings settings_;
    std::mutex mutex_;
    std::stop_source check_;
    std::optional<std::stop_source> install_;
};

// The manifest's platform key for this machine, e.g. "linux-x86_64".
std::string platform_target();

struct Manifest {
    util::SemVer version;
    std::optional<std::string> notes;
    std::optional<util::DateTime> date;
    nlohmann::json platforms;
};

// Reads one manifest body; the error says why it is unusable.
shell::Result<Manifest> read_manifest(std::string_view body);

}  // namespace updater

/*
 * Turns the configuration's updater object and the overrides into settings, finds a release
 * greater than the running version, and installs its package. Settings pass from
 * read_service_settings into Service, are copied into each UpdaterBuilder, and from there into an
 * Updater that no longer refers to the service. The Update that check() returns carries the
 * manifest's platforms object, from which download_and_install picks its entry. Service runs
 * neither step itself: it hands out stop tokens under one mutex, and a successful
 * try_begin_install has to be paired with end_install.
 */
#include "updater/service.hpp"

#include <cstdlib>
#include <filesystem>
#include <ranges>

#include <glib.h>

#include "shell/glib_ptr.hpp"
#include "updater/addresses.hpp"
#include "updater/http.hpp"
#include "updater/minisign.hpp"
#include "updater/package.hpp"
#include "util/json.hpp"

namespace updater {
namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// The last part of a manifest key: a Deb copy on x86-64 looks for "linux-x86_64-deb". Unknown
// gives an empty suffix and is refused later, in download_and_install.
std::string_view form_key(InstallForm form) {
    switch (form) {
        case InstallForm::AppImage: return "appimage";
        case InstallForm::Deb: return "deb";
        default: return "";
    }
}

}  // namespace

// A missing "endpoints" or "pubkey" is no error here and leaves the field empty;
// UpdaterBuilder::build refuses empty ones. A value of the wrong type fails the whole read.
shell::Result<ServiceSettings> read_service_settings(const nlohmann::ordered_json& updater_object,
                                                      const util::SemVer& current_version, const Overrides& overrides) {
    ServiceSettings settings;
    settings.current_version = current_version;
    if (!updater_object.is_object()) return shell::fail("the updater settings are not an object");
    if (auto it = updater_object.find("endpoints"); it != updater_object.end()) {
        if (!it->is_array()) return shell::fail("the updater endpoints are not a list");
        for (const auto& e : *it) {
            if (!e.is_string()) return shell::fail("an updater endpoint is not a text");
            settings.endpoints.push_back(e.get<std::string>());
        }
    }
    if (auto it = updater_object.find("pubkey"); it != updater_object.end()) {
        if (!it->is_string()) return shell::fail("the updater public key is not a text");
        settings.pubkey = it->get<std::string>();
    }
    // Applied after the configured key was read, so a configured key of the wrong type fails even
    // when an override would replace it.
    if (!overrides.pubkey.empty()) settings.pubkey = overrides.pubkey;
    // Detection may start dpkg-query and wait for it, so this call can block; it runs even when
    // the override below replaces the form.
    settings.install = {detect_install_form(), DebTools::system()};
    // The dpkg override alone decides: dpkg_query is taken along with it, even if empty, and the
    // system's elevate value is dropped so that it does not reach install_deb with the replaced
    // tools.
    if (!overrides.dpkg.empty()) {
        settings.install.form = InstallForm::Deb;
        settings.install.deb.dpkg = overrides.dpkg;
        settings.install.deb.dpkg_query = overrides.dpkg_query;
        settings.install.deb.elevate.clear();
    }
    settings.network = overrides.network;
    return settings;
}

// Chosen when the program is compiled, not from the running kernel: a 32-bit x86 build on a 64-bit
// system still asks for "linux-i686".
std::string platform_target() {
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#elif defined(__i386__)
    return "linux-i686";
#elif defined(__arm__)
    return "linux-armv7";
#else
    return "linux-unknown";
#endif
}

// The environment is asked first, then dpkg; a failure on the way ends in Unknown, not in an
// error. An owner line counts only if a colon directly follows our package name, which rules out
// longer names with the same beginning, and if it ends in the whole path of the executable.
InstallForm detect_install_form() {
    // A value that names no regular file is ignored and dpkg is asked instead. The error_code
    // overload keeps a failed file lookup from throwing.
    if (const char* appimage = std::getenv("APPIMAGE"); appimage && *appimage) {
        std::error_code ec;
        if (fs::is_regular_file(appimage, ec)) return InstallForm::AppImage;
    }
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return InstallForm::Unknown;
    // Asked of dpkg, which owns its database: the package that holds our program file.
    const gchar* argv[] = {"dpkg-query", "--search", exe.c_str(), nullptr};
    gchar* out = nullptr;
    gint status = 0;
    // Waits for the child to exit. The answer is true once it was started and read, whatever its
    // exit status, so the status is checked separately below.
    bool answered = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                                 static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
                                 nullptr, &out, nullptr, &status, nullptr);
    shell::GChars owned(out);
    // The buffer stays null if the child could not be started, and a std::string must not be built
    // from null.
    std::string owners = out ? out : "";
    // One line per owner: "package: path", or "package:arch: path" for a package of several architectures.
    if (answered && g_spawn_check_wait_status(status, nullptr))
        for (std::string_view line : std::views::split(owners, '\n') | std::views::transform([](auto r) {
                                         return std::string_view(r.begin(), r.end());
                                     }))
            if (line.starts_with(kPackageName) && (line.substr(kPackageName.size()).starts_with(':')) &&
                line.ends_with(": " + exe.string()))
                return InstallForm::Deb;
    return InstallForm::Unknown;
}

// Only "version" and "platforms" are required. "notes" and "pub_date" may be absent or null, but a
// malformed one makes the whole manifest unusable. The entries inside "platforms" are checked
// later, by download_and_install.
shell::Result<Manifest> read_manifest(std::string_view body) {
    json doc = util::parse_json(body);
    if (doc.is_discarded())
        return shell::fail("the manifest is not JSON nested at most " + std::to_string(util::kJsonDepthLimit) + " levels deep");
    if (!doc.is_object()) return shell::fail("the manifest is not a JSON object");
    Manifest m;
    auto version = doc.find("version");
    if (version == doc.end() || !version->is_string()) return shell::fail("the manifest has no version");
    // A view into the string held by doc, valid only while doc keeps it. Removing the prefix moves
    // the view and leaves the JSON value as it was: "v1.2.3" is parsed as "1.2.3".
    std::string_view text = version->get_ref<const std::string&>();
    while (text.starts_with('v')) text.remove_prefix(1);
    auto parsed = util::SemVer::parse(text);
    if (!parsed) return shell::fail("the manifest version is not a semantic version");
    m.version = std::move(*parsed);
    if (auto notes = doc.find("notes"); notes != doc.end() && !notes->is_null()) {
        if (!notes->is_string()) return shell::fail("the manifest notes are not a text");
        m.notes = notes->get<std::string>();
    }
    if (auto date = doc.find("pub_date"); date != doc.end() && !date->is_null()) {
        // A date that is not a string becomes nullopt too, so both cases share one error.
        auto moment = date->is_string() ? util::parse_rfc3339(date->get<std::string>()) : std::nullopt;
        if (!moment) return shell::fail("the manifest pub_date is not an RFC 3339 date-time");
        m.date = *moment;
    }
    auto platforms = doc.find("platforms");
    if (platforms == doc.end() || !platforms->is_object()) return shell::fail("the manifest has no platforms");
    m.platforms = std::move(*platforms);
    return m;
}

Updater::Updater(std::vector<std::string> endpoints, std::string pubkey, util::SemVer current_version, InstallTarget install,
                 Network network)
    : endpoints_(std::move(endpoints)),
      pubkey_(std::move(pubkey)),
      current_version_(std::move(current_version)),
      install_(std::move(install)),
      network_(std::move(network)) {}

// An endpoint that fails, answers outside 2xx or sends an unusable manifest is passed over for the
// next one, and only the last reason is kept for the final error.
shell::Result<std::optional<Update>> Updater::check(std::stop_token stop) const {
    std::string last_reason = "no endpoint";
    for (const auto& endpoint : endpoints_) {
        if (stop.stop_requested()) return shell::fail("the check was stopped");
        auto request = request_over(network_, endpoint);
        request.stop = stop;
        auto response = http_get(request);
        if (!response) {
            last_reason = response.error().description;
            continue;
        }
        if (response->status < 200 || response->status > 299) {
            last_reason = "status " + std::to_string(response->status) + " from " + endpoint;
            continue;
        }
        auto manifest = read_manifest(response->body);
        if (!manifest) {
            last_reason = manifest.error() + " (" + endpoint + ")";
            continue;
        }
        // The first readable manifest ends the search even if it offers nothing newer; later
        // endpoints are not asked. Build metadata counts: with 1.2.0 running, 1.2.0 is no update
        // but 1.2.0+1 is.
        if (util::compare_with_build(manifest->version, current_version_) <= 0) return std::optional<Update>();
        return std::optional<Update>(Update{manifest->version.to_string(), std::move(manifest->notes),
                                            manifest->date, std::move(manifest->platforms)});
    }
    return shell::fail("no update endpoint answered with a usable release manifest (last: " + last_reason + ")");
}

// The checks that need no network come first, then download, sealing, signature check and install.
// Each step returns at its first failure, so install_deb is reached only with a package that
// passed verify_minisign.
shell::Status Updater::download_and_install(const Update& update, const ProgressCallback& on_chunk,
                                            const FinishedCallback& on_finished, std::stop_token stop) const {
    const InstallForm form = install_.form;
    const std::string target = platform_target();
    // Points into update.platforms, as do the url and signature iterators below, so the update has
    // to stay unchanged until this call returns.
    const json* entry = nullptr;
    // The key with the form wins over the plain one: "linux-x86_64-deb", then "linux-x86_64". An
    // entry that is not an object is skipped like a missing one.
    for (const std::string& key : {target + "-" + std::string(form_key(form)), target}) {
        auto it = update.platforms.find(key);
        if (it != update.platforms.end() && it->is_object()) {
            entry = &*it;
            break;
        }
    }
    if (!entry) return shell::fail("the release has no package for " + target);
    auto url = entry->find("url");
    auto signature = entry->find("signature");
    if (url == entry->end() || !url->is_string() || signature == entry->end() || !signature->is_string())
        return shell::fail("the release's " + target + " entry lacks its url or signature");
    auto package_url = util::Url::parse(url->get<std::string>());
    if (!package_url || package_url->scheme() != "https")
        return shell::fail("the package address is not an HTTPS address");
    // Update carries its version as text. Parsing it here makes a bad one fail before the
    // download, and install_deb needs the parsed value.
    auto announced = util::SemVer::parse(update.version);
    if (!announced) return shell::fail("the release's version " + update.version + " is not a release version");
    // Before the download: nothing is fetched that this copy could not install.
    if (form == InstallForm::AppImage)
        return shell::fail("an AppImage's own version cannot be read, so this copy of the program cannot "
                           "check what it would install and does not install updates itself");
    if (form != InstallForm::Deb)
        return shell::fail("this copy of the program was installed neither from its .deb package nor as an "
                           "AppImage, so it cannot install updates itself");

    auto request = request_over(network_, package_url->href());
    // A package gets its own body limit, timeouts and size bound; the manifest request in check()
    // keeps what request_over gave it.
    request.body_limit = kPackageBodyLimit;
    request.timeouts = package_timeouts(network_);
    request.size_bound = package_size_bound(network_);
    request.on_chunk = on_chunk;
    request.stop = stop;
    auto response = http_get(request);
    // Told apart before the general failure, so that a cancelled download is not reported as a
    // failed one.
    if (!response && response.error().kind == HttpError::Kind::Stopped) return shell::fail("the download was stopped");
    if (!response) return shell::fail("download failed: " + response.error().description);
    if (response->status < 200 || response->status > 299)
        return shell::fail("the package server answered with status " + std::to_string(response->status));
    // Says only that the body has arrived with a 2xx status; the signature check and the install
    // can still fail after it.
    if (on_finished) on_finished();

    // From here on every step reads the same sealed bytes: what is verified is what is installed.
    auto package = SealedPackage::seal(std::exchange(response->body, {}));
    // The body was moved out of the response, which is empty from here on; the bytes are read
    // through the package.
    if (!package) return std::unexpected(package.error());
    // Nothing unsigned goes further than this.
    if (auto verified = verify_minisign(package->bytes(), signature->get<std::string>(), pubkey_); !verified)
        return verified;
    // The last moment a stop is taken: a system install is never broken off.
    if (stop.stop_requested()) return shell::fail("the download was stopped");
    return install_deb(*package, *announced, current_version_, install_.deb);
}

// The earlier check's token keeps its own stop state, so it stays stopped after check_ is
// replaced. request_stop runs registered stop callbacks on this thread while mutex_ is held, so
// such a callback must not call back into the service's locking methods.
std::stop_token Service::begin_check() {
    std::lock_guard lock(mutex_);
    check_.request_stop();
    check_ = std::stop_source();
    return check_.get_token();
}

// The source stays stopped until begin_check replaces it, so a cancel is not carried over to the
// next check.
void Service::cancel_check() {
    std::lock_guard lock(mutex_);
    check_.request_stop();
}

// An engaged install_ is itself the mark that an install runs. A stopped install still holds it,
// so a new one is refused until end_install.
std::optional<std::stop_token> Service::try_begin_install() {
    std::lock_guard lock(mutex_);
    if (install_) return std::nullopt;
    return install_.emplace().get_token();
}

// For the caller that got a token, on failure as well as success. Called by one that was refused,
// it would clear the mark of the install still running.
void Service::end_install() {
    std::lock_guard lock(mutex_);
    install_.reset();
}

// Only asks: the mark remains, and an install past its last stop check runs on to its end.
void Service::cancel_install() {
    std::lock_guard lock(mutex_);
    if (install_) install_->request_stop();
}

// The new list is collected aside and stored only when every address passed, so a refused call
// leaves the former endpoints in place.
shell::Status UpdaterBuilder::set_endpoints(const std::vector<util::Url>& urls) {
    if (urls.empty()) return shell::fail("the endpoint list is empty");
    std::vector<std::string> endpoints;
    for (const auto& url : urls) {
        if (url.scheme() != "https") return shell::fail("the endpoint " + url.href() + " is not an HTTPS address");
        endpoints.push_back(url.href());
    }
    settings_.endpoints = std::move(endpoints);
    return {};
}

// Copies the settings, so the builder can be used again. The key is only checked for presence
// here; its content first matters in verify_minisign.
shell::Result<Updater> UpdaterBuilder::build() const {
    if (settings_.endpoints.empty()) return shell::fail("no endpoints are set");
    if (settings_.pubkey.empty()) return shell::fail("no public key is configured");
    return Updater(settings_.endpoints, settings_.pubkey, settings_.current_version, settings_.install, settings_.network);
}

}  // namespace updater

/*
 * Carries out the update commands on top of the registered Service. Check and install both go
 * through prepare(), which turns a channel into an Updater, and then ask that Updater for an
 * update. The check reports what it found as JSON, while the install goes on to download, install
 * and restart. Stop tokens come from the Service, so the cancel functions reach work running
 * elsewhere through it, and failures come back as whole sentences.
 */
#include "updater/commands.hpp"

#include "updater/endpoints.hpp"

namespace updater {
namespace {

constexpr std::string_view kCheckStopped = "Update check failed: the check was stopped";
constexpr std::string_view kInstallStopped = "Update install failed: the download was stopped";
constexpr std::string_view kNoService = "Updater build failed: the application-update service is not registered";

// The warning travels beside a usable updater: a failed beta lookup does not fail the preparation.
struct Prepared {
    Updater updater;
    std::optional<std::string> warning;
};

// Endpoint list, builder and build: shared by the check and the install, with the same texts.
shell::Result<Prepared> prepare(shell::App& app, const std::string& channel, std::stop_token stop) {
    Service* service = app.states().try_get<Service>();
    if (!service) return shell::fail(std::string(kNoService));
    // For the beta channel this makes a network request, so the call can block until it is
    // answered, times out or is stopped.
    auto endpoints = updater_endpoints(service->network(), channel, stop);
    if (!endpoints) return std::unexpected(endpoints.error());
    UpdaterBuilder builder = service->builder();
    if (auto set = builder.set_endpoints(endpoints->urls); !set) return shell::fail("Updater misconfigured: " + set.error());
    auto updater = builder.build();
    if (!updater) return shell::fail("Updater build failed: " + updater.error());
    return Prepared{std::move(*updater), std::move(endpoints->warning)};
}

// Absent text becomes JSON null, so the key is still present in the result.
nlohmann::ordered_json nullable(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

// Gives the install back unless the program restarts from it.
class InstallSlot {
public:
    explicit InstallSlot(Service& service) : service_(service) {}
    InstallSlot(const InstallSlot&) = delete;
    InstallSlot& operator=(const InstallSlot&) = delete;
    // Runs on every early return after the slot is taken, so a failed or stopped install does not
    // block the next one. Construct it only after try_begin_install() has succeeded, or it would
    // end an install that belongs to another caller.
    ~InstallSlot() {
        if (!kept_) service_.end_install();
    }
    void keep() { kept_ = true; }

private:
    Service& service_;
    bool kept_ = false;
};

}  // namespace

shell::Result<nlohmann::ordered_json> check_for_updates(shell::App& app, std::optional<std::string> channel,
                                                        std::stop_token stop) {
    const std::string used = channel.value_or("beta");
    Service* service = app.states().try_get<Service>();
    // The empty string never reaches the result: without the service, prepare() fails just below.
    const std::string current = service ? service->current_version().to_string() : std::string();
    auto prepared = prepare(app, used, stop);
    if (!prepared) return std::unexpected(prepared.error());
    auto found = prepared->updater.check(stop);
    // A stop surfaces as an ordinary error from check(), so the token is asked which sentence
    // applies. A stop that comes after a successful check changes nothing here.
    if (!found) return shell::fail(stop.stop_requested() ? std::string(kCheckStopped) : "Update check failed: " + found.error());

    // ordered_json keeps insertion order, so the order of these assignments is the order of the
    // keys in the answer.
    nlohmann::ordered_json result;
    const std::optional<Update>& update = *found;
    result["available"] = update.has_value();
    result["currentVersion"] = current;
    result["version"] = update ? nlohmann::ordered_json(update->version) : nlohmann::ordered_json(nullptr);
    result["notes"] = update ? nullable(update->notes) : nullptr;
    result["date"] = update && update->date ? nlohmann::ordered_json(util::format_date_text(*update->date))
                                            : nlohmann::ordered_json(nullptr);
    result["channel"] = used;
    result["warning"] = nullable(prepared->warning);
    return result;
}

std::stop_token begin_check(shell::App& app) {
    Service* service = app.states().try_get<Service>();
    // Without the service the token has no stop state and never reports a stop; the check itself
    // then fails with the missing-service sentence.
    return service ? service->begin_check() : std::stop_token();
}

void cancel_update_check(shell::App& app) {
    if (Service* service = app.states().try_get<Service>()) service->cancel_check();
}

shell::Result<void> install_update(shell::App& app, std::optional<std::string> channel) {
    Service* service = app.states().try_get<Service>();
    if (!service) return shell::fail(std::string(kNoService));
    // Two installs would write the same program at once: the second is refused before it does anything.
    auto stop = service->try_begin_install();
    if (!stop) return shell::fail("Update install failed: another update is already being installed.");
    InstallSlot slot(*service);

    // The install looks up the endpoints and the update again instead of taking over an earlier
    // check's result, so it may install a newer version than the one last reported. The lookup's
    // warning is not passed on here.
    auto prepared = prepare(app, channel.value_or("beta"), *stop);
    if (!prepared) return std::unexpected(prepared.error());
    auto found = prepared->updater.check(*stop);
    if (!found) return shell::fail(stop->stop_requested() ? std::string(kInstallStopped) : "Update check failed: " + found.error());
    if (!*found) return shell::fail("No update available.");
    // Both callbacks are empty, so no progress is reported during the download. The found update
    // is dereferenced twice, through the Result and then the optional, both tested above.
    auto installed = prepared->updater.download_and_install(
        **found, [](std::size_t, std::optional<std::uint64_t>) {}, [] {}, *stop);
    if (!installed) return shell::fail("Update install failed: " + installed.error());
    // The slot stays taken: this process only restarts from here.
    slot.keep();
    app.restart();
    return {};
}

void cancel_update_install(shell::App& app) {
    if (Service* service = app.states().try_get<Service>()) service->cancel_install();
}

}  // namespace updater

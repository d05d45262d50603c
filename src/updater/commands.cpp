#include "updater/commands.hpp"

#include "updater/endpoints.hpp"

namespace updater {
namespace {

struct Prepared {
    Updater updater;
    std::optional<std::string> warning;
};

// Endpoint list, builder and build: shared by the check and the install, with the same texts.
shell::Result<Prepared> prepare(shell::App& app, const std::string& channel) {
    auto endpoints = updater_endpoints(channel);
    if (!endpoints) return std::unexpected(endpoints.error());
    Service* service = app.states().try_get<Service>();
    if (!service) return shell::fail("Updater build failed: the application-update service is not registered");
    UpdaterBuilder builder = service->builder();
    if (auto set = builder.set_endpoints(endpoints->urls); !set) return shell::fail("Updater misconfigured: " + set.error());
    auto updater = builder.build();
    if (!updater) return shell::fail("Updater build failed: " + updater.error());
    return Prepared{std::move(*updater), std::move(endpoints->warning)};
}

nlohmann::ordered_json nullable(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

shell::Result<nlohmann::ordered_json> check_for_updates(shell::App& app, std::optional<std::string> channel) {
    const std::string used = channel.value_or("beta");
    Service* service = app.states().try_get<Service>();
    const std::string current = service ? service->current_version().to_string() : std::string();
    auto prepared = prepare(app, used);
    if (!prepared) return std::unexpected(prepared.error());
    auto found = prepared->updater.check();
    if (!found) return shell::fail("Update check failed: " + found.error());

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

shell::Result<void> install_update(shell::App& app, std::optional<std::string> channel) {
    auto prepared = prepare(app, channel.value_or("beta"));
    if (!prepared) return std::unexpected(prepared.error());
    auto found = prepared->updater.check();
    if (!found) return shell::fail("Update check failed: " + found.error());
    if (!*found) return shell::fail("No update available.");

    // Two installs would write the same program at once; the second one is refused.
    Service& service = app.state<Service>();
    if (!service.try_begin_install()) return shell::fail("Update install failed: another update is already being installed.");
    auto installed = prepared->updater.download_and_install(**found, [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
    if (!installed) {
        service.end_install();
        return shell::fail("Update install failed: " + installed.error());
    }
    // The flag stays set: this process only restarts from here.
    app.restart();
    return {};
}

shell::Status register_service(shell::App& app, const nlohmann::ordered_json& updater_object,
                               const util::SemVer& current_version) {
    auto settings = read_service_settings(updater_object, current_version);
    if (!settings) return std::unexpected(settings.error());
    app.states().manage<Service>(std::move(*settings));
    return {};
}

}  // namespace updater

// The host commands check_for_updates and install_update; both run on the asynchronous runtime.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/app.hpp"
#include "updater/service.hpp"

namespace updater {

// The UpdateCheckResult: available, currentVersion, version, notes, date, channel, warning (in this order).
shell::Result<nlohmann::ordered_json> check_for_updates(shell::App& app, std::optional<std::string> channel);

// Answers only on failure: after a successful install the program restarts.
shell::Result<void> install_update(shell::App& app, std::optional<std::string> channel);

// Registers the application-update service as application-wide state, from the configuration's updater object.
shell::Status register_service(shell::App& app, const nlohmann::ordered_json& updater_object,
                               const util::SemVer& current_version);

}  // namespace updater

// The host commands check_for_updates and install_update, which run on the asynchronous runtime's network
// workers, and the two that end them, answered at once.
#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/app.hpp"
#include "updater/service.hpp"

namespace updater {

// The UpdateCheckResult: available, currentVersion, version, notes, date, channel, warning (in this order).
// A stopped check answers "Update check failed: the check was stopped".
shell::Result<nlohmann::ordered_json> check_for_updates(shell::App& app, std::optional<std::string> channel,
                                                        std::stop_token stop = {});

// One check at a time: the stop of a check that is about to start, which ends the one before, queued or
// running. Taken when the command arrives, so a check waiting for a worker is ended too.
std::stop_token begin_check(shell::App& app);
// cancel_update_check: the About dialog closed, so the running check ends.
void cancel_update_check(shell::App& app);

// Answers only on failure: after a successful install the program restarts. A second install is refused
// while one runs.
shell::Result<void> install_update(shell::App& app, std::optional<std::string> channel);
// cancel_update_install: the running install ends ("Update install failed: the download was stopped"),
// unless the system install has begun, which always runs to its end.
void cancel_update_install(shell::App& app);

}  // namespace updater

// The logging service: one process-wide set of sinks (standard output and the log file under the user's
// data folder), one logger per target. Every line shows time, target, level and message.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/spdlog.h>

namespace shell::log {

// Default settings: stdout plus "<data folder>/logs/<product name>.log", level trace.
void install_default(const std::string& data_folder, std::string_view product_name);
// Replaces every sink, e.g. with an in-memory one in a test.
void install_sinks(std::vector<spdlog::sink_ptr> sinks, spdlog::level::level_enum level = spdlog::level::trace);
// The logger of a target ("app_lib::platform::linux"); created on first use with the current sinks.
std::shared_ptr<spdlog::logger> target(std::string_view name);

}  // namespace shell::log

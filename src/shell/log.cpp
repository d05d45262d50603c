/*
 * Holds one process-wide list of sinks and builds named loggers over it. The factory at the end
 * fills the list through install_default, and target then hands out loggers that copy the sinks
 * installed at that moment. One mutex covers both the list and the get-or-register step in
 * spdlog's own registry.
 */
#include "shell/log.hpp"

#include <mutex>
#include <vector>

#include <glib.h>
#include <glib/gstdio.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>


namespace shell::log {

namespace {

struct Sinks {
    std::mutex mutex;
    std::vector<spdlog::sink_ptr> sinks;
    spdlog::level::level_enum level = spdlog::level::trace;
};

Sinks& sinks() {
    static Sinks s;
    return s;
}

constexpr const char* line_pattern = "[%Y-%m-%d][%H:%M:%S][%n][%^%l%$] %v";

}  // namespace

void install_sinks(std::vector<spdlog::sink_ptr> list, spdlog::level::level_enum level) {
    auto& s = sinks();
    std::lock_guard lock(s.mutex);
    for (auto& sink : list) sink->set_pattern(line_pattern);
    s.sinks = std::move(list);
    s.level = level;
    // Forgets the registered loggers, so the next target call builds one over the new sinks; a
    // logger that a caller still holds keeps writing to the old ones.
    spdlog::drop_all();
}

void install_default(const std::string& data_folder, std::string_view product_name) {
    std::vector<spdlog::sink_ptr> list{std::make_shared<spdlog::sinks::stdout_sink_mt>()};
    std::string dir = data_folder + "/logs";
    // Zero also when the folder already exists.
    if (g_mkdir_with_parents(dir.c_str(), 0700) == 0) {
        try {
            list.push_back(std::make_shared<spdlog::sinks::basic_file_sink_mt>(dir + "/" + std::string(product_name) + ".log"));
        } catch (const spdlog::spdlog_ex&) {
            // No log file, but the program runs; stdout still has every line.
        }
    }
    install_sinks(std::move(list));
}

std::shared_ptr<spdlog::logger> target(std::string_view name) {
    auto& s = sinks();
    std::lock_guard lock(s.mutex);
    std::string key(name);
    // Must stay under the lock with the registration below: spdlog throws when a name is
    // registered twice.
    if (auto existing = spdlog::get(key)) return existing;
    auto logger = std::make_shared<spdlog::logger>(key, s.sinks.begin(), s.sinks.end());
    logger->set_level(s.level);
    logger->flush_on(spdlog::level::trace);
    spdlog::register_logger(logger);
    return logger;
}

}  // namespace shell::log

#include "context.hpp"
#include "shell/services.hpp"

namespace shell::services {

ServiceFactory logging() {
    return [](App&, const config::Context& ctx) -> Result<std::unique_ptr<Plugin>> {
        log::install_default(ctx.folders.data, ctx.config.product_name);
        return nullptr;
    };
}

}  // namespace shell::services

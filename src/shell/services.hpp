// The platform services the shell's default builder registers, each started when the application is built.
#pragma once

#include "shell/builder.hpp"

namespace shell::services {

ServiceFactory logging();  // stdout and the log file, default settings
ServiceFactory file_system();
ServiceFactory dialog();
ServiceFactory opener();
ServiceFactory clipboard();

}  // namespace shell::services

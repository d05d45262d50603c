// The platform services the application registers, each started by the shell when the application is built.
#pragma once

#include "shell/builder.hpp"

namespace shell::services {

ServiceFactory logging();  // stdout and the log file, default settings
ServiceFactory file_system();
ServiceFactory dialog();
ServiceFactory opener();
ServiceFactory clipboard();

}  // namespace shell::services

// Start-up: assembles the application in its fixed order and hands the main thread to the event loop.
#pragma once

#include "shell/app.hpp"

namespace lib {

// Does not come back in normal operation: the process ends with the event loop's exit code.
[[noreturn]] void run();

// The setup hook: session step, menu bar, then the command line's files to the intake.
shell::Status setup_app(shell::App& app);

}  // namespace lib

// Start-up: assembles the application in its fixed order and hands the main thread to the event loop.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "shell/app.hpp"
#include "shell/assets.hpp"
#include "shell/builder.hpp"

namespace hooks {
struct TestHooks;  // hooks/hooks.hpp
}

namespace lib {

// What a program is linked from besides this library, handed in by its main: the shell it runs on, the front
// end built into it and, in the test program alone, its switches.
struct Program {
    std::unique_ptr<shell::Builder> shell;
    shell::AssetTable assets;
    std::span<const std::uint8_t> window_icon;  // 32 × 32 RGBA
    const hooks::TestHooks* test = nullptr;     // lives as long as the process
};

// Does not come back in normal operation: the process ends with the event loop's exit code.
[[noreturn]] void run(Program program);

// The setup hook: session step, menu bar, then the command line's files to the intake.
shell::Status setup_app(shell::App& app);

}  // namespace lib

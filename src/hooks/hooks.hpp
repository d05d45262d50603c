// Switches that only the test program has: its main reads them and hands them to lib::run with the rest of
// the program, which passes each to its reader (the context build, the updater, the shell's automation). The
// program users run hands none, and no variable or argument reaches them from outside, so its feed, trusted
// roots and signing key are the compiled-in ones and nothing can drive it.
#pragma once

#include <functional>

#include "updater/service.hpp"

namespace shell {
class Automation;  // shell/gtk/automation.hpp
}

namespace hooks {

struct TestHooks {
    // Runs first in the context build; a throw there is a failed build.
    std::function<void()> before_context;
    // The updater's feed origin, trusted roots, time-out, signing key and package tools.
    updater::Overrides updater;
    // Lets WebDriver drive the shell.
    shell::Automation* automation = nullptr;
};

}  // namespace hooks

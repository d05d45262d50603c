// Accelerator texts of menu items: modifiers and a key joined by "+", "CmdOrCtrl" being Control on Linux.
#pragma once

#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace shell {

struct Accelerator {
    bool control = false, shift = false, alt = false, super = false;
    std::string key;  // a single character in lower case ("s"), or a key name ("F11", "Delete")
};

Result<Accelerator> parse_accelerator(std::string_view text);

// The form GTK's accelerator parser reads: "<Control><Shift>s".
std::string gtk_accelerator_text(const Accelerator& accelerator);

}  // namespace shell

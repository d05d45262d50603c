// The Linux session step of start-up: records the session kind, centres "main", hints at the Wayland fallback.
#pragma once

#include "shell/app.hpp"

// GNU dialects predefine `linux` as a macro; the namespace needs the plain word.
#ifdef linux
#undef linux
#endif

namespace platform::linux {

inline constexpr std::string_view log_target = "app_lib::platform::linux";

// Always succeeds.
shell::Status setup(shell::App& app);

}  // namespace platform::linux

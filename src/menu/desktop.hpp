// The menu bar of the window "main" and the host events its own items broadcast.
#pragma once

#include <string>

#include "shell/app.hpp"

namespace menu::desktop {

// File, Edit, Window and Help. The shell labels and carries out the predefined items itself.
shell::Result<shell::Menu> build_menu(shell::App& app);

// The application's menu-event listener: broadcasts the host event of one of the seven own items while "main"
// exists; any other id does nothing.
void handle_menu_event(shell::App& app, const std::string& id);

}  // namespace menu::desktop

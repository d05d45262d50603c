// Links out of the program: the one rule for what a followed link in any of the shell's views may open outside,
// and the hand-over to the system's handler.
#pragma once

#include <string>
#include <string_view>

namespace shell::gtk {

// A mail, phone or web address: the only links the system's handler is given.
bool is_external_link(std::string_view uri);

// Opens `uri` with the system's handler; a failure is logged.
void open_external(const std::string& uri);

}  // namespace shell::gtk

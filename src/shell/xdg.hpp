// The user's base folders as the XDG rules name them. Read from the environment at each call: GLib's own
// answers are cached from the first call, and a test gives the program a fresh HOME.
#pragma once

#include <string>

namespace shell::xdg {

// $XDG_DATA_HOME when absolute, else ~/.local/share.
std::string data_home();
// $XDG_CACHE_HOME when absolute, else ~/.cache.
std::string cache_home();
// $XDG_RUNTIME_DIR when absolute, else the cache folder.
std::string runtime_dir_or_cache();

}  // namespace shell::xdg

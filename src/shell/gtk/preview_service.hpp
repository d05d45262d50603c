// The preview's commands (preview_protocol.hpp): the app page places and feeds its own window's preview view.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "shell/gtk/preview_view.hpp"
#include "shell/plugin.hpp"

namespace shell::gtk {

// `preview_of`: the preview view of the window with that label, or none.
std::unique_ptr<Plugin> preview_service(std::function<PreviewView*(std::string_view window_label)> preview_of);

}  // namespace shell::gtk

// The native menu bar of a window, drawn from the application's menu data.
#pragma once

#include <functional>
#include <string>

#include <gtk/gtk.h>

#include "shell/app.hpp"

namespace shell::gtk {

// Called with the id of an own item when the user picks it (or presses its accelerator).
using MenuActivated = std::function<void(const std::string& id)>;

// Builds the menu bar for `menu`, registers its accelerators in `accel_group` and packs it at the top of
// `container` (the window's vertical box). Predefined items get their label, accelerator and action here.
// Returns the menu-bar widget, or the sentence saying why it cannot be built.
Result<GtkWidget*> install_menu_bar(GtkWindow* window, GtkBox* container, GtkAccelGroup* accel_group, const Menu& menu,
                                    MenuActivated on_activate);

}  // namespace shell::gtk

// A window's own title (the X window's name, the taskbar's entry) follows the title of the page it shows.
#pragma once

#include <string>

#include <webkit2/webkit2.h>

namespace shell::gtk {

// From now on the window that holds `view` carries the title of its page, and `fallback` while it has none.
void follow_page_title(WebKitWebView* view, std::string fallback);

}  // namespace shell::gtk

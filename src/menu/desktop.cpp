/*
 * Builds the menu bar as plain data and turns a chosen item's id into a host event for the page.
 * The two halves meet only in the id strings: build_menu writes them into the items, and
 * handle_menu_event looks them up in kMenuEvents.
 */
#include "menu/desktop.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "shell/host_protocol.hpp"

namespace menu::desktop {

namespace {

using Kind = shell::MenuItem::Kind;

shell::MenuItem item(Kind kind, std::string id, std::string label, std::string accelerator,
                     std::vector<shell::MenuItem> children = {}) {
    shell::MenuItem out;
    out.kind = kind;
    out.id = std::move(id);
    out.label = std::move(label);
    out.accelerator = std::move(accelerator);
    out.children = std::move(children);
    return out;
}
shell::MenuItem own(std::string id, std::string label, std::string accelerator = {}) {
    return item(Kind::Own, std::move(id), std::move(label), std::move(accelerator));
}
// The id stays empty, so a predefined item can never match an entry of kMenuEvents.
shell::MenuItem predefined(Kind kind, std::string label = {}) { return item(kind, {}, std::move(label), {}); }
shell::MenuItem separator() { return predefined(Kind::Separator); }
shell::MenuItem submenu(std::string title, std::vector<shell::MenuItem> children) {
    return item(Kind::Submenu, {}, std::move(title), {}, std::move(children));
}

namespace event = shell::host_protocol::event;

// Each id must be spelled exactly as in build_menu. An item whose id has no entry here still
// appears in the menu, but choosing it does nothing and reports nothing. A new entry also needs
// the array size raised.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kMenuEvents{{
    {"file_open", event::file_open},
    {"file_save", event::file_save},
    {"file_save_as", event::file_save_as},
    {"file_export", event::file_export},
    {"file_close", event::file_close},
    {"about", event::show_about},
    {"check_updates", event::check_updates},
}};

}  // namespace

// No step here returns an error; the Result type is what setup_app checks before it installs the
// menu.
shell::Result<shell::Menu> build_menu(shell::App&) {
    shell::Menu menu;
    menu.submenus.push_back(submenu("File", {
        own("file_open", "Open\u2026", "CmdOrCtrl+O"),
        separator(),
        own("file_save", "Save", "CmdOrCtrl+S"),
        own("file_save_as", "Save As\u2026", "CmdOrCtrl+Shift+S"),
        separator(),
        own("file_export", "Export ZIP\u2026", "CmdOrCtrl+Shift+E"),
        separator(),
        own("file_close", "Close", "CmdOrCtrl+W"),
        separator(),
        predefined(Kind::Quit, "Quit Tovrin Quillpane"),
    }));
    menu.submenus.push_back(submenu("Edit", {
        predefined(Kind::Undo),
        predefined(Kind::Redo),
        separator(),
        predefined(Kind::Cut),
        predefined(Kind::Copy),
        predefined(Kind::Paste),
        predefined(Kind::SelectAll),
    }));
    menu.submenus.push_back(submenu("Window", {
        predefined(Kind::Minimize),
        predefined(Kind::Maximize),
        predefined(Kind::Fullscreen),
    }));
    menu.submenus.push_back(submenu("Help", {
        own("about", "About Tovrin Quillpane"),
        own("check_updates", "Check for Updates\u2026"),
    }));
    return menu;
}

void handle_menu_event(shell::App& app, const std::string& id) {
    if (app.get_window("main") == nullptr) return;
    // Inside the loop, item and event name the pair's two halves and hide the function and the
    // namespace alias of the same names. For "file_save" the second entry matches,
    // event::file_save goes out with a null payload, and the search ends.
    for (const auto& [item, event] : kMenuEvents) {
        if (item == id) {
            (void)app.emit(event, nullptr);
            return;
        }
    }
}

}  // namespace menu::desktop

/*
 * Pins down the menu bar, the events its items send and the syntax of its shortcuts. The bar is
 * built against a fake application and flattened into comparable rows, so an added, moved or
 * renamed item fails the test. Menu ids are then fed to the event handler, and the events recorded
 * by the fake show which ids are acted on and that a window labelled "main" is required.
 */
#include <gtest/gtest.h>

#include "fake_shell.hpp"
#include "menu/desktop.hpp"
#include "shell/host_protocol.hpp"

namespace {

using Kind = shell::MenuItem::Kind;
using testing_shell::FakeApp;

// The part of a menu item that differs between entries; the remaining properties are checked while
// the rows are made.
struct Row {
    Kind kind;
    std::string id, label, accelerator;
};

// Besides copying, it expects each item to be enabled and without children, since a Row has no
// field in which such a difference would show.
std::vector<Row> rows(const shell::MenuItem& submenu) {
    std::vector<Row> out;
    for (const auto& i : submenu.children) {
        EXPECT_TRUE(i.enabled);
        EXPECT_TRUE(i.children.empty());
        out.push_back({i.kind, i.id, i.label, i.accelerator});
    }
    return out;
}

// Needed by EXPECT_EQ on vectors of rows; being in the same namespace as Row, it is found from
// inside the library's comparison.
bool operator==(const Row& a, const Row& b) {
    return a.kind == b.kind && a.id == b.id && a.label == b.label && a.accelerator == b.accelerator;
}

TEST(Menu, BarHasFourMenusWithTheirItemsInOrder) {
    FakeApp app;
    auto menu = menu::desktop::build_menu(app);
    ASSERT_TRUE(menu);
    // Stops the test here if the number is wrong, because the menus are indexed from 0 to 3 below.
    ASSERT_EQ(menu->submenus.size(), 4u);
    std::vector<std::string> titles;
    for (const auto& s : menu->submenus) {
        EXPECT_EQ(s.kind, Kind::Submenu);
        EXPECT_TRUE(s.enabled);
        titles.push_back(s.label);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "Window", "Help"}));

    const std::string ellipsis = "\xE2\x80\xA6";  // U+2026, one character
    // Items of kind Own carry the id that the event handler receives. Quit has its own label but
    // no id, so choosing it does not go through that table of ids.
    EXPECT_EQ(rows(menu->submenus[0]), (std::vector<Row>{
                                           {Kind::Own, "file_open", "Open" + ellipsis, "CmdOrCtrl+O"},
                                           {Kind::Separator, "", "", ""},
                                           {Kind::Own, "file_save", "Save", "CmdOrCtrl+S"},
                                           {Kind::Own, "file_save_as", "Save As" + ellipsis, "CmdOrCtrl+Shift+S"},
                                           {Kind::Separator, "", "", ""},
                                           {Kind::Own, "file_export", "Export ZIP" + ellipsis, "CmdOrCtrl+Shift+E"},
                                           {Kind::Separator, "", "", ""},
                                           {Kind::Own, "file_close", "Close", "CmdOrCtrl+W"},
                                           {Kind::Separator, "", "", ""},
                                           {Kind::Quit, "", "Quit Tovrin Quillpane", ""},
                                       }));
    // The items here and in the Window menu are described by their kind alone; id, label and
    // accelerator stay empty.
    EXPECT_EQ(rows(menu->submenus[1]), (std::vector<Row>{
                                           {Kind::Undo, "", "", ""},
                                           {Kind::Redo, "", "", ""},
                                           {Kind::Separator, "", "", ""},
                                           {Kind::Cut, "", "", ""},
                                           {Kind::Copy, "", "", ""},
                                           {Kind::Paste, "", "", ""},
                                           {Kind::SelectAll, "", "", ""},
                                       }));
    EXPECT_EQ(rows(menu->submenus[2]), (std::vector<Row>{
                                           {Kind::Minimize, "", "", ""},
                                           {Kind::Maximize, "", "", ""},
                                           {Kind::Fullscreen, "", "", ""},
                                       }));
    EXPECT_EQ(rows(menu->submenus[3]), (std::vector<Row>{
                                           {Kind::Own, "about", "About Tovrin Quillpane", ""},
                                           {Kind::Own, "check_updates", "Check for Updates" + ellipsis, ""},
                                       }));
}

TEST(Menu, OwnIdsBroadcastTheirEventsWithNullPayload) {
    namespace event = shell::host_protocol::event;
    // Ids and event names do not follow one pattern, "about" for example maps to show_about, so
    // each pair is written out.
    const std::pair<const char*, std::string_view> table[] = {
        {"file_open", event::file_open},         {"file_save", event::file_save},
        {"file_save_as", event::file_save_as},   {"file_export", event::file_export},
        {"file_close", event::file_close},       {"about", event::show_about},
        {"check_updates", event::check_updates},
    };
    // A new application for each id keeps the count at one event and ties that event to its id.
    for (const auto& [id, event] : table) {
        FakeApp app;
        app.add_window("main");
        menu::desktop::handle_menu_event(app, id);
        ASSERT_EQ(app.emitted.size(), 1u) << id;
        EXPECT_EQ(app.emitted[0].first, event);
        EXPECT_TRUE(app.emitted[0].second.is_null());
    }
}

TEST(Menu, OtherIdsAndMissingMainSendNothing) {
    FakeApp app;
    app.add_window("main");
    // Ids are matched exactly: a different case, a hyphen or a trailing space is enough to be
    // ignored, and so is the name of an event used as an id.
    for (const char* id : {"File_Open", "FILE_SAVE", "file-save", "file_save ", "About", "quit", "edit", "", "cut",
                           "quillpane:file-open"})
        menu::desktop::handle_menu_event(app, id);
    EXPECT_TRUE(app.emitted.empty());

    FakeApp without_main;
    // A window exists but none is called "main", and then even valid ids send nothing.
    without_main.add_window("other");
    for (const char* id : {"file_open", "file_close", "about", "check_updates"})
        menu::desktop::handle_menu_event(without_main, id);
    EXPECT_TRUE(without_main.emitted.empty());
}

}  // namespace

#include "shell/accelerator.hpp"

namespace {

// Parses a shortcut and writes it back in GTK's form, with modifiers in angle brackets and letters
// in lower case: "CmdOrCtrl+Shift+S" becomes "<Control><Shift>s". Names of modifiers are read in
// whichever case they come.
TEST(Accelerator, ParsesTheMenuSyntax) {
    struct Case {
        const char* text;
        const char* gtk;
    } cases[] = {
        {"CmdOrCtrl+O", "<Control>o"},           {"CmdOrCtrl+Shift+S", "<Control><Shift>s"},
        {"CommandOrControl+W", "<Control>w"},    {"Ctrl+Shift+E", "<Control><Shift>e"},
        {"Alt+F4", "<Alt>F4"},                   {"Super+1", "<Super>1"},
        {"F11", "F11"},                          {"cmdorctrl+shift+x", "<Control><Shift>x"},
    };
    for (const auto& c : cases) {
        auto a = shell::parse_accelerator(c.text);
        ASSERT_TRUE(a) << c.text;
        EXPECT_EQ(shell::gtk_accelerator_text(*a), c.gtk) << c.text;
    }
    // Refused are an empty text, a missing key after the last plus, an unknown modifier and a key
    // name with a space in it.
    for (const char* bad : {"", "CmdOrCtrl+", "Hyper+S", "CmdOrCtrl++", "Ctrl+Page Up"})
        EXPECT_FALSE(shell::parse_accelerator(bad)) << bad;
}

}  // namespace

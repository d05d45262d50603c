// The native menu bar. On Linux it shows the program's own items, separators, the four editing items and the
// three window items; Undo, Redo and Quit stay in the menu data but are not drawn.
#include "shell/gtk/menu_bar.hpp"

#include <webkit2/webkit2.h>

#include "shell/accelerator.hpp"
#include "shell/glib_ptr.hpp"

namespace shell::gtk {

namespace {

using Kind = MenuItem::Kind;

struct Activation {
    std::string id;
    MenuActivated callback;
};

// What every item of one menu bar is built with.
struct Building {
    GtkWindow* window;  // where the predefined items act; a menu item's own toplevel is its popup
    GtkAccelGroup* group;
    const MenuActivated& on_activate;
};

// The web view that has the keyboard focus (the app page or the preview), if one has.
WebKitWebView* focused_view(GtkWindow* window) {
    GtkWidget* focus = gtk_window_get_focus(window);
    return focus && WEBKIT_IS_WEB_VIEW(focus) ? WEBKIT_WEB_VIEW(focus) : nullptr;
}

void run_editing_command(GtkWindow* window, const char* command) {
    if (WebKitWebView* view = focused_view(window)) webkit_web_view_execute_editing_command(view, command);
}

// The editors keep a selection of their own, which the engine's Select All command does not reach (it selects
// inside the editor's hidden text field); the key does, as it reaches every view's own handling when pressed.
void press_select_all(GtkWindow* window) {
    GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(window));
    if (!target || !focused_view(window)) return;
    GdkDisplay* display = gdk_window_get_display(target);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (!gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_a, &keys, &count)) return;
    GOwned<GdkKeymapKey, g_free> owned_keys(keys);
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GOwned<GdkEvent, gdk_event_free> event(gdk_event_new(type));
        event->key.window = GDK_WINDOW(g_object_ref(target));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.state = GDK_CONTROL_MASK;
        event->key.keyval = GDK_KEY_a;
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        event->key.group = static_cast<guint8>(keys[0].group);
        if (keyboard) gdk_event_set_device(event.get(), keyboard);
        gtk_main_do_event(event.get());
    }
}

bool window_is(GtkWindow* window, GdkWindowState state) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    return gdk && (gdk_window_get_state(gdk) & state);
}

struct PredefinedItem {
    Kind kind;
    const char* label;  // "_" marks the mnemonic
    guint key;          // the Ctrl shortcut shown beside the label, 0 for none
    void (*act)(GtkWindow*);
};
// The editing items show their shortcut text only: their keys are not registered, so they reach the page like
// any key. Picked from the menu, each does its work in the focused view; no menu event goes to the page.
// Minimize shows no shortcut: its key stays the editors' own.
constexpr PredefinedItem kPredefinedItems[] = {
    {Kind::Cut, "Cu_t", GDK_KEY_x, [](GtkWindow* w) { run_editing_command(w, WEBKIT_EDITING_COMMAND_CUT); }},
    {Kind::Copy, "_Copy", GDK_KEY_c, [](GtkWindow* w) { run_editing_command(w, WEBKIT_EDITING_COMMAND_COPY); }},
    {Kind::Paste, "_Paste", GDK_KEY_v, [](GtkWindow* w) { run_editing_command(w, WEBKIT_EDITING_COMMAND_PASTE); }},
    {Kind::SelectAll, "Select _All", GDK_KEY_a, &press_select_all},
    {Kind::Minimize, "_Minimize", 0, [](GtkWindow* w) { gtk_window_iconify(w); }},
    {Kind::Maximize, "Ma_ximize", 0,
     [](GtkWindow* w) { window_is(w, GDK_WINDOW_STATE_MAXIMIZED) ? gtk_window_unmaximize(w) : gtk_window_maximize(w); }},
    {Kind::Fullscreen, "Toggle Full Screen", 0,
     [](GtkWindow* w) {
         window_is(w, GDK_WINDOW_STATE_FULLSCREEN) ? gtk_window_unfullscreen(w) : gtk_window_fullscreen(w);
     }},
};

Status add_accelerator(GtkWidget* item, GtkAccelGroup* group, const std::string& text) {
    if (text.empty()) return {};
    auto parsed = parse_accelerator(text);
    if (!parsed) return fail(parsed.error());
    guint key = 0;
    GdkModifierType mods{};
    gtk_accelerator_parse(gtk_accelerator_text(*parsed).c_str(), &key, &mods);
    if (key == 0) return fail("invalid accelerator `" + text + "`");
    gtk_widget_add_accelerator(item, "activate", group, key, mods, GTK_ACCEL_VISIBLE);
    return {};
}

// A widget this code holds (its floating reference sunk) until a container takes it.
using Widget = GPtr<GtkWidget>;

Widget sunk(GtkWidget* widget) { return Widget(GTK_WIDGET(g_object_ref_sink(widget))); }

Result<Widget> build_own(const Building& b, const MenuItem& item) {
    Widget widget = sunk(gtk_menu_item_new_with_label(item.label.c_str()));
    if (auto added = add_accelerator(widget.get(), b.group, item.accelerator); !added) return fail(added.error());
    gtk_widget_set_sensitive(widget.get(), item.enabled);
    g_signal_connect_data(widget.get(), "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                              auto* a = static_cast<Activation*>(data);
                              if (a->callback) a->callback(a->id);
                          }),
                          new Activation{item.id, b.on_activate},
                          [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); }, GConnectFlags{});
    return widget;
}

Widget build_predefined(const Building& b, const PredefinedItem& p) {
    Widget widget = sunk(gtk_menu_item_new_with_mnemonic(p.label));
    if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget.get())); p.key && GTK_IS_ACCEL_LABEL(label))
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), p.key, GDK_CONTROL_MASK);
    struct Action {
        void (*act)(GtkWindow*);
        GtkWindow* window;
    };
    g_signal_connect_data(widget.get(), "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                              auto* a = static_cast<Action*>(data);
                              a->act(a->window);
                          }),
                          new Action{p.act, b.window}, [](gpointer data, GClosure*) { delete static_cast<Action*>(data); },
                          GConnectFlags{});
    return widget;
}

// None for a kind that is not drawn on Linux.
Result<Widget> build_item(const Building& b, const MenuItem& item);

Result<Widget> build_submenu(const Building& b, const MenuItem& item) {
    Widget top = sunk(gtk_menu_item_new_with_label(item.label.c_str()));
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(menu), b.group);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top.get()), menu);
    for (const auto& child : item.children) {
        auto built = build_item(b, child);
        if (!built) return built;
        if (*built) gtk_menu_shell_append(GTK_MENU_SHELL(menu), built->get());
    }
    gtk_widget_set_sensitive(top.get(), item.enabled);
    return top;
}

Result<Widget> build_item(const Building& b, const MenuItem& item) {
    switch (item.kind) {
        case Kind::Own: return build_own(b, item);
        case Kind::Submenu: return build_submenu(b, item);
        case Kind::Separator: return sunk(gtk_separator_menu_item_new());
        default:
            for (const auto& p : kPredefinedItems)
                if (p.kind == item.kind) return build_predefined(b, p);
            return Widget();
    }
}

}  // namespace

Result<GtkWidget*> install_menu_bar(GtkWindow* window, GtkBox* container, GtkAccelGroup* accel_group, const Menu& menu,
                                    MenuActivated on_activate) {
    const Building b{window, accel_group, on_activate};
    Widget bar = sunk(gtk_menu_bar_new());
    for (const auto& sub : menu.submenus) {
        if (sub.kind != Kind::Submenu) return fail("a menu bar entry must be a submenu: " + sub.label);
        auto built = build_submenu(b, sub);
        if (!built) return fail(built.error());
        gtk_menu_shell_append(GTK_MENU_SHELL(bar.get()), built->get());
    }
    gtk_box_pack_start(container, bar.get(), FALSE, FALSE, 0);
    gtk_box_reorder_child(container, bar.get(), 0);
    gtk_widget_show_all(bar.get());
    return bar.get();  // the box holds it
}

}  // namespace shell::gtk

// The native menu bar. On Linux it shows the program's own items, separators and the four editing items;
// the other predefined kinds stay in the menu data but are not drawn.
#include "shell/gtk/menu_bar.hpp"

#include "shell/accelerator.hpp"
#include "shell/glib_ptr.hpp"

namespace shell::gtk {

namespace {

using Kind = MenuItem::Kind;

struct Activation {
    std::string id;
    MenuActivated callback;
};

struct EditingItem {
    Kind kind;
    const char* label;  // "_" marks the mnemonic
    guint key;
};
// These show their shortcut text only: their keys are not registered, so they reach the page like any key.
constexpr EditingItem kEditingItems[] = {
    {Kind::Cut, "Cu_t", GDK_KEY_x},
    {Kind::Copy, "_Copy", GDK_KEY_c},
    {Kind::Paste, "_Paste", GDK_KEY_v},
    {Kind::SelectAll, "Select _All", GDK_KEY_a},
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

Result<Widget> build_own(GtkAccelGroup* group, const MenuItem& item, const MenuActivated& on_activate) {
    Widget widget = sunk(gtk_menu_item_new_with_label(item.label.c_str()));
    if (auto added = add_accelerator(widget.get(), group, item.accelerator); !added) return fail(added.error());
    gtk_widget_set_sensitive(widget.get(), item.enabled);
    g_signal_connect_data(widget.get(), "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                              auto* a = static_cast<Activation*>(data);
                              if (a->callback) a->callback(a->id);
                          }),
                          new Activation{item.id, on_activate},
                          [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); }, GConnectFlags{});
    return widget;
}

Widget build_editing(const EditingItem& e) {
    Widget widget = sunk(gtk_menu_item_new_with_mnemonic(e.label));
    if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget.get())); GTK_IS_ACCEL_LABEL(label))
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), e.key, GDK_CONTROL_MASK);
    return widget;
}

// None for a kind that is not drawn on Linux.
Result<Widget> build_item(GtkAccelGroup* group, const MenuItem& item, const MenuActivated& on_activate);

Result<Widget> build_submenu(GtkAccelGroup* group, const MenuItem& item, const MenuActivated& on_activate) {
    Widget top = sunk(gtk_menu_item_new_with_label(item.label.c_str()));
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(menu), group);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top.get()), menu);
    for (const auto& child : item.children) {
        auto built = build_item(group, child, on_activate);
        if (!built) return built;
        if (*built) gtk_menu_shell_append(GTK_MENU_SHELL(menu), built->get());
    }
    gtk_widget_set_sensitive(top.get(), item.enabled);
    return top;
}

Result<Widget> build_item(GtkAccelGroup* group, const MenuItem& item, const MenuActivated& on_activate) {
    switch (item.kind) {
        case Kind::Own: return build_own(group, item, on_activate);
        case Kind::Submenu: return build_submenu(group, item, on_activate);
        case Kind::Separator: return sunk(gtk_separator_menu_item_new());
        default:
            for (const auto& e : kEditingItems)
                if (e.kind == item.kind) return build_editing(e);
            return Widget();
    }
}

}  // namespace

Result<GtkWidget*> install_menu_bar(GtkWindow*, GtkBox* container, GtkAccelGroup* accel_group, const Menu& menu,
                                    MenuActivated on_activate) {
    Widget bar = sunk(gtk_menu_bar_new());
    for (const auto& sub : menu.submenus) {
        if (sub.kind != Kind::Submenu) return fail("a menu bar entry must be a submenu: " + sub.label);
        auto built = build_submenu(accel_group, sub, on_activate);
        if (!built) return fail(built.error());
        gtk_menu_shell_append(GTK_MENU_SHELL(bar.get()), built->get());
    }
    gtk_box_pack_start(container, bar.get(), FALSE, FALSE, 0);
    gtk_box_reorder_child(container, bar.get(), 0);
    gtk_widget_show_all(bar.get());
    return bar.get();  // the box holds it
}

}  // namespace shell::gtk

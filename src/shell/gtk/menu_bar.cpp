// The native menu bar. On Linux it shows the program's own items, separators and the four editing items;
// the other predefined kinds stay in the menu data but are not drawn.
#include "shell/gtk/menu_bar.hpp"

#include "shell/accelerator.hpp"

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

Result<GtkWidget*> build_own(GtkAccelGroup* group, const MenuItem& item, const MenuActivated& on_activate) {
    GtkWidget* widget = gtk_menu_item_new_with_label(item.label.c_str());
    g_object_ref_sink(widget);
    if (auto added = add_accelerator(widget, group, item.accelerator); !added) {
        g_object_unref(widget);
        return fail(added.error());
    }
    gtk_widget_set_sensitive(widget, item.enabled);
    g_signal_connect_data(widget, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                              auto* a = static_cast<Activation*>(data);
                              if (a->callback) a->callback(a->id);
                          }),
                          new Activation{item.id, on_activate},
                          [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); }, GConnectFlags{});
    return widget;
}

GtkWidget* build_editing(const EditingItem& e) {
    GtkWidget* widget = gtk_menu_item_new_with_mnemonic(e.label);
    g_object_ref_sink(widget);
    if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget)); GTK_IS_ACCEL_LABEL(label))
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), e.key, GDK_CONTROL_MASK);
    return widget;
}

// nullptr for a kind that is not drawn on Linux.
Result<GtkWidget*> build_item(GtkAccelGroup* group, const MenuItem& item, const MenuActivated& on_activate);

Result<GtkWidget*> build_submenu(GtkAccelGroup* group, const MenuItem& item, const MenuActivated& on_activate) {
    GtkWidget* top = gtk_menu_item_new_with_label(item.label.c_str());
    g_object_ref_sink(top);
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(menu), group);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    for (const auto& child : item.children) {
        auto built = build_item(group, child, on_activate);
        if (!built) {
            g_object_unref(top);
            return built;
        }
        if (*built) {
            gtk_menu_shell_append(GTK_MENU_SHELL(menu), *built);
            g_object_unref(*built);
        }
    }
    gtk_widget_set_sensitive(top, item.enabled);
    return top;
}

Result<GtkWidget*> build_item(GtkAccelGroup* group, const MenuItem& item, const MenuActivated& on_activate) {
    switch (item.kind) {
        case Kind::Own: return build_own(group, item, on_activate);
        case Kind::Submenu: return build_submenu(group, item, on_activate);
        case Kind::Separator: {
            GtkWidget* widget = gtk_separator_menu_item_new();
            return g_object_ref_sink(widget), widget;
        }
        default:
            for (const auto& e : kEditingItems)
                if (e.kind == item.kind) return build_editing(e);
            return static_cast<GtkWidget*>(nullptr);
    }
}

}  // namespace

Result<GtkWidget*> install_menu_bar(GtkWindow*, GtkBox* container, GtkAccelGroup* accel_group, const Menu& menu,
                                    MenuActivated on_activate) {
    GtkWidget* bar = gtk_menu_bar_new();
    g_object_ref_sink(bar);
    for (const auto& sub : menu.submenus) {
        if (sub.kind != Kind::Submenu) {
            g_object_unref(bar);
            return fail("a menu bar entry must be a submenu: " + sub.label);
        }
        auto built = build_submenu(accel_group, sub, on_activate);
        if (!built) {
            g_object_unref(bar);
            return built;
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), *built);
        g_object_unref(*built);
    }
    gtk_box_pack_start(container, bar, FALSE, FALSE, 0);
    gtk_box_reorder_child(container, bar, 0);
    g_object_unref(bar);  // the box holds it now
    gtk_widget_show_all(bar);
    return bar;
}

}  // namespace shell::gtk

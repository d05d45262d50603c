// The platform services behind the page's dialog, file-system, opener and clipboard calls.
#include "shell/services.hpp"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "context.hpp"
#include "permissions.hpp"
#include "shell/args.hpp"
#include "shell/fs_scope.hpp"
#include "shell/fs_service.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/gtk/preview_view.hpp"
#include "shell/opener_service.hpp"

namespace shell::services {

namespace {

FsScope& fs_scope(App& app) {
    app.states().manage<FsScope>();
    return app.state<FsScope>();
}

// --- Files dropped onto a web view join the scope (a folder with everything below it).
//
// WebKit asks for the drag's data, one format after another, while the pointer moves over the view and again at
// the drop; the paths are those of the address list's reply, admitted only once the drop itself has happened on a
// web view. Only drags from other programs count: one that started in this program (a page's drag in the
// preview, text out of a pane) offers whatever the page chose.

// Application-wide state: the emission hooks carry a pointer to it.
struct DropWatch {
    FsScope* scope = nullptr;
    std::map<GdkDragContext*, std::vector<std::string>> offered;  // paths seen while hovering
    std::set<GdkDragContext*> dropped;

    void admit(const std::vector<std::string>& paths) const {
        for (const auto& path : paths) {
            if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR))
                scope->allow_directory(path);
            else
                scope->allow_file(path);
        }
    }
    static void forget(gpointer self, GObject* context) {
        auto* watch = static_cast<DropWatch*>(self);
        auto* key = reinterpret_cast<GdkDragContext*>(context);
        watch->offered.erase(key);
        watch->dropped.erase(key);
    }
    void track(GdkDragContext* context) {
        if (!offered.contains(context) && !dropped.contains(context))
            g_object_weak_ref(G_OBJECT(context), &DropWatch::forget, this);
    }
};

// GTK knows the source widget of a drag only when the drag began in this process.
bool from_this_program(GdkDragContext* context) { return gtk_drag_get_source_widget(context) != nullptr; }

gboolean on_drag_data_received(GSignalInvocationHint*, guint n, const GValue* params, gpointer self) {
    if (n < 5 || !WEBKIT_IS_WEB_VIEW(g_value_get_object(&params[0]))) return TRUE;
    // A drop onto the preview hands the file to the user's page, not to the app's file access.
    if (gtk::is_preview_view(GTK_WIDGET(g_value_get_object(&params[0])))) return TRUE;
    auto* context = GDK_DRAG_CONTEXT(g_value_get_object(&params[1]));
    auto* data = static_cast<GtkSelectionData*>(g_value_get_boxed(&params[4]));
    if (!context || !data || from_this_program(context)) return TRUE;
    // The other formats' replies (text, markup, a web view's own) name no file and must not replace the list.
    if (gtk_selection_data_get_target(data) != gdk_atom_intern_static_string("text/uri-list")) return TRUE;
    std::vector<std::string> paths;
    if (GStrv uris{gtk_selection_data_get_uris(data)})
        for (gchar** u = uris.get(); *u; ++u)
            if (GChars path{g_filename_from_uri(*u, nullptr, nullptr)}) paths.emplace_back(path.get());
    auto& watch = *static_cast<DropWatch*>(self);
    watch.track(context);
    if (watch.dropped.contains(context))
        watch.admit(paths);
    else
        watch.offered[context] = std::move(paths);
    return TRUE;
}

gboolean on_drag_drop(GSignalInvocationHint*, guint n, const GValue* params, gpointer self) {
    if (n < 2 || !WEBKIT_IS_WEB_VIEW(g_value_get_object(&params[0]))) return TRUE;
    auto* context = GDK_DRAG_CONTEXT(g_value_get_object(&params[1]));
    if (!context || from_this_program(context)) return TRUE;
    auto& watch = *static_cast<DropWatch*>(self);
    watch.track(context);
    watch.dropped.insert(context);
    if (auto it = watch.offered.find(context); it != watch.offered.end()) watch.admit(it->second);
    return TRUE;
}

void watch_drops(App& app, FsScope& scope) {
    if (app.states().try_get<DropWatch>()) return;
    app.states().manage<DropWatch>();
    DropWatch& watch = app.state<DropWatch>();
    watch.scope = &scope;
    // The widget class's signals exist once the class does.
    GOwned<void, g_type_class_unref> widget_class(g_type_class_ref(GTK_TYPE_WIDGET));
    g_signal_add_emission_hook(g_signal_lookup("drag-data-received", GTK_TYPE_WIDGET), 0, on_drag_data_received,
                               &watch, nullptr);
    g_signal_add_emission_hook(g_signal_lookup("drag-drop", GTK_TYPE_WIDGET), 0, on_drag_drop, &watch, nullptr);
}

// --- Dialogs

// The application's one window, so a dialog is modal to it.
GtkWindow* parent_window() {
    auto* gapp = GTK_APPLICATION(g_application_get_default());
    if (!gapp) return nullptr;
    if (GtkWindow* active = gtk_application_get_active_window(gapp)) return active;
    GList* windows = gtk_application_get_windows(gapp);
    return windows ? GTK_WINDOW(windows->data) : nullptr;
}

void add_filters(GtkFileChooser* chooser, const Json& options) {
    if (!options.contains("filters") || !options["filters"].is_array()) return;
    for (const auto& f : options["filters"]) {
        if (!f.is_object()) continue;
        GtkFileFilter* filter = gtk_file_filter_new();
        if (f.contains("name") && f["name"].is_string()) gtk_file_filter_set_name(filter, f["name"].get<std::string>().c_str());
        if (f.contains("extensions") && f["extensions"].is_array())
            for (const auto& ext : f["extensions"])
                if (ext.is_string()) gtk_file_filter_add_pattern(filter, ("*." + ext.get<std::string>()).c_str());
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
}

std::string string_option(const Json& options, const char* key) {
    return options.contains(key) && options[key].is_string() ? options[key].get<std::string>() : std::string();
}

bool bool_option(const Json& options, const char* key) {
    return options.contains(key) && options[key].is_boolean() && options[key].get<bool>();
}

struct PendingDialog {
    FsScope* scope;
    std::shared_ptr<Reply> reply;
    bool multiple;
    bool save;
};

void free_names(GSList* names) { g_slist_free_full(names, g_free); }

void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
    GPtr<GtkNativeDialog> owned(dialog);  // made for this answer
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    Json result = nullptr;
    if (response == GTK_RESPONSE_ACCEPT) {
        GOwned<GSList, free_names> names(gtk_file_chooser_get_filenames(chooser));
        std::vector<std::string> paths;
        for (GSList* l = names.get(); l; l = l->next) paths.emplace_back(static_cast<char*>(l->data));
        for (const auto& p : paths) pending->scope->allow_file(p);
        if (pending->multiple)
            result = paths;
        else if (!paths.empty())
            result = paths.front();
    }
    pending->reply->resolve(result);
    gtk_native_dialog_destroy(dialog);
}

class DialogService final : public Plugin {
public:
    explicit DialogService(FsScope& scope) : scope_(scope) {}
    std::string_view name() const override { return "dialog"; }

    bool handle(App&, const std::string& command, CommandCall& call) override {
        if (command != "open" && command != "save") return false;
        const Json options = call.args.is_object() && call.args.contains("options") && call.args["options"].is_object()
                                 ? call.args["options"]
                                 : Json::object();
        const bool save = command == "save";
        const bool directory = !save && bool_option(options, "directory");
        const bool multiple = !save && bool_option(options, "multiple");
        std::string title = string_option(options, "title");
        GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                           : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                       : GTK_FILE_CHOOSER_ACTION_OPEN;
        if (title.empty()) title = save ? "Save File" : directory ? "Open Folder" : "Open File";
        GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), parent_window(), action,
                                                                   save ? "_Save" : "_Open", "_Cancel");
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
        gtk_file_chooser_set_select_multiple(chooser, multiple);
        if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        add_filters(chooser, options);

        // defaultPath: a bare name for the save dialog, or a path whose folder opens first.
        std::string default_path = string_option(options, "defaultPath");
        if (!default_path.empty()) {
            auto slash = default_path.rfind('/');
            std::string folder = slash == std::string::npos ? "" : default_path.substr(0, slash ? slash : 1);
            std::string leaf = slash == std::string::npos ? default_path : default_path.substr(slash + 1);
            if (!folder.empty() && g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR))
                gtk_file_chooser_set_current_folder(chooser, folder.c_str());
            if (save && !leaf.empty()) gtk_file_chooser_set_current_name(chooser, leaf.c_str());
        }

        auto* pending = new PendingDialog{&scope_, call.reply, multiple, save};
        g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), pending);
        // Shown without a nested loop: the event loop goes on while the chooser is open.
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
        return true;
    }

private:
    FsScope& scope_;
};

// --- Clipboard (the page's permissions do not grant it; the service is there for the shell's completeness)

class ClipboardService final : public Plugin {
public:
    std::string_view name() const override { return "clipboard-manager"; }
    bool handle(App&, const std::string& command, CommandCall& call) override {
        if (command != "write_text") return false;
        auto text = required_string(call.args, "text", command);
        if (!text) return call.reply->reject(text.error()), true;
        gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text->c_str(), static_cast<gint>(text->size()));
        call.reply->resolve(nullptr);
        return true;
    }
};

}  // namespace

ServiceFactory file_system() {
    return [](App& app, const config::Context&) -> Result<std::unique_ptr<Plugin>> {
        FsScope& scope = fs_scope(app);
        watch_drops(app, scope);
        return std::unique_ptr<Plugin>(new FsService(scope));
    };
}

ServiceFactory dialog() {
    return [](App& app, const config::Context&) -> Result<std::unique_ptr<Plugin>> {
        return std::unique_ptr<Plugin>(new DialogService(fs_scope(app)));
    };
}

ServiceFactory opener() {
    return [](App&, const config::Context& context) -> Result<std::unique_ptr<Plugin>> {
        const auto& table = context.permissions ? *context.permissions : config::command_permissions();
        return std::unique_ptr<Plugin>(new OpenerService(config::opener_url_patterns(table)));
    };
}

ServiceFactory clipboard() {
    return [](App&, const config::Context&) -> Result<std::unique_ptr<Plugin>> {
        return std::unique_ptr<Plugin>(new ClipboardService());
    };
}

}  // namespace shell::services

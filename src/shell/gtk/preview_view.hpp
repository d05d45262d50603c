// The live preview's own web view: a second view in the window, created without a related view so that it
// runs in a web process of its own, laid over the preview area of the app page. The user's page can loop,
// recurse or allocate as it likes: the app page and its editors keep answering, and the host ends a preview
// that stops answering. Nor can it put a window or dialog of its own over the editor, or act with an activation
// the user gave the app.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/glib_ptr.hpp"
#include "shell/gtk/preview_channel.hpp"
#include "shell/preview.hpp"
#include "shell/preview_session.hpp"
#include "shell/task_runtime.hpp"

namespace shell::gtk {

// Takes navigation, downloads and reloads out of a web view's context menu (a reload would lose the page).
gboolean strip_page_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer);

// Whether `widget` is a preview's view: what is dropped there is the user's page's, not the app's.
bool is_preview_view(GtkWidget* widget);

class PreviewView {
public:
    // How the view is wired into its window.
    struct Wiring {
        // Hands an event to the app page's listeners; `delivered` runs once the page has taken it.
        std::function<void(std::string_view event, const Json& payload, std::function<void()> delivered)> deliver;
        // A file whose presence says that the last preview ended or hung (why, as its text).
        std::string marker_path;
    };

    // `beneath`: the app view under this one, which paints the page's own overlays over the preview, and whose
    // width tells the zoom of the page's measures.
    PreviewView(WebKitWebContext* context, GtkWidget* beneath, Wiring wiring);
    ~PreviewView();
    PreviewView(const PreviewView&) = delete;
    PreviewView& operator=(const PreviewView&) = delete;

    // The view, to be placed as an overlay over the app view.
    GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }
    WebKitWebView* view() const { return view_.get(); }
    // The overlay asks where the view goes; false while it has no area.
    bool child_position(GdkRectangle& out) const;

    // Commands of the app page.
    // How the last run's preview ended, when it ended badly: {held: reason | null}.
    Json last_end() const;
    void layout(preview::Layout layout);
    // False when the load names a token of no document this view holds ahead (the page then sends it whole).
    bool load(preview::Load load);
    // The token that names the document in its load.
    preview::Session::Token prepare(preview::Load next);
    // The app page went away (reload, navigation): no document, nothing shown.
    void reset();

    // A request for the preview scheme from this view.
    void serve(WebKitURISchemeRequest* request);

private:
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
    static gboolean on_press(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_draw(GtkWidget*, cairo_t*, gpointer self);
    static void on_size_allocate(GtkWidget*, GdkRectangle*, gpointer self);
    static gboolean on_tick(gpointer self);

    void receive(std::string_view message);
    void load_host_page();
    void on_host_page_ready();
    // Hands the host page the session's message that shows the current document, if there is one.
    void send_document(std::optional<Json> message);
    void send_style();
    void update_shape();
    // Widget pixels per CSS pixel of the app page.
    double zoom() const;
    // A rectangle of the page's, in the view's pixels.
    preview::Rect to_view(const preview::Rect& r) const;
    // Asks for a new picture of the app view while a cover shows it.
    void shoot_beneath();
    static void on_beneath_shot(GObject* source, GAsyncResult* result, gpointer data);
    static gboolean on_beneath_draw(GtkWidget*, cairo_t*, gpointer data);
    void deliver_console();
    void ended(preview::EndReason reason);
    void write_marker(preview::EndReason reason);
    void remove_marker();

    PreviewChannel channel_;
    GPtr<WebKitWebView> view_;
    GtkWidget* beneath_ = nullptr;
    GOwned<cairo_surface_t, cairo_surface_destroy> beneath_shot_;
    bool shooting_ = false;
    bool shoot_again_ = false;
    bool showing_shot_ = false;  // a repaint for a new picture is on its way
    Wiring wiring_;
    // Writes and removals of the marker, in order, on one worker of their own: a flush to a busy disk must not
    // hold up the window. What is queued still reaches the disk before the view goes.
    TaskRuntime marker_queue_{1};
    // Callbacks of the web view may outlive this object: they hold this token and check it first.
    std::shared_ptr<PreviewView*> alive_;

    preview::Layout layout_;
    preview::Session session_;

    guint console_source_ = 0;  // the console's next batch waits for its frame
    guint tick_source_ = 0;

    // Presses of keys and buttons the user gave the preview; each may open one address outside the program.
    std::uint64_t presses_ = 0;
    std::uint64_t press_spent_ = 0;
};

}  // namespace shell::gtk

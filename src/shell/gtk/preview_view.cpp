#include "shell/gtk/preview_view.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "preview_page.hpp"
#include "shell/atomic_write.hpp"
#include "shell/gtk/external_links.hpp"
#include "shell/preview_protocol.hpp"
#include "shell/log.hpp"

namespace shell::gtk {

namespace {

namespace to_page = preview::protocol::host_page::to_page;

constexpr const char* log_target = "app_lib::preview";
// The object data that marks a preview's view.
constexpr const char* preview_view_mark = "quillpane-preview";
constexpr guint tick_ms = 500;
// Two clock ticks of the page (whole milliseconds): what a script dialog's answer waits.
constexpr guint dialog_answer_ms = 2;

// Navigation and downloads out of the preview: what the page's own context menu must not offer.
bool leaves_the_page(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
        case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
        case WEBKIT_CONTEXT_MENU_ACTION_STOP:
        case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
        case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK: return true;
        default: return false;
    }
}

}  // namespace

bool is_preview_view(GtkWidget* widget) { return g_object_get_data(G_OBJECT(widget), preview_view_mark) != nullptr; }

gboolean strip_page_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
    GOwned<GList, g_list_free> items(g_list_copy(webkit_context_menu_get_items(menu)));
    for (GList* l = items.get(); l; l = l->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
        if (leaves_the_page(webkit_context_menu_item_get_stock_action(item))) webkit_context_menu_remove(menu, item);
    }
    return FALSE;
}

PreviewView::PreviewView(WebKitWebContext* context, GtkWidget* beneath, Wiring wiring)
    : channel_([this](std::string_view message) { receive(message); }),
      beneath_(beneath),
      wiring_(std::move(wiring)),
      alive_(std::make_shared<PreviewView*>(this)) {
    // No related view: a web process of its own, so that nothing the user's page does can stall the app page.
    // Never driven by automation either: a driver drops its whole session when a page it drives hangs or ends.
    view_.reset(WEBKIT_WEB_VIEW(g_object_ref_sink(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", channel_.content(), nullptr))));
    g_object_set_data(G_OBJECT(view_.get()), preview_view_mark, GINT_TO_POINTER(1));
    WebKitSettings* settings = webkit_web_view_get_settings(view_.get());
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // Clear until a document shows: the app page's own background lies beneath.
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_.get(), &clear);

    g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(&PreviewView::on_decide_policy), this);
    g_signal_connect(view_.get(), "web-process-terminated", G_CALLBACK(&PreviewView::on_terminated), this);
    g_signal_connect_after(view_.get(), "draw", G_CALLBACK(&PreviewView::on_draw), this);
    if (beneath_) g_signal_connect_after(beneath_, "draw", G_CALLBACK(&PreviewView::on_beneath_draw), this);
    g_signal_connect(view_.get(), "size-allocate", G_CALLBACK(&PreviewView::on_size_allocate), this);
    g_signal_connect(view_.get(), "context-menu", G_CALLBACK(&strip_page_context_menu), nullptr);
    g_signal_connect(view_.get(), "button-press-event", G_CALLBACK(&PreviewView::on_press), this);
    g_signal_connect(view_.get(), "key-press-event", G_CALLBACK(&PreviewView::on_press), this);
    // Windows the page opens are never created; links out go to the system through the policy.
    g_signal_connect(view_.get(), "create",
                     G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }),
                     nullptr);
    g_signal_connect(view_.get(), "permission-request", G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
                         webkit_permission_request_deny(request);
                         return TRUE;
                     }),
                     nullptr);
    // Nothing the page asks for becomes a window or dialog over the editor: script dialogs are answered here as
    // the document's capture script answers its own, and the rest is refused.
    g_signal_connect(view_.get(), "script-dialog", G_CALLBACK(&PreviewView::on_script_dialog), this);
    g_signal_connect(view_.get(), "print", G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation*, gpointer) { return TRUE; }), nullptr);
    g_signal_connect(view_.get(), "run-file-chooser", G_CALLBACK(+[](WebKitWebView*, WebKitFileChooserRequest* request, gpointer) {
                         webkit_file_chooser_request_cancel(request);
                         return TRUE;
                     }),
                     nullptr);
    g_signal_connect(view_.get(), "run-color-chooser", G_CALLBACK(+[](WebKitWebView*, WebKitColorChooserRequest* request, gpointer) {
                         webkit_color_chooser_request_cancel(request);
                         return TRUE;
                     }),
                     nullptr);
    g_signal_connect(view_.get(), "authenticate", G_CALLBACK(+[](WebKitWebView*, WebKitAuthenticationRequest* request, gpointer) {
                         webkit_authentication_request_cancel(request);
                         return TRUE;
                     }),
                     nullptr);
    g_signal_connect(view_.get(), "enter-fullscreen", G_CALLBACK(+[](WebKitWebView*, gpointer) { return TRUE; }), nullptr);
    gtk_widget_set_no_show_all(GTK_WIDGET(view_.get()), TRUE);
    load_host_page();
}

PreviewView::~PreviewView() {
    *alive_ = nullptr;
    if (tick_source_) g_source_remove(tick_source_);
    if (console_source_) g_source_remove(console_source_);
    g_signal_handlers_disconnect_by_data(view_.get(), this);
    if (beneath_) g_signal_handlers_disconnect_by_data(beneath_, this);
}

void PreviewView::load_host_page() {
    session_.host_page_loading();
    channel_.reset();
    webkit_web_view_load_uri(view_.get(), std::string(preview::host_page_url).c_str());
}

bool PreviewView::child_position(GdkRectangle& out) const {
    if (!layout_.area) return false;
    double zoom = this->zoom();
    const auto& a = *layout_.area;
    int x = static_cast<int>(std::lround(a.x * zoom));
    int y = static_cast<int>(std::lround(a.y * zoom));
    out = {x, y, static_cast<int>(std::lround((a.x + a.width) * zoom)) - x, static_cast<int>(std::lround((a.y + a.height) * zoom)) - y};
    return true;
}

Json PreviewView::last_end() const {
    std::ifstream in(wiring_.marker_path);
    std::string name;
    if (in) std::getline(in, name);
    auto reason = preview::reason_from_name(name);
    if (in && !reason) reason = preview::EndReason::Unresponsive;  // a marker cut short by a crash
    return {{"held", reason ? Json(std::string(preview::reason_name(*reason))) : Json(nullptr)}};
}

void PreviewView::layout(preview::Layout next) {
    bool style_changed = next.background != layout_.background || next.viewport != layout_.viewport;
    bool moved = next.area != layout_.area || next.page_width != layout_.page_width;
    bool covers_changed = next.covers != layout_.covers;
    layout_ = std::move(next);
    GtkWidget* widget = GTK_WIDGET(view_.get());
    gtk_widget_set_visible(widget, layout_.area.has_value());
    if (moved && layout_.area) gtk_widget_queue_resize(widget);
    if (moved || covers_changed) update_shape();
    if (covers_changed) shoot_beneath();
    if (style_changed) send_style();
}

preview::Session::Token PreviewView::prepare(preview::Load next) {
    auto prepared = session_.prepare(std::move(next));
    if (prepared.message) channel_.send(std::move(*prepared.message));
    return prepared.token;
}

bool PreviewView::load(preview::Load next) {
    if (!session_.load(std::move(next))) return false;
    if (session_.running()) {
        // A document runs now (the user acted, or the page changed): the last one's hang no longer holds a start.
        remove_marker();
        if (!tick_source_) tick_source_ = g_timeout_add(tick_ms, &PreviewView::on_tick, this);
    }
    if (session_.host_ready())
        send_document(session_.show_message());
    else if (session_.host_page_wanted())
        load_host_page();
    return true;
}

void PreviewView::reset() {
    layout(preview::Layout{});
    load(session_.blank());
}

void PreviewView::send_document(std::optional<Json> message) {
    if (message) channel_.send(std::move(*message));
}

void PreviewView::send_style() {
    if (!session_.host_ready()) return;
    channel_.send({{"type", to_page::style},
                   {"background", layout_.background},
                   {"viewport", layout_.viewport ? Json(*layout_.viewport) : Json(nullptr)}});
}

void PreviewView::on_host_page_ready() {
    auto document = session_.host_page_ready();
    send_style();
    send_document(std::move(document));
}

void PreviewView::serve(WebKitURISchemeRequest* request) {
    std::string uri = webkit_uri_scheme_request_get_uri(request);
    constexpr std::string_view html = "text/html; charset=utf-8";
    if (uri == preview::host_page_url) return respond_preview(request, 200, html, preview_page::host_html);
    // A same-origin document is served once its generation is the current one, and only in that mode.
    auto generation = preview::generation_of(uri);
    if (const std::string* text = generation ? session_.served(*generation) : nullptr)
        return respond_preview(request, 200, html, *text);
    respond_preview(request, 404, "text/plain", "");
}

gboolean PreviewView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                       gpointer data) {
    auto* self = static_cast<PreviewView*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        std::string uri = webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response_decision));
        bool host_page = uri == preview::host_page_url;
        // The host page is the main frame and nothing else is; it never appears inside itself.
        if (webkit_response_policy_decision_is_main_frame_main_resource(response_decision) != host_page)
            webkit_policy_decision_ignore(decision);
        else
            webkit_policy_decision_use(decision);
        return TRUE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    bool outside = is_external_link(uri);
    bool followed = webkit_navigation_action_is_user_gesture(action) &&
                    (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                     type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
    if (followed && outside) {
        // A link the user follows out of the page opens in the system's browser: one for each press the user
        // gave the preview, however many links the page follows in its handler.
        if (self->press_spent_ != self->presses_) {
            self->press_spent_ = self->presses_;
            open_external(uri);
        }
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    // The page's own frames may load the preview's documents and what the page embeds; no window is opened.
    static constexpr std::string_view framed[] = {"quillpane-preview:", "about:", "data:", "blob:", "https:", "http:"};
    bool allowed = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                   std::any_of(std::begin(framed), std::end(framed), [&](auto p) { return uri.starts_with(p); });
    // Of the preview's own origin only its pages: a document's relative link ("index.html") resolves there too,
    // and would put a blank "not found" in the document's place.
    if (allowed && uri.starts_with("quillpane-preview:")) {
        std::string_view page = std::string_view(uri).substr(0, uri.find('#'));
        allowed = page == preview::host_page_url || preview::generation_of(page).has_value();
    }
    if (allowed)
        webkit_policy_decision_use(decision);
    else
        webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean PreviewView::on_press(GtkWidget*, GdkEvent* event, gpointer data) {
    auto* self = static_cast<PreviewView*>(data);
    ++self->presses_;
    // The app's Escape (leaving the full-screen preview) must work while the user's page has the keyboard, also
    // a page that hangs. The page still gets the key.
    if (event->type == GDK_KEY_PRESS && event->key.keyval == GDK_KEY_Escape)
        self->wiring_.deliver(preview::protocol::event::escape, Json::object(), [] {});
    return FALSE;
}

gboolean PreviewView::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    auto* self = static_cast<PreviewView*>(data);
    const char* label = nullptr;
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_ALERT: label = "[Alert]"; break;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            label = "[Confirm]";
            webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
            break;
        case WEBKIT_SCRIPT_DIALOG_PROMPT: label = "[Prompt]"; break;  // no text set: the page gets null
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: webkit_script_dialog_confirm_set_confirmed(dialog, TRUE); break;
    }
    auto generation = self->session_.running();
    if (!label || !generation) return TRUE;
    // The line stands among the page's own by its time: the lines of the page's from before the call carry
    // times up to now, and the answer waits long enough that every line after it carries a later millisecond.
    const char* message = webkit_script_dialog_get_message(dialog);
    self->channel_.send({{"type", to_page::dialog},
                         {"generation", *generation},
                         {"at", static_cast<double>(g_get_real_time()) / 1000.0},
                         {"args", {label, preview::dialog_line_text(message ? message : "")}}});
    webkit_script_dialog_ref(dialog);
    g_timeout_add_full(G_PRIORITY_HIGH, dialog_answer_ms, +[](gpointer dialog) -> gboolean {
        webkit_script_dialog_close(static_cast<WebKitScriptDialog*>(dialog));
        return G_SOURCE_REMOVE;
    }, dialog, [](gpointer dialog) { webkit_script_dialog_unref(static_cast<WebKitScriptDialog*>(dialog)); });
    return TRUE;
}

void PreviewView::receive(std::string_view text) {
    auto message = preview::parse_host_page_message(text);
    if (!message) return;
    using Type = preview::HostPageMessage::Type;
    switch (message->type) {
        case Type::Ready: return on_host_page_ready();
        case Type::Shown: session_.shown(message->generation); return;
        case Type::Pong:
            if (session_.pong(message->serial)) remove_marker();
            return;
        case Type::Resend: return send_document(session_.resend(message->token));
        case Type::Console:
            if (message->batch.is_null()) return channel_.send({{"type", to_page::taken}});
            session_.console(std::move(message->batch));
            return deliver_console();
    }
}

void PreviewView::deliver_console() {
    auto turn = session_.console_turn(g_get_monotonic_time() / 1000);
    if (turn.wait_ms > 0) {
        if (!console_source_)
            console_source_ = g_timeout_add(static_cast<guint>(turn.wait_ms), +[](gpointer data) -> gboolean {
                auto* self = static_cast<PreviewView*>(data);
                self->console_source_ = 0;
                self->deliver_console();
                return G_SOURCE_REMOVE;
            }, this);
        return;
    }
    if (!turn.batch) return;
    // The bridge sends its next batch once the app page has taken this one.
    wiring_.deliver(preview::protocol::event::console, *turn.batch, [alive = alive_, page = session_.host_page_load()] {
        if (PreviewView* self = *alive) {
            self->session_.console_taken();
            if (self->session_.host_page_load() == page) self->channel_.send({{"type", to_page::taken}});
            self->deliver_console();
        }
    });
}

gboolean PreviewView::on_tick(gpointer data) {
    auto* self = static_cast<PreviewView*>(data);
    switch (self->session_.tick(g_get_monotonic_time() / 1000)) {
        case preview::Watchdog::Action::Ping:
            self->channel_.send({{"type", to_page::ping}, {"serial", self->session_.ping()}});
            break;
        case preview::Watchdog::Action::Suspect:
            log::target(log_target)->warn("the preview has not answered for {} ms", preview::Watchdog::suspect_after_ms);
            self->write_marker(preview::EndReason::Unresponsive);
            break;
        case preview::Watchdog::Action::End:
            log::target(log_target)->warn("the preview stopped answering: ending its web process");
            webkit_web_view_terminate_web_process(self->view_.get());
            break;
        case preview::Watchdog::Action::None: break;
    }
    if (self->session_.watchdog().running()) return G_SOURCE_CONTINUE;
    self->tick_source_ = 0;
    return G_SOURCE_REMOVE;
}

void PreviewView::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* self = static_cast<PreviewView*>(data);
    auto why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? preview::EndReason::Memory
               : reason == WEBKIT_WEB_PROCESS_CRASHED             ? preview::EndReason::Crashed
                                                                  : preview::EndReason::Unresponsive;
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API && !self->session_.ending()) return;  // the view is going away
    self->ended(why);
}

void PreviewView::ended(preview::EndReason reason) {
    channel_.reset();
    auto end = session_.ended();
    auto tell = [&] {
        wiring_.deliver(preview::protocol::event::ended,
                       {{"generation", end.generation}, {"reason", std::string(preview::reason_name(reason))}}, [] {});
    };
    if (end.rerun) {
        // The page changed while the old one hung: the newest runs at once, in a fresh process.
        remove_marker();
        tell();
        if (!tick_source_) tick_source_ = g_timeout_add(tick_ms, &PreviewView::on_tick, this);
        load_host_page();
        return;
    }
    // What the view shows now is a dead page: the app page says why in its place.
    layout_.area.reset();
    gtk_widget_set_visible(GTK_WIDGET(view_.get()), FALSE);
    write_marker(reason);
    tell();
}

void PreviewView::write_marker(preview::EndReason reason) {
    // Flushed at once: a kill a moment later must still find it at the next start.
    marker_queue_.spawn([path = wiring_.marker_path, text = std::string(preview::reason_name(reason)) + "\n"] {
        if (!write_file_atomically(path, text)) log::target(log_target)->warn("cannot note the preview's end in {}", path);
    });
}

void PreviewView::remove_marker() {
    marker_queue_.spawn([path = wiring_.marker_path] { ::unlink(path.c_str()); });
}

gboolean PreviewView::on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* self = static_cast<PreviewView*>(data);
    self->showing_shot_ = false;
    // The app page's own overlays lie under this view: paint the app view again over their places, one shape
    // at a time (the engine paints whole clip rectangles, not shapes), and lay a backdrop's tint over the page.
    GdkRectangle area;
    if (!self->child_position(area) || !self->beneath_) return FALSE;
    double zoom = self->zoom();
    for (const auto& cover : self->layout_.covers) {
        if (cover.kind == preview::Cover::Kind::Input) continue;
        cairo_save(cr);
        // The page's measures are CSS pixels.
        cairo_scale(cr, zoom, zoom);
        const auto& r = cover.rect;
        double radius = std::min({static_cast<double>(cover.radius), r.width / 2.0, r.height / 2.0});
        cairo_new_sub_path(cr);
        cairo_arc(cr, r.x + r.width - radius, r.y + radius, radius, -G_PI / 2, 0);
        cairo_arc(cr, r.x + r.width - radius, r.y + r.height - radius, radius, 0, G_PI / 2);
        cairo_arc(cr, r.x + radius, r.y + r.height - radius, radius, G_PI / 2, G_PI);
        cairo_arc(cr, r.x + radius, r.y + radius, radius, G_PI, 3 * G_PI / 2);
        cairo_close_path(cr);
        cairo_clip(cr);
        if (cover.kind == preview::Cover::Kind::Tint) {
            cairo_set_source_rgba(cr, cover.tint[0], cover.tint[1], cover.tint[2], cover.tint[3]);
            cairo_paint(cr);
        } else {
            if (self->beneath_shot_) {
                cairo_scale(cr, 1 / zoom, 1 / zoom);
                cairo_set_source_surface(cr, self->beneath_shot_.get(), -area.x, -area.y);
                cairo_paint(cr);
            }
        }
        cairo_restore(cr);
    }
    return FALSE;
}

void PreviewView::shoot_beneath() {
    // The app view drawn into this view's paint gives nothing in the default renderer, and read back there it
    // stops showing its new frames: the engine renders a snapshot of it instead, one at a time, newest kept.
    bool visual = std::ranges::any_of(layout_.covers, [](const auto& c) { return c.kind == preview::Cover::Kind::Visual; });
    if (!visual || !beneath_) {
        beneath_shot_.reset();
        return;
    }
    if (shooting_) {
        shoot_again_ = true;
        return;
    }
    shooting_ = true;
    webkit_web_view_get_snapshot(WEBKIT_WEB_VIEW(beneath_), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 &PreviewView::on_beneath_shot, new std::weak_ptr<PreviewView*>(alive_));
}

void PreviewView::on_beneath_shot(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::weak_ptr<PreviewView*>> alive(static_cast<std::weak_ptr<PreviewView*>*>(data));
    GError* error = nullptr;
    cairo_surface_t* shot = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (error) g_error_free(error);
    auto held = alive->lock();
    PreviewView* self = held ? *held : nullptr;
    if (!self) {
        if (shot) cairo_surface_destroy(shot);
        return;
    }
    self->shooting_ = false;
    if (shot) {
        // The picture has the view's device pixels (a window or output scale) but says nothing of it: give it
        // the scale its width tells, so that it paints in the view's own pixels.
        int width = self->beneath_ ? gtk_widget_get_allocated_width(self->beneath_) : 0;
        if (cairo_surface_get_type(shot) == CAIRO_SURFACE_TYPE_IMAGE && width > 0) {
            double scale = static_cast<double>(cairo_image_surface_get_width(shot)) / width;
            if (scale > 1.01) cairo_surface_set_device_scale(shot, scale, scale);
        }
        self->beneath_shot_.reset(shot);
    }
    // The app view draws again under this repaint: that draw shows nothing new and asks for no picture.
    self->showing_shot_ = true;
    gtk_widget_queue_draw(GTK_WIDGET(self->view_.get()));
    if (std::exchange(self->shoot_again_, false)) self->shoot_beneath();
}

gboolean PreviewView::on_beneath_draw(GtkWidget*, cairo_t*, gpointer data) {
    auto* self = static_cast<PreviewView*>(data);
    if (!self->showing_shot_) self->shoot_beneath();
    return FALSE;
}

void PreviewView::on_size_allocate(GtkWidget*, GdkRectangle*, gpointer data) { static_cast<PreviewView*>(data)->update_shape(); }

double PreviewView::zoom() const {
    int width = beneath_ ? gtk_widget_get_allocated_width(beneath_) : 0;
    return layout_.page_width && width > 1 ? width / *layout_.page_width : 1.0;
}

preview::Rect PreviewView::to_view(const preview::Rect& r) const {
    // Outward to whole pixels: no sliver of the preview shows past a cover's edge.
    double zoom = this->zoom();
    int x = static_cast<int>(std::floor(r.x * zoom));
    int y = static_cast<int>(std::floor(r.y * zoom));
    return {x, y, static_cast<int>(std::ceil((r.x + r.width) * zoom)) - x, static_cast<int>(std::ceil((r.y + r.height) * zoom)) - y};
}

void PreviewView::update_shape() {
    GtkWidget* overlay = gtk_widget_get_parent(GTK_WIDGET(view_.get()));
    if (!layout_.area || !overlay) return;
    // Input over a cover goes to the app view beneath: shape the view's window and the overlay's window around it.
    GOwned<cairo_region_t, cairo_region_destroy> input;
    if (!layout_.covers.empty()) {
        GdkRectangle area;
        child_position(area);
        cairo_rectangle_int_t whole{0, 0, area.width, area.height};
        input.reset(cairo_region_create_rectangle(&whole));
        for (const auto& cover : layout_.covers) {
            preview::Rect r = to_view(cover.rect);
            cairo_rectangle_int_t box{r.x, r.y, r.width, r.height};
            cairo_region_subtract_rectangle(input.get(), &box);
        }
    }
    if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view_.get()))) {
        gdk_window_input_shape_combine_region(window, input.get(), 0, 0);
        if (GdkWindow* holder = gdk_window_get_parent(window); holder && holder != gtk_widget_get_window(overlay))
            gdk_window_input_shape_combine_region(holder, input.get(), 0, 0);
    }
    gtk_widget_queue_draw(overlay);
}

}  // namespace shell::gtk

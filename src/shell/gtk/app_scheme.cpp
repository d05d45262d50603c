// The shell's schemes: the app's page and its assets, decoded from the asset table and served with their
// content-security policy to the app's own views only; the preview's scheme, to each window's preview view.
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <webkit2/webkit2.h>

#include "shell/csp.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/gtk/scheme_response.hpp"
#include "shell/gtk/shell_app.hpp"

namespace shell::gtk {

namespace {

// The app's pages and assets are the app origin's, with the page's policy where there is one.
template <class Body>
void respond_app(WebKitURISchemeRequest* request, int status, std::string_view content_type, Body body,
                 const std::string* policy) {
    std::string type(content_type), origin(config::app_origin);
    respond(request, status, type, std::move(body),
            {{"Content-Type", type.c_str()},
             {"Access-Control-Allow-Origin", origin.c_str()},
             {"Content-Security-Policy", policy ? policy->c_str() : nullptr}});
}

}  // namespace

void ShellApp::serve_app(WebKitURISchemeRequest* request, gpointer self) {
    auto* app = static_cast<ShellApp*>(self);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::string prefix = std::string(config::app_origin) + "/";
    // The app is served to the app's own views only: never to the preview or any view it might open.
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    ShellWindow* window = app->window_of(view);
    bool app_view = window && window->view() == view;
    if (!app_view || !uri || !std::string_view(uri).starts_with(prefix))
        return respond_app(request, 404, "text/plain", std::string(), nullptr);
    auto key = asset_key_for_path(webkit_uri_scheme_request_get_path(request));
    auto compressed = app->context_.assets.find(key);
    if (!compressed) return respond_app(request, 404, "text/plain", std::string(), nullptr);
    // Decoding takes a good part of a second for the largest scripts on a busy machine: it runs on a pool
    // thread, so that the loop meanwhile serves the other requests, the preview's view and the window. The
    // job holds copies and a view of the static asset data only, nothing that goes away with the app.
    struct Job {
        std::string key;
        std::span<const std::uint8_t> compressed, file_data;
        std::optional<std::pair<std::string, std::vector<std::string>>> page;  // stored policy, script hashes
        int status = 404;
        std::string type = "text/plain", page_body;
        std::optional<MappedBytes> body;  // all but pages: large, and gone once the engine has read them
        std::optional<std::string> policy;
    };
    auto* job = new Job;
    job->key = key;
    job->compressed = *compressed;
    job->file_data = app->context_.assets.file_data;
    if (content_type_for(key) == "text/html")
        job->page.emplace(app->context_.config.security.csp, app->context_.assets.script_hashes_for(key));
    GPtr<GTask> task(g_task_new(request, nullptr, [](GObject* source, GAsyncResult* result, gpointer) {
        auto* done = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
        auto* request = WEBKIT_URI_SCHEME_REQUEST(source);
        const std::string* policy = done->policy ? &*done->policy : nullptr;
        if (done->body) respond_app(request, done->status, done->type, std::move(*done->body), policy);
        else respond_app(request, done->status, done->type, std::move(done->page_body), policy);
    }, nullptr));
    g_task_set_task_data(task.get(), job, [](gpointer data) { delete static_cast<Job*>(data); });
    g_task_run_in_thread(task.get(), [](GTask* task, gpointer, gpointer data, GCancellable*) {
        auto* job = static_cast<Job*>(data);
        if (!job->page) {
            if ((job->body = brotli_decompress_mapped(job->compressed))) {
                job->status = 200;
                job->type = content_type_for(job->key);
            }
        } else if (auto plain = brotli_decompress(job->compressed)) {
            auto page = csp::serve_html(std::move(*plain), job->page->first, job->page->second);
            job->status = 200;
            job->type = "text/html; charset=utf-8";
            job->page_body = std::move(page.body);
            job->policy = std::move(page.policy);
        }
        release_file_pages(job->compressed, job->file_data);
        g_task_return_boolean(task, TRUE);
    });
}

void ShellApp::serve_preview(WebKitURISchemeRequest* request, gpointer self) {
    auto* app = static_cast<ShellApp*>(self);
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    if (ShellWindow* window = app->window_of(view); window && window->preview().view() == view)
        return window->preview().serve(request);
    respond_app(request, 404, "text/plain", std::string(), nullptr);
}

}  // namespace shell::gtk

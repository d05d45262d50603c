// WebDriver automation for the test program (Debian's WebKitWebDriver): the web context allows automation,
// a session gets the application's name and version, and its browsing context is the main view. Its web
// processes load the test program's web extension, which tells each page the id of the process that runs it.
#include "automation.hpp"

#include <filesystem>

#include "shell/gtk/automation.hpp"

namespace test_program {
namespace {

class WebDriverAutomation final : public shell::Automation {
public:
    explicit WebDriverAutomation(double zoom_level) : zoom_level_(zoom_level) {}

    void enable(WebKitWebContext* context, const config::Context& app, std::function<WebKitWebView*()> main_view) override {
        app_ = &app;
        main_view_ = std::move(main_view);
        webkit_web_context_set_automation_allowed(context, TRUE);
        std::error_code error;
        auto program = std::filesystem::read_symlink("/proc/self/exe", error);
        if (!error)
            webkit_web_context_set_web_extensions_directory(context, (program.parent_path() / "test-web-extension").c_str());
        g_signal_connect(context, "automation-started", G_CALLBACK(&WebDriverAutomation::on_started), this);
    }

private:
    static void on_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
        auto* automation = static_cast<WebDriverAutomation*>(self);
        const config::Context& app = *automation->app_;
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, app.config.product_name.c_str());
        webkit_application_info_set_version(info, app.package.version.major, app.package.version.minor,
                                            app.package.version.patch);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) {
                             auto* automation = static_cast<WebDriverAutomation*>(self);
                             WebKitWebView* view = automation->main_view_();
                             if (view && automation->zoom_level_ > 0)
                                 webkit_web_view_set_zoom_level(view, automation->zoom_level_);
                             return view;
                         }),
                         self);
    }

    const double zoom_level_;
    const config::Context* app_ = nullptr;
    std::function<WebKitWebView*()> main_view_;
};

}  // namespace

shell::Automation& webdriver_automation(double zoom_level) {
    static WebDriverAutomation automation(zoom_level);
    return automation;
}

}  // namespace test_program

// The shell's builder: the application's state, services, handlers and permission check, put together around
// the context, and the default builder with the shell's platform services.
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "context.hpp"
#include "shell/gtk/preview_service.hpp"
#include "shell/gtk/shell_app.hpp"
#include "shell/services.hpp"

namespace shell::gtk {

namespace {

// Splits the kernel's NUL-separated argument list, program name first. Empty arguments are kept:
// "app\0\0x\0" gives three. A file that cannot be read gives an empty list.
std::vector<std::string> read_process_args() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t start = 0;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i] == '\0') {
            args.emplace_back(all.substr(start, i - start));
            start = i + 1;
        }
    // Text after the last NUL still counts as an argument.
    if (start < all.size()) args.emplace_back(all.substr(start));
    return args;
}

// Collects the parts of an application until build() moves them into it. A builder therefore
// builds once, and states() must not be called afterwards, even if the build failed.
class ShellBuilder final : public Builder {
public:
    StateRegistry& states() override { return *states_; }
    Builder& single_instance(SecondInstanceCallback callback) override {
        second_instance_ = std::move(callback);
        return *this;
    }
    Builder& service(ServiceFactory factory) override {
        // Services add up in the order given, whereas a second call of the other setters replaces
        // the first value.
        services_.push_back(std::move(factory));
        return *this;
    }
    Builder& command_handler(CommandHandler handler) override {
        handler_ = std::move(handler);
        return *this;
    }
    Builder& setup(SetupHook hook) override {
        setup_ = std::move(hook);
        return *this;
    }
    Builder& window_event_handler(AppWindowEventHandler handler) override {
        window_handler_ = std::move(handler);
        return *this;
    }
    Builder& automation(Automation* automation) override {
        automation_ = automation;
        return *this;
    }
    Result<std::unique_ptr<Application>> build(config::Context context) override;

private:
    std::unique_ptr<StateRegistry> states_ = std::make_unique<StateRegistry>();
    SecondInstanceCallback second_instance_;
    std::vector<ServiceFactory> services_;
    CommandHandler handler_;
    SetupHook setup_;
    AppWindowEventHandler window_handler_;
    // Not owned: nothing here deletes it, and the application gets the bare pointer. Null means no
    // automation.
    Automation* automation_ = nullptr;
};

// Owns the ShellApp, so the whole application goes when the caller drops this object.
class BuiltApplication final : public Application {
public:
    explicit BuiltApplication(std::unique_ptr<ShellApp> app) : app_(std::move(app)) {}
    int run(RunEventHandler on_run_event) override { return app_->run(std::move(on_run_event)); }

private:
    std::unique_ptr<ShellApp> app_;
};

}  // namespace

Result<std::unique_ptr<Application>> ShellBuilder::build(config::Context context) {
    // Taken before the context is moved away. The permission check below keeps this pointer, so
    // the table must outlive the application.
    const config::CommandPermissions* permissions = context.permissions;
    auto app = std::make_unique<ShellApp>(std::move(states_), std::move(context), read_process_args());
    app->second_instance = std::move(second_instance_);
    app->window_event_handler = std::move(window_handler_);
    app->setup_hook = std::move(setup_);
    app->automation = automation_;
    app->router.handler = std::move(handler_);
    app->router.allowed = [permissions](std::string_view window, std::string_view key) {
        // Without a permission table every command is refused.
        return permissions && config::allowed(*permissions, window, key);
    };
    app->router.refusal = [](std::string_view key) { return config::acl_refusal(key); };
    // The plugin sits in the app's own router, so it can hold the app as a bare pointer. The
    // window is looked up by label at each call rather than remembered, and an unknown label gives
    // null.
    app->router.plugins[std::string(preview::protocol::plugin)] = preview_service([app = app.get()](std::string_view label) {
        auto* window = static_cast<ShellWindow*>(app->get_window(label));
        return window ? &window->preview() : nullptr;
    });
    // Factories run last, when the app already has its handlers, hooks and permission check. The
    // first one to fail ends the build, and the half-built app is destroyed with the plugins made
    // so far.
    for (auto& factory : services_) {
        auto plugin = factory(*app, app->context());
        if (!plugin) return fail(plugin.error());
        // A factory may succeed with no plugin, which is then simply not registered.
        if (*plugin) {
            std::string name((*plugin)->name());
            // Registered by its own name, so a later plugin of the same name takes the place of an
            // earlier one, the preview's included.
            app->router.plugins[name] = std::move(*plugin);
        }
    }
    return std::unique_ptr<Application>(new BuiltApplication(std::move(app)));
}

}  // namespace shell::gtk

namespace shell {
// Only the factories are stored here; the services themselves are made in build(). Services the
// caller adds come after these five and can replace one by using its name.
std::unique_ptr<Builder> default_builder() {
    auto builder = std::make_unique<gtk::ShellBuilder>();
    builder->service(services::file_system())
        .service(services::dialog())
        .service(services::logging())
        .service(services::opener())
        .service(services::clipboard());
    return builder;
}
}  // namespace shell

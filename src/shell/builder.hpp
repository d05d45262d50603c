// Assembling the application on the shell: state, services and handlers first, then the context, then run.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "shell/plugin.hpp"

namespace config {
struct Context;  // context.hpp: what the application is, which the shell is built around
}

namespace shell {

class Automation;  // shell/gtk/automation.hpp

// A second launch's whole argument list (program name first, bytes as given) and working directory.
using SecondInstanceCallback = std::function<void(App&, std::vector<std::string> args, std::string cwd)>;
// Starts a platform service once the application exists; a service without page commands returns nullptr.
using ServiceFactory = std::function<Result<std::unique_ptr<Plugin>>(App&, const config::Context&)>;
using AppWindowEventHandler = std::function<void(App&, Window&, WindowEvent&)>;

class Application {
public:
    virtual ~Application() = default;
    // Runs the event loop; returns the process's exit code.
    virtual int run(RunEventHandler on_run_event) = 0;
};

class Builder {
public:
    virtual ~Builder() = default;
    template <class T, class... A>
    Builder& manage(A&&... args) {
        states().manage<T>(std::forward<A>(args)...);
        return *this;
    }
    virtual StateRegistry& states() = 0;
    virtual Builder& single_instance(SecondInstanceCallback callback) = 0;
    // Services start in the order registered.
    virtual Builder& service(ServiceFactory factory) = 0;
    virtual Builder& command_handler(CommandHandler handler) = 0;
    virtual Builder& setup(SetupHook hook) = 0;
    virtual Builder& window_event_handler(AppWindowEventHandler handler) = 0;
    // Lets WebDriver drive the application: the test program's alone.
    virtual Builder& automation(Automation* automation) = 0;
    virtual Result<std::unique_ptr<Application>> build(config::Context context) = 0;
};

// The GTK/WebKit shell with its platform services registered (services.hpp: file system, dialog, logging, opener,
// clipboard, started in that order and before the application's own).
std::unique_ptr<Builder> default_builder();

}  // namespace shell

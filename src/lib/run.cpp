/*
 * Registers the shared state and callbacks on the shell's builder, builds the context on a helper
 * thread, then builds the app and ends the process with the event loop's exit code. State has to
 * be managed before the callbacks that look it up: setup_app and the second-launch callback both
 * reach for PendingFiles. A context or an app that cannot be built ends the process with code 101
 * and a line on stderr.
 */
#include "lib/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <span>

#include "context.hpp"
#include "hooks/hooks.hpp"
#include "lib/close.hpp"
#include "lib/commands.hpp"
#include "lib/data_folder.hpp"
#include "lib/intake.hpp"
#include "lib/state.hpp"
#include "menu/desktop.hpp"
#include "platform/linux/setup.hpp"
#include "updater/service.hpp"

namespace lib {

namespace {

constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

// Lives on the stack of build_context_on_thread, which joins the worker before returning, so the
// raw pointer handed to the thread stays valid. An empty context after the join means the build
// failed.
struct ContextJob {
    shell::AssetTable assets;
    std::span<const std::uint8_t> window_icon;
    const hooks::TestHooks* test;
    std::optional<config::Context> context;
};

// An exception leaving a thread's start function would terminate the process, so it is caught here
// and shows only as the empty context.
void* build_context_thread(void* arg) {
    auto* job = static_cast<ContextJob*>(arg);
    try {
        job->context = config::build_context(std::move(job->assets), job->window_icon, job->test);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "thread 'create-context' failed: %s\n", e.what());
    }
    return nullptr;
}

// Builds the context on its own thread with an 8 MiB stack and waits for it.
config::Context build_context_on_thread(shell::AssetTable assets, std::span<const std::uint8_t> window_icon,
                                        const hooks::TestHooks* test) {
    ContextJob job{std::move(assets), window_icon, test, std::nullopt};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_t thread;
    int err = pthread_attr_setstacksize(&attr, context_stack_size);
    // The pthread calls return the error number instead of setting errno, so err carries the first
    // failure and goes straight to strerror. No thread is created when the stack size was refused.
    if (err == 0) err = pthread_create(&thread, &attr, &build_context_thread, &job);
    pthread_attr_destroy(&attr);
    if (err != 0) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(err));
        std::exit(101);
    }
    pthread_setname_np(thread, "create-context");  // creates the generated context; names are at most 15 bytes
    // Reading job.context is ordered after the worker's write only because of this join.
    pthread_join(thread, nullptr);
    if (!job.context) {
        std::fprintf(stderr, "the generated application context failed during its creation\n");
        std::exit(101);
    }
    return std::move(*job.context);
}

// The factory owns its copy of the overrides, so it can run after this call has returned. On
// success it leaves updater::Service among the app's states and returns a null plugin; missing or
// unreadable settings become an error.
shell::ServiceFactory updater_service(updater::Overrides overrides) {
    return [overrides = std::move(overrides)](shell::App& app,
                                              const config::Context& ctx) -> shell::Result<std::unique_ptr<shell::Plugin>> {
        auto it = ctx.config.plugins.find("updater");
        if (it == ctx.config.plugins.end()) return shell::fail("the updater has no settings");
        auto settings = updater::read_service_settings(it->second, ctx.package.version, overrides);
        if (!settings) return shell::fail(settings.error());
        app.states().manage<updater::Service>(std::move(*settings));
        return nullptr;
    };
}

}  // namespace

shell::Status setup_app(shell::App& app) {
    platform::linux::setup(app);
    auto menu = menu::desktop::build_menu(app);
    if (!menu) return shell::fail(menu.error());
    if (auto installed = app.set_menu(*menu); !installed) return installed;
    app.on_menu_event(&menu::desktop::handle_menu_event);

    auto args = app.args();
    std::span<const std::string> after_name(args);
    // subspan(1) on an empty span is undefined, hence the test. With {"app", "a.md"} the rest is
    // {"a.md"}; the span views args, which must outlive it.
    if (!after_name.empty()) after_name = after_name.subspan(1);
    auto paths = collect_paths_from_args(after_name);
    if (!paths.empty()) queue_or_emit_files(app, paths, app.state<PendingFiles>(), Launch::First);
    return {};
}

void run(Program program) {
    auto& builder = program.shell;
    if (program.test) builder->automation(program.test->automation);
    builder->manage<PendingFiles>();
    builder->manage<CloseGate>();
    builder->manage<DataFolderLane>();

    builder->single_instance([](shell::App& app, std::vector<std::string> argv, std::string cwd) {
        handle_second_instance(app, argv, cwd);
    });
    builder->service(updater_service(program.test ? program.test->updater : updater::Overrides{}));

    builder->command_handler(&dispatch_command);
    builder->setup(&setup_app);
    builder->window_event_handler(&handle_window_event);

    auto context = build_context_on_thread(std::move(program.assets), program.window_icon, program.test);
    // Has to come before build, which takes the context by move.
    builder->manage<config::Folders>(context.folders);

    auto app = builder->build(std::move(context));
    if (!app) {
        std::fprintf(stderr, "error while running the application: %s\n", app.error().c_str());
        std::exit(101);
    }
    std::exit((*app)->run(&handle_run_event));
}

}  // namespace lib

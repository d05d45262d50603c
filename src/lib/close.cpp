#include "lib/close.hpp"

#include <chrono>

#include "lib/data_folder.hpp"

namespace lib {
namespace {

// How long the end of the program waits for the data folder's last writes (a big file's unsaved copy, flushed
// to a slow disk); a disk that hangs must not keep the program from ending.
constexpr std::chrono::seconds last_writes_bound{10};

bool gate_open(shell::App& app) { return app.state<CloseGate>().open.load(); }

bool main_window_exists(shell::App& app) { return app.get_window("main") != nullptr; }

}  // namespace

void handle_window_event(shell::App& app, shell::Window&, shell::WindowEvent& event) {
    if (event.kind != shell::WindowEvent::Kind::CloseRequested) return;
    if (gate_open(app)) return;
    event.prevent_close();
    (void)app.emit(kCloseRequestedEvent, nullptr);
}

shell::Status finish_close(shell::Window& window, shell::App&, CloseGate& gate) {
    // Open first, so the close request that the post causes goes through the window-event handler.
    gate.open.store(true);
    if (auto posted = window.close(); !posted) return shell::fail("runtime error: " + posted.error());
    return {};
}

void request_close_from_frontend(shell::App& app) {
    if (!gate_open(app) && main_window_exists(app)) {
        (void)app.emit(kCloseRequestedEvent, nullptr);
        return;
    }
    app.exit(0);
}

void handle_run_event(shell::App& app, shell::RunEvent& event) {
    if (event.kind == shell::RunEvent::Kind::Exit) {
        // The copy the page sent last is on disk before the program ends or starts again.
        if (auto* lane = app.states().try_get<DataFolderLane>()) (void)lane->wait_idle(last_writes_bound);
        return;
    }
    if (event.kind != shell::RunEvent::Kind::ExitRequested) return;
    // The shell's restart ignores the hold-back; the page is still told.
    if (!gate_open(app) && main_window_exists(app)) event.prevent_exit();
    request_close_from_frontend(app);
}

}  // namespace lib

#include "lib/close.hpp"

namespace lib {
namespace {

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
    if (event.kind != shell::RunEvent::Kind::ExitRequested) return;
    // The shell's restart ignores the hold-back; the page is still told.
    if (!gate_open(app) && main_window_exists(app)) event.prevent_exit();
    request_close_from_frontend(app);
}

}  // namespace lib

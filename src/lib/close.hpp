// Holds every window close and application exit back until the page has confirmed through finish_close.
#pragma once

#include "lib/state.hpp"
#include "shell/app.hpp"
#include "shell/host_protocol.hpp"

namespace lib {

inline constexpr std::string_view kCloseRequestedEvent = shell::host_protocol::event::close_requested;

// Window-event handler for every window: a close request while the gate is shut is held back and announced.
void handle_window_event(shell::App& app, shell::Window& window, shell::WindowEvent& event);

// Host command body: opens the gate for good, then posts a close of the calling window.
shell::Status finish_close(shell::Window& window, shell::App& app, CloseGate& gate);

// Asks the page when it can still answer, otherwise lets the program end with exit code 0.
void request_close_from_frontend(shell::App& app);

// Run-event handler: holds an exit request back exactly when the page is asked instead; at the exit itself,
// waits for the data folder's last writes (DataFolderLane).
void handle_run_event(shell::App& app, shell::RunEvent& event);

}  // namespace lib

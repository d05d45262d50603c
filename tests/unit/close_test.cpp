/*
 * Feeds window, run and page-side close requests to the handlers on a fake app, then checks
 * whether the event came back prevented, what was broadcast and which exit codes were recorded.
 * The handlers share the CloseGate in the app's managed state, so a gate opened by one call
 * changes the answer to later ones. The fixture registers that state before a handler runs, and a
 * test that builds an app of its own has to register the gate itself. One test uses a real thread
 * to check that the Exit event waits for unfinished data-folder work.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fake_shell.hpp"
#include "lib/close.hpp"
#include "lib/data_folder.hpp"
#include "lib/state.hpp"

namespace {

using shell::Json;
using shell::RunEvent;
using shell::WindowEvent;
using testing_shell::FakeApp;

struct Close : ::testing::Test {
    FakeApp app;
    Close() {
        app.states().manage<lib::PendingFiles>();
        app.states().manage<lib::CloseGate>();
    }
    lib::CloseGate& gate() { return app.state<lib::CloseGate>(); }
    // Checks names and payloads while counting, so a stray event of another kind fails the test
    // instead of being skipped. The checks are non-fatal and the stray event still adds to the
    // count.
    int close_broadcasts() const {
        int n = 0;
        for (const auto& [name, payload] : app.emitted) {
            EXPECT_EQ(name, "window-close-requested");
            EXPECT_TRUE(payload.is_null());
            ++n;
        }
        return n;
    }
    // The handler writes its decision into the event it is given, so the event is returned for the
    // caller to read close_prevented.
    WindowEvent close_request(shell::Window& w) {
        WindowEvent e{.kind = WindowEvent::Kind::CloseRequested};
        lib::handle_window_event(app, w, e);
        return e;
    }
    RunEvent exit_request(std::optional<int> code = {}, bool restart = false) {
        RunEvent e{.kind = RunEvent::Kind::ExitRequested, .code = code, .restart = restart};
        lib::handle_run_event(app, e);
        return e;
    }
};

TEST_F(Close, EachCloseRequestWhileShutIsHeldAndBroadcast) {
    auto& main = app.add_window();
    EXPECT_TRUE(close_request(main).close_prevented);
    EXPECT_TRUE(close_request(main).close_prevented);
    EXPECT_EQ(close_broadcasts(), 2);
    EXPECT_TRUE(app.exits.empty());
}

TEST_F(Close, CloseOfAnyLabelIsHeldWhileShut) {
    auto& other = app.add_window("settings");
    EXPECT_TRUE(close_request(other).close_prevented);
    EXPECT_EQ(close_broadcasts(), 1);
}

TEST_F(Close, OtherWindowEventsAreIgnored) {
    auto& main = app.add_window();
    for (auto kind : {WindowEvent::Kind::Destroyed, WindowEvent::Kind::Other}) {
        WindowEvent e{.kind = kind};
        lib::handle_window_event(app, main, e);
        EXPECT_FALSE(e.close_prevented);
    }
    EXPECT_TRUE(app.emitted.empty());
}

TEST_F(Close, AfterFinishCloseEverythingGoesThrough) {
    auto& main = app.add_window();
    ASSERT_TRUE(lib::finish_close(main, app, gate()));
    EXPECT_EQ(main.closes, 1);
    EXPECT_FALSE(close_request(main).close_prevented);
    EXPECT_FALSE(exit_request().exit_prevented);
    EXPECT_FALSE(exit_request(3).exit_prevented);
    // The two entries come from the two exit requests; the permitted window close adds none. The
    // second request carried code 3 but is recorded as 0, so the requested code is not passed on.
    EXPECT_EQ(app.exits, (std::vector<int>{0, 0}));
    EXPECT_EQ(close_broadcasts(), 0);
    // The gate never shuts again.
    ASSERT_TRUE(lib::finish_close(main, app, gate()));
    EXPECT_TRUE(gate().open.load());
    EXPECT_EQ(main.closes, 2);
}

// An exit request is held back exactly when the page is asked instead.
TEST_F(Close, ExitRequestsFollowGateAndMainWindow) {
    // A row is held just when the gate is shut and a window labelled "main" exists; it then has
    // one broadcast and no exit. The other rows record a single exit with 0, even the open-gate
    // row that asks for code 2.
    struct Case {
        const char* name;
        bool gate_open;
        const char* window;  // nullptr: none
        std::optional<int> code;
        bool held;
        int broadcasts;
        std::vector<int> exits;
    } cases[] = {
        {"shut, main present, last-window request", false, "main", {}, true, 1, {}},
        {"shut, main present, exit call with code", false, "main", 7, true, 1, {}},
        {"shut, main gone", false, nullptr, {}, false, 0, {0}},
        {"shut, only another window", false, "other", {}, false, 0, {0}},
        {"open, main present", true, "main", 2, false, 0, {0}},
        {"open, main gone", true, nullptr, {}, false, 0, {0}},
    };
    for (const auto& c : cases) {
        // A new app for each row keeps the gate, windows, broadcasts and exits of one row out of
        // the next.
        FakeApp fresh;
        fresh.states().manage<lib::CloseGate>();
        fresh.state<lib::CloseGate>().open = c.gate_open;
        if (c.window) fresh.add_window(c.window);
        RunEvent e{.kind = RunEvent::Kind::ExitRequested, .code = c.code};
        lib::handle_run_event(fresh, e);
        EXPECT_EQ(e.exit_prevented, c.held) << c.name;
        EXPECT_EQ(static_cast<int>(fresh.emitted.size()), c.broadcasts) << c.name;
        EXPECT_EQ(fresh.exits, c.exits) << c.name;
    }
}

TEST_F(Close, RestartWhileShutGoesThroughAndStillTellsThePage) {
    app.add_window();
    RunEvent e = exit_request(std::nullopt, /*restart=*/true);
    EXPECT_FALSE(e.exit_prevented);
    EXPECT_EQ(close_broadcasts(), 1);
    // Other requests that go through record an exit with 0. A restart records none, and the gate
    // is still shut afterwards.
    EXPECT_TRUE(app.exits.empty());
    EXPECT_FALSE(gate().open.load());
}

TEST_F(Close, ReadyAndExitEventsAreIgnored) {
    app.add_window();
    for (auto kind : {RunEvent::Kind::Ready, RunEvent::Kind::Exit}) {
        RunEvent e{.kind = kind, .code = std::nullopt};
        lib::handle_run_event(app, e);
        EXPECT_FALSE(e.exit_prevented);
    }
    EXPECT_TRUE(app.emitted.empty());
    EXPECT_TRUE(app.exits.empty());
}

// The page's last copy, still being written on a worker as the program ends, is on disk before it ends.
TEST_F(Close, TheExitWaitsForTheDataFoldersLastWrite) {
    app.states().manage<lib::DataFolderLane>();
    bool written = false;
    // The fake app queues the task in spawned instead of running it, which leaves the test to
    // decide when the write happens.
    app.state<lib::DataFolderLane>().run(app, [&] { written = true; });
    ASSERT_EQ(app.spawned.size(), 1u);
    std::thread worker([task = std::move(app.spawned.front())] {
        // The delay leaves the write unfinished while the Exit event is handled, so a handler that
        // returned without waiting would find written still false.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        task();
    });
    app.spawned.clear();
    RunEvent e{.kind = RunEvent::Kind::Exit, .code = 0};
    lib::handle_run_event(app, e);
    // This has to stay above the join. After the join the write is done in either case, and the
    // check would no longer show that the handler waited.
    EXPECT_TRUE(written);
    worker.join();
    EXPECT_TRUE(app.emitted.empty());
    EXPECT_TRUE(app.exits.empty());
}

TEST_F(Close, RequestCloseFromFrontend) {
    app.add_window();
    lib::request_close_from_frontend(app);
    EXPECT_EQ(close_broadcasts(), 1);
    EXPECT_TRUE(app.exits.empty());
    // Set directly instead of through finish_close, so no window close is mixed into the result.
    gate().open = true;
    lib::request_close_from_frontend(app);
    EXPECT_EQ(app.exits, std::vector<int>{0});
}

// A failed broadcast changes nothing: the close stays held back.
TEST_F(Close, FailedBroadcastStillHoldsBack) {
    struct FailingEmit : FakeApp {
        // The override fails without recording anything in emitted, so the test judges by the
        // prevented flags and the empty exit list.
        shell::Status emit(std::string_view, const Json&) override { return shell::fail("no web view"); }
    } failing;
    failing.states().manage<lib::CloseGate>();
    auto& main = failing.add_window();
    WindowEvent w{.kind = WindowEvent::Kind::CloseRequested};
    lib::handle_window_event(failing, main, w);
    EXPECT_TRUE(w.close_prevented);
    RunEvent r{.kind = RunEvent::Kind::ExitRequested, .code = std::nullopt};
    lib::handle_run_event(failing, r);
    EXPECT_TRUE(r.exit_prevented);
    EXPECT_TRUE(failing.exits.empty());
}

}  // namespace

/*
 * Checks the app's state store: registering a type twice keeps the first object and its contents,
 * and a new CloseGate has `open` false.
 */
#include <gtest/gtest.h>

#include "fake_shell.hpp"
#include "lib/state.hpp"

TEST(State, RegisteredOncePerTypeAndShared) {
    testing_shell::FakeApp app;
    app.states().manage<lib::PendingFiles>();
    app.states().manage<lib::CloseGate>();
    app.state<lib::PendingFiles>().paths.push_back("/a.html");
    app.states().manage<lib::PendingFiles>();  // a second registration keeps the first
    EXPECT_EQ(app.state<lib::PendingFiles>().paths.size(), 1u);
    EXPECT_FALSE(app.state<lib::CloseGate>().open.load());
}

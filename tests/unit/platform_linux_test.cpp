// The Linux session step against the fake shell, with the log captured in memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include <spdlog/sinks/ostream_sink.h>

#include "fake_shell.hpp"
#include "platform/linux/setup.hpp"
#include "shell/log.hpp"

namespace {

// Compared whole with the logged record, so new wording in the setup code has to be repeated here.
constexpr const char* hint =
    "Wayland session: if WebKit shows a blank window, launch with GDK_BACKEND=x11 WEBKIT_DISABLE_DMABUF_RENDERER=1";

// Collects the log in a string and reads it back as records. The installed sinks and the
// environment belong to the whole process, so TearDown resets both; otherwise later tests would
// inherit them.
struct SessionStep : ::testing::Test {
    std::ostringstream out;
    void SetUp() override {
        auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
        shell::log::install_sinks({sink});
    }
    void TearDown() override {
        // The sink writes into this fixture's stream, which dies with it.
        shell::log::install_sinks({});
        unsetenv("XDG_SESSION_TYPE");
        unsetenv("XDG_CURRENT_DESKTOP");
    }
    // Each record's target and message, in order.
    std::vector<std::string> records() {
        std::vector<std::string> lines;
        // Reads one record per line, so a message with a line break inside would come out as two.
        std::istringstream in(out.str());
        std::string line;
        while (std::getline(in, line)) {
            // "[date][time][target][level] message"
            auto target_at = line.find("][", line.find("][") + 2) + 2;
            // The search starts at the target, past the date and time. In "[d][t][app][info] hi"
            // the target starts at 7 and "] " is found at 16, so the message starts at 18.
            auto level_end = line.find("] ", target_at);
            auto target = line.substr(target_at, line.find(']', target_at) - target_at);
            lines.push_back(target + " | " + line.substr(level_end + 2));
        }
        return lines;
    }
};

// No value removes the variable, which differs from setting it to an empty string: an unset
// desktop is logged as "unknown", an empty one as "desktop=".
void set_env(const char* name, const std::optional<std::string>& value) {
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
}

// Letter case does not matter for the hint, but a trailing space does. Values that are not valid
// UTF-8 are logged as unknown, just like unset ones.
TEST_F(SessionStep, RecordsTheSessionAndHintsOnlyForAnExactWaylandSession) {
    struct Case {
        std::optional<std::string> session, desktop;
        std::string shown;
        bool hint;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, "session=unknown, desktop=unknown", false},
        {"wayland", "GNOME", "session=wayland, desktop=GNOME", true},
        {"Wayland", "ubuntu:GNOME", "session=Wayland, desktop=ubuntu:GNOME", true},
        {"WAYLAND", std::nullopt, "session=WAYLAND, desktop=unknown", true},
        {"x11", "KDE", "session=x11, desktop=KDE", false},
        {"tty", "", "session=tty, desktop=", false},
        {"", "XFCE", "session=, desktop=XFCE", false},
        {"wayland ", "GNOME", "session=wayland , desktop=GNOME", false},
        {"\xff\xfe", "\xc3", "session=unknown, desktop=unknown", false},
    };
    for (const auto& c : cases) {
        // Empties the stream shared by all cases, so that records() returns only what this case
        // logs.
        out.str("");
        set_env("XDG_SESSION_TYPE", c.session);
        set_env("XDG_CURRENT_DESKTOP", c.desktop);
        testing_shell::FakeApp app;
        auto& main = app.add_window("main");
        EXPECT_TRUE(platform::linux::setup(app));
        std::vector<std::string> expected = {"app_lib::platform::linux | Linux platform init \u2014 " + c.shown};
        if (c.hint) expected.push_back(std::string("app_lib::platform::linux | ") + hint);
        // Comparing the whole list also proves that no hint was logged where none is expected.
        EXPECT_EQ(records(), expected) << c.shown;
        // Centring does not depend on the session: it happens exactly once in each case, with or
        // without the hint.
        EXPECT_EQ(main.centered, 1) << c.shown;
    }
}

// A missing "main" is no failure: setup still returns true, and it does not centre another window
// in its place.
TEST_F(SessionStep, WithoutMainTheFirstRecordStaysButNeitherCentringNorHint) {
    setenv("XDG_SESSION_TYPE", "wayland", 1);
    testing_shell::FakeApp app;
    auto& other = app.add_window("other");
    EXPECT_TRUE(platform::linux::setup(app));
    EXPECT_EQ(records(), std::vector<std::string>{"app_lib::platform::linux | Linux platform init \u2014 session=wayland, desktop=unknown"});
    EXPECT_EQ(other.centered, 0);
}

TEST_F(SessionStep, ALevelAboveInfoWritesNothingButStillCentres) {
    // Replaces the sink from SetUp with one on the same stream that takes warnings and above, so
    // both info records are dropped.
    shell::log::install_sinks({std::make_shared<spdlog::sinks::ostream_sink_mt>(out)}, spdlog::level::warn);
    setenv("XDG_SESSION_TYPE", "wayland", 1);
    testing_shell::FakeApp app;
    auto& main = app.add_window("main");
    EXPECT_TRUE(platform::linux::setup(app));
    EXPECT_TRUE(out.str().empty());
    EXPECT_EQ(main.centered, 1);
}

}  // namespace

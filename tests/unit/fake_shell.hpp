// An in-memory shell for unit tests of the application code.
#pragma once

#include <deque>
#include <map>

#include "shell/app.hpp"

namespace testing_shell {

// Counts calls instead of drawing anything, so a test can tell one call from two. With loop_closed
// set, close() fails and closes keeps its old count.
struct FakeWindow : shell::Window {
    std::string name = "main";
    int shown = 0, unminimized = 0, focused = 0, centered = 0, closes = 0;
    std::vector<std::pair<std::string, std::string>> messages;
    bool loop_closed = false;
    std::string label() const override { return name; }
    void show() override { ++shown; }
    void unminimize() override { ++unminimized; }
    void set_focus() override { ++focused; }
    void center() override { ++centered; }
    void show_message(std::string_view text, std::string_view detail) override { messages.emplace_back(text, detail); }
    shell::Status close() override {
        if (loop_closed) return shell::fail("failed to send message to the webview");
        ++closes;
        return {};
    }
};

// A second answer overwrites the first, but replies then reads 2, which is how a double answer
// shows. A resolve does not clear an earlier error, nor a reject an earlier value.
struct FakeReply : shell::Reply {
    std::optional<shell::Json> value;
    std::optional<std::string> error;
    int replies = 0;
    void resolve(const shell::Json& v) override { value = v; ++replies; }
    void reject(const std::string& e) override { error = e; ++replies; }
};

// Nothing queued here runs by itself: the test decides when by calling drain(), and the jobs then
// run on the test's own thread.
struct FakeApp : shell::App {
    // std::less<> lets get_window look up a string_view without building a string first.
    std::map<std::string, std::unique_ptr<FakeWindow>, std::less<>> windows;
    std::vector<std::pair<std::string, shell::Json>> emitted;
    std::vector<int> exits;
    int restarts = 0;
    std::deque<std::function<void()>> posted, spawned;  // spawned: the tasks of both kinds, in order
    int network_tasks = 0;                               // how many of them wait on the network
    std::vector<std::string> argv = {"quillpane"};
    shell::StateRegistry registry;
    std::optional<shell::Menu> menu;
    std::function<void(shell::App&, const std::string&)> menu_listener;

    FakeWindow& add_window(std::string label = "main") {
        auto w = std::make_unique<FakeWindow>();
        w->name = label;
        auto& ref = *w;
        // Adding a label again destroys the earlier window, so references to that one must no
        // longer be used. References to other windows stay valid, since the map holds pointers.
        windows[label] = std::move(w);
        return ref;
    }
    shell::Window* get_window(std::string_view label) override {
        auto it = windows.find(label);
        return it == windows.end() ? nullptr : it->second.get();
    }
    // A page listens to every event once a window is up, unless a test says it has not subscribed yet.
    bool page_listens = true;
    bool listened(std::string_view) const override { return !windows.empty() && page_listens; }
    shell::Status emit(std::string_view event, const shell::Json& payload) override {
        // The event is recorded whatever listened() would say; asking first is up to the caller.
        emitted.emplace_back(std::string(event), payload);
        return {};
    }
    void exit(int code) override { exits.push_back(code); }
    void restart() override { ++restarts; }
    void post(std::function<void()> job) override { posted.push_back(std::move(job)); }
    void spawn(std::function<void()> job) override { spawned.push_back(std::move(job)); }
    // Shares the queue of spawn, so the order between both kinds is kept and only the counter
    // tells them apart.
    void spawn_network(std::function<void()> job) override {
        ++network_tasks;
        spawned.push_back(std::move(job));
    }
    std::vector<std::string> args() const override { return argv; }
    shell::StateRegistry& states() override { return registry; }
    shell::Status set_menu(const shell::Menu& m) override { menu = m; return {}; }
    void on_menu_event(std::function<void(shell::App&, const std::string&)> l) override { menu_listener = std::move(l); }

    // Runs queued event-loop jobs and runtime tasks until both queues are empty.
    void drain() {
        while (!posted.empty() || !spawned.empty()) {
            // Chosen anew in each round, with spawned tasks first. If A and B are posted and A
            // spawns T, the order is A, T, B.
            auto& q = spawned.empty() ? posted : spawned;
            // The job leaves the queue before it runs, because it may push to the same queue and
            // must not be run twice if it throws.
            auto job = std::move(q.front());
            q.pop_front();
            job();
        }
    }
};

}  // namespace testing_shell

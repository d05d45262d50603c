// The desktop shell as the application code sees it: operations named by role.
// The GTK/WebKit implementation lives beside this file; unit tests use tests/unit/fake_shell.hpp.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "shell/result.hpp"

namespace shell {

// Application-wide state, registered once per type and looked up by type.
class StateRegistry {
public:
    template <class T, class... A>
    void manage(A&&... args) {
        std::lock_guard lock(mutex_);
        map_.try_emplace(std::type_index(typeid(T)), std::make_shared<T>(std::forward<A>(args)...));
    }
    template <class T>
    T* try_get() const {
        std::lock_guard lock(mutex_);
        auto it = map_.find(std::type_index(typeid(T)));
        return it == map_.end() ? nullptr : static_cast<T*>(it->second.get());
    }
    template <class T>
    T& get() const {
        T* value = try_get<T>();
        if (!value) std::abort();  // a missing registration is a programming error
        return *value;
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> map_;
};

class Window {
public:
    virtual ~Window() = default;
    virtual std::string label() const = 0;
    virtual void show() = 0;
    virtual void unminimize() = 0;
    virtual void set_focus() = 0;
    virtual void center() = 0;
    // A message box over the window with an OK button; the call does not wait for the answer.
    virtual void show_message(std::string_view text, std::string_view detail) = 0;
    // Posts a close to the event loop; fails only when the loop no longer takes messages.
    virtual Status close() = 0;
};

struct WindowEvent {
    enum class Kind { CloseRequested, Destroyed, Other };
    Kind kind = Kind::Other;
    bool close_prevented = false;
    void prevent_close() { close_prevented = true; }
};

struct RunEvent {
    enum class Kind { Ready, ExitRequested, Exit };
    Kind kind = Kind::Ready;
    std::optional<int> code;  // none when the last window went away
    bool restart = false;     // the shell's own restart: cannot be held back
    bool exit_prevented = false;
    void prevent_exit() {
        if (!restart) exit_prevented = true;
    }
};

// One-shot reply of a page command. Safe to call from any thread; the reply travels through the event loop.
class Reply {
public:
    virtual ~Reply() = default;
    virtual void resolve(const Json& value) = 0;
    // For replies whose object keys must keep their order on the page; the default loses the order.
    virtual void resolve_ordered(const OrderedJson& value) { resolve(Json(value)); }
    virtual void reject(const std::string& error) = 0;
};

struct CommandCall {
    std::string name;  // host command name, or "plugin:<service>|<command>"
    Json args = Json::object();
    std::string window_label;
    std::shared_ptr<Reply> reply;
};

// Menu bar data. Predefined kinds get their label, accelerator and action from the shell.
struct MenuItem {
    enum class Kind { Own, Separator, Undo, Redo, Cut, Copy, Paste, SelectAll, Minimize, Maximize, Fullscreen, Quit, Submenu };
    Kind kind = Kind::Own;
    std::string id;
    std::string label;
    std::string accelerator;  // "CmdOrCtrl+Shift+S"; empty for none
    bool enabled = true;
    std::vector<MenuItem> children;  // Submenu only
};
struct Menu {
    std::vector<MenuItem> submenus;
};

class App {
public:
    virtual ~App() = default;
    // nullptr when no web-view window has that label.
    virtual Window* get_window(std::string_view label) = 0;
    // Whether a page listens to the event: until it does, what is sent with it reaches nobody.
    virtual bool listened(std::string_view event) const = 0;
    // Broadcast to every listener in every web view; failures are the sender's to ignore.
    virtual Status emit(std::string_view event, const Json& payload) = 0;
    // Ask the application to exit; raises a run event that handlers may hold back.
    virtual void exit(int code) = 0;
    // Start the same program with the same arguments, then end this one with code 0. Never held back.
    virtual void restart() = 0;
    // Run on the event-loop thread.
    virtual void post(std::function<void()> job) = 0;
    // Run on the asynchronous runtime's workers; never on the event-loop thread.
    virtual void spawn(std::function<void()> job) = 0;
    // The same for work that waits on the network: it has workers of its own, so that a slow or silent server
    // never holds back the file work of spawn().
    virtual void spawn_network(std::function<void()> job) = 0;
    virtual std::vector<std::string> args() const = 0;
    virtual StateRegistry& states() = 0;
    // Application-wide menu: replaces any earlier one and is attached to every window without its own.
    virtual Status set_menu(const Menu& menu) = 0;
    virtual void on_menu_event(std::function<void(App&, const std::string& id)> listener) = 0;

    template <class T>
    T& state() { return states().get<T>(); }
};

using CommandHandler = std::function<bool(App&, CommandCall&)>;   // false: not handled
using WindowEventHandler = std::function<void(Window&, WindowEvent&)>;
using RunEventHandler = std::function<void(App&, RunEvent&)>;
using SetupHook = std::function<Status(App&)>;

}  // namespace shell

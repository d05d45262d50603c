#include "lib/intake.hpp"

#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "shell/fs_scope.hpp"
#include "shell/host_protocol.hpp"
#include "util/path_text.hpp"
#include "util/url.hpp"
#include "util/utf8.hpp"

namespace lib {
namespace {

bool is_existing_regular_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The spelling the file-system service compares and opens ("./", "//" and ".." resolved as the system reads
// them), so the page can read the path it is handed.
std::string scope_spelling(std::string path) {
    auto spelled = shell::plain_absolute_path(path);
    return spelled.empty() ? path : spelled;
}

// A file URL's path is taken untested; anything else must name an existing regular file.
std::optional<std::string> candidate_from_arg(const std::string& arg, std::optional<std::string_view> working_dir) {
    if (auto url = util::Url::parse(arg)) {
        if (auto path = url->to_file_path()) return scope_spelling(std::move(*path));
    }
    std::string path = arg;
    if (working_dir && !working_dir->empty() && !arg.starts_with('/')) {
        path = std::string(*working_dir);
        if (!path.ends_with('/')) path += '/';
        path += arg;
    }
    if (!is_existing_regular_file(path)) return std::nullopt;
    return scope_spelling(std::move(path));
}

std::vector<std::string> collect(std::span<const std::string> args, std::optional<std::string_view> working_dir) {
    std::vector<std::string> paths;
    for (const auto& arg : args) {
        if (arg.starts_with('-')) continue;
        if (auto path = candidate_from_arg(arg, working_dir)) paths.push_back(std::move(*path));
    }
    return paths;
}

void append_pending(PendingFiles& pending, std::vector<std::string>& paths) {
    std::lock_guard lock(pending.mutex);
    if (pending.poisoned) {
        std::fputs("pending files lock\n", stderr);
        std::abort();
    }
    try {
        pending.paths.insert(pending.paths.end(), std::make_move_iterator(paths.begin()),
                             std::make_move_iterator(paths.end()));
    } catch (...) {
        pending.poisoned = true;
        throw;
    }
}

}  // namespace

std::pair<std::string, std::string> refusal_message(std::span<const std::string> paths) {
    std::string names;
    for (const auto& path : paths) {
        if (!names.empty()) names += ", ";
        names += "\u201C" + util::lossy_utf8(std::filesystem::path(path).filename().string()) + "\u201D";
    }
    std::string text = paths.size() == 1 ? "Tovrin Quillpane cannot open " + names + "."
                                         : "Tovrin Quillpane cannot open these files: " + names + ".";
    return {text, "It opens HTML, CSS, JavaScript, Markdown and text files (.html, .htm, .css, .js, .md and .txt)."};
}

std::vector<std::string> collect_paths_from_args(std::span<const std::string> args) {
    // Relative names are made absolute here: the file-system service reads absolute paths only.
    std::error_code error;
    auto cwd = std::filesystem::current_path(error);
    if (error) return collect(args, std::nullopt);
    return collect(args, cwd.string());
}

std::vector<std::string> collect_paths_from_args(std::span<const std::string> argv, std::string_view working_dir) {
    if (argv.empty()) return {};
    return collect(argv.subspan(1), working_dir);
}

bool is_supported_file(std::string_view path) {
    // The final component: empty and "." components do not count; ".." means there is none.
    std::string_view name;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto slash = path.find('/', start);
        auto part = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (!part.empty() && part != ".") name = part;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    if (name.empty() || name == "..") return false;
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    auto extension = name.substr(dot + 1);
    if (!util::is_valid_utf8(extension)) return false;
    std::string folded(extension);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    static constexpr std::array<std::string_view, 6> supported = {"html", "htm", "css", "js", "md", "txt"};
    for (auto ext : supported)
        if (folded == ext) return true;
    return false;
}

void queue_or_emit_files(shell::App& app, std::span<const std::string> paths, PendingFiles& pending, Launch launch) {
    // The user named these files, as a pick in the open dialog names one, so the page reads them the same way:
    // through the file-system service, whose scope admits them here.
    auto* scope = app.states().try_get<shell::FsScope>();
    std::vector<std::string> kept, refused;
    for (const auto& path : paths) {
        if (!is_supported_file(path)) {
            refused.push_back(path);
            continue;
        }
        if (scope) scope->allow_file(path);
        kept.push_back(util::path_as_text(path));
    }
    // The desktop offers the program for the types its entry claims, and a user may name any file: one that
    // is not opened is said so, not dropped in silence.
    if (!refused.empty())
        if (shell::Window* window = app.get_window("main")) {
            auto [text, detail] = refusal_message(refused);
            window->show_message(text, detail);
        }
    if (kept.empty()) return;
    // A page that has not subscribed yet (a window still starting, a page loaded again) takes the queue once
    // it has: an event sent before would reach nobody, and the files would be lost.
    namespace event_name = shell::host_protocol::event;
    std::string_view event = kept.size() == 1 ? event_name::open_file : event_name::pending_files;
    if (launch == Launch::First || !app.listened(event)) {
        append_pending(pending, kept);
        return;
    }
    if (kept.size() == 1) {
        (void)app.emit(event, kept.front());
        focus_main_window(app);
    } else {
        (void)app.emit(event, kept);
    }
}

void focus_main_window(shell::App& app) {
    shell::Window* window = app.get_window("main");
    if (!window) return;
    window->show();
    window->unminimize();
    window->set_focus();
}

void handle_second_instance(shell::App& app, const std::vector<std::string>& argv, const std::string& working_dir) {
    auto paths = collect_paths_from_args(argv, working_dir);
    if (paths.empty()) {
        focus_main_window(app);
        return;
    }
    queue_or_emit_files(app, paths, app.state<PendingFiles>(), Launch::Second);
}

shell::Result<std::vector<std::string>> take_pending_open_files(PendingFiles& pending) {
    std::lock_guard lock(pending.mutex);
    if (pending.poisoned) return shell::fail("poisoned lock: another task failed inside");
    std::vector<std::string> taken;
    taken.swap(pending.paths);
    return taken;
}

}  // namespace lib

#include "lib/data_folder.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <glib.h>

#include "context.hpp"
#include "shell/atomic_write.hpp"
#include "shell/fs_scope.hpp"
#include "shell/file_read.hpp"

namespace lib {
namespace {

constexpr std::string_view copy_name = "unsaved-file.json";
// Room a probe asks for: enough for a project's record to be written, little enough to cost nothing.
constexpr off_t probe_size = 64 * 1024;
// A file opened in the program is read up to 10 MB; its text in the copy, escaped as JSON, stays well below this.
constexpr std::uint64_t copy_limit = 256ull << 20;

std::string copy_path(const std::string& folder) { return folder + "/" + std::string(copy_name); }

std::optional<std::string> make_folder(const std::string& folder) {
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) return std::strerror(errno);
    return std::nullopt;
}

}  // namespace

const std::string& data_folder(shell::App& app) { return app.state<config::Folders>().data; }

std::optional<std::string> data_folder_problem(const std::string& folder) {
    if (auto refused = make_folder(folder)) return refused;
    std::string probe = folder + "/.write-check-XXXXXX";
    shell::UniqueFd fd(::mkostemp(probe.data(), O_CLOEXEC));
    if (!fd) return std::strerror(errno);
    // Space taken for real: a full disk refuses it, where an empty file would still be made.
    int error = ::posix_fallocate(fd.get(), 0, probe_size);
    ::unlink(probe.c_str());
    if (error == EOPNOTSUPP || error == EINVAL) error = 0;  // a file system that cannot tell; the create did
    if (error != 0) return std::strerror(error);
    return std::nullopt;
}

shell::Status keep_unsaved_copy(const std::string& folder, std::string_view text) {
    if (auto refused = make_folder(folder)) return std::unexpected("Failed to write " + copy_path(folder) + ": " + *refused);
    return shell::write_file_atomically(copy_path(folder), text);
}

shell::Result<std::optional<std::string>> read_unsaved_copy(const std::string& folder) {
    std::string path = copy_path(folder);
    auto failed = [&](int error) { return std::unexpected("Failed to read " + path + ": " + std::strerror(error)); };
    auto opened = shell::open_regular_file(path, O_NOFOLLOW, copy_limit);
    if (!opened) {
        if (opened.error().kind == shell::ReadFault::Kind::System && opened.error().error == ENOENT) return std::nullopt;
        return failed(opened.error().kind == shell::ReadFault::Kind::System ? opened.error().error : EINVAL);
    }
    auto text = shell::read_to_end(*opened, copy_limit);
    if (!text) return failed(text.error().kind == shell::ReadFault::Kind::System ? text.error().error : EFBIG);
    return std::optional<std::string>(std::move(*text));
}

void admit_unsaved_copy_file(shell::App& app, std::string_view copy) {
    auto value = shell::Json::parse(copy, nullptr, false);
    if (!value.is_object() || !value.contains("path") || !value["path"].is_string()) return;
    if (auto* scope = app.states().try_get<shell::FsScope>()) scope->allow_file(value["path"].get<std::string>());
}

void DataFolderLane::run(shell::App& app, std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
        // One worker at a time takes the jobs, in order.
        if (draining_) return;
        draining_ = true;
    }
    app.spawn([this] { drain(); });
}

void DataFolderLane::drain() {
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) {
                draining_ = false;
                idle_.notify_all();
                return;
            }
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        // A job that throws must not leave the lane taken for good.
        try {
            job();
        } catch (...) {
        }
    }
}

bool DataFolderLane::wait_idle(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, bound, [this] { return !draining_ && queue_.empty(); });
}

shell::Status drop_unsaved_copy(const std::string& folder) {
    std::string path = copy_path(folder);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected("Failed to remove " + path + ": " + std::strerror(errno));
    return {};
}

}  // namespace lib

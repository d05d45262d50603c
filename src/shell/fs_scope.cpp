/*
 * Answers whether a path was allowed earlier by comparing text alone. Paths being allowed are
 * first brought to one plain spelling, which may need the disk; a path being asked about must
 * already have that spelling. Both sets share one mutex, taken only after the disk work is done.
 */
#include "shell/fs_scope.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace shell {
namespace {

// Calls `each` with every segment between slashes, empty ones included; stops when it returns false.
template <class F>
bool for_each_segment(std::string_view path, F each) {
    // Starts behind the leading slash, so the text must begin with one or be empty. "/a/" gives
    // "a" and then an empty segment.
    std::size_t i = 1;
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        if (!each(path.substr(i, j - i), j)) return false;
        i = j + 1;
    }
    return true;
}

}  // namespace

int whole_absolute_path_error(std::string_view path) {
    if (!path.starts_with('/') || path.find('\0') != std::string_view::npos) return EINVAL;
    // PATH_MAX counts the terminating NUL, so a path of exactly that length is already too long.
    return path.size() < PATH_MAX ? 0 : ENAMETOOLONG;
}

bool is_plain_absolute_path(std::string_view path) {
    if (whole_absolute_path_error(path) != 0) return false;
    // The root would otherwise fail on its single empty segment.
    if (path == "/") return true;
    return for_each_segment(path, [](std::string_view seg, std::size_t) { return !seg.empty() && seg != "." && seg != ".."; });
}

std::string plain_absolute_path(std::string_view path) {
    if (whole_absolute_path_error(path) != 0) return {};
    // Everything up to the last ".." goes to the file system; what follows is only tidied.
    std::size_t rest = 0;
    for_each_segment(path, [&](std::string_view seg, std::size_t end) {
        if (seg == "..") rest = end;
        return true;
    });
    std::string out;
    // For "/a/link/../b//c", where link leads to /x/y, "/a/link/.." resolves to /x and the result
    // is "/x/b/c"; cutting the text alone would give "/a/b/c".
    if (rest > 0) {
        std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(std::string(path.substr(0, rest)).c_str(), nullptr),
                                                             &std::free);
        if (!resolved) return {};
        out = resolved.get();
        // Segments bring their own slash, so a kept root would give "//b".
        if (out == "/") out.clear();
    }
    for_each_segment(path.substr(rest), [&](std::string_view seg, std::size_t) {
        if (!seg.empty() && seg != ".") {
            out += '/';
            out += seg;
        }
        return true;
    });
    if (out.empty()) return "/";
    // Resolving links can lengthen the path, so its length is checked again.
    return out.size() < PATH_MAX ? out : std::string();
}

void FsScope::allow_file(std::string_view path) {
    auto plain = plain_absolute_path(path);
    if (plain.empty()) return;
    std::lock_guard lock(mutex_);
    files_.insert(std::move(plain));
}

void FsScope::allow_directory(std::string_view path) {
    auto plain = plain_absolute_path(path);
    if (plain.empty()) return;
    std::lock_guard lock(mutex_);
    directories_.insert(std::move(plain));
}

bool FsScope::is_allowed(std::string_view path) const {
    if (!is_plain_absolute_path(path)) return false;
    std::lock_guard lock(mutex_);
    if (files_.contains(path)) return true;
    for (const auto& dir : directories_) {
        if (path == dir) return true;
        // The slash after the folder keeps "/home/a" from covering "/home/ab". The index is in
        // range because an equal path has already returned. The root ends in its own slash and so
        // needs its own case.
        if (dir == "/" || (path.starts_with(dir) && path[dir.size()] == '/')) return true;
    }
    return false;
}

}  // namespace shell

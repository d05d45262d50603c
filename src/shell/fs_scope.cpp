#include "shell/fs_scope.hpp"

#include <vector>

namespace shell {

std::string normalize_absolute_path(std::string_view path) {
    if (!path.starts_with('/')) return {};
    std::vector<std::string_view> segments;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view seg = path.substr(i, j - i);
        if (seg == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segments.push_back(seg);
        }
        i = j + 1;
    }
    std::string out;
    for (auto seg : segments) {
        out += '/';
        out += seg;
    }
    return out.empty() ? "/" : out;
}

void FsScope::allow_file(std::string_view path) {
    auto n = normalize_absolute_path(path);
    if (n.empty()) return;
    std::lock_guard lock(mutex_);
    files_.insert(std::move(n));
}

void FsScope::allow_directory(std::string_view path) {
    auto n = normalize_absolute_path(path);
    if (n.empty()) return;
    std::lock_guard lock(mutex_);
    directories_.insert(std::move(n));
}

bool FsScope::is_allowed(std::string_view path) const {
    auto n = normalize_absolute_path(path);
    if (n.empty()) return false;
    std::lock_guard lock(mutex_);
    if (files_.contains(n)) return true;
    for (const auto& dir : directories_) {
        if (n == dir) return true;
        if (dir == "/" || (n.starts_with(dir) && n[dir.size()] == '/')) return true;
    }
    return false;
}

}  // namespace shell

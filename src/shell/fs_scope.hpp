// Paths the file-system service accepts during this run: picked in a dialog or dropped on the window.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace shell {

// Lexical: "." and empty segments go, ".." removes the segment before it. Empty for a relative path.
std::string normalize_absolute_path(std::string_view path);

class FsScope {
public:
    void allow_file(std::string_view path);
    // The folder and everything below it.
    void allow_directory(std::string_view path);
    bool is_allowed(std::string_view path) const;

private:
    mutable std::mutex mutex_;
    std::set<std::string, std::less<>> files_;
    std::set<std::string, std::less<>> directories_;
};

}  // namespace shell

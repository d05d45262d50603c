// Paths the file-system service accepts during this run: picked in a dialog, dropped on the window or handed
// over at launch.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace shell {

// 0 when the system takes `path` whole as an absolute path, else why not: EINVAL for a relative path or one
// holding a NUL (where the system would stop reading it), ENAMETOOLONG for one of PATH_MAX bytes or more.
int whole_absolute_path_error(std::string_view path);

// The one spelling of a path that the scope compares and the service opens: absolute, no NUL, no empty, "."
// or ".." segment, no trailing "/", shorter than PATH_MAX. Other spellings can name something else than a
// comparison of the text sees (the system stops at a NUL and resolves ".." after following links).
bool is_plain_absolute_path(std::string_view path);

// The plain spelling of what the system opens for an absolute path: empty and "." segments go, and the part up
// to the last ".." is resolved on disk, since after a link ".." leads out of the link's target. Empty when
// there is none (relative, a NUL, a folder before ".." that does not resolve, too long).
std::string plain_absolute_path(std::string_view path);

class FsScope {
public:
    // Both take any absolute spelling and keep its plain one.
    void allow_file(std::string_view path);
    // The folder and everything below it.
    void allow_directory(std::string_view path);
    // Only a plain spelling can be allowed: the decision is on exactly the text that is then opened.
    bool is_allowed(std::string_view path) const;

private:
    mutable std::mutex mutex_;
    std::set<std::string, std::less<>> files_;
    std::set<std::string, std::less<>> directories_;
};

}  // namespace shell

// Saves a file's new content the way a careful editor does.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "shell/result.hpp"

namespace shell {

// The system calls that can fail part-way; tests swap them to stage a full disk.
struct WriteOps {
    std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
    std::function<int(int fd)> fsync;
    static WriteOps system();
};

// Refused, with the system's reason, wherever a plain write to `path` would be refused (a read-only file, a
// new file in a folder that takes none, something other than a regular file). Otherwise a temporary file in
// the same folder is written, flushed and renamed over `path`, so a failure at any point leaves the old
// content; it takes the old file's mode, owner and group. A file with other hard links, one in a folder that
// takes no new file, or one whose owner or group the new file could not take, is written in place instead,
// after its space is reserved. A symbolic link is followed, so the link itself stays.
Status write_file_atomically(const std::string& path, std::string_view bytes, const WriteOps& ops = WriteOps::system());

}  // namespace shell

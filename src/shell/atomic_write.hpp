// Replaces a file's content so that a failure at any point leaves the old content in place.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "shell/app.hpp"

namespace shell {

// The system calls that can fail part-way; tests swap them to stage a full disk.
struct WriteOps {
    std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
    std::function<int(int fd)> fsync;
    static WriteOps system();
};

// Writes a temporary file in the same folder, flushes it to disk and renames it over `path`. An existing file keeps
// its permission bits (and, where allowed, its owner); a symbolic link is followed so the link itself stays.
Status write_file_atomically(const std::string& path, std::string_view bytes, const WriteOps& ops = WriteOps::system());

}  // namespace shell

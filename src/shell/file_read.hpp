// Reading a file so that what is checked is what is read: one open that never waits on a FIFO or a device,
// then the checks on the opened descriptor.
#pragma once

#include <cstdint>
#include <expected>
#include <limits>
#include <string>

#include <sys/stat.h>

namespace shell {

// Owns one file descriptor.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();
    int get() const { return fd_; }
    int release();
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

struct ReadFault {
    enum class Kind { System, NotRegular, TooLarge };
    Kind kind = Kind::System;
    int error = 0;           // System: the errno value
    std::uint64_t size = 0;  // TooLarge: the size found
};

inline constexpr std::uint64_t kNoSizeLimit = std::numeric_limits<std::uint64_t>::max();

struct OpenedFile {
    UniqueFd fd;
    struct stat status {};
};

// Opens read-only with O_NONBLOCK and O_NOCTTY (plus `extra_flags`, e.g. O_NOFOLLOW), so a FIFO or device
// answers at once; the opened descriptor must be a regular file of at most `limit` bytes.
std::expected<OpenedFile, ReadFault> open_regular_file(const std::string& path, int extra_flags, std::uint64_t limit);

// Reads an opened file to its end; a file that has grown past `limit` meanwhile is TooLarge, and no more than
// limit + 1 bytes are read to find that out. A file too large for memory fails with ENOMEM.
std::expected<std::string, ReadFault> read_to_end(const OpenedFile& file, std::uint64_t limit);

}  // namespace shell

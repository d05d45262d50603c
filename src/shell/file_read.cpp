/*
 * Opens and reads files through a descriptor that closes itself, and reports failures as values. A
 * caller opens first, which checks type and size on the descriptor, then passes the result to the
 * read, which counts the bytes again because the file may have grown in between.
 */
#include "shell/file_read.hpp"

#include <algorithm>
#include <cerrno>
#include <new>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace shell {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its stale number.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

std::expected<OpenedFile, ReadFault> open_regular_file(const std::string& path, int extra_flags, std::uint64_t limit) {
    OpenedFile file;
    file.fd = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | extra_flags));
    // errno is copied into the fault before anything else can change it.
    if (!file.fd) return std::unexpected(ReadFault{.error = errno});
    if (::fstat(file.fd.get(), &file.status) != 0) return std::unexpected(ReadFault{.error = errno});
    if (!S_ISREG(file.status.st_mode)) return std::unexpected(ReadFault{.kind = ReadFault::Kind::NotRegular});
    auto size = static_cast<std::uint64_t>(file.status.st_size);
    if (size > limit) return std::unexpected(ReadFault{.kind = ReadFault::Kind::TooLarge, .size = size});
    return file;
}

std::expected<std::string, ReadFault> read_to_end(const OpenedFile& file, std::uint64_t limit) try {
    // The reported size is a hint only: a sparse or growing file may report anything.
    constexpr std::uint64_t kMostReserved = 64 << 20;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(std::min({static_cast<std::uint64_t>(file.status.st_size), limit, kMostReserved})));
    char buffer[65536];
    for (;;) {
        std::size_t want = sizeof buffer;
        // One byte past the limit is asked for, to tell a full file from one too long: with limit
        // 10 a 12-byte file yields 11 bytes and is refused. The count never reaches 0, which would
        // look like the end. kNoSizeLimit is left out because adding 1 would wrap to 0.
        if (limit != kNoSizeLimit) want = static_cast<std::size_t>(std::min<std::uint64_t>(want, limit + 1 - bytes.size()));
        ssize_t n = ::read(file.fd.get(), buffer, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(ReadFault{.error = errno});
        }
        if (n == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
        if (bytes.size() > limit) return std::unexpected(ReadFault{.kind = ReadFault::Kind::TooLarge, .size = bytes.size()});
    }
} catch (const std::length_error&) {
    return std::unexpected(ReadFault{.error = ENOMEM});
} catch (const std::bad_alloc&) {
    return std::unexpected(ReadFault{.error = ENOMEM});
}

}  // namespace shell

#include "shell/atomic_write.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {
namespace {

std::string failure(const std::string& path, int error) {
    return "Failed to write " + path + ": " + std::strerror(error);
}

std::string resolve_link(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) return path;  // dangling: replace the link itself
    return buffer;
}

std::string temp_name(const std::string& target) {
    auto slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(rng()));
    return (dir == "/" ? "" : dir) + "/." + base + "." + suffix + ".tmp";
}

void sync_directory_of(const std::string& target) {
    auto slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // the rename is done; a failure here cannot be undone
    ::close(fd);
}

}  // namespace

WriteOps WriteOps::system() {
    return {.write = [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); },
            .fsync = [](int fd) { return ::fsync(fd); }};
}

Status write_file_atomically(const std::string& path, std::string_view bytes, const WriteOps& ops) {
    const std::string target = resolve_link(path);
    struct stat original {};
    bool exists = ::stat(target.c_str(), &original) == 0;
    if (exists && S_ISDIR(original.st_mode)) return fail(failure(path, EISDIR));

    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = temp_name(target);
        // 0666 lets the umask decide for a new file, as for any file the user creates.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return fail(failure(path, errno));
    }
    if (fd < 0) return fail(failure(path, EEXIST));

    auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(temp.c_str());
        return fail(failure(path, error));
    };
    if (exists) {
        if (::fchmod(fd, original.st_mode & 07777) != 0) return abandon(errno);
        (void)::fchown(fd, original.st_uid, original.st_gid);  // only root may give files away
    }
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ops.write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon(errno);
        }
        if (n == 0) return abandon(EIO);
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (ops.fsync(fd) != 0) return abandon(errno);
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        return fail(failure(path, error));
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        return fail(failure(path, error));
    }
    sync_directory_of(target);
    return {};
}

}  // namespace shell

#include "shell/atomic_write.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/file_read.hpp"
#include "util/utf8.hpp"

namespace shell {
namespace {

std::string failure(const std::string& path, int error) {
    return "Failed to write " + path + ": " + std::strerror(error);
}

std::string not_regular(const std::string& path) { return "Failed to write " + path + ": not a regular file"; }

std::string resolve_link(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) return path;  // dangling: replace the link itself
    return buffer;
}

std::string folder_of(const std::string& target) {
    auto slash = target.rfind('/');
    return slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
}

// ".<name>.<16 hex digits>.tmp" beside the target, the name shortened (by whole characters) so that the
// temporary name stays within the folder's limit for a name.
std::string temp_name(const std::string& target) {
    const std::string dir = folder_of(target);
    auto slash = target.rfind('/');
    std::string_view base = slash == std::string::npos ? std::string_view(target) : std::string_view(target).substr(slash + 1);
    long limit = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    if (limit <= 0) limit = NAME_MAX;
    constexpr std::size_t decoration = 1 + 1 + 16 + 4;  // ".", ".", the digits, ".tmp"
    std::size_t room = static_cast<std::size_t>(limit) > decoration ? static_cast<std::size_t>(limit) - decoration : 0;
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(rng()));
    return (dir == "/" ? "" : dir) + "/." + std::string(util::utf8_prefix(base, room)) + "." + suffix + ".tmp";
}

void sync_folder(const std::string& dir) {
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) ::fsync(fd.get());  // the rename is done; a failure here cannot be undone
}

// 0 or the errno value of the failing call.
int write_all(int fd, std::string_view bytes, const WriteOps& ops) {
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ops.write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

int replace_content(int fd, std::string_view bytes, const WriteOps& ops) {
    if (::lseek(fd, 0, SEEK_SET) < 0) return errno;
    if (int error = write_all(fd, bytes, ops)) return error;
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return errno;
    return ops.fsync(fd) != 0 ? errno : 0;
}

// Writing over the file itself keeps its other names, its owner and everything else about it. Its space is
// reserved first, so a full disk refuses the write before anything changes; a write that fails part-way all
// the same puts the old content back when it could be read.
Status write_in_place(const std::string& path, const std::string& target, int fd, std::string_view bytes,
                      const WriteOps& ops) {
    if (!bytes.empty() && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return fail(failure(path, errno));
    std::optional<std::string> old;
    if (auto file = open_regular_file(target, 0, kNoSizeLimit))
        if (auto content = read_to_end(*file, kNoSizeLimit)) old = std::move(*content);
    if (int error = replace_content(fd, bytes, ops)) {
        if (old) (void)replace_content(fd, *old, WriteOps::system());
        return fail(failure(path, error));
    }
    return {};
}

}  // namespace

WriteOps WriteOps::system() {
    return {.write = [](int fd, const void* data, std::size_t size) { return ::write(fd, data, size); },
            .fsync = [](int fd) { return ::fsync(fd); }};
}

Status write_file_atomically(const std::string& path, std::string_view bytes, const WriteOps& ops) {
    const std::string target = resolve_link(path);
    struct stat original {};
    if (::stat(target.c_str(), &original) == 0 && !S_ISREG(original.st_mode) && !S_ISDIR(original.st_mode))
        return fail(not_regular(path));
    // Opening the file for writing asks the system whether a plain write is allowed, without changing it yet.
    UniqueFd existing(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!existing && errno != ENOENT) return fail(failure(path, errno));
    if (existing) {
        if (::fstat(existing.get(), &original) != 0) return fail(failure(path, errno));
        if (!S_ISREG(original.st_mode)) return fail(not_regular(path));
        // A new file under this name would leave the other names with the old content.
        if (original.st_nlink > 1) return write_in_place(path, target, existing.get(), bytes, ops);
    }

    std::string temp;
    UniqueFd fd;
    for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
        temp = temp_name(target);
        // 0666 lets the umask decide for a new file, as for any file the user creates.
        fd = UniqueFd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd && errno != EEXIST) break;
    }
    if (!fd) {
        int error = errno;
        // A folder that takes no new entry still lets its writable files be written.
        if (existing && (error == EACCES || error == EPERM))
            return write_in_place(path, target, existing.get(), bytes, ops);
        return fail(failure(path, error));
    }
    auto drop_temp = [&] {
        fd = UniqueFd();
        ::unlink(temp.c_str());
    };
    auto abandon = [&](int error) {
        drop_temp();
        return fail(failure(path, error));
    };
    if (existing) {
        // The new file takes the old one's owner, group and mode. Where the system lets nobody but root give
        // a file away, the old file is written in place rather than change hands.
        if (::fchown(fd.get(), original.st_uid, original.st_gid) != 0) {
            drop_temp();
            return write_in_place(path, target, existing.get(), bytes, ops);
        }
        if (::fchmod(fd.get(), original.st_mode & 07777) != 0) return abandon(errno);
    }
    if (int error = write_all(fd.get(), bytes, ops)) return abandon(error);
    if (ops.fsync(fd.get()) != 0) return abandon(errno);
    if (::close(fd.release()) != 0) return abandon(errno);
    if (::rename(temp.c_str(), target.c_str()) != 0) return abandon(errno);
    sync_folder(folder_of(target));
    return {};
}

}  // namespace shell

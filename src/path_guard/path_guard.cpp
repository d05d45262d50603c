#include "path_guard/path_guard.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <memory>

#include "shell/file_read.hpp"
#include "shell/fs_scope.hpp"
#include "util/utf8.hpp"

namespace path_guard {
namespace {

constexpr std::array<std::string_view, 5> kSystemAreas = {"/etc", "/proc", "/sys", "/dev", "/run/systemd"};
constexpr std::array<std::string_view, 6> kFixedAreas = {"/tmp", "/var/tmp", "/mnt", "/media", "/run/media", "/run/user"};

// Whole components only: "/etcetera" is not inside "/etc".
bool within(std::string_view path, std::string_view area) {
    if (area == "/") return path.starts_with('/');
    return path == area || (path.starts_with(area) && path.size() > area.size() && path[area.size()] == '/');
}

shell::Result<std::string> canonicalize(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return shell::fail(os_error_text(errno));
    return std::string(resolved.get());
}

std::optional<std::string> canonical_home() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::nullopt;
    auto resolved = canonicalize(home);
    if (!resolved) return std::nullopt;
    return *resolved;
}

constexpr const char* kOutsideSentence = "Path is outside allowed user directories (home, /tmp, /mnt, /media).";

// Where an opened file really is, as the kernel names it.
shell::Result<std::string> opened_path(int fd) {
    char link[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    ssize_t n = ::readlink(link, target, sizeof target);
    if (n < 0) return shell::fail(os_error_text(errno));
    if (static_cast<std::size_t>(n) == sizeof target) return shell::fail(os_error_text(ENAMETOOLONG));
    return std::string(target, static_cast<std::size_t>(n));
}

std::string fault_sentence(const shell::ReadFault& fault) {
    switch (fault.kind) {
    case shell::ReadFault::Kind::NotRegular: return "Path is not a regular file.";
    case shell::ReadFault::Kind::TooLarge:
        return "File is too large to open (" + format_mebibytes(fault.size) + " MB; limit is 10 MB).";
    case shell::ReadFault::Kind::System: break;
    }
    return os_error_text(fault.error);
}

}  // namespace

std::string os_error_text(int error) {
    char buf[256];
    // The GNU variant may return a static string instead of filling buf.
    const char* text = strerror_r(error, buf, sizeof buf);
    return std::string(text) + " (os error " + std::to_string(error) + ")";
}

std::string format_mebibytes(std::uint64_t bytes) {
    constexpr std::uint64_t mib = 1024 * 1024;
    std::uint64_t whole = bytes / mib;
    std::uint64_t scaled = (bytes % mib) * 10;
    std::uint64_t tenth = scaled / mib, rest = scaled % mib;
    if (rest * 2 > mib || (rest * 2 == mib && tenth % 2 == 1)) ++tenth;
    if (tenth == 10) {
        ++whole;
        tenth = 0;
    }
    return std::to_string(whole) + "." + std::to_string(tenth);
}

shell::Result<bool> judge_area(std::string_view canonical, const std::optional<std::string>& home) {
    // The areas are compared with the path's text form, the home folder with its bytes.
    const std::string text = util::lossy_utf8(canonical);
    for (auto area : kSystemAreas)
        if (within(text, area)) return shell::fail("Access to system paths is not allowed.");
    if (home && within(canonical, *home)) return true;
    for (auto area : kFixedAreas)
        if (within(text, area)) return true;
    return false;
}

shell::Result<std::string> validate_user_readable_path(const std::string& path) {
    if (!path.starts_with('/')) return shell::fail("Only absolute file paths are allowed.");
    // The same test as the file-system service's: a NUL would end the name the system reads before the rest.
    if (int error = shell::whole_absolute_path_error(path)) return shell::fail("Could not resolve path: " + os_error_text(error));
    auto canonical = canonicalize(path);
    if (!canonical) return shell::fail("Could not resolve path: " + canonical.error());
    struct stat st {};
    if (::stat(canonical->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return shell::fail("Path is not a regular file.");
    auto inside = judge_area(*canonical, canonical_home());
    if (!inside) return shell::fail(inside.error());
    if (*inside) return canonical;
    return shell::fail(kOutsideSentence);
}

shell::Result<std::string> read_text_file_path(const std::string& path) {
    auto canonical = validate_user_readable_path(path);
    if (!canonical) return canonical;
    // The checks above judged a name, and the file behind it can change before it is read. So the one open
    // below refuses a link put in place of the file and does not wait on a FIFO or device, and the checks are
    // made again on what was opened: its type, its size and where it really is.
    auto file = shell::open_regular_file(*canonical, O_NOFOLLOW, kMaxTextFileBytes);
    if (!file) return shell::fail(fault_sentence(file.error()));
    auto where = opened_path(file->fd.get());
    if (!where) return shell::fail(where.error());
    auto inside = judge_area(*where, canonical_home());
    if (!inside) return shell::fail(inside.error());
    if (!*inside) return shell::fail(kOutsideSentence);
    auto text = shell::read_to_end(*file, kMaxTextFileBytes);
    if (!text) return shell::fail(fault_sentence(text.error()));
    if (!util::is_valid_utf8(*text)) return shell::fail("stream did not contain valid UTF-8");
    return std::move(*text);
}

}  // namespace path_guard

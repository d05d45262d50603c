#include "path_guard/path_guard.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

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

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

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
    auto canonical = canonicalize(path);
    if (!canonical) return shell::fail("Could not resolve path: " + canonical.error());
    struct stat st {};
    if (::stat(canonical->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return shell::fail("Path is not a regular file.");
    auto inside = judge_area(*canonical, canonical_home());
    if (!inside) return shell::fail(inside.error());
    if (*inside) return canonical;
    return shell::fail("Path is outside allowed user directories (home, /tmp, /mnt, /media).");
}

shell::Result<std::string> read_text_file_path(const std::string& path) {
    auto canonical = validate_user_readable_path(path);
    if (!canonical) return canonical;
    struct stat st {};
    if (::stat(canonical->c_str(), &st) != 0) return shell::fail(os_error_text(errno));
    auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > kMaxTextFileBytes)
        return shell::fail("File is too large to open (" + format_mebibytes(size) + " MB; limit is 10 MB).");
    Fd file{::open(canonical->c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return shell::fail(os_error_text(errno));
    std::string text;
    text.reserve(size);
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(file.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return shell::fail(os_error_text(errno));
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    if (!util::is_valid_utf8(text)) return shell::fail("stream did not contain valid UTF-8");
    return text;
}

}  // namespace path_guard

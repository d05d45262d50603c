#include "updater/package.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace updater {
namespace {

constexpr const char* kStdinPath = "/proc/self/fd/0";

template <class T>
struct Unref {
    void operator()(T* p) const { g_object_unref(p); }
};
template <class T>
using GPtr = std::unique_ptr<T, Unref<T>>;

std::string error_text(GError* error) {
    std::string text = error ? error->message : "unknown error";
    g_clear_error(&error);
    return text;
}

std::string text_of(GBytes* bytes) {
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text(data ? data : "", size);
    g_bytes_unref(bytes);
    return text;
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

std::string tail(std::string text, std::size_t limit) {
    text = trimmed(std::move(text));
    if (text.size() > limit) text = "…" + text.substr(text.size() - limit);
    return text;
}

struct ToolRun {
    int exit_code = -1;  // -1: ended by a signal
    std::string out;
    std::string err;
};

// Runs argv with the sealed package as its standard input and waits for it.
shell::Result<ToolRun> run_on_package(const std::vector<std::string>& argv, const SealedPackage& package) {
    int input = ::fcntl(package.fd(), F_DUPFD_CLOEXEC, 3);
    if (input < 0) return shell::fail(std::string("could not hand the package over: ") + std::strerror(errno));
    GPtr<GSubprocessLauncher> launcher(
        g_subprocess_launcher_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE)));
    g_subprocess_launcher_take_stdin_fd(launcher.get(), input);
    std::vector<const char*> args;
    for (const auto& a : argv) args.push_back(a.c_str());
    args.push_back(nullptr);
    GError* error = nullptr;
    GPtr<GSubprocess> process(g_subprocess_launcher_spawnv(launcher.get(), args.data(), &error));
    if (!process) return shell::fail("could not start " + argv.front() + ": " + error_text(error));
    GBytes* out = nullptr;
    GBytes* err = nullptr;
    if (!g_subprocess_communicate(process.get(), nullptr, nullptr, &out, &err, &error)) {
        text_of(out);
        text_of(err);
        return shell::fail("could not run " + argv.front() + ": " + error_text(error));
    }
    ToolRun run;
    run.out = text_of(out);
    run.err = text_of(err);
    if (g_subprocess_get_if_exited(process.get())) run.exit_code = g_subprocess_get_exit_status(process.get());
    return run;
}

}  // namespace

shell::Result<SealedPackage> SealedPackage::seal(std::string_view bytes) {
    int fd = ::memfd_create("tovrin-quillpane-update", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return shell::fail(std::string("could not hold the package in memory: ") + std::strerror(errno));
    auto failed = [fd](const char* what) {
        std::string reason = std::string(what) + ": " + std::strerror(errno);
        ::close(fd);
        return shell::fail(reason);
    };
    for (std::string_view rest = bytes; !rest.empty();) {
        ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failed("could not hold the package in memory");
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
        return failed("could not seal the package");
    void* map = nullptr;
    if (!bytes.empty()) {
        map = ::mmap(nullptr, bytes.size(), PROT_READ, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) return failed("could not map the sealed package");
    }
    return SealedPackage(fd, map, bytes.size());
}

SealedPackage::SealedPackage(SealedPackage&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), map_(std::exchange(other.map_, nullptr)), size_(std::exchange(other.size_, 0)) {}

SealedPackage& SealedPackage::operator=(SealedPackage&& other) noexcept {
    std::swap(fd_, other.fd_);
    std::swap(map_, other.map_);
    std::swap(size_, other.size_);
    return *this;
}

SealedPackage::~SealedPackage() {
    if (map_) ::munmap(map_, size_);
    if (fd_ >= 0) ::close(fd_);
}

shell::Status check_package_version(std::string_view package_version, const util::SemVer& announced,
                                    const util::SemVer& running) {
    auto own = util::SemVer::parse(package_version);
    if (!own) return shell::fail("the package's own version \"" + std::string(package_version) + "\" is not a release version");
    if (util::compare_with_build(*own, announced) != 0)
        return shell::fail("the package is version " + own->to_string() + ", not the " + announced.to_string() +
                           " that the release manifest announced");
    if (util::compare_with_build(*own, running) <= 0)
        return shell::fail("the package's version " + own->to_string() + " is not newer than the running " +
                           running.to_string());
    return {};
}

std::string release_version_of_debian(std::string_view debian_version) {
    std::string text(debian_version);
    for (char& c : text)
        if (c == '~') c = '-';
    return text;
}

DebTools DebTools::system() {
    DebTools tools;
    if (::geteuid() != 0) tools.elevate = {"/usr/bin/pkexec"};
    return tools;
}

shell::Status install_deb(const SealedPackage& package, const util::SemVer& announced, const util::SemVer& running,
                          const DebTools& tools) {
    auto control = run_on_package({tools.dpkg_deb, "--field", kStdinPath, "Version"}, package);
    if (!control) return std::unexpected(control.error());
    if (control->exit_code != 0)
        return shell::fail("the package's control data cannot be read: " + tail(control->err, 400));
    if (auto version = check_package_version(release_version_of_debian(trimmed(control->out)), announced, running); !version)
        return version;

    // No terminal: dpkg must not wait for an answer, and its standard input is the package.
    std::vector<std::string> argv = tools.elevate;
    argv.insert(argv.end(), {tools.dpkg, "--install", kStdinPath});
    auto installed = run_on_package(argv, package);
    if (!installed) return std::unexpected(installed.error());
    if (installed->exit_code != 0) {
        if (!tools.elevate.empty() && (installed->exit_code == 126 || installed->exit_code == 127))
            return shell::fail("the authentication for the system package install was refused");
        return shell::fail("the system package install failed (dpkg exit status " + std::to_string(installed->exit_code) +
                           "): " + tail(installed->err, 400));
    }
    return {};
}

}  // namespace updater

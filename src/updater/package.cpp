/*
 * Holds a downloaded package in memory that can no longer change and installs it through the
 * Debian tools. SealedPackage::seal makes the copy; install_deb has dpkg-deb read the control
 * data, compares name and version, and only then starts dpkg, through the elevation command if
 * there is one. The tools run through run_tool, which reports a non-zero exit as a result, not as
 * an error. When dpkg fails, its error output and a dpkg-query call become one message.
 * install_deb looks at no signature, so that check must come before it, on SealedPackage::bytes.
 */
#include "updater/package.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "shell/glib_ptr.hpp"

namespace updater {
namespace {

// Opening this path gives the child a new file position at 0. The inherited descriptor shares its
// position with the one seal wrote through, which stands at the end, so a plain read of standard
// input would find nothing.
constexpr const char* kStdinPath = "/proc/self/fd/0";

using shell::GOwned;
using shell::GPtr;

// Takes ownership of error and frees it, so the caller must not use its pointer afterwards. Null
// gives a general text.
std::string error_text(GError* error) {
    std::string text = error ? error->message : "unknown error";
    g_clear_error(&error);
    return text;
}

// Takes ownership of bytes, which is why run_tool also calls it just to release the buffers of a
// failed run.
std::string text_of(GBytes* bytes) {
    GOwned<GBytes, g_bytes_unref> owned(bytes);
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    return std::string(data ? data : "", size);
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

// Runs argv and waits for it; the sealed package, when given, is its standard input.
shell::Result<ToolRun> run_tool(const std::vector<std::string>& argv, const SealedPackage* package) {
    GPtr<GSubprocessLauncher> launcher(
        g_subprocess_launcher_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE)));
    if (package) {
        // The launcher owns and closes the descriptor it is given, so it gets a duplicate and
        // package keeps its own. Starting at 3 keeps the duplicate off the standard descriptors.
        int input = ::fcntl(package->fd(), F_DUPFD_CLOEXEC, 3);
        if (input < 0) return shell::fail(std::string("could not hand the package over: ") + std::strerror(errno));
        g_subprocess_launcher_take_stdin_fd(launcher.get(), input);
    }
    std::vector<const char*> args;
    for (const auto& a : argv) args.push_back(a.c_str());
    args.push_back(nullptr);
    GError* error = nullptr;
    GPtr<GSubprocess> process(g_subprocess_launcher_spawnv(launcher.get(), args.data(), &error));
    if (!process) return shell::fail("could not start " + argv.front() + ": " + error_text(error));
    GBytes* out = nullptr;
    GBytes* err = nullptr;
    // Reads both pipes together until the child ends, so a tool that fills one of them does not
    // block.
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

// The views point into text. npos is clipped to the size, so a last line without a break is kept,
// while a final break adds no empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// "Field: value" lines of dpkg-deb --field with several fields.
std::string control_field(std::string_view out, std::string_view field) {
    // The colon after the name keeps Package from matching a line such as "Package-Type: deb". The
    // first match wins; a missing field gives empty text, which install_deb reports as an unnamed
    // package.
    for (std::string_view line : lines_of(out))
        if (line.starts_with(field) && line.substr(field.size()).starts_with(": "))
            return trimmed(std::string(line.substr(field.size() + 2)));
    return {};
}

// dpkg's own reasons: the indented lines under "dpkg: error processing …:", and "dpkg: error: …" lines.
std::string dpkg_reason(std::string_view err) {
    std::string reason;
    auto add = [&reason](std::string_view text) {
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        if (text.empty()) return;
        if (!reason.empty()) reason += "; ";
        reason += text;
    };
    bool under_error = false;
    // For the lines "dpkg: error processing archive X (--install):", " wrong architecture",
    // "Errors were encountered while processing:" and " X" the result is "wrong architecture": the
    // third line clears under_error, so the indented X after it is not taken.
    for (std::string_view line : lines_of(err)) {
        if (line.starts_with("dpkg: error processing ")) {
            under_error = true;
        } else if (under_error && line.starts_with(" ")) {
            add(line);
        } else {
            under_error = false;
            if (line.starts_with("dpkg: error: ")) add(line.substr(std::string_view("dpkg: error: ").size()));
        }
    }
    return reason.empty() ? tail(std::string(err), 400) : reason;
}

// dpkg's refusal to start because another dpkg (or a front end such as apt) holds its lock, or nothing.
// Such a dpkg changed nothing; what the other one holds of the package now is only half done.
std::optional<std::string> lock_refusal(std::string_view err) {
    for (std::string_view line : lines_of(err)) {
        if (!line.starts_with("dpkg: error: ")) continue;
        line.remove_prefix(std::string_view("dpkg: error: ").size());
        if (line.find(" locked by another process") != std::string_view::npos) return std::string(line);
    }
    return std::nullopt;
}

// What dpkg holds of the program's package after a failed install, in words.
std::string package_state(const DebTools& tools, const util::SemVer& running) {
    const std::string name(kPackageName);
    // Output such as "installed 1.5.0~beta.2" splits at the first blank into the status and the
    // version, which becomes 1.5.0-beta.2. A failed query is put into words too, since the caller
    // is already building an error.
    auto query = run_tool({tools.dpkg_query, "--show", "--showformat=${db:Status-Status} ${Version}", name}, nullptr);
    if (!query) return "what dpkg holds of " + name + " now cannot be read (" + query.error() + ")";
    const std::string out = trimmed(query->out);
    const std::size_t blank = out.find(' ');
    if (query->exit_code != 0 || blank == std::string::npos || out.substr(0, blank) == "not-installed")
        return "dpkg holds no " + name + " package now";
    const std::string status = out.substr(0, blank);
    const std::string version = release_version_of_debian(out.substr(blank + 1));
    const std::string held = "dpkg now holds " + name + " " + version + " " + status;
    if (status == "installed")
        return version == running.to_string() ? "dpkg kept " + name + " " + version + " installed, and nothing has changed"
                                              : held;
    const char* meaning = status == "half-configured" ? "its files are in place, but its set-up did not finish"
                          : status == "unpacked"      ? "its files are in place, but it is not set up"
                          : status == "half-installed" ? "only some of its files are in place"
                                                       : "it is not fully set up";
    return held + " (" + meaning + "), so this program goes on running " + running.to_string() +
           " and does not restart into it";
}

}  // namespace

shell::Result<SealedPackage> SealedPackage::seal(std::string_view bytes) {
    int fd = ::memfd_create("tovrin-quillpane-update", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return shell::fail(std::string("could not hold the package in memory: ") + std::strerror(errno));
    // The reason is built before close, which may overwrite errno.
    auto failed = [fd](const char* what) {
        std::string reason = std::string(what) + ": " + std::strerror(errno);
        ::close(fd);
        return shell::fail(reason);
    };
    // write may take only part of the bytes, so the loop goes on with the rest. An interrupted
    // call is repeated, and a result of 0 counts as a failure so that the loop cannot spin.
    for (std::string_view rest = bytes; !rest.empty();) {
        ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failed("could not hold the package in memory");
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // Sealing follows the last write because F_SEAL_WRITE refuses later ones; F_SEAL_SEAL then
    // blocks further changes to the set of seals.
    if (::fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
        return failed("could not seal the package");
    void* map = nullptr;
    // mmap refuses a length of 0, so an empty package keeps a null map and bytes() is an empty
    // view.
    if (!bytes.empty()) {
        map = ::mmap(nullptr, bytes.size(), PROT_READ, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) return failed("could not map the sealed package");
    }
    return SealedPackage(fd, map, bytes.size());
}

// The source is left with -1 and null, so its destructor releases nothing. Views from bytes() stay
// valid, because the mapping keeps its address.
SealedPackage::SealedPackage(SealedPackage&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), map_(std::exchange(other.map_, nullptr)), size_(std::exchange(other.size_, 0)) {}

// Swapping hands this object's old mapping and descriptor to other, whose destructor releases
// them; self-assignment changes nothing.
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
    // With 1.4.0 running and 1.5.0 announced, a 1.4.2 package fails here although it is newer. An
    // announced 1.3.0 with a matching package passes here and fails the next test.
    if (util::compare_with_build(*own, announced) != 0)
        return shell::fail("the package is version " + own->to_string() + ", not the " + announced.to_string() +
                           " that the release manifest announced");
    if (util::compare_with_build(*own, running) <= 0)
        return shell::fail("the package's version " + own->to_string() + " is not newer than the running " +
                           running.to_string());
    return {};
}

// Turns "1.5.0~beta.2" into "1.5.0-beta.2". Semantic Versioning has no "~", so the change back is
// unambiguous.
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
    // dpkg-deb runs without elevation, so a package with the wrong name or version is refused
    // before anyone is asked to authenticate.
    auto control = run_tool({tools.dpkg_deb, "--field", kStdinPath, "Package", "Version"}, &package);
    if (!control) return std::unexpected(control.error());
    if (control->exit_code != 0)
        return shell::fail("the package's control data cannot be read: " + tail(control->err, 400));
    if (std::string name = control_field(control->out, "Package"); name != kPackageName)
        return shell::fail("the package is " + (name.empty() ? std::string("unnamed") : "named " + name) + ", not " +
                           std::string(kPackageName));
    if (auto version = check_package_version(release_version_of_debian(control_field(control->out, "Version")),
                                             announced, running);
        !version)
        return version;

    // No terminal: dpkg must not wait for an answer, and its standard input is the package.
    std::vector<std::string> argv = tools.elevate;
    argv.insert(argv.end(), {tools.dpkg, "--install", kStdinPath});
    auto installed = run_tool(argv, &package);
    if (!installed) return std::unexpected(installed.error());
    if (installed->exit_code != 0) {
        // pkexec itself returns 126 when its dialog is dismissed and 127 when authorisation fails.
        // Without elevate the codes would come from dpkg, hence the first condition.
        if (!tools.elevate.empty() && (installed->exit_code == 126 || installed->exit_code == 127))
            return shell::fail("the authentication for the system package install was refused");
        // Comes before the general failure because the package's state at this moment belongs to
        // the other installation, so package_state is not asked.
        if (auto locked = lock_refusal(installed->err))
            return shell::fail("another installation is running (" + *locked + "), so nothing was installed and this program "
                               "goes on running " + running.to_string() + "; try again once it has finished");
        return shell::fail("the system package install failed (dpkg exit status " + std::to_string(installed->exit_code) +
                           "): " + dpkg_reason(installed->err) + "; " + package_state(tools, running));
    }
    return {};
}

}  // namespace updater

// A downloaded update package held in a sealed memory file, its own version, and the system install that
// reads those same bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "shell/result.hpp"
#include "util/semver.hpp"

namespace updater {

// The name of the program's Debian package.
inline constexpr std::string_view kPackageName = "tovrin-quillpane";

class SealedPackage {
public:
    // Copies `bytes` into an anonymous memory file and seals it: from then on no process, this one included,
    // can write, grow or shrink it, so whatever reads it later (the signature check, the package tools, root's
    // install) reads exactly these bytes. No file name exists that another process could swap.
    static shell::Result<SealedPackage> seal(std::string_view bytes);

    SealedPackage(SealedPackage&& other) noexcept;
    SealedPackage& operator=(SealedPackage&& other) noexcept;
    SealedPackage(const SealedPackage&) = delete;
    SealedPackage& operator=(const SealedPackage&) = delete;
    ~SealedPackage();

    // The sealed bytes, mapped read-only.
    std::string_view bytes() const { return {static_cast<const char*>(map_), size_}; }
    int fd() const { return fd_; }

private:
    SealedPackage(int fd, void* map, std::size_t size) : fd_(fd), map_(map), size_(size) {}
    int fd_ = -1;
    void* map_ = nullptr;
    std::size_t size_ = 0;
};

// A package may replace the running program only when its own version (Semantic Versioning text) is the
// one the release manifest announced and greater than the running one; the error says why not.
shell::Status check_package_version(std::string_view package_version, const util::SemVer& announced,
                                    const util::SemVer& running);

// The release version of a Debian version text: the packaging writes every "-" of the release's version as
// "~" (so that pre-releases sort before their release), and this undoes it.
std::string release_version_of_debian(std::string_view debian_version);

// The system tools of a .deb install. Without root rights `elevate` (the system's authentication agent)
// runs dpkg.
struct DebTools {
    std::string dpkg_deb = "/usr/bin/dpkg-deb";
    std::string dpkg = "/usr/bin/dpkg";
    std::string dpkg_query = "/usr/bin/dpkg-query";
    std::vector<std::string> elevate;
    static DebTools system();
};

// Reads the package's own name and version from its control data, checks them, then has dpkg install it.
// Both tools read the sealed file as their standard input (/proc/self/fd/0), so root installs the bytes
// verified; standard input is also the one way in, since pkexec closes every other descriptor. When dpkg
// fails, the error gives its own reason and what it holds of the package now (asked of dpkg-query): a
// package it left half-configured has its new program file in place, and this program does not restart.
shell::Status install_deb(const SealedPackage& package, const util::SemVer& announced, const util::SemVer& running,
                          const DebTools& tools);

}  // namespace updater

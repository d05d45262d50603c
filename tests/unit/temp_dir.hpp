// A scratch folder of one test: made fresh and empty, removed with everything in it when it goes.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace testing_fs {

class TempDir {
public:
    // A new folder "<name>-XXXXXX" in `base`; throws when none can be made there.
    explicit TempDir(std::string_view name, const std::filesystem::path& base = std::filesystem::temp_directory_path())
        : path_(make(name, base)) {
        if (path_.empty()) throw std::runtime_error("no scratch folder in " + base.string());
    }
    // The same, or nothing when `base` takes no new folder (a read-only or missing one).
    static std::optional<TempDir> in(const std::filesystem::path& base, std::string_view name) {
        auto made = make(name, base);
        if (made.empty()) return std::nullopt;
        return TempDir(Made{std::move(made)});
    }

    TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    TempDir& operator=(TempDir&&) = delete;
    TempDir(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }

    const std::filesystem::path& path() const { return path_; }
    operator const std::filesystem::path&() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    struct Made {
        std::filesystem::path path;
    };
    explicit TempDir(Made made) : path_(std::move(made.path)) {}
    static std::filesystem::path make(std::string_view name, const std::filesystem::path& base) {
        std::string pattern = (base / (std::string(name) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data())) return {};
        return pattern;
    }

    std::filesystem::path path_;
};

}  // namespace testing_fs

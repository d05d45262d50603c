// The guarded text read: which page-supplied paths the host will read, and the read itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace path_guard {

inline constexpr std::uint64_t kMaxTextFileBytes = 10 * 1024 * 1024;

// The canonical path (the operating system's bytes) when the path may be read, else the refusal.
// HOME is read and resolved at every call.
shell::Result<std::string> validate_user_readable_path(const std::string& path);

// Body of the read_text_file_path command: the file's whole text, or one sentence.
shell::Result<std::string> read_text_file_path(const std::string& path);

// The area rules for a canonical path; `home` is the canonical home folder, if any.
// True: inside home or a fixed area; false: outside; an error: inside a system area.
shell::Result<bool> judge_area(std::string_view canonical, const std::optional<std::string>& home);

// "10.0" for 10,485,761 bytes: the size in MiB with one decimal, an exact tie rounded to even.
std::string format_mebibytes(std::uint64_t bytes);

// The system's text for an errno value, as "No such file or directory (os error 2)".
std::string os_error_text(int error);

}  // namespace path_guard

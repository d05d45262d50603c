// Decoding of a call's JSON arguments, with the refusal texts the page sees.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace shell {

// "invalid args `path` for command `read_text_file_path`: " + reason
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);

// The reason for a value of the wrong JSON type, e.g. "invalid type: integer `5`, expected a string".
std::string invalid_type(const Json& value, std::string_view expected);

// A key that the argument object lacks (or an argument "object" that is no object) is missing.
Result<std::string> required_string(const Json& args, std::string_view key, std::string_view command);

// A required string that names a file: the path's bytes, also for a path that is not UTF-8, which the page
// holds in the form util::path_as_text gives it.
Result<std::string> required_path(const Json& args, std::string_view key, std::string_view command);

// Missing or null is absent.
Result<std::optional<std::string>> optional_string(const Json& args, std::string_view key, std::string_view command);

}  // namespace shell

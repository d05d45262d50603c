// What every layer's results are made of: JSON values, and failures as the one English sentence the page sees.
#pragma once

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace shell {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

template <class T>
using Result = std::expected<T, std::string>;
using Status = Result<void>;

inline std::unexpected<std::string> fail(std::string sentence) { return std::unexpected(std::move(sentence)); }

}  // namespace shell

/*
 * Reads string arguments out of a call's JSON object and words the refusal when one is absent or
 * of the wrong type. The readers look a key up through one helper that yields a null pointer for
 * absence, then check the type and copy the string out. Each refusal made here is wrapped with the
 * key and command by the same text helper.
 */
#include "shell/args.hpp"

#include "util/path_text.hpp"

namespace shell {
namespace {

const Json* arg(const Json& args, std::string_view key) {
    if (!args.is_object()) return nullptr;
    auto it = args.find(key);
    // The pointer aims into `args`, so it holds only while that object lives unchanged.
    return it == args.end() ? nullptr : &*it;
}

}  // namespace

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(reason);
}

std::string invalid_type(const Json& value, std::string_view expected) {
    std::string found;
    switch (value.type()) {
        case Json::value_t::null: found = "null"; break;
        case Json::value_t::boolean: found = "boolean `" + value.dump() + "`"; break;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: found = "integer `" + value.dump() + "`"; break;
        case Json::value_t::number_float: found = "floating point `" + value.dump() + "`"; break;
        // No backticks here, since dumping a string already puts it in double quotes.
        case Json::value_t::string: found = "string " + value.dump(); break;
        case Json::value_t::array: found = "sequence"; break;
        case Json::value_t::object: found = "map"; break;
        default: found = "value"; break;
    }
    return "invalid type: " + found + ", expected " + std::string(expected);
}

Result<std::string> required_string(const Json& args, std::string_view key, std::string_view command) {
    const Json* value = arg(args, key);
    if (!value)
        return fail(invalid_args(key, command,
                                 "command " + std::string(command) + " missing required key " + std::string(key)));
    // A key present with null ends here as "invalid type: null, expected a string", whereas
    // optional_string takes it as absent.
    if (!value->is_string()) return fail(invalid_args(key, command, invalid_type(*value, "a string")));
    return value->get<std::string>();
}

Result<std::string> required_path(const Json& args, std::string_view key, std::string_view command) {
    auto text = required_string(args, key, command);
    // The refusal passes through as it is, with key and command already in it.
    if (!text) return text;
    return util::path_from_text(*text);
}

Result<std::optional<std::string>> optional_string(const Json& args, std::string_view key, std::string_view command) {
    const Json* value = arg(args, key);
    if (!value || value->is_null()) return std::optional<std::string>{};
    if (!value->is_string()) return fail(invalid_args(key, command, invalid_type(*value, "a string")));
    return std::optional<std::string>(value->get<std::string>());
}

}  // namespace shell

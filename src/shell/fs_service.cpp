#include "shell/fs_service.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "shell/args.hpp"
#include "shell/base64.hpp"
#include "util/utf8.hpp"

namespace shell {
namespace {

Result<std::string> read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("Failed to read " + path + ": " + std::strerror(errno));
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return fail("Failed to read " + path + ": " + std::strerror(errno));
    return std::move(content).str();
}

// The page sees text as a browser decodes UTF-8: ill-formed bytes become U+FFFD, a leading BOM goes.
std::string as_text(std::string_view bytes) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (bytes.starts_with(bom)) bytes.remove_prefix(bom.size());
    return util::lossy_utf8(bytes);
}

}  // namespace

bool FsService::handle(App&, const std::string& command, CommandCall& call) {
    if (command != "read_text_file" && command != "write_text_file" && command != "write_file") return false;
    auto& reply = *call.reply;
    auto path = required_path(call.args, "path", command);
    if (!path) return reply.reject(path.error()), true;
    if (!scope_.is_allowed(*path)) return reply.reject("forbidden path: " + *path), true;

    if (command == "read_text_file") {
        auto bytes = read_whole_file(*path);
        if (!bytes) return reply.reject(bytes.error()), true;
        reply.resolve(as_text(*bytes));
        return true;
    }
    std::string bytes;
    if (command == "write_text_file") {
        auto contents = required_string(call.args, "contents", command);
        if (!contents) return reply.reject(contents.error()), true;
        bytes = std::move(*contents);
    } else {
        auto data = required_string(call.args, "data", command);
        if (!data) return reply.reject(data.error()), true;
        auto decoded = base64_decode(*data);
        if (!decoded) return reply.reject(invalid_args("data", command, decoded.error())), true;
        bytes = std::move(*decoded);
    }
    if (auto written = write_file_atomically(*path, bytes, ops_); !written) return reply.reject(written.error()), true;
    reply.resolve(nullptr);
    return true;
}

}  // namespace shell

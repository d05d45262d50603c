#include "shell/fs_service.hpp"

#include <cstring>

#include "shell/args.hpp"
#include "shell/base64.hpp"
#include "shell/file_read.hpp"
#include "util/utf8.hpp"

namespace shell {
namespace {

// A refusal quotes the path, but not a path of any length: a real one is shorter than PATH_MAX.
constexpr std::size_t kQuotedPathBytes = 1024;

std::string quoted_path(std::string_view path) {
    if (path.size() <= kQuotedPathBytes) return std::string(path);
    return std::string(util::utf8_prefix(path, kQuotedPathBytes)) + "\u2026";
}

Result<std::string> read_whole_file(const std::string& path) {
    auto failure = [&](const ReadFault& fault) {
        return fail("Failed to read " + path + ": " +
                    (fault.kind == ReadFault::Kind::NotRegular ? "not a regular file" : std::strerror(fault.error)));
    };
    auto file = open_regular_file(path, 0, kNoSizeLimit);
    if (!file) return failure(file.error());
    auto bytes = read_to_end(*file, kNoSizeLimit);
    if (!bytes) return failure(bytes.error());
    return std::move(*bytes);
}

// The page sees text as a browser decodes UTF-8: ill-formed bytes become U+FFFD, a leading BOM goes.
std::string as_text(std::string_view bytes) {
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (bytes.starts_with(bom)) bytes.remove_prefix(bom.size());
    return util::lossy_utf8(bytes);
}

}  // namespace

bool FsService::handle(App& app, const std::string& command, CommandCall& call) {
    if (command != "read_file" && command != "read_text_file" && command != "write_text_file" && command != "write_file")
        return false;
    auto& reply = *call.reply;
    auto path = required_path(call.args, "path", command);
    if (!path) return reply.reject(path.error()), true;
    if (!scope_.is_allowed(*path)) return reply.reject("forbidden path: " + quoted_path(*path)), true;

    // Disk work runs on a runtime worker, so a slow disk never stops the window.
    if (command == "read_file" || command == "read_text_file") {
        // The bytes as they are, for the page to decode in the file's own encoding; or the text as UTF-8.
        app.spawn([as_bytes = command == "read_file", path = std::move(*path), reply = call.reply] {
            auto bytes = read_whole_file(path);
            if (!bytes) return reply->reject(bytes.error());
            reply->resolve(as_bytes ? base64_encode(*bytes) : as_text(*bytes));
        });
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
    app.spawn([this, path = std::move(*path), bytes = std::move(bytes), reply = call.reply] {
        // One write at a time: a write in place must not interleave with another to the same file.
        std::lock_guard lock(write_mutex_);
        if (auto written = write_file_atomically(path, bytes, ops_); !written) return reply->reject(written.error());
        reply->resolve(nullptr);
    });
    return true;
}

}  // namespace shell

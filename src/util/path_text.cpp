#include "util/path_text.hpp"

#include "util/url.hpp"
#include "util/utf8.hpp"

namespace util {
namespace {

constexpr std::string_view file_prefix = "file://";

void append_escaped(std::string& out, unsigned char byte) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out += '%';
    out += hex[byte >> 4];
    out += hex[byte & 0xF];
}

}  // namespace

std::string path_as_text(std::string_view path) {
    // A relative path is refused by every reader anyway; it keeps the lossy form.
    if (is_valid_utf8(path) || !path.starts_with('/')) return lossy_utf8(path);
    std::string out(file_prefix);
    while (!path.empty()) {
        // The well-formed sequence that starts here (at most four bytes), else one ill-formed byte.
        std::size_t length = 1;
        while (length <= 4 && length <= path.size() && !is_valid_utf8(path.substr(0, length))) ++length;
        if (length > 4 || length > path.size()) {
            append_escaped(out, static_cast<unsigned char>(path.front()));
            length = 1;
        } else if (path.front() == '%') {
            append_escaped(out, '%');
        } else {
            out.append(path.substr(0, length));
        }
        path.remove_prefix(length);
    }
    return out;
}

std::string path_from_text(std::string_view text) {
    if (!text.starts_with(file_prefix)) return std::string(text);
    std::string bytes = percent_decode(text.substr(file_prefix.size()));
    // Only the form above: a file URL that names a UTF-8 path is not a path, as before.
    if (!bytes.starts_with('/') || is_valid_utf8(bytes)) return std::string(text);
    return bytes;
}

}  // namespace util

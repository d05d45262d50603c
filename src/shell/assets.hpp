// The front end compiled into the program: Brotli-compressed files by path, with the script hashes that the
// content-security policy of each served page needs.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Attribute values the build writes where the server puts a fresh nonce for each response.
inline constexpr std::string_view style_nonce_placeholder = "__QP_STYLE_NONCE__";
inline constexpr std::string_view script_nonce_placeholder = "__QP_SCRIPT_NONCE__";

struct AssetTable {
    // Key: "/" + path relative to the build output; value: Brotli bytes (usually a view of static data).
    std::map<std::string, std::span<const std::uint8_t>, std::less<>> assets;
    // "'sha256-…'" of every .js asset.
    std::vector<std::string> global_script_hashes;
    // Key of an HTML page -> hashes of its inline scripts.
    std::map<std::string, std::vector<std::string>, std::less<>> page_script_hashes;
    // The read-only data of the program's file that the entries view, when they are views of it.
    std::span<const std::uint8_t> file_data;

    // Exact, case-sensitive lookup.
    std::optional<std::span<const std::uint8_t>> find(std::string_view key) const;
    // The plain bytes of an entry; none for a missing key or bytes that do not decompress.
    std::optional<std::string> read(std::string_view key) const;
    // What a page's policy gets under script-src: the page's own hashes, then every global one.
    std::vector<std::string> script_hashes_for(std::string_view page_key) const;
};

std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> compressed);

// Bytes in an anonymous mapping of their own, grown with mremap: freeing them gives their pages back to the system
// at once. A decoded script of megabytes in the heap would stay resident in the decoding thread's arena long
// after the engine has read it.
class MappedBytes {
public:
    MappedBytes() = default;
    MappedBytes(MappedBytes&& other) noexcept;
    MappedBytes& operator=(MappedBytes&& other) noexcept;
    ~MappedBytes();

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {reinterpret_cast<const char*>(data_), size_}; }
    // Space past the end, at least `at_least` bytes, growing the mapping if need be; empty when the system has
    // no more. `filled` then counts what was written there.
    std::span<std::uint8_t> room(std::size_t at_least);
    void filled(std::size_t n) { size_ += n; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0, capacity_ = 0;
};

// The same decoding, into a mapping of its own: for bodies that are large and short-lived.
std::optional<MappedBytes> brotli_decompress_mapped(std::span<const std::uint8_t> compressed);

// Gives back the pages of `bytes` that lie within `file_data`, read-only data mapped from the program's file: the
// system's file cache keeps them, and a later read faults them in again. Once an entry is decoded its compressed
// bytes need not stay resident in the program. Nothing outside `file_data` is touched.
void release_file_pages(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> file_data);

// The table the build generated from the front end's output.
AssetTable embedded_assets();
// 32 × 32 RGBA pixels of the default window icon, generated with the table.
std::span<const std::uint8_t> embedded_window_icon();

// "text/javascript" and the like for the extension of a key; "application/octet-stream" when unknown.
std::string_view content_type_for(std::string_view key);

// Where a request path leads: "/" and "" mean "/index.html"; the query and fragment take no part.
std::string asset_key_for_path(std::string_view path);

}  // namespace shell

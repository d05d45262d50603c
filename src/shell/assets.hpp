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

    // Exact, case-sensitive lookup.
    std::optional<std::span<const std::uint8_t>> find(std::string_view key) const;
    // The plain bytes of an entry; none for a missing key or bytes that do not decompress.
    std::optional<std::string> read(std::string_view key) const;
    // What a page's policy gets under script-src: the page's own hashes, then every global one.
    std::vector<std::string> script_hashes_for(std::string_view page_key) const;
};

std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> compressed);

// The table the build generated from the front end's output.
AssetTable embedded_assets();
// 32 × 32 RGBA pixels of the default window icon, generated with the table.
std::span<const std::uint8_t> embedded_window_icon();

// "text/javascript" and the like for the extension of a key; "application/octet-stream" when unknown.
std::string_view content_type_for(std::string_view key);

// Where a request path leads: "/" and "" mean "/index.html"; the query and fragment take no part.
std::string asset_key_for_path(std::string_view path);

}  // namespace shell

#include "shell/assets.hpp"

#include <array>
#include <memory>

#include <brotli/decode.h>

namespace shell {

std::optional<std::span<const std::uint8_t>> AssetTable::find(std::string_view key) const {
    auto it = assets.find(key);
    if (it == assets.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> AssetTable::read(std::string_view key) const {
    auto bytes = find(key);
    if (!bytes) return std::nullopt;
    return brotli_decompress(*bytes);
}

std::vector<std::string> AssetTable::script_hashes_for(std::string_view page_key) const {
    std::vector<std::string> out;
    if (auto it = page_script_hashes.find(page_key); it != page_script_hashes.end()) out = it->second;
    out.insert(out.end(), global_script_hashes.begin(), global_script_hashes.end());
    return out;
}

std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> compressed) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!state) return std::nullopt;
    std::string out;
    std::array<std::uint8_t, 64 * 1024> buffer;
    const std::uint8_t* next_in = compressed.data();
    std::size_t avail_in = compressed.size();
    for (;;) {
        std::uint8_t* next_out = buffer.data();
        std::size_t avail_out = buffer.size();
        auto result = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
        out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - avail_out);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) return avail_in == 0 ? std::optional(std::move(out)) : std::nullopt;
        if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return std::nullopt;  // truncated
    }
}

std::string_view content_type_for(std::string_view key) {
    struct Type { std::string_view ext, type; };
    static constexpr Type types[] = {
        {".html", "text/html"},      {".js", "text/javascript"}, {".mjs", "text/javascript"},
        {".css", "text/css"},        {".json", "application/json"}, {".svg", "image/svg+xml"},
        {".png", "image/png"},       {".ico", "image/x-icon"},   {".jpg", "image/jpeg"},
        {".webp", "image/webp"},     {".ttf", "font/ttf"},       {".woff", "font/woff"},
        {".woff2", "font/woff2"},    {".wasm", "application/wasm"}, {".txt", "text/plain"},
        {".map", "application/json"},
    };
    auto slash = key.rfind('/');
    auto name = slash == std::string_view::npos ? key : key.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        auto ext = name.substr(dot);
        for (const auto& t : types)
            if (t.ext == ext) return t.type;
    }
    return "application/octet-stream";
}

std::string asset_key_for_path(std::string_view path) {
    if (auto cut = path.find_first_of("?#"); cut != std::string_view::npos) path = path.substr(0, cut);
    if (path.empty() || path == "/") return "/index.html";
    if (!path.starts_with('/')) return "/" + std::string(path);
    return std::string(path);
}

}  // namespace shell

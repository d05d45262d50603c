#include "shell/assets.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <utility>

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

namespace {

// The decoder's own memory: its window holds up to the last 4 MiB of a file, and freed from the heap it would
// stay resident in the decoding thread's arena, as a decoded body would. Large blocks get mappings of their own;
// the header before each block says which kind it is.
constexpr std::size_t block_header = alignof(std::max_align_t);
constexpr std::size_t mapped_block = 64 * 1024;

void* allocate_block(void*, std::size_t size) {
    std::size_t total = size + block_header;
    void* block = total >= mapped_block
                      ? mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                      : std::malloc(total);
    if (!block || block == MAP_FAILED) return nullptr;
    *static_cast<std::size_t*>(block) = total;
    return static_cast<char*>(block) + block_header;
}

void free_block(void*, void* address) {
    if (!address) return;
    void* block = static_cast<char*>(address) - block_header;
    std::size_t total = *static_cast<std::size_t*>(block);
    if (total >= mapped_block) munmap(block, total);
    else std::free(block);
}

// Runs the decoder over all of `compressed`, writing where `out.room()` points and telling `out.filled()` how
// much it wrote. False for bytes that are broken or cut short, or when no room is left.
template <class Out>
bool decode(std::span<const std::uint8_t> compressed, Out& out) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(&allocate_block, &free_block, nullptr), &BrotliDecoderDestroyInstance);
    if (!state) return false;
    const std::uint8_t* next_in = compressed.data();
    std::size_t avail_in = compressed.size();
    for (;;) {
        std::span<std::uint8_t> room = out.room(64 * 1024);
        if (room.empty()) return false;
        std::uint8_t* next_out = room.data();
        std::size_t avail_out = room.size();
        auto result = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
        out.filled(room.size() - avail_out);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) return avail_in == 0;
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return false;  // broken, or truncated
    }
}

struct StringOut {
    std::string text;
    std::array<std::uint8_t, 64 * 1024> buffer;
    std::span<std::uint8_t> room(std::size_t) { return buffer; }
    void filled(std::size_t n) { text.append(reinterpret_cast<const char*>(buffer.data()), n); }
};

}  // namespace

std::optional<std::string> brotli_decompress(std::span<const std::uint8_t> compressed) {
    StringOut out;
    if (!decode(compressed, out)) return std::nullopt;
    return std::move(out.text);
}

MappedBytes::MappedBytes(MappedBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

MappedBytes& MappedBytes::operator=(MappedBytes&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    return *this;
}

MappedBytes::~MappedBytes() {
    if (data_) munmap(data_, capacity_);
}

std::span<std::uint8_t> MappedBytes::room(std::size_t at_least) {
    if (capacity_ - size_ < at_least) {
        // Doubling, and mremap moves pages rather than copying bytes; pages never written stay unbacked.
        std::size_t capacity = std::max(capacity_ * 2, size_ + at_least);
        void* grown = data_ ? mremap(data_, capacity_, capacity, MREMAP_MAYMOVE)
                            : mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (grown == MAP_FAILED) return {};
        data_ = static_cast<std::uint8_t*>(grown);
        capacity_ = capacity;
    }
    return {data_ + size_, capacity_ - size_};
}

std::optional<MappedBytes> brotli_decompress_mapped(std::span<const std::uint8_t> compressed) {
    MappedBytes out;
    if (!decode(compressed, out)) return std::nullopt;
    return out;
}

void release_file_pages(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> file_data) {
    if (bytes.empty() || file_data.empty()) return;
    auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    auto address = [](const std::uint8_t* p) { return reinterpret_cast<std::uintptr_t>(p); };
    // Whole pages only within the file's data; a page an entry shares with its neighbour may go too, since
    // whoever reads it next faults it in again unchanged.
    std::uintptr_t low = (address(file_data.data()) + page - 1) / page * page;
    std::uintptr_t high = address(file_data.data() + file_data.size()) / page * page;
    std::uintptr_t from = std::max(low, address(bytes.data()) / page * page);
    std::uintptr_t to = std::min(high, (address(bytes.data() + bytes.size()) + page - 1) / page * page);
    if (from < to) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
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

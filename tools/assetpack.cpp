// Build tool: packs the front end's build output into the program's asset table.
//   assetpack <build output dir> <generated dir> <icon.png candidates…>
// Writes <generated dir>/asset_table.cpp and the blob it embeds (asset_data.bin): every file Brotli-compressed
// (quality 11), the CSP hash of every .js file, HTML pages re-serialised with nonce placeholders and the hashes of
// their inline scripts, and the 32 × 32 RGBA default window icon. Compressed bytes are cached by content hash so a
// rebuild recompresses only the files that changed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <brotli/encode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include "shell/csp.hpp"
#include "shell/html_rewrite.hpp"

namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string key;
    std::string plain;
    std::string compressed;
    std::vector<std::string> inline_hashes;
    bool html = false;
};

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    if (!in && !in.eof()) throw std::runtime_error("cannot read " + p.string());
    return s.str();
}

void write_if_changed(const fs::path& p, const std::string& bytes) {
    if (fs::exists(p) && read_file(p) == bytes) return;
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string hex_sha256(const std::string& bytes) {
    gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string out(hex);
    g_free(hex);
    return out;
}

std::string brotli(const std::string& plain) {
    std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 64, '\0');
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(11, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                               reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                               reinterpret_cast<std::uint8_t*>(out.data())))
        throw std::runtime_error("brotli failed");
    out.resize(size);
    return out;
}

std::string compressed_cached(const fs::path& cache, const std::string& plain) {
    auto file = cache / (hex_sha256(plain) + ".br");
    if (fs::exists(file)) return read_file(file);
    auto bytes = brotli(plain);
    auto tmp = file;
    tmp += ".tmp";
    write_if_changed(tmp, bytes);
    fs::rename(tmp, file);
    return bytes;
}

// The product's mark as a plain tile when no icon.png exists yet: a blue-to-violet square.
std::string placeholder_icon() {
    std::string rgba(32 * 32 * 4, '\0');
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            auto* p = reinterpret_cast<std::uint8_t*>(&rgba[(y * 32 + x) * 4]);
            bool corner = (x < 3 || x > 28) && (y < 3 || y > 28);
            p[0] = static_cast<std::uint8_t>(60 + y * 3);
            p[1] = 80;
            p[2] = 230;
            p[3] = corner ? 0 : 255;
        }
    return rgba;
}

std::string window_icon(const std::vector<fs::path>& candidates) {
    for (const auto& c : candidates) {
        if (!fs::exists(c)) continue;
        GError* error = nullptr;
        GdkPixbuf* pix = gdk_pixbuf_new_from_file_at_scale(c.c_str(), 32, 32, FALSE, &error);
        if (!pix) {
            std::cerr << "assetpack: " << c << ": " << error->message << "\n";
            g_error_free(error);
            continue;
        }
        GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(pix) ? g_object_ref(pix) : gdk_pixbuf_add_alpha(pix, FALSE, 0, 0, 0);
        std::string out(32 * 32 * 4, '\0');
        const guint8* px = gdk_pixbuf_read_pixels(rgba);
        int stride = gdk_pixbuf_get_rowstride(rgba);
        for (int y = 0; y < 32; ++y) std::copy_n(px + y * stride, 32 * 4, out.begin() + y * 32 * 4);
        g_object_unref(rgba);
        g_object_unref(pix);
        return out;
    }
    return placeholder_icon();
}

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) try {
    if (argc < 3) {
        std::cerr << "usage: assetpack <build output> <generated dir> [icon.png…]\n";
        return 2;
    }
    fs::path root = argv[1], out = argv[2];
    std::vector<fs::path> icons(argv + 3, argv + argc);
    fs::create_directories(out / "brcache");

    std::vector<Entry> entries;
    for (const auto& f : fs::recursive_directory_iterator(root)) {
        if (!f.is_regular_file()) continue;
        Entry e;
        e.key = "/" + fs::relative(f.path(), root).generic_string();
        e.plain = read_file(f.path());
        if (e.key.ends_with(".html")) {
            e.html = true;
            auto page = shell::html::rewrite_page(e.plain);
            e.plain = std::move(page.html);
            for (const auto& s : page.inline_scripts) e.inline_hashes.push_back(shell::csp::sha256_source(s));
        }
        entries.push_back(std::move(e));
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });

    // Quality 11 is slow on the large worker bundles; spread the files over a few threads.
    std::size_t next = 0;
    std::mutex m;
    std::vector<std::thread> pool;
    std::exception_ptr failure;
    for (unsigned t = 0; t < std::max(1u, std::min(4u, std::thread::hardware_concurrency())); ++t)
        pool.emplace_back([&] {
            for (;;) {
                std::size_t i;
                {
                    std::lock_guard lock(m);
                    if (next >= entries.size() || failure) return;
                    i = next++;
                }
                try {
                    entries[i].compressed = compressed_cached(out / "brcache", entries[i].plain);
                } catch (...) {
                    std::lock_guard lock(m);
                    failure = std::current_exception();
                }
            }
        });
    for (auto& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);

    std::string blob;
    std::ostringstream table;
    table << "// Generated by tools/assetpack from the front end's build output. Do not edit.\n"
          << "#include <cstdint>\n#include \"shell/assets.hpp\"\n\n"
          << "extern \"C\" const std::uint8_t qp_asset_blob[];\n"
          << "__asm__(\".section .rodata\\n.balign 16\\n.global qp_asset_blob\\n.type qp_asset_blob, @object\\n"
          << "qp_asset_blob:\\n.incbin \\\"" << fs::absolute(out / "asset_data.bin").string() << "\\\"\\n"
          << ".size qp_asset_blob, . - qp_asset_blob\\n.previous\");\n\n"
          << "namespace shell {\n\nAssetTable embedded_assets() {\n    AssetTable t;\n";
    for (const auto& e : entries) {
        table << "    t.assets.emplace(" << quoted(e.key) << ", std::span<const std::uint8_t>(qp_asset_blob + " << blob.size()
              << ", " << e.compressed.size() << "));\n";
        blob += e.compressed;
        if (e.key.ends_with(".js"))
            table << "    t.global_script_hashes.push_back(" << quoted(shell::csp::sha256_source(e.plain)) << ");\n";
        if (e.html) {
            table << "    t.page_script_hashes[" << quoted(e.key) << "] = {";
            for (const auto& h : e.inline_hashes) table << quoted(h) << ", ";
            table << "};\n";
        }
    }
    table << "    t.file_data = {qp_asset_blob, " << blob.size() << "};\n    return t;\n}\n\n";
    auto icon = window_icon(icons);
    table << "std::span<const std::uint8_t> embedded_window_icon() { return {qp_asset_blob + " << blob.size() << ", "
          << icon.size() << "}; }\n\n}  // namespace shell\n";
    blob += icon;
    // The object embeds the blob when compiled: name its hash so that any change of the blob recompiles it.
    table << "// blob sha256 " << hex_sha256(blob) << "\n";
    write_if_changed(out / "asset_data.bin", blob);
    write_if_changed(out / "asset_table.cpp", table.str());
    return 0;
} catch (const std::exception& e) {
    std::cerr << "assetpack: " << e.what() << "\n";
    return 1;
}

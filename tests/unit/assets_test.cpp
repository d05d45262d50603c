// The asset table the build embedded, checked against the front-end output it came from, and the policy
// and nonces the asset server sends with a page.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <brotli/encode.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "context.hpp"
#include "shell/assets.hpp"
#include "shell/csp.hpp"
#include "shell/html_rewrite.hpp"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string and no error, so a wrong path shows up as a mismatch in the comparison that uses it.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// `size` goes in as the room in `out` and comes back as the number of bytes written; the final
// resize cuts the string to that. Without it, the unused zero bytes would follow the stream.
std::string compress(std::string_view plain) {
    std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 16, '\0');
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                      reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                                      reinterpret_cast<std::uint8_t*>(out.data())));
    out.resize(size);
    return out;
}

// The span owns nothing: the string must stay alive and unchanged while a table or decoder uses
// it. That is why the tests below keep compressed data in named variables and never pass a
// temporary here.
std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The directive's sources, in order.
std::vector<std::string> sources_of(const std::string& policy, const std::string& directive) {
    std::vector<std::string> out;
    std::istringstream parts(policy);
    std::string part;
    // Splits at semicolons, then at white space, so the blank after each semicolon falls away.
    // From "script-src 'self'; style-src 'self';" the directive style-src gives one source,
    // 'self'. An absent directive and one without sources both give an empty list.
    while (std::getline(parts, part, ';')) {
        std::istringstream words(part);
        std::string name, word;
        words >> name;
        // The whole name must match, so script-src-elem is not taken for script-src.
        if (name != directive) continue;
        while (words >> word) out.push_back(word);
    }
    return out;
}

// Checks both directions: the loop proves that each file has an entry with the right bytes, and
// the comparison of key sets afterwards finds entries that have no file.
TEST(EmbeddedAssets, EveryFileOfTheBuildOutputIsAnEntryThatDecompressesToItsBytes) {
    const fs::path dist = QP_FRONTEND_DIST;
    auto table = shell::embedded_assets();
    std::set<std::string> keys;
    for (const auto& f : fs::recursive_directory_iterator(dist)) {
        if (!f.is_regular_file()) continue;
        // The relative path has no leading slash but the table's keys do: assets/a.js under the
        // output directory becomes /assets/a.js. The generic form keeps forward slashes on any
        // platform.
        auto key = "/" + fs::relative(f.path(), dist).generic_string();
        keys.insert(key);
        auto plain = table.read(key);
        ASSERT_TRUE(plain) << key;
        // Pages are stored rewritten, with nonce placeholders in them, so the raw file has to go
        // through the same rewriting before it can be compared. Other files are stored unchanged.
        if (key.ends_with(".html")) EXPECT_EQ(*plain, shell::html::rewrite_page(read_file(f.path())).html) << key;
        else EXPECT_EQ(*plain, read_file(f.path())) << key;
    }
    std::set<std::string> table_keys;
    for (const auto& [key, _] : table.assets) table_keys.insert(key);
    EXPECT_EQ(table_keys, keys);
    EXPECT_TRUE(keys.contains("/index.html"));
}

TEST(EmbeddedAssets, EveryScriptIsAscii) {
    // One other character makes the engine keep the whole source at two bytes a character.
    auto table = shell::embedded_assets();
    for (const auto& [key, _] : table.assets) {
        if (!key.ends_with(".js")) continue;
        auto plain = table.read(key);
        ASSERT_TRUE(plain) << key;
        // Where char is signed, a byte such as 0xC3 is negative and would never be greater than
        // 0x7f; the cast makes the comparison work on 0 to 255.
        auto at = std::find_if(plain->begin(), plain->end(), [](char c) { return static_cast<unsigned char>(c) > 0x7f; });
        EXPECT_EQ(at, plain->end()) << key << ": another character at " << (at - plain->begin());
    }
}

TEST(EmbeddedAssets, EachScriptHasExactlyOneHashAndNoHashIsForAnythingElse) {
    auto table = shell::embedded_assets();
    // A multiset and not a set: two scripts with equal contents need two equal hashes, and a hash
    // listed once too often must fail the comparison.
    std::multiset<std::string> expected;
    for (const auto& [key, _] : table.assets)
        if (key.ends_with(".js")) expected.insert(shell::csp::sha256_source(*table.read(key)));
    std::multiset<std::string> actual(table.global_script_hashes.begin(), table.global_script_hashes.end());
    EXPECT_EQ(actual, expected);
    for (const auto& h : table.global_script_hashes) {
        // A quote, "sha256-" (7), the Base64 of 32 bytes (44, the last being one "=") and a
        // closing quote: 1 + 7 + 44 + 1 = 53.
        EXPECT_EQ(h.size(), 53u) << h;
        EXPECT_TRUE(h.starts_with("'sha256-") && h.ends_with("='")) << h;
    }
}

TEST(EmbeddedAssets, LookupIsExactAndCaseSensitive) {
    auto table = shell::embedded_assets();
    EXPECT_TRUE(table.find("/index.html"));
    // Near misses in case, leading slash, trailing slash and length. The empty key finds nothing
    // here either: turning an empty path into /index.html is the work of asset_key_for_path,
    // before the lookup.
    for (auto key : {"/INDEX.html", "/Index.html", "index.html", "/index.html/", "/index.htm", ""})
        EXPECT_FALSE(table.find(key)) << key;
}

TEST(EmbeddedAssets, ThePageGetsNoPageHashesOfItsOwnOnlyTheGlobalOnes) {
    auto table = shell::embedded_assets();
    // A page without an entry also gets just the global hashes, so the next check alone could not
    // tell an empty entry from an absent one.
    ASSERT_TRUE(table.page_script_hashes.contains("/index.html"));
    EXPECT_EQ(table.script_hashes_for("/index.html"), table.global_script_hashes);
}

TEST(EmbeddedAssets, ServedPolicyOfTheIndexIsTheStoredOneWithAllScriptHashesInScriptSrc) {
    auto table = shell::embedded_assets();
    auto stored = config::content_security_policy();
    auto page = shell::csp::serve_html(*table.read("/index.html"), stored, table.script_hashes_for("/index.html"));
    // Order counts in this comparison: first the stored sources, then the hashes in the table's
    // order.
    auto expected = sources_of(stored, "script-src");
    expected.insert(expected.end(), table.global_script_hashes.begin(), table.global_script_hashes.end());
    EXPECT_EQ(sources_of(page.policy, "script-src"), expected);
    // These must come out as stored. For style-src this also means that the index page brought no
    // style nonce into its policy.
    for (auto directive : {"default-src", "style-src", "img-src", "font-src", "connect-src", "worker-src", "frame-src"})
        EXPECT_EQ(sources_of(page.policy, directive), sources_of(stored, directive)) << directive;
}

TEST(EmbeddedAssets, WindowIconIs32By32Rgba) { EXPECT_EQ(shell::embedded_window_icon().size(), 32u * 32u * 4u); }

TEST(AssetTable, BrokenOrTruncatedBytesReadAsNothing) {
    auto good = compress("hello, world");
    // Half a stream must give nothing at all, not the part of the text that could be decoded.
    std::string truncated = good.substr(0, good.size() / 2);
    std::string junk = "not brotli at all";
    shell::AssetTable table;
    table.assets.emplace("/good.txt", bytes(good));
    table.assets.emplace("/truncated.txt", bytes(truncated));
    table.assets.emplace("/junk.txt", bytes(junk));
    EXPECT_EQ(table.read("/good.txt"), "hello, world");
    EXPECT_FALSE(table.read("/truncated.txt"));
    EXPECT_FALSE(table.read("/junk.txt"));
    // A missing key and a broken entry look the same to the caller: both read as no value.
    EXPECT_FALSE(table.read("/missing.txt"));
}

TEST(AssetTable, TheMappedDecoderReadsWhatTheStringDecoderReads) {
    // Past one 64 KiB step and one doubling of the mapping after another.
    std::string large;
    // Gives the same text on each run, but not a trivially repeating one: the numbers go 0, 7919,
    // 15838 and, at i = 13, 102947 - 100003 = 2944. They do not repeat within 100003 lines.
    for (unsigned i = 0; large.size() < 3'000'000; ++i) large += "line " + std::to_string(i * 7919u % 100'003u) + "\n";
    // Compressing an empty text still gives a stream of at least one byte. It must decode to an
    // empty string, which is a value, unlike the missing value of a failed decode.
    auto good = compress("hello, world"), empty = compress(""), big = compress(large);
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string> plain;
    } cases[] = {
        {"small", good, "hello, world"},
        {"empty", empty, ""},
        {"large", big, large},
        {"truncated", big.substr(0, big.size() / 2), std::nullopt},
        {"junk", "not brotli at all", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shell::brotli_decompress(bytes(c.bytes)), c.plain) << c.name;
        auto mapped = shell::brotli_decompress_mapped(bytes(c.bytes));
        // Stops the test when only one side has a value; the comparison below may then dereference
        // `c.plain` whenever `mapped` is set.
        ASSERT_EQ(mapped.has_value(), c.plain.has_value()) << c.name;
        if (mapped) {
            EXPECT_TRUE(mapped->view() == *c.plain) << c.name;
        }
    }
}

// Resident KiB of the mapping that starts at `start`, from the process's own smaps.
long resident_kib(const void* start) {
    std::ifstream smaps("/proc/self/smaps");
    std::ostringstream wanted;
    // The dash after the address makes the match cover the whole start address, not just its first
    // digits.
    wanted << std::hex << reinterpret_cast<std::uintptr_t>(start) << "-";
    bool in = false;
    for (std::string line; std::getline(smaps, line);) {
        // Tells a mapping's header line from the fields below it. In "7f10-7f20 r--p 0000 08:01"
        // the first colon comes after the first space; in "Rss:   64 kB" it comes before. Each
        // header sets `in` anew, so the Rss line read is that of the wanted mapping.
        if (line.find('-') != std::string::npos && line.find(':') > line.find(' ')) in = line.starts_with(wanted.str());
        else if (in && line.starts_with("Rss:")) return std::stol(line.substr(4));
    }
    // No mapping starts at that address. No expected size is negative, so the comparison fails.
    return -1;
}

// The order matters: reading the pages brings them into memory, so each count must be taken before
// the bytes are read again.
TEST(AssetTable, FilePagesGoFromMemoryWithTheirBytesKeptAndNothingElseIsTouched) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), pages = 16;
    std::string pattern;
    // Letters repeat every 26 bytes, which does not divide a page size that is a power of two.
    // Neighbouring pages therefore differ, and a page that came back from the wrong offset would
    // be noticed.
    for (std::size_t i = 0; i < pages * page; ++i) pattern += static_cast<char>('a' + i * 31 % 26);
    auto path = fs::temp_directory_path() / ("qp-release-" + std::to_string(getpid()));
    // The stream is a temporary, flushed and closed at the end of this statement, so the file is
    // complete before it is mapped.
    std::ofstream(path, std::ios::binary) << pattern;
    int fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    auto* file = static_cast<std::uint8_t*>(mmap(nullptr, pattern.size(), PROT_READ, MAP_PRIVATE, fd, 0));
    // A mapping outlives both the descriptor and the file's name. Cleaning up here, before the
    // assertion, leaves no file behind when a later check fails.
    close(fd);
    fs::remove(path);
    ASSERT_NE(file, MAP_FAILED);
    // Anonymous pages beside it: released, they would read as zeros.
    auto* anon = static_cast<std::uint8_t*>(mmap(nullptr, pattern.size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(anon, MAP_FAILED);
    std::memcpy(anon, pattern.data(), pattern.size());
    auto same = [&](const std::uint8_t* p) { return std::string_view(reinterpret_cast<const char*>(p), pattern.size()) == pattern; };
    std::span<const std::uint8_t> data(file + 10, pattern.size() - 20);  // the table's data, not page-aligned

    // Also a step of the test: comparing reads every page of the file into memory, and the next
    // line counts on that.
    ASSERT_TRUE(same(file));
    EXPECT_EQ(resident_kib(file), static_cast<long>(pattern.size() / 1024));
    // The entry runs from 100 bytes into page 3 to 100 bytes into page 8, so it touches pages 3 to
    // 8. With 4 KiB pages, 64 KiB resident becomes 40. Pages the entry covers only in part go too,
    // as they lie wholly within the data.
    shell::release_file_pages({file + 3 * page + 100, 5 * page}, data);  // an entry across six pages
    EXPECT_EQ(resident_kib(file), static_cast<long>((pages - 6) * page / 1024));
    // The data starts 10 bytes into page 0 and ends 10 bytes before the end of page 15. Those two
    // pages also hold bytes that are not the table's, so they stay: 8 KiB with 4 KiB pages.
    shell::release_file_pages({file, pattern.size()}, data);  // all but the pages the data only partly covers
    EXPECT_EQ(resident_kib(file), static_cast<long>(2 * page / 1024));
    // Released pages are read from the file again on access, although its name is gone.
    EXPECT_TRUE(same(file));

    shell::release_file_pages({anon, pattern.size()}, data);  // outside the table's data
    shell::release_file_pages({anon, pattern.size()}, {});    // a table without file data
    EXPECT_TRUE(same(anon));
    munmap(file, pattern.size());
    munmap(anon, pattern.size());
}

TEST(AssetTable, PageHashesComeBeforeTheGlobalOnes) {
    shell::AssetTable table;
    table.global_script_hashes = {"'sha256-g1'", "'sha256-g2'"};
    table.page_script_hashes["/p.html"] = {"'sha256-p'"};
    EXPECT_EQ(table.script_hashes_for("/p.html"), (std::vector<std::string>{"'sha256-p'", "'sha256-g1'", "'sha256-g2'"}));
    // A page without an entry is no error and gets the global hashes alone.
    EXPECT_EQ(table.script_hashes_for("/other.html"), table.global_script_hashes);
}

TEST(AssetKeys, RequestPathsMapToKeys) {
    struct Case { std::string_view path, key; };
    // Query and fragment are cut off before the path is judged, so "/?x=1" counts as "/" and
    // becomes the index. A path without a leading slash gets one.
    for (auto [path, key] : {Case{"", "/index.html"}, Case{"/", "/index.html"}, Case{"/?x=1", "/index.html"},
                             Case{"/get/index.html", "/get/index.html"}, Case{"/assets/a.js?v=2#f", "/assets/a.js"},
                             Case{"icon.png", "/icon.png"}})
        EXPECT_EQ(shell::asset_key_for_path(path), key) << path;
}

TEST(AssetKeys, ContentTypesFollowTheExtension) {
    struct Case { std::string_view key, type; };
    // The extension is that of the last path segment, so /dir.js/file has none. Case counts, and
    // an unknown or missing extension gives the general binary type.
    for (auto [key, type] : {Case{"/index.html", "text/html"}, Case{"/a/b.js", "text/javascript"}, Case{"/x.css", "text/css"},
                             Case{"/f.ttf", "font/ttf"}, Case{"/i.png", "image/png"}, Case{"/s.svg", "image/svg+xml"},
                             Case{"/noext", "application/octet-stream"}, Case{"/dir.js/file", "application/octet-stream"},
                             Case{"/UPPER.JS", "application/octet-stream"}})
        EXPECT_EQ(shell::content_type_for(key), type) << key;
}

TEST(Csp, SourcesJoinTheirDirectiveAndAMissingDirectiveIsAppended) {
    std::string policy = "default-src 'self'; script-src 'self'; style-src 'self';";
    EXPECT_EQ(shell::csp::add_sources(policy, "script-src", {"'sha256-a'", "'nonce-b'"}),
              "default-src 'self'; script-src 'self' 'sha256-a' 'nonce-b'; style-src 'self';");
    EXPECT_EQ(shell::csp::add_sources(policy, "worker-src", {"blob:"}),
              "default-src 'self'; script-src 'self'; style-src 'self'; worker-src blob:;");
    // With nothing to add, no directive is appended. A worker-src with an empty list would forbid
    // all workers, where its absence leaves them to the fallback directives.
    EXPECT_EQ(shell::csp::add_sources(policy, "worker-src", {}), policy);
    // A directive name that only starts like another is not that directive.
    EXPECT_EQ(shell::csp::add_sources("script-src-elem 'self';", "script-src", {"x"}), "script-src-elem 'self'; script-src x;");
}

TEST(Csp, EachResponseGetsFreshNoncesInPlaceOfThePlaceholders) {
    std::string html = std::string("<style nonce=\"") + std::string(shell::style_nonce_placeholder) + "\"></style><style nonce=\"" +
                       std::string(shell::style_nonce_placeholder) + "\"></style>";
    std::string policy = "script-src 'self'; style-src 'self';";
    auto first = shell::csp::serve_html(html, policy, {});
    auto second = shell::csp::serve_html(html, policy, {});
    EXPECT_EQ(first.body.find(shell::style_nonce_placeholder), std::string::npos);
    std::smatch m;
    // Base64 of 16 bytes takes 24 characters. The assertion must stop the test here, since the
    // checks below are built from the captured nonce.
    ASSERT_TRUE(std::regex_search(first.body, m, std::regex("nonce=\"([A-Za-z0-9+/=]{24})\"")));
    std::string nonce = m[1];
    // Rebuilding the whole body from one captured nonce proves that both styles got the same value
    // and that nothing else changed.
    EXPECT_EQ(first.body, "<style nonce=\"" + nonce + "\"></style><style nonce=\"" + nonce + "\"></style>");
    EXPECT_EQ(sources_of(first.policy, "style-src"), (std::vector<std::string>{"'self'", "'nonce-" + nonce + "'"}));
    EXPECT_EQ(sources_of(first.policy, "script-src"), (std::vector<std::string>{"'self'"}));  // no script placeholder
    // The inputs were equal, so only the nonces can make the two bodies differ.
    EXPECT_NE(first.body, second.body);
}

TEST(Csp, Sha256SourceIsBase64OfTheDigest) {
    // SHA-256("") is e3b0c442…; its Base64 is 47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=.
    EXPECT_EQ(shell::csp::sha256_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

TEST(HtmlRewrite, ValuelessAttributesGetAnEmptyValueAndTheRestIsKept) {
    auto out = shell::html::rewrite_page(
        "<!doctype html>\n<html lang=en><head><meta charset=\"UTF-8\" />"
        "<script type=\"module\" crossorigin src=\"/assets/a.js\"></script>"
        "<link rel='modulepreload' crossorigin href='/b.js'><!-- <script>not a script</script> --></head>"
        "<body class=\"x\">a &amp; b<br/></body></html>");
    // Attribute values end up in double quotes and the slash of a void element is dropped, while
    // doctype, comment, entity and text stay as written.
    EXPECT_EQ(out.html,
              "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"UTF-8\">"
              "<script type=\"module\" crossorigin=\"\" src=\"/assets/a.js\"></script>"
              "<link rel=\"modulepreload\" crossorigin=\"\" href=\"/b.js\"><!-- <script>not a script</script> --></head>"
              "<body class=\"x\">a &amp; b<br></body></html>");
    // Neither the script with a src nor the one inside the comment counts as inline.
    EXPECT_TRUE(out.inline_scripts.empty());
}

TEST(HtmlRewrite, InlineStylesAndScriptsGetPlaceholdersAndScriptsAreCollected) {
    // Covers text that looks like markup but is not: inside a script, "<", "&&" and "</p>" are
    // plain characters, and only the script's own end tag closes it, even when written "</script
    // >".
    auto out = shell::html::rewrite_page(
        "<style>a > b { color: red }</style><script>if (a < b && c) x('</p>')</script>"
        "<SCRIPT src=\"/ext.js\"></SCRIPT><script type=module>import './m.js'</script >");
    std::string style = std::string(shell::style_nonce_placeholder), script = std::string(shell::script_nonce_placeholder);
    // The nonce goes after the attributes already there. The external script gets none, and its
    // tag name comes out in lower case.
    EXPECT_EQ(out.html, "<style nonce=\"" + style + "\">a > b { color: red }</style>"
                        "<script nonce=\"" + script + "\">if (a < b && c) x('</p>')</script>"
                        "<script src=\"/ext.js\"></script>"
                        "<script type=\"module\" nonce=\"" + script + "\">import './m.js'</script>");
    EXPECT_EQ(out.inline_scripts, (std::vector<std::string>{"if (a < b && c) x('</p>')", "import './m.js'"}));
}

TEST(HtmlRewrite, QuotesInsideSingleQuotedValuesAreEscaped) {
    // The value moves from single to double quotes; a quote left bare inside it would end the
    // attribute after "say ".
    EXPECT_EQ(shell::html::rewrite_page("<a title='say \"hi\"'>x</a>").html, "<a title=\"say &quot;hi&quot;\">x</a>");
}

}  // namespace

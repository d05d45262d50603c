// The compiled-in application context.
#include <gtest/gtest.h>

#include <sstream>

#include "context.hpp"
#include "hooks/hooks.hpp"
#include "shell/assets.hpp"

namespace {

TEST(Context, IdentityWindowAndPackage) {
    // The asset table is empty because the values checked here do not depend on bundled assets.
    auto ctx = config::build_context(shell::AssetTable{}, shell::embedded_window_icon());
    EXPECT_EQ(ctx.config.product_name, "Tovrin Quillpane");
    EXPECT_EQ(ctx.config.version, "0.1.0-beta.6");
    EXPECT_EQ(ctx.config.identifier, "com.tovrin.quillpane");
    ASSERT_EQ(ctx.config.windows.size(), 1u);
    const auto& w = ctx.config.windows[0];
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.url, "index.html");
    EXPECT_EQ(w.title, "Tovrin Quillpane");
    // Comparing the size as a pair makes a failure print both numbers together.
    EXPECT_EQ(std::pair(w.width, w.height), std::pair(1400, 900));
    EXPECT_EQ(w.min_width, 800);
    EXPECT_EQ(w.min_height, 500);
    EXPECT_FALSE(w.max_width);
    EXPECT_FALSE(w.max_height);
    EXPECT_FALSE(w.center);
    EXPECT_TRUE(w.create && w.visible && w.resizable && w.closable && w.decorations);
    EXPECT_FALSE(w.fullscreen || w.maximized || w.always_on_top || w.incognito || w.zoom_hotkeys_enabled);

    EXPECT_EQ(ctx.package.name, "Tovrin Quillpane");
    EXPECT_EQ(ctx.package.authors, "Tovrin Studio");
    EXPECT_EQ(ctx.package.description, "Tovrin Quillpane \u2014 live HTML/CSS/JS editor");
    EXPECT_EQ(ctx.package.package_name, "tovrin-quillpane");
    EXPECT_EQ(ctx.config.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                                 "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"}));
    EXPECT_EQ(ctx.default_window_icon.size(), 4096u);
    EXPECT_NE(ctx.permissions, nullptr);
}

TEST(Context, PackageVersionPrecedence) {
    auto ctx = config::build_context(shell::AssetTable{}, {});
    const auto& v = ctx.package.version;
    EXPECT_EQ(v.major, 0u);
    EXPECT_EQ(v.minor, 1u);
    EXPECT_EQ(v.patch, 0u);
    // The pre-release part is split at its dots, so "beta.6" becomes two identifiers that are
    // compared one after the other.
    EXPECT_EQ(v.pre, (std::vector<std::string>{"beta", "6"}));
    // Numeric identifiers compare as numbers, so beta.6 is older than beta.10 although "10" sorts
    // before "6" as text. A release ranks above its own pre-releases, so 0.1.0 is newer. The first
    // difference decides: beta beats alpha before the 6 and the 9 are looked at.
    struct Case { const char* other; bool newer_than_other; };
    for (auto [other, newer] : {Case{"0.1.0-beta.5", true}, Case{"0.1.0-beta.10", false}, Case{"0.1.0", false},
                                Case{"0.1.0-alpha.9", true}})
        EXPECT_EQ(v > *util::SemVer::parse(other), newer) << other;
}

TEST(Context, UpdaterIsTheOnlyServiceWithSettingsAndItsKeysKeepTheirOrder) {
    auto ctx = config::build_context(shell::AssetTable{}, {});
    // Fatal on purpose, so the lookup below runs once the single entry is known to exist.
    ASSERT_EQ(ctx.config.plugins.size(), 1u);
    const auto& updater = ctx.config.plugins.at("updater");
    std::vector<std::string> keys;
    for (const auto& [k, _] : updater.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"active", "dialog", "endpoints", "pubkey"}));
    // Compares the serialised text as well, which fixes the key order and the two flags in the
    // form a reader of the JSON gets.
    EXPECT_TRUE(updater.dump().starts_with("{\"active\":true,\"dialog\":false,\"endpoints\":[\"https://"));
    ASSERT_EQ(updater["endpoints"].size(), 1u);
    auto endpoint = updater["endpoints"][0].get<std::string>();
    EXPECT_TRUE(endpoint.starts_with("https://") && endpoint.ends_with("/tovrin-quillpane/updater/latest.json")) << endpoint;
    auto pubkey = updater["pubkey"].get<std::string>();
    EXPECT_EQ(pubkey.size(), 152u);
    // The key is checked by length and alphabet without being decoded. The search returns npos
    // when no character falls outside the base64 set, so a stray line break or space would fail
    // here.
    EXPECT_EQ(pubkey.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="), std::string::npos);
}

TEST(Context, PolicyHasItsEightDirectivesInOrder) {
    auto policy = config::content_security_policy();
    std::vector<std::string> names;
    std::istringstream parts(policy);
    std::string part;
    // Splitting at semicolons gives one directive per part, and the final semicolon adds no empty
    // part at the end.
    while (std::getline(parts, part, ';')) {
        std::istringstream words(part);
        std::string name;
        // Extraction skips leading spaces and stops at the first word, so "img-src 'self' data:"
        // gives "img-src". A blank part yields no name and is left out.
        if (words >> name) names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"default-src", "script-src", "style-src", "img-src", "font-src", "connect-src",
                                               "worker-src", "frame-src"}));
    EXPECT_TRUE(policy.ends_with(";"));
    // The searched text runs up to the closing semicolon, so adding a source at the end of the
    // directive fails the test just as removing one does.
    EXPECT_NE(policy.find("script-src 'self' 'unsafe-inline' 'wasm-unsafe-eval';"), std::string::npos);
    EXPECT_NE(policy.find("img-src 'self' data: blob: https:;"), std::string::npos);
    EXPECT_NE(policy.find("font-src 'self' data:;"), std::string::npos);
    // No content-delivery network or font service anywhere.
    for (auto host : {"cdnjs", "jsdelivr", "googleapis", "gstatic", "tailwindcss"}) EXPECT_EQ(policy.find(host), std::string::npos) << host;
}

TEST(Context, TheTestHookMakesTheBuildFail) {
    hooks::TestHooks failing;
    // The hook runs inside the build, and its exception has to reach the caller unchanged in type.
    failing.before_context = [] { throw std::runtime_error("forced failure"); };
    EXPECT_THROW(config::build_context(shell::AssetTable{}, {}, &failing), std::runtime_error);
    // The same build without hooks succeeds, which shows that the exception above came from the
    // hook and that its effect ends with that one call.
    EXPECT_NO_THROW(config::build_context(shell::AssetTable{}, {}));
}

}  // namespace

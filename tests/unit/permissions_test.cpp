/*
 * Checks the command permission table from several sides: its overall counts, its scopes, and the
 * verdict that pairs of window and command get from it. The tests read the table through one
 * shared accessor and none changes it, so they can run in any order. The expected counts are
 * literal, so adding or removing a permission means updating the key total, the entry total and
 * the per-service map together. The glob test stands apart: it parses its own patterns and tries
 * them on plain text.
 */
#include <gtest/gtest.h>

#include <set>

#include "permissions.hpp"
#include "shell/glob.hpp"

namespace {

const config::CommandPermissions& table() { return config::command_permissions(); }

// The 118 keys hold 121 entries because three commands are listed twice: 115 keys with one entry
// and 3 with two give 115 + 6 = 121.
TEST(Permissions, TableFigures) {
    std::size_t entries = 0;
    std::set<std::string> doubled;
    for (const auto& [key, list] : table().allowed) {
        // A key with an empty list would grant nothing and slip past the per-entry checks below.
        ASSERT_FALSE(list.empty()) << key;
        entries += list.size();
        if (list.size() > 1) doubled.insert(key);
        for (const auto& e : list) {
            EXPECT_TRUE(e.local) << key;
            // Fatal, because the next line indexes the first pattern and would read past the end
            // of an empty list.
            ASSERT_EQ(e.window_patterns.size(), 1u) << key;
            EXPECT_EQ(e.window_patterns[0].pattern(), "main");
            EXPECT_TRUE(e.webview_patterns.empty()) << key;
            EXPECT_FALSE(e.scope.has_value()) << key;
        }
    }
    EXPECT_EQ(table().allowed.size(), 118u);
    EXPECT_EQ(entries, 121u);
    EXPECT_EQ(doubled, (std::set<std::string>{"plugin:dialog|open", "plugin:dialog|save", "plugin:fs|read_text_file"}));
    EXPECT_TRUE(table().denied.empty());
    EXPECT_TRUE(table().command_scopes.empty());
    EXPECT_FALSE(table().app_command_check);
}

TEST(Permissions, KeysPerService) {
    std::map<std::string, int> per_service;
    for (const auto& [key, list] : table().allowed) {
        ASSERT_TRUE(key.starts_with("plugin:")) << key;
        // Cuts out the service between "plugin:", seven characters long, and the bar. In
        // "plugin:fs|read_text_file" the bar is at 9, so substr(7, 2) gives "fs".
        per_service[key.substr(7, key.find('|') - 7)]++;
    }
    // The counts add up to the 118 keys of TableFigures. Comparing whole maps also catches a
    // service that is new or gone.
    EXPECT_EQ(per_service, (std::map<std::string, int>{{"app", 8}, {"dialog", 3}, {"event", 4}, {"fs", 13},
                                                        {"image", 5}, {"menu", 22}, {"opener", 2}, {"path", 8}, {"preview", 4},
                                                        {"resources", 1}, {"tray", 12}, {"updater", 4},
                                                        {"webview", 4}, {"window", 28}}));
}

TEST(Permissions, GlobalScopes) {
    ASSERT_EQ(table().global_scopes.size(), 2u);
    const auto* fs = config::global_scope(table(), "fs");
    // Present but empty is not the same as absent: "fs" has a scope, and both of its lists hold
    // nothing.
    ASSERT_NE(fs, nullptr);
    EXPECT_TRUE(fs->allow.empty());
    EXPECT_TRUE(fs->deny.empty());
    const auto* opener = config::global_scope(table(), "opener");
    ASSERT_NE(opener, nullptr);
    EXPECT_EQ(shell::Json(opener->allow), shell::Json::parse(R"([{"url":"mailto:*"},{"url":"tel:*"},
        {"url":"http://*"},{"url":"https://*"}])"));
    EXPECT_TRUE(opener->deny.empty());
    std::vector<std::string> patterns;
    for (const auto& g : config::opener_url_patterns(table())) patterns.push_back(g.pattern());
    // The order counts too: the patterns come out in the order of the allow list above.
    EXPECT_EQ(patterns, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
}

// The window name has to match whole and in the same case, so "Main", "main2" and "" are refused
// commands that "main" may call. A key is matched just as strictly: "plugin:Fs|read_text_file"
// fails on one letter.
TEST(Permissions, PageCallsAndRefusals) {
    struct Case {
        const char* window;
        const char* key;
        bool allowed;
    } cases[] = {
        {"main", "plugin:event|listen", true},
        {"main", "plugin:event|unlisten", true},
        {"main", "plugin:dialog|open", true},
        {"main", "plugin:dialog|save", true},
        {"main", "plugin:fs|read_text_file", true},
        {"main", "plugin:fs|write_text_file", true},
        {"main", "plugin:fs|write_file", true},
        {"main", "plugin:opener|open_url", true},
        {"main", "plugin:clipboard-manager|write_text", false},
        {"main", "plugin:fs|seek", false},
        {"main", "plugin:fs|fstat", false},
        {"main", "plugin:window|set_title", false},
        {"main", "plugin:window|close", false},
        {"main", "plugin:log|log", false},
        {"main", "plugin:Fs|read_text_file", false},
        {"main", "plugin:core:window|title", false},
        {"main", "finish_close", false},
        {"Main", "plugin:fs|read_text_file", false},
        {"main2", "plugin:event|listen", false},
        {"preview", "plugin:event|listen", false},
        {"", "plugin:dialog|open", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(config::allowed(c.window, c.key), c.allowed) << c.window << " " << c.key;
    // A page of another origin in "main" is refused every service command.
    EXPECT_FALSE(config::allowed(table(), "main", "plugin:event|listen", {}, /*local_origin=*/false));
    EXPECT_EQ(config::acl_refusal("plugin:clipboard-manager|write_text"),
              "Command plugin:clipboard-manager|write_text not allowed by ACL");
}

// A pattern must cover the whole text. "*" may match nothing and also crosses slashes, "?" takes
// exactly one character, "[!" negates a class, "]" directly after "[" is a member of the class,
// and a backslash makes the next character literal.
TEST(Glob, Matching) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    } cases[] = {
        {"main", "main", true},        {"main", "Main", false},       {"main", "main ", false},
        {"main", "mai", false},        {"*", "", true},               {"*", "anything/at all", true},
        {"mailto:*", "mailto:a@b.c", true}, {"mailto:*", "mailto:", true}, {"mailto:*", "MAILTO:a", false},
        {"https://*", "https://x.org/a?b#c", true}, {"https://*", "http://x.org", false},
        {"http://*", "https://x.org", false}, {"http://*", "file:///etc/passwd", false},
        {"tel:*", "tel:+123", true},   {"ma?n", "main", true},        {"ma?n", "man", false},
        {"w[0-9]", "w5", true},        {"w[0-9]", "wx", false},       {"w[!0-9]", "wx", true},
        {"a*b*c", "aXbYc", true},      {"a*b*c", "aXbY", false},      {"\\*", "*", true},
        {"\\*", "x", false},           {"[]]", "]", true},            {"*.html", "a.b.html", true},
    };
    for (const auto& c : cases) {
        auto g = shell::Glob::parse(c.pattern);
        ASSERT_TRUE(g) << c.pattern;
        EXPECT_EQ(g->matches(c.text), c.match) << c.pattern << " ~ " << c.text;
    }
    // Each of these stops too early: an unclosed class, a backslash with nothing after it, a
    // negated class with no end. Parsing fails instead of reading them as literal text.
    for (const char* bad : {"[abc", "main\\", "w[!"}) EXPECT_FALSE(shell::Glob::parse(bad)) << bad;
}

}  // namespace

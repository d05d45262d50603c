/*
 * Turns a stored page and policy into the pair sent to the browser. Placeholders in the HTML
 * become nonces drawn anew for each call, and a nonce enters the policy only if its placeholder
 * occurred. add_sources edits the policy by taking it apart at semicolons and writing it back.
 */
#include "shell/csp.hpp"

#include <glib.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

#include "shell/assets.hpp"
#include "shell/glib_ptr.hpp"

namespace shell::csp {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Replaces every occurrence; true when there was one.
bool replace_all(std::string& text, std::string_view from, std::string_view to) {
    bool any = false;
    // The search resumes after the inserted text, so a replacement is not scanned again. `from`
    // must not be empty: it would match endlessly.
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
        any = true;
    }
    return any;
}

}  // namespace

// Adding 'nonce-x' to script-src turns "default-src 'self';; script-src 'self'" into "default-src
// 'self'; script-src 'self' 'nonce-x';". A repeated directive gets the sources at its first place
// only, the one browsers heed.
std::string add_sources(std::string_view policy, std::string_view directive, const std::vector<std::string>& sources) {
    std::string out;
    bool found = false;
    while (!policy.empty()) {
        auto semi = policy.find(';');
        auto part = trim(policy.substr(0, semi));
        // After the last directive semi is npos, and npos + 1 wraps to 0: without the test the
        // same text would come round forever.
        policy = semi == std::string_view::npos ? std::string_view{} : policy.substr(semi + 1);
        if (part.empty()) continue;
        std::string piece(part);
        auto name = part.substr(0, part.find(' '));
        if (name == directive && !found) {
            found = true;
            for (const auto& s : sources) piece += " " + s;
        }
        if (!out.empty()) out += " ";
        out += piece + ";";
    }
    // With no sources nothing is appended, as an empty directive would forbid that kind of content
    // outright.
    if (!found && !sources.empty()) {
        if (!out.empty()) out += " ";
        out += std::string(directive);
        for (const auto& s : sources) out += " " + s;
        out += ";";
    }
    return out;
}

std::string fresh_nonce() {
    // Unpredictable bytes: a nonce an attacker can guess is no nonce.
    guint8 bytes[16];
    std::size_t got = 0;
    // getrandom may be interrupted or return fewer bytes than asked, so the loop continues from
    // what it got.
    while (got < sizeof bytes) {
        auto n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0) got += static_cast<std::size_t>(n);
        else if (errno != EINTR) std::abort();
    }
    GChars text(g_base64_encode(bytes, sizeof bytes));
    return text.get();
}

ServedPage serve_html(std::string html, std::string_view stored_policy, const std::vector<std::string>& script_hashes) {
    std::vector<std::string> script_sources = script_hashes;
    std::vector<std::string> style_sources;
    std::string style_nonce = fresh_nonce(), script_nonce = fresh_nonce();
    if (replace_all(html, style_nonce_placeholder, style_nonce)) style_sources.push_back("'nonce-" + style_nonce + "'");
    if (replace_all(html, script_nonce_placeholder, script_nonce)) script_sources.push_back("'nonce-" + script_nonce + "'");
    std::string policy = add_sources(stored_policy, "script-src", script_sources);
    if (!style_sources.empty()) policy = add_sources(policy, "style-src", style_sources);
    return {std::move(html), std::move(policy)};
}

}  // namespace shell::csp

namespace shell::csp {

std::string sha256_source(std::string_view bytes) {
    GOwned<GChecksum, g_checksum_free> sum(g_checksum_new(G_CHECKSUM_SHA256));
    g_checksum_update(sum.get(), reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
    guint8 digest[32];
    gsize length = sizeof digest;
    g_checksum_get_digest(sum.get(), digest, &length);
    // The 32 bytes become 44 characters, padding included. Browsers hash the exact script text, so
    // `bytes` must equal what is served.
    GChars text(g_base64_encode(digest, length));
    return "'sha256-" + std::string(text.get()) + "'";
}

}  // namespace shell::csp

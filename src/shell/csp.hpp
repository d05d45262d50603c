// Content-security-policy text as the asset server sends it: the stored policy plus hashes and nonces.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shell::csp {

// Adds sources to one directive of a policy written "name src src; name src;"; a missing directive is appended.
std::string add_sources(std::string_view policy, std::string_view directive, const std::vector<std::string>& sources);

// A random nonce: 16 bytes in Base64.
std::string fresh_nonce();

struct ServedPage {
    std::string body;
    std::string policy;
};

// Puts a fresh nonce in place of every placeholder of the page and assembles the policy sent with it:
// the script hashes and any script nonce under script-src, any style nonce under style-src.
ServedPage serve_html(std::string html, std::string_view stored_policy, const std::vector<std::string>& script_hashes);

}  // namespace shell::csp

namespace shell::csp {
// "'sha256-" + Base64(SHA-256(bytes)) + "'".
std::string sha256_source(std::string_view bytes);
}  // namespace shell::csp

/*
 * Checks a minisign signature with libsodium, from Base64 text down to two Ed25519 verifications.
 * Decoding has two levels: first the whole key or signature file, then the Base64 lines inside it,
 * both through decode_base64 with lines in between. Text shape and sizes are settled before raw
 * bytes are copied or compared, and the first failing check ends the call with its own message.
 * Success needs both signatures, the one over the data and the one over the trusted comment.
 */
#include "updater/minisign.hpp"

#include <sodium.h>

#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace updater {
namespace {

constexpr std::size_t kKeyIdSize = 8;

std::optional<std::string> decode_base64(std::string_view text) {
    // Surrounding blanks and line breaks are tolerated; anything else must be standard Base64.
    while (!text.empty() && std::strchr(" \t\r\n", text.back())) text.remove_suffix(1);
    while (!text.empty() && std::strchr(" \t\r\n", text.front())) text.remove_prefix(1);
    // Each 4 characters give at most 3 bytes, and the extra 3 cover an incomplete last group: 56
    // characters reserve 45 bytes, of which a public key fills 42.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, sodium_base642bin stops at a foreign character and still returns 0, so
    // end must also have reached the end of the text.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

// The views point into text, which must outlive them. A final line break adds no empty line, but
// an empty line in the middle is kept; one CR before the break is dropped.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

struct PublicKey {
    std::array<unsigned char, kKeyIdSize> key_id;
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key;
};

shell::Result<PublicKey> read_public_key(std::string_view pubkey_base64) {
    auto file = decode_base64(pubkey_base64);
    if (!file) return shell::fail("the public key is not valid Base64");
    auto l = lines(*file);
    if (l.size() < 2 || !l[0].starts_with("untrusted comment:"))
        return shell::fail("the public key is not a minisign public key");
    auto raw = decode_base64(l[1]);
    // The layout is 2 bytes of algorithm, 8 of key id and 32 of key, 42 in all; the exact size
    // keeps the copies below in range.
    if (!raw || raw->size() != 2 + kKeyIdSize + crypto_sign_PUBLICKEYBYTES || raw->compare(0, 2, "Ed") != 0)
        return shell::fail("the public key is not a minisign public key");
    PublicKey pk;
    std::memcpy(pk.key_id.data(), raw->data() + 2, kKeyIdSize);
    std::memcpy(pk.key.data(), raw->data() + 2 + kKeyIdSize, crypto_sign_PUBLICKEYBYTES);
    return pk;
}

}  // namespace

shell::Status verify_minisign(std::string_view data, std::string_view signature_base64, std::string_view pubkey_base64) {
    // sodium_init returns 1 when it has already run, so only a negative value is a failure.
    if (sodium_init() < 0) return shell::fail("the signature library could not be initialised");
    auto pk = read_public_key(pubkey_base64);
    if (!pk) return std::unexpected(pk.error());

    auto file = decode_base64(signature_base64);
    if (!file) return shell::fail("the signature is not valid Base64");
    auto l = lines(*file);
    constexpr std::string_view kTrusted = "trusted comment: ";
    if (l.size() < 4 || !l[0].starts_with("untrusted comment:") || !l[2].starts_with(kTrusted))
        return shell::fail("the signature is not a minisign signature");
    auto sig = decode_base64(l[1]);
    auto global = decode_base64(l[3]);
    if (!sig || sig->size() != 2 + kKeyIdSize + crypto_sign_BYTES || !global || global->size() != crypto_sign_BYTES)
        return shell::fail("the signature is not a minisign signature");

    const bool prehashed = sig->compare(0, 2, "ED") == 0;
    if (!prehashed && sig->compare(0, 2, "Ed") != 0) return shell::fail("the signature uses an unknown algorithm");
    // The key id is only a label: comparing it gives a clearer message than a failed verification
    // would, and proves nothing by itself.
    if (std::memcmp(sig->data() + 2, pk->key_id.data(), kKeyIdSize) != 0)
        return shell::fail("the signature was made with another key than the configured one");

    const auto* signature = reinterpret_cast<const unsigned char*>(sig->data() + 2 + kKeyIdSize);
    int bad;
    if (prehashed) {
        unsigned char hash[crypto_generichash_BYTES_MAX];
        crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
        bad = crypto_sign_verify_detached(signature, hash, sizeof hash, pk->key.data());
    } else {
        bad = crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                          pk->key.data());
    }
    if (bad) return shell::fail("the package signature does not verify");

    // The trusted comment is signed together with the signature, so it cannot be swapped.
    std::string_view comment = l[2].substr(kTrusted.size());
    // The signed message is the 64 raw signature bytes followed by the comment text after its
    // prefix, without the line break; the algorithm and key id bytes are not part of it.
    std::string signed_comment(signature, signature + crypto_sign_BYTES);
    signed_comment.append(comment);
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                    reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                    pk->key.data()))
        return shell::fail("the trusted comment's signature does not verify");
    return {};
}

}  // namespace updater

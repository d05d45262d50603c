// Minisign signatures as release manifests carry them: the public key and the signature are each the
// Base64 text of a whole minisign file.
#pragma once

#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace updater {

// Checks the key id, the Ed25519 signature over the data ("Ed") or over its BLAKE2b-512 hash ("ED"), and
// the global signature over the signature and the trusted comment. The error says what failed.
shell::Status verify_minisign(std::string_view data, std::string_view signature_base64, std::string_view pubkey_base64);

}  // namespace updater

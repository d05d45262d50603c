/*
 * Checks that a package is accepted only with a valid minisign signature by the configured key.
 * Signature and key go to the verifier as Base64 of the whole minisign file, and the result holds
 * either success or an error text. Most inputs are made in memory with generated keys, then
 * altered in one respect at a time so that a refusal has one cause. The last test takes keys and
 * signatures from the command-line tool instead, which shows that the generated ones do not merely
 * agree with themselves.
 */
#include <gtest/gtest.h>

#include "updater/minisign.hpp"
#include "updater_test_support.hpp"

namespace {

using updater::verify_minisign;
using updater_test::base64;
using updater_test::SigningKey;

// The archive header takes 50 bytes, so the changes made at offset 100 fall into the run of x.
const std::string kPackage = "!<arch>\ndebian-binary   0  0  0  100644  4  `\n2.0\n" + std::string(5000, 'x');

TEST(Minisign, AcceptsOnlyTheSignedBytesUnderTheConfiguredKey) {
    const SigningKey key = SigningKey::generate();
    const SigningKey other = SigningKey::generate();
    std::string tampered = kPackage;
    // Flips the lowest bit, which turns one x into y and leaves the length unchanged.
    tampered[100] ^= 1;
    struct Case {
        const char* why;
        std::string data, signature, pubkey;
        bool ok;
    };
    // The flag given to sign selects the hashed form when true and the legacy form, made over the
    // file itself, when false. Both must be accepted, and an empty package is valid input as long
    // as its signature matches.
    const Case cases[] = {
        {"hashed signature", kPackage, key.sign(kPackage, true), key.pubkey_base64(), true},
        {"legacy signature over the file", kPackage, key.sign(kPackage, false), key.pubkey_base64(), true},
        {"empty package", "", key.sign("", true), key.pubkey_base64(), true},
        {"tampered file", tampered, key.sign(kPackage, true), key.pubkey_base64(), false},
        {"tampered file, legacy", tampered, key.sign(kPackage, false), key.pubkey_base64(), false},
        {"truncated file", kPackage.substr(0, 10), key.sign(kPackage), key.pubkey_base64(), false},
        {"another key", kPackage, other.sign(kPackage), key.pubkey_base64(), false},
        {"malformed signature Base64", kPackage, "not*base64!", key.pubkey_base64(), false},
        {"malformed key Base64", kPackage, key.sign(kPackage), "@@@@", false},
        {"empty signature", kPackage, "", key.pubkey_base64(), false},
        {"empty key", kPackage, key.sign(kPackage), "", false},
        {"signature that is not a minisign file", kPackage, base64("hello\nworld\n"), key.pubkey_base64(), false},
        {"key that is not a minisign file", kPackage, key.sign(kPackage), base64("untrusted comment: x\nAAAA\n"), false},
    };
    for (const auto& c : cases) {
        auto result = verify_minisign(c.data, c.signature, c.pubkey);
        EXPECT_EQ(result.has_value(), c.ok) << c.why << (result ? "" : ": " + result.error());
    }
}

// Same key id, other key material: the key id check alone would let it through.
TEST(Minisign, ChecksTheSignatureNotJustTheKeyId) {
    SigningKey key = SigningKey::generate();
    SigningKey impostor = SigningKey::generate();
    // With the ids equal, the refusal has to come from the signature check itself, as the error
    // text below confirms.
    impostor.key_id = key.key_id;
    auto result = verify_minisign(kPackage, impostor.sign(kPackage), key.pubkey_base64());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "the package signature does not verify");
    // A key with its own id gets the other error, so the two causes stay distinguishable.
    auto other_id = verify_minisign(kPackage, SigningKey::generate().sign(kPackage), key.pubkey_base64());
    ASSERT_FALSE(other_id);
    EXPECT_EQ(other_id.error(), "the signature was made with another key than the configured one");
}

TEST(Minisign, TheTrustedCommentIsCoveredByTheGlobalSignature) {
    const SigningKey key = SigningKey::generate();
    // Re-sign with one comment, then swap the comment line in the file.
    std::string good = key.sign(kPackage, true, "timestamp:1\tfile:a.deb");
    std::string forged = key.sign(kPackage, true, "timestamp:2\tfile:b.deb");
    // Decoded Base64 is shorter than its text, so a buffer of the input's size is enough; it is
    // then cut to the length that was written.
    auto decode = [](const std::string& b64) {
        std::string out(b64.size(), '\0');
        std::size_t len = 0;
        sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), b64.data(), b64.size(), nullptr,
                          &len, nullptr, sodium_base64_VARIANT_ORIGINAL);
        out.resize(len);
        return out;
    };
    std::string good_file = decode(good), forged_file = decode(forged);
    // Returns line n, counted from 0, without its newline. The text must have that many lines: a
    // failed find gives npos, and adding 1 wraps to 0, back to the start.
    auto line = [](const std::string& file, int n) {
        std::size_t start = 0;
        for (int i = 0; i < n; ++i) start = file.find('\n', start) + 1;
        return file.substr(start, file.find('\n', start) - start);
    };
    std::string mixed = line(good_file, 0) + "\n" + line(good_file, 1) + "\n" + line(forged_file, 2) + "\n" +
                        line(good_file, 3) + "\n";
    auto result = verify_minisign(kPackage, base64(mixed), key.pubkey_base64());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "the trusted comment's signature does not verify");
    // The unmixed file passes, so the refusal above is due to the swapped comment alone.
    EXPECT_TRUE(verify_minisign(kPackage, good, key.pubkey_base64()));
}

// Interoperability: keys and signatures made by the minisign tool itself.
TEST(Minisign, VerifiesWhatTheMinisignToolSigns) {
    const testing_fs::TempDir dir("qp-minisign");
    const std::string d = dir.path().string();
    updater_test::write_file(dir / "pkg.deb", kPackage);
    // Needs minisign on the path. -W creates the secret key without a password, so nothing
    // prompts, and -l makes the legacy form. The && chain returns nonzero as soon as one step
    // fails.
    ASSERT_EQ(updater_test::run("cd '" + d + "' && minisign -G -W -p key.pub -s key.sec >/dev/null 2>&1 && "
                                "minisign -S -s key.sec -m pkg.deb -t 'release test' >/dev/null 2>&1 && "
                                "minisign -S -l -s key.sec -m pkg.deb -x legacy.minisig >/dev/null 2>&1"),
              0);
    const std::string pubkey = base64(updater_test::read_file(dir / "key.pub"));
    // Base64 writes 4 characters for every 3 bytes begun, so 152 characters stand for a key file
    // of 112 to 114 bytes.
    EXPECT_EQ(pubkey.size(), 152u);  // the settings' one line of Base64
    EXPECT_TRUE(verify_minisign(kPackage, base64(updater_test::read_file(dir / "pkg.deb.minisig")), pubkey));
    EXPECT_TRUE(verify_minisign(kPackage, base64(updater_test::read_file(dir / "legacy.minisig")), pubkey));
    EXPECT_FALSE(verify_minisign(kPackage + "x", base64(updater_test::read_file(dir / "pkg.deb.minisig")), pubkey));
}

}  // namespace

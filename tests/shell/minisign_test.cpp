/*
 * Tests the minisign parsing and verification code along two routes. In the first, a test signer
 * builds keys and signatures in memory, a case may damage one line of the signature text, and the
 * result goes through key parsing, signature parsing and verification, where the first stage to
 * refuse supplies the error text. Malformed public keys have a table of their own. The second
 * route takes its keys and signatures from the minisign command-line tool, and is skipped when
 * that tool is not installed.
 */
#include "shell/minisign.hpp"

#include "updater_test_signer.hpp"
#include "fakes/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <unistd.h>

namespace norvalesk::shell::minisign {
namespace {

using testing::SignatureForm;
using testing::TestSigner;

// Runs the stages in order and passes on the first failure unchanged, so one expected text per
// case covers parsing and verifying alike. The key comes from `trusted`, whoever made the
// signature.
Status check(const TestSigner& trusted, std::string_view signature_text, std::string_view data) {
    auto key = parse_packed_public_key(trusted.packed_public_key());
    if (!key) return failure(key.error());
    auto signature = parse_signature(signature_text);
    if (!signature) return failure(signature.error());
    return verify(*key, *signature, support::bytes_of(data));
}

// Replaces one line (0-based) of a signature file.
std::string with_line(const std::string& text, std::size_t index, const std::string& replacement) {
    std::string out;
    std::size_t start = 0;
    // Walks the text newline by newline, so `text` must end with one. The newline is added back
    // after each line, which is why `replacement` is given without it. An index past the last line
    // leaves the text as it was.
    for (std::size_t line = 0; start < text.size(); ++line) {
        auto end = text.find('\n', start);
        out += line == index ? replacement : text.substr(start, end - start);
        out += '\n';
        start = end + 1;
    }
    return out;
}

TEST(MinisignVerify, AcceptsAndRefusesAsTheSignatureDeserves) {
    const TestSigner signer;
    const TestSigner stranger;
    // The literal is split after `\x7f` because a hex escape takes in every hex digit that follows
    // it, and `E` is one.
    const std::string package = "\x7f" "ELF pretend executable\n\0\1\2 with bytes";
    struct Case {
        const char* name;
        // A function rather than a string, so the signature is made inside the loop, under the
        // trace that names the case.
        std::function<std::string()> signature;
        std::string data;
        const char* error; // nullptr: verifies
    };
    // The two stranger cases differ in the key id. With its own id the stranger is refused for
    // using another key; with the trusted id borrowed, that comparison passes and the signature
    // itself has to fail. A swapped trusted comment leaves the data signature good, so it has an
    // error of its own, from the signature on the fourth line.
    const std::vector<Case> cases{
        {"prehashed", [&] { return signer.sign(package); }, package, nullptr},
        {"legacy", [&] { return signer.sign(package, SignatureForm::Legacy); }, package, nullptr},
        {"empty data", [&] { return signer.sign(""); }, "", nullptr},
        {"CRLF lines", [&] {
             // Gives each line a carriage return before its newline. The trusted comment is itself
             // signed, so a carriage return kept as part of it would break the verification.
             auto text = signer.sign(package);
             std::string crlf;
             for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return crlf;
         }, package, nullptr},
        {"tampered data", [&] { return signer.sign(package); }, package + "!", "the signature does not match the data"},
        {"legacy on tampered data", [&] { return signer.sign(package, SignatureForm::Legacy); }, "x" + package,
         "the signature does not match the data"},
        {"stranger's key id", [&] { return stranger.sign(package); }, package,
         "the signature was made with another key than the trusted one"},
        {"stranger's key under our key id", [&] { return stranger.sign_with_key_id_of(signer, package); }, package,
         "the signature does not match the data"},
        {"prehashed signature relabelled legacy", [&] {
             auto text = signer.sign(package);
             // Cuts out the second line, from just after the first newline up to the second one,
             // and decodes it to raw bytes.
             auto line = *support::base64_decode(text.substr(text.find('\n') + 1, text.find('\n', text.find('\n') + 1) - text.find('\n') - 1));
             // The line begins with a two-letter algorithm tag, `ED` for prehashed and `Ed` for
             // legacy. Changing the second letter keeps the line well formed, but the verifier
             // then checks the signature against the data instead of its hash.
             line[1] = 'd';
             return with_line(text, 1, support::base64_encode(support::bytes_of(line)));
         }, package, "the signature does not match the data"},
        {"swapped trusted comment", [&] { return with_line(signer.sign(package), 2, "trusted comment: timestamp:0"); },
         package, "the signature's trusted comment does not verify"},
        {"three lines", [&] { auto t = signer.sign(package); return t.substr(0, t.rfind('\n', t.size() - 2) + 1); },
         package, "minisign signature: expected four lines"},
        {"no untrusted comment", [&] { return with_line(signer.sign(package), 0, "comment: x"); }, package,
         "minisign signature: first line is not an untrusted comment"},
        {"no trusted comment", [&] { return with_line(signer.sign(package), 2, "comment: x"); }, package,
         "minisign signature: third line is not a trusted comment"},
        {"signature line not Base64", [&] { return with_line(signer.sign(package), 1, "@@@"); }, package,
         "minisign signature: the signature line is not 74 bytes of Base64"},
        {"short signature line", [&] { return with_line(signer.sign(package), 1, "RURhYmM="); }, package,
         "minisign signature: the signature line is not 74 bytes of Base64"},
        {"unknown algorithm", [&] {
             // 74 bytes is the right size (2 for the algorithm, 8 for the key id, 64 for the
             // signature), so the length check passes and the unknown tag is what gets refused.
             std::string line(74, 'x');
             return with_line(signer.sign(package), 1, support::base64_encode(support::bytes_of(line)));
         }, package, "minisign signature: unknown signature algorithm"},
        {"short global signature", [&] { return with_line(signer.sign(package), 3, "AAAA"); }, package,
         "minisign signature: the trusted-comment signature is not 64 bytes of Base64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = check(signer, c.signature(), c.data);
        if (c.error == nullptr)
            EXPECT_TRUE(result) << result.error();
        else {
            // Stops the whole test if a bad signature verifies, because there would be no error to
            // read on the next line.
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), c.error);
        }
    }
}

TEST(MinisignPublicKey, ReadsThePackedKeyAndRefusesMalformedOnes) {
    const TestSigner signer;
    auto key = parse_packed_public_key(signer.packed_public_key());
    ASSERT_TRUE(key) << key.error();
    auto plain = parse_public_key(signer.public_key_text());
    ASSERT_TRUE(plain) << plain.error();
    // The packed form and the two-line text form of one signer's key must give the same id and key
    // bytes.
    EXPECT_EQ(key->key_id, plain->key_id);
    EXPECT_EQ(key->key, plain->key);

    // A key line holds 42 bytes: 2 for the algorithm, 8 for the key id and 32 for the key. The
    // last case has 2 + 40 bytes, so it gets past the length check and fails on its `XX` tag.
    const std::vector<std::pair<std::string, std::string>> malformed{
        {"untrusted comment: k\n", "minisign public key: expected two lines"},
        {"comment: k\nRWQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n",
         "minisign public key: first line is not an untrusted comment"},
        {"untrusted comment: k\nRWQ=\n", "minisign public key: the key line is not 42 bytes of Base64"},
        {"untrusted comment: k\n" + support::base64_encode(support::bytes_of(std::string("XX") + std::string(40, 'k'))) + "\n",
         "minisign public key: not an Ed25519 key"},
    };
    for (const auto& [text, error] : malformed) {
        SCOPED_TRACE(text);
        auto parsed = parse_public_key(text);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), error);
    }
    EXPECT_FALSE(parse_packed_public_key("not base64 !"));
}

} // namespace
} // namespace norvalesk::shell::minisign

namespace norvalesk::shell::minisign {
namespace {

// Reads in binary mode so the bytes checked are the bytes the tool signed. A file that cannot be
// opened reads as empty text.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keys and signatures made by the minisign tool itself, in a temporary folder.
TEST(MinisignVerify, AcceptsWhatTheMinisignToolSigns) {
    if (std::system("command -v minisign >/dev/null 2>&1") != 0) GTEST_SKIP() << "the minisign tool is not installed";
    norvalesk::testing::TempFolder folder;
    auto at = [&](const char* name) { return (folder.path() / name).string(); };
    // The unnamed stream closes at the end of this statement, so the package is complete on disk
    // before the tool reads it.
    std::ofstream(at("package"), std::ios::binary) << "a package\n\x01\x02";
    // Input comes from /dev/null, so a prompt from the tool meets end of file instead of holding
    // up the test.
    auto run = [](const std::string& command) { return std::system((command + " >/dev/null 2>&1 </dev/null").c_str()); };
    // `-W` makes a key without a password, which lets the signing commands below run unattended.
    ASSERT_EQ(run("minisign -G -W -p " + at("key.pub") + " -s " + at("key.sec")), 0);
    ASSERT_EQ(run("minisign -S -s " + at("key.sec") + " -m " + at("package") + " -x " + at("prehashed.sig")), 0);
    // `-l` asks for the legacy form; the command above leaves it out and gets the prehashed one.
    ASSERT_EQ(run("minisign -S -l -s " + at("key.sec") + " -m " + at("package") + " -x " + at("legacy.sig")), 0);

    auto key = parse_public_key(slurp(at("key.pub")));
    ASSERT_TRUE(key) << key.error();
    auto data = slurp(at("package"));
    for (const auto* name : {"prehashed.sig", "legacy.sig"}) {
        SCOPED_TRACE(name);
        auto signature = parse_signature(slurp(at(name)));
        ASSERT_TRUE(signature) << signature.error();
        EXPECT_EQ(signature->algorithm, std::string_view(name) == "legacy.sig" ? Algorithm::Legacy : Algorithm::Prehashed);
        EXPECT_TRUE(verify(*key, *signature, support::bytes_of(data)));
        // One added space must be enough to fail, which shows that the success above depends on
        // the data.
        EXPECT_FALSE(verify(*key, *signature, support::bytes_of(data + " ")));
    }
}

} // namespace
} // namespace norvalesk::shell::minisign

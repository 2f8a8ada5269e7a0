// Encryption values of a reader document: the file key, /O, /U and /ID as
// the file stores them, checked against qpdf and by decrypting a string of
// the file with the key.

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/rc4.h>

#include <array>

#include <poppler/Object.h>
#include <poppler/goo/GooString.h>

#include "pdfw/reader/reader_doc.h"
#include "pdfw/reader/reader_stream.h"
#include "tests/pdfw/reader_fixture.h"

namespace {

using pdfw::ReaderCryptAlgorithm;
using pdfw::ReaderDoc;
using namespace reader_test;

// EVP_Digest hashes in one call, and for MD5 it returns 16 bytes.
std::string md5(const std::string& data)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
    return {reinterpret_cast<char*>(digest), length};
}

// The first 16 bytes are the IV and the rest is ciphertext; at least 32 bytes are needed (IV plus
// one block), in whole 16-byte blocks. A 32-byte key selects AES-256, and any other key selects
// AES-128.
std::string aesCbcDecrypt(const std::string& key, const std::string& data)
{
    if (data.size() < 32 || data.size() % 16 != 0)
        return {};
    const EVP_CIPHER* cipher = key.size() == 32 ? EVP_aes_256_cbc() : EVP_aes_128_cbc();
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::string out(data.size(), '\0');
    int n = 0, tail = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    EVP_DecryptInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                       bytes);
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n, bytes + 16,
                      static_cast<int>(data.size() - 16));
    // DecryptFinal checks and strips the padding; if the padding is bad, the whole result is an
    // empty string. For example, 48 input bytes yield at most 31 plaintext bytes.
    const int ok =
        EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    return ok == 1 ? out.substr(0, static_cast<std::size_t>(n + tail)) : std::string();
}

// RC4 is a keystream XOR, so this one function both encrypts and decrypts.
std::string rc4(const std::string& key, const std::string& data)
{
    RC4_KEY state;
    RC4_set_key(&state, static_cast<int>(key.size()),
                reinterpret_cast<const unsigned char*>(key.data()));
    std::string out(data.size(), '\0');
    RC4(&state, data.size(), reinterpret_cast<const unsigned char*>(data.data()),
        reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

// Decrypts a string of object (num, gen) with the file key.
std::string decryptString(ReaderCryptAlgorithm alg, const std::vector<std::uint8_t>& fileKey,
                          int num, int gen, const std::string& data)
{
    std::string key(fileKey.begin(), fileKey.end());
    // AES-256 uses the file key directly for every object, with no per-object key.
    if (alg == ReaderCryptAlgorithm::Aes256)
        return aesCbcDecrypt(key, data);
    // Appends the low three bytes of the object number and the low two bytes of the generation,
    // least significant first. For object 258 generation 0, this appends 02 01 00 00 00.
    std::string salted = key;
    salted += static_cast<char>(num & 0xff);
    salted += static_cast<char>((num >> 8) & 0xff);
    salted += static_cast<char>((num >> 16) & 0xff);
    salted += static_cast<char>(gen & 0xff);
    salted += static_cast<char>((gen >> 8) & 0xff);
    // AES-128 adds the "sAlT" bytes before hashing, while RC4 does not.
    if (alg == ReaderCryptAlgorithm::Aes128)
        salted += "sAlT";
    // The object key is the file key's length plus 5, capped at 16 bytes: a 5-byte file key gives
    // 10 bytes, and a 16-byte key gives 16.
    const std::string objectKey = md5(salted).substr(0, std::min<std::size_t>(key.size() + 5, 16));
    return alg == ReaderCryptAlgorithm::Aes128 ? aesCbcDecrypt(objectKey, data)
                                               : rc4(objectKey, data);
}

// The string after a key in the object text at an offset, as stored
// (hexadecimal or literal form), without decrypting it.
std::string rawStringEntry(const std::string& bytes, std::size_t offset, const std::string& key)
{
    // The search is bounded by this object's endobj, so a key belonging to a later object is not
    // taken.
    const std::size_t end = bytes.find("endobj", offset);
    std::size_t at = bytes.find("/" + key, offset);
    if (at == std::string::npos || at > end)
        return {};
    // Skips past the slash and the key name, then past any whitespace, to reach the start of the
    // value.
    at += key.size() + 1;
    while (at < end && std::isspace(static_cast<unsigned char>(bytes[at])))
        ++at;
    std::string out;
    // Hexadecimal form: the digits between '<' and the next '>' are decoded to bytes.
    if (bytes[at] == '<') {
        const std::size_t close = bytes.find('>', at);
        return hexDecode(bytes.substr(at + 1, close - at - 1));
    }
    // Literal form: depth counts nested parentheses. The outer '(' and its matching ')' are left
    // out, while inner pairs are kept as text.
    int depth = 0;
    for (std::size_t i = at; i < end; ++i) {
        const char c = bytes[i];
        if (c == '\\') {
            const char e = bytes[++i];
            // Takes up to three octal digits, so "\101" becomes byte 65. The step back makes up
            // for the loop's own increment.
            if (e >= '0' && e <= '7') {
                int v = 0, k = 0;
                while (k < 3 && bytes[i] >= '0' && bytes[i] <= '7') {
                    v = v * 8 + (bytes[i++] - '0');
                    ++k;
                }
                --i;
                out += static_cast<char>(v);
                continue;
            }
            // Named escapes map to control characters. A backslash before a line break drops the
            // escaped character, and any other escaped character stands for itself, as in "\(".
            const std::string from = "nrtbf", to = "\n\r\t\b\f";
            const auto m = from.find(e);
            if (m != std::string::npos)
                out += to[m];
            else if (e == '\r' || e == '\n')
                ;
            else
                out += e;
            continue;
        }
        if (c == '(' && depth++ == 0)
            continue;
        if (c == ')' && --depth == 0)
            break;
        out += c;
    }
    return out;
}

// Holds one encryption setting: the qpdf arguments, then the algorithm, V, R, key length in bytes
// and the support flag the reader is expected to report.
struct CryptCase {
    const char* name;
    const char* args;
    ReaderCryptAlgorithm algorithm;
    int version;
    int revision;
    int keyBytes;
    bool supported;
};

// The 40-bit key is 5 bytes and the 128-bit keys are 16 bytes. Only the 256-bit AES case is
// expected to be reported as unsupported.
const CryptCase kCases[] = {
    {"RC4 40-bit", "--encrypt user owner 40 --", ReaderCryptAlgorithm::Rc4, 1, 2, 5, true},
    {"RC4 128-bit", "--encrypt user owner 128 --use-aes=n --", ReaderCryptAlgorithm::Rc4, 2, 3, 16,
     true},
    {"AES 128-bit", "--encrypt user owner 128 --use-aes=y --", ReaderCryptAlgorithm::Aes128, 4, 4,
     16, true},
    {"AES 256-bit", "--encrypt user owner 256 --", ReaderCryptAlgorithm::Aes256, 5, 6, 32, false},
};

class ReaderCryptTest : public ReaderTest { };

TEST_F(ReaderCryptTest, ValuesAreThoseStoredInTheFile)
{
    const fs::path plain = makePdf("plain.pdf", 2);
    // A first /ID of 18 bytes: the key depends on all of it.
    write_file(path("odd-id.pdf"), read_file(plain));
    // Adds an update whose trailer keeps /Info but gives an 18-byte first /ID and a 2-byte second
    // one.
    appendClassicUpdate(path("odd-id.pdf"),
                        "/Info " + std::to_string(qpdfTrailerRef(plain, "Info")) +
                            " 0 R /ID [<00112233445566778899aabbccddeeff0011> <0102>]");
    // Two sources × four cases × two passwords gives sixteen runs, and each run rewrites enc.pdf.
    for (const fs::path& source : {plain, path("odd-id.pdf")}) {
        for (const auto& c : kCases) {
            for (const bool withOwner : {true, false}) {
                SCOPED_TRACE(std::string(c.name) +
                             (withOwner ? ", owner password" : ", user password") + ", " +
                             source.filename().string());
                const fs::path file = qpdf(source, "enc.pdf", c.args);
                const std::string password = withOwner ? "owner" : "user";
                // The owner password goes in the second argument and the user password in the
                // third; each run sets only one of them.
                ReaderDoc doc(file.string(),
                              withOwner ? std::optional<std::string>("owner") : std::nullopt,
                              withOwner ? std::nullopt : std::optional<std::string>("user"));
                ASSERT_TRUE(doc.isOk());
                const auto& e = doc.encryption();
                ASSERT_TRUE(doc.isEncrypted());
                EXPECT_EQ(e.algorithm, c.algorithm);
                EXPECT_EQ(e.version, c.version);
                EXPECT_EQ(e.revision, c.revision);
                EXPECT_EQ(e.supported, c.supported);
                EXPECT_EQ(e.permissions, -4);
                EXPECT_TRUE(e.encryptMetadata);

                // File key as qpdf computes it.
                const std::string shown =
                    run("qpdf --show-encryption --show-encryption-key --password=" + password +
                        " " + quote(file))
                        .output;
                std::smatch m;
                ASSERT_TRUE(
                    std::regex_search(shown, m, std::regex("Encryption key = ([0-9a-f]+)")));
                EXPECT_EQ(hexEncode(std::string(e.fileKey.begin(), e.fileKey.end())), m[1].str());
                EXPECT_EQ(e.fileKey.size(), static_cast<std::size_t>(c.keyBytes));
                // copyFileKey fills a 32-byte buffer large enough for any of the cases and reports
                // how many bytes it used.
                std::array<std::uint8_t, 32> key{};
                int length = 0;
                EXPECT_EQ(doc.copyFileKey(key, length), 1);
                EXPECT_EQ(length, c.keyBytes);
                EXPECT_TRUE(std::equal(e.fileKey.begin(), e.fileKey.end(), key.begin()));

                // /O and /U as stored: qpdf shows the dictionary undecrypted.
                const int encNum = qpdfTrailerRef(file, "Encrypt", password);
                ASSERT_GT(encNum, 0);
                EXPECT_EQ(doc.trailer().encrypt.num, encNum);
                EXPECT_EQ(e.encryptRef.num, encNum);
                // qpdf prints the encryption dictionary's strings undecrypted, so /O and /U
                // compare with the stored bytes.
                const std::string dict =
                    run("qpdf --password=" + password + " --show-object=" + std::to_string(encNum) +
                        " " + quote(file))
                        .output;
                ASSERT_TRUE(std::regex_search(dict, m, std::regex(R"(/O <([0-9a-f]+)>)")));
                EXPECT_EQ(hexEncode(e.ownerKey), m[1].str());
                ASSERT_TRUE(std::regex_search(dict, m, std::regex(R"(/U <([0-9a-f]+)>)")));
                EXPECT_EQ(hexEncode(e.userKey), m[1].str());
                ASSERT_NE(doc.getOwnerKey(), nullptr);
                EXPECT_EQ(*doc.getOwnerKey(), e.ownerKey);
                EXPECT_EQ(*doc.getUserKey(), e.userKey);
                // The regex relies on qpdf printing /Length right after /Filter /Standard; the
                // value is in bits, for example 40 for the 5-byte key.
                ASSERT_TRUE(
                    std::regex_search(dict, m, std::regex(R"(/Filter /Standard /Length (\d+))")));
                EXPECT_EQ(e.lengthBits, std::stoi(m[1]));

                // The first /ID string exactly, whatever its length.
                const auto ids = qpdfIds(file, password);
                ASSERT_EQ(ids.size(), 2u);
                ASSERT_NE(doc.getFileID(), nullptr);
                EXPECT_EQ(*doc.getFileID(), ids[0]);
                EXPECT_EQ(doc.trailer().ids, ids);

                // The key decrypts the title as the file stores it.
                const int infoNum = doc.trailer().info.num;
                const auto entry = doc.xrefEntry(infoNum);
                ASSERT_TRUE(entry.has_value());
                ASSERT_EQ(entry->kind, pdfw::XrefEntryKind::Uncompressed);
                const std::string raw = rawStringEntry(
                    read_file(file), static_cast<std::size_t>(entry->offset), "Title");
                ASSERT_FALSE(raw.empty());
                EXPECT_EQ(decryptString(e.algorithm, e.fileKey, infoNum, entry->generation, raw),
                          "Hello Key");

                // Reading through the library still decrypts.
                const Object info = doc.fetch(infoNum, entry->generation).library().copy();
                ASSERT_TRUE(info.isDict());
                EXPECT_EQ(info.dictLookup("Title").getString()->toStr(), "Hello Key");
            }
        }
    }
}

TEST_F(ReaderCryptTest, OwnerPasswordLiftsLimits)
{
    const fs::path plain = makePdf("plain.pdf", 1);
    // Print and modify are turned off, so /P has bits cleared and the owner password matters.
    const fs::path file =
        qpdf(plain, "limited.pdf", "--encrypt user owner 128 --print=none --modify=none --");
    ReaderDoc asOwner(file.string(), std::string("owner"), std::nullopt);
    ASSERT_TRUE(asOwner.isOk());
    EXPECT_TRUE(asOwner.encryption().ownerPasswordOk);
    ReaderDoc asUser(file.string(), std::nullopt, std::string("user"));
    ASSERT_TRUE(asUser.isOk());
    EXPECT_FALSE(asUser.encryption().ownerPasswordOk);
    // Both passwords report the same /P value, which is the one stored in the file.
    EXPECT_EQ(asUser.encryption().permissions, asOwner.encryption().permissions);
    const std::string json =
        run("qpdf --json --json-key=encrypt --password=user " + quote(file)).output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(json, m, std::regex(R"re("P": (-?\d+))re")));
    // qpdf's JSON shows /P as a signed integer, matching the reader's value.
    EXPECT_EQ(asUser.encryption().permissions, std::stoi(m[1]));
}

TEST_F(ReaderCryptTest, PasswordsThatDoNotFitGiveErrorFour)
{
    const fs::path plain = makePdf("plain.pdf", 1);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path file = qpdf(plain, "locked.pdf", c.args);
        // Each try gives an owner password, a user password, and whether the file should open with
        // them.
        const struct {
            std::optional<std::string> owner, user;
            bool opens;
        } tries[] = {
            {std::nullopt, std::nullopt, false},
            {std::nullopt, "wrong", false},
            {"wrong", "wrong", false},
            {"user", std::nullopt, false},  // the user password fits only in its own place
            {"wrong", "user", true},
            {"owner", "wrong", true},
        };
        for (const auto& t : tries) {
            SCOPED_TRACE(t.owner.value_or("-") + " / " + t.user.value_or("-"));
            ReaderDoc doc(file.string(), t.owner, t.user);
            EXPECT_EQ(doc.isOk(), t.opens);
            // Every failed open must report kErrorEncrypted, and every successful open kErrorNone.
            EXPECT_EQ(doc.errorCode(),
                      t.opens ? ReaderDoc::kErrorNone : ReaderDoc::kErrorEncrypted);
        }
    }
}

TEST_F(ReaderCryptTest, UnencryptedFileHasNoKeyAndNoStrings)
{
    const fs::path file = makePdf("plain.pdf", 1);
    ReaderDoc doc(file.string(), std::nullopt, std::nullopt);
    ASSERT_TRUE(doc.isOk());
    EXPECT_FALSE(doc.isEncrypted());
    EXPECT_FALSE(doc.encryption().supported);
    // The 0xAB fill and the -7 length act as sentinels, showing that copyFileKey writes nothing
    // when it returns 0.
    std::array<std::uint8_t, 32> key;
    key.fill(0xAB);
    int length = -7;
    EXPECT_EQ(doc.copyFileKey(key, length), 0);
    EXPECT_EQ(length, -7);
    EXPECT_TRUE(std::all_of(key.begin(), key.end(), [](std::uint8_t b) { return b == 0xAB; }));
    EXPECT_EQ(doc.getOwnerKey(), nullptr);
    EXPECT_EQ(doc.getUserKey(), nullptr);
    EXPECT_EQ(doc.getFileID(), nullptr);
}

TEST_F(ReaderCryptTest, EncryptedFileWithObjectStreams)
{
    const fs::path plain = makePdf("plain.pdf", 3);
    // With generated object streams, the Info dictionary is read from inside a compressed object
    // stream.
    const fs::path file = qpdf(plain, "packed.pdf",
                               "--object-streams=generate --encrypt user owner 128 --use-aes=y --");
    ReaderDoc doc(file.string(), std::string("owner"), std::nullopt);
    ASSERT_TRUE(doc.isOk());
    // A value of 1 means the last cross-reference section read is a stream.
    EXPECT_EQ(doc.isLastSectionStream(), 1);
    EXPECT_EQ(doc.encryption().algorithm, ReaderCryptAlgorithm::Aes128);
    EXPECT_TRUE(doc.encryption().supported);
    const std::string dict =
        run("qpdf --password=owner --show-object=" + std::to_string(doc.trailer().encrypt.num) +
            " " + quote(file))
            .output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(dict, m, std::regex(R"(/O <([0-9a-f]+)>)")));
    EXPECT_EQ(hexEncode(doc.encryption().ownerKey), m[1].str());
    EXPECT_EQ(doc.pageCount(), 3);
    const Object info = doc.fetch(doc.trailer().info.num, doc.trailer().info.gen).library().copy();
    ASSERT_TRUE(info.isDict());
    EXPECT_EQ(info.dictLookup("Title").getString()->toStr(), "Hello Key");
}

// Stream data as stored, decrypted, still compressed: what qpdf calls raw.
TEST_F(ReaderCryptTest, RawStreamBytesAreDecryptedButStillFiltered)
{
    const fs::path plain = makePdf("plain.pdf", 2);
    // The unencrypted file is included so that raw reading is also checked without a key.
    std::vector<std::pair<std::string, fs::path>> files = {{"plain", plain}};
    for (const auto& c : kCases)
        files.emplace_back(
            c.name,
            qpdf(plain, std::string("enc") + std::to_string(files.size()) + ".pdf", c.args));
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        ReaderDoc doc(file.string(), std::string("owner"), std::nullopt);
        ASSERT_TRUE(doc.isOk());
        const pdfw::ReaderRef pageRef = doc.pageRef(1);
        const Object contents =
            doc.fetch(pageRef.num, pageRef.gen).library().dictLookupNF("Contents").copy();
        ASSERT_TRUE(contents.isRef());
        const Object stream =
            doc.fetch(contents.getRefNum(), contents.getRefGen()).library().copy();
        std::vector<std::uint8_t> raw;
        // The limit of 1 MiB is far above these content streams, so the read is expected to
        // succeed.
        ASSERT_TRUE(pdfw::readRawStream(pdfw::ReaderValue::of(stream), raw, 1 << 20));
        const std::string expected = run("qpdf --password=owner --raw-stream-data --show-object=" +
                                         std::to_string(contents.getRefNum()) + " " + quote(file))
                                         .output;
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(std::string(raw.begin(), raw.end()), expected);

        // One byte under the stream's length makes the read fail; the prefilled vector shows the
        // output is cleared on failure.
        std::vector<std::uint8_t> cut = {1, 2, 3};
        EXPECT_FALSE(pdfw::readRawStream(pdfw::ReaderValue::of(stream), cut, expected.size() - 1));
        EXPECT_TRUE(cut.empty());
        // The page object is a dictionary, not a stream, so reading it raw fails.
        EXPECT_FALSE(pdfw::readRawStream(doc.fetch(pageRef.num, pageRef.gen), cut, 1 << 20));
    }
}

// An /Encrypt dictionary written inside the trailer rather than as an
// object: its strings are read as they stand too.
TEST_F(ReaderCryptTest, EncryptionDictionaryInsideTheTrailer)
{
    const fs::path plain = makePdf("plain.pdf", 1);
    const fs::path file = qpdf(plain, "enc.pdf", "--encrypt user owner 128 --use-aes=n --");
    ReaderDoc before(file.string(), std::string("owner"), std::nullopt);
    ASSERT_TRUE(before.isOk());
    // These values come from the file before the update and serve as the expected results once
    // /Encrypt is moved.
    const auto expected = before.encryption();
    const std::string dict =
        run("qpdf --password=owner --show-object=" + std::to_string(expected.encryptRef.num) + " " +
            quote(file))
            .output;
    const auto ids = qpdfIds(file, "owner");
    // The new trailer embeds the printed dictionary as a direct value and repeats both /ID
    // strings, so the derived key stays the same.
    appendClassicUpdate(file,
                        "/Info " + std::to_string(before.trailer().info.num) + " 0 R /Encrypt " +
                            dict + " /ID [<" + hexEncode(ids[0]) + "> <" + hexEncode(ids[1]) + ">]",
                        "owner");

    ReaderDoc doc(file.string(), std::string("owner"), std::nullopt);
    ASSERT_TRUE(doc.isOk());
    const auto& e = doc.encryption();
    EXPECT_TRUE(e.encryptIsDirect);
    EXPECT_TRUE(doc.trailer().encryptIsDirect);
    // A direct dictionary has no object reference, so encryptRef is expected to be the invalid
    // one.
    EXPECT_EQ(e.encryptRef, pdfw::ReaderRef::invalid());
    EXPECT_EQ(e.ownerKey, expected.ownerKey);
    EXPECT_EQ(e.userKey, expected.userKey);
    EXPECT_EQ(e.fileKey, expected.fileKey);
    EXPECT_EQ(e.fileId, ids[0]);
    EXPECT_TRUE(e.supported);
    const Object info = doc.fetch(doc.trailer().info.num, doc.trailer().info.gen).library().copy();
    ASSERT_TRUE(info.isDict());
    EXPECT_EQ(info.dictLookup("Title").getString()->toStr(), "Hello Key");
}

}  // namespace

// Encrypted new files: pdfw_set_security through the writer core, checked
// with qpdf, pdftotext, pdfinfo and mutool, and with the reading library
// in-process for a thousand files.
#include "pdfw/crypt/crypt_stage.h"
#include "pdfw/reader/reader_globals.h"
#include "fake_crypt.h"
#include "pdfw_test_util.h"

#include <gtest/gtest.h>

#include <poppler/GlobalParams.h>
#include <poppler/Outline.h>
#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
#include <poppler/Stream.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using pdfw_test::run;

// Writes encrypted documents with pdfw_set_security and checks them from outside: qpdf, pdftotext,
// pdfinfo and mutool run on files, poppler parses a thousand documents in memory, and regexes read
// the /Encrypt object, the trailer /ID and the /O value out of the bytes. write_document builds
// every file in one order, open, Info strings, security, then pages with a bookmark on the first,
// so tests differ only in their DocSetup. Other tests reach into the output stream with
// FakeCryptStage and a byte sink, track allocations to look for secrets left in released memory,
// and check the arguments and sequence pdfw_set_security accepts. kOwner and kUser are the two
// passwords used throughout.
const char kOwner[] = "Owner-pw";
const char kUser[] = "user-pw";

// Text and a drawn line; decrypted content is compared with this, and its pieces must not appear
// in clear in the file.
std::string page_content(int page)
{
    return "BT /F1 24 Tf 20 200 Td (Hello Crypto " + std::to_string(page) +
        ") Tj ET 0 0 m 100 100 l S";
}

// Defaults: mode 1 with a 5-byte key (R 2, 40 bits), no permissions, different owner and user
// passwords, compression 6 and two pages.
struct DocSetup {
    int mode = 1;
    int key_length = 5;
    int permissions = 0;
    const char* owner = kOwner;
    const char* user = kUser;
    int compress_level = 6;
    int compatibility = 14;
    int pages = 2;
    std::string title = "Secret Title";
    std::string bookmark = "Mark (one)";
};

// Writes a file (to `path`, or to memory when it is empty) with Info
// strings, one bookmark and one raw content stream per page.
std::string write_document(const DocSetup& setup, const std::string& path = "")
{
    PdfwDoc* doc = pdfw_new();
    // Compatibility goes in before open; compress_level after it but before any stream is written.
    doc->compatibility = setup.compatibility;
    EXPECT_EQ(pdfw_open_file(doc, path.empty() ? nullptr : path.c_str()), 1);
    doc->compress_level = setup.compress_level;
    EXPECT_EQ(pdfw_set_info(doc, "Title", setup.title.data(), setup.title.size()), 1);
    EXPECT_EQ(pdfw_set_info(doc, "Author", "An Author", 9), 1);
    // Security comes before the first page, since it is refused once objects are written.
    EXPECT_EQ(pdfw_set_security(doc, setup.mode, setup.permissions, setup.key_length, setup.owner,
                                setup.user),
              1);
    for (int page = 1; page <= setup.pages; ++page) {
        EXPECT_EQ(pdfw_begin_page(doc, 300, 300, 0), 1);
        if (page == 1) {
            // One bookmark, on the first page only.
            EXPECT_EQ(pdfw_add_bookmark(doc, setup.bookmark.c_str(), 0, 1), 1);
        }
        // Raw content goes straight into the page stream.
        pdfw_out_puts(doc, page_content(page));
        EXPECT_EQ(pdfw_end_page(doc), 1);
    }
    EXPECT_EQ(pdfw_close(doc), 1);
    std::string bytes;
    if (path.empty()) {
        // Memory output is read with buffer_bytes, file output by reading the file back.
        bytes = pdfw_test::buffer_bytes(doc);
    } else {
        bytes = pdfw_test::read_file(path);
    }
    pdfw_delete(doc);
    return bytes;
}

// Returns the first /ID entry when both entries match, "mismatch" when they differ, and "" when
// the trailer has no /ID of two 32-digit uppercase hex strings followed by a space.
std::string file_id_of(const std::string& bytes)
{
    std::smatch m;
    if (!std::regex_search(bytes, m, std::regex("/ID\\[<([0-9A-F]{32})><([0-9A-F]{32})>\\] ")))
        return "";
    return m[1] == m[2] ? m[1].str() : "mismatch";
}

// ORs in each listed bit number through pdfw_permission_add_bit; bit 3 becomes 4, so {3, 5} gives
// 4 | 16 = 20.
int32_t permission_word(std::initializer_list<int> bits)
{
    int32_t word = 0;
    for (int bit : bits)
        pdfw_permission_add_bit(&word, bit);
    return word;
}

// ---------------------------------------------------------------------------
// External tools

struct ToolCase {
    const char* name;
    int mode;
    int key_length;
    int32_t permissions;
    const char* revision;  // qpdf's "R = " line
    const char* p_value;   // qpdf's "P = " line
    const char* pdfinfo;   // pdfinfo's "Encrypted:" value
    const char* method;    // qpdf's stream encryption method, shown for AES only
};

// gtest shows each case by its name.
void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.name; }

// With no bits P is -3904; allowing 4 | 16 adds 20 for -3884; the full set gives -4. Mode 1 with
// 16 bytes also reaches R 3, and only mode 3 shows a stream method.
const ToolCase kToolCases[] = {
    {"rc4_40_nothing", 1, 5, 0, "R = 2", "P = -3904",
     "yes (print:no copy:no change:no addNotes:no algorithm:RC4)", ""},
    {"rc4_40_print_copy", 1, 5, permission_word({3, 5}), "R = 2", "P = -3884",
     "yes (print:yes copy:yes change:no addNotes:no algorithm:RC4)", ""},
    {"rc4_128_all", 2, 16, permission_word({3, 12, 5, 10, 4, 6, 9, 11}), "R = 3", "P = -4",
     "yes (print:yes copy:yes change:yes addNotes:yes algorithm:RC4)", ""},
    {"rc4_128_annotate", 1, 16, permission_word({6}), "R = 3", "P = -3872",
     "yes (print:no copy:no change:no addNotes:yes algorithm:RC4)", ""},
    {"aes_print_copy", 3, 16, permission_word({3, 5}), "R = 4", "P = -3884",
     "yes (print:yes copy:yes change:no addNotes:no algorithm:AES)", "AESv2"},
    {"aes_nothing", 3, 16, 0, "R = 4", "P = -3904",
     "yes (print:no copy:no change:no addNotes:no algorithm:AES)", "AESv2"},
};

class EncryptedFileTools : public testing::TestWithParam<ToolCase> { };

TEST_P(EncryptedFileTools, OpenWithEitherPasswordShowPermissionsAndRefuseAWrongOne)
{
    const ToolCase& c = GetParam();
    pdfw_test::ScratchDir dir;
    const std::string path = dir.file("enc.pdf");
    DocSetup setup;
    setup.mode = c.mode;
    setup.key_length = c.key_length;
    setup.permissions = c.permissions;
    write_document(setup, path);
    std::string out;

    // Every check runs once with each password; only with the owner one must qpdf say so.
    for (const char* password : {kUser, kOwner}) {
        EXPECT_EQ(run("qpdf --check --password=" + std::string(password) + " " + path, &out), 0)
            << out;
        EXPECT_EQ(
            run("qpdf --show-encryption --password=" + std::string(password) + " " + path, &out),
            0);
        EXPECT_NE(out.find(std::string(c.revision) + "\n"), std::string::npos) << out;
        EXPECT_NE(out.find(std::string(c.p_value) + "\n"), std::string::npos) << out;
        // qpdf shows the user password whichever one was supplied.
        EXPECT_NE(out.find("User password = " + std::string(kUser)), std::string::npos) << out;
        // An empty method marks RC4, where qpdf prints no stream method line.
        if (c.method[0] != 0) {
            EXPECT_NE(out.find("stream encryption method: " + std::string(c.method)),
                      std::string::npos)
                << out;
        } else {
            EXPECT_EQ(out.find("stream encryption method"), std::string::npos) << out;
        }
        EXPECT_EQ(out.find("Supplied password is owner password") != std::string::npos,
                  password == kOwner)
            << out;

        // The poppler tools take the user and the owner password through different options.
        const std::string upw = password == kUser ? " -upw " : " -opw ";
        EXPECT_EQ(run("pdftotext" + upw + password + " " + path + " -", &out), 0) << out;
        EXPECT_EQ(run("pdfinfo" + upw + password + " " + path, &out), 0) << out;
        EXPECT_NE(out.find("Title:           Secret Title\n"), std::string::npos) << out;
        EXPECT_NE(out.find("Encrypted:       " + std::string(c.pdfinfo)), std::string::npos) << out;

        EXPECT_EQ(run("mutool draw -p " + std::string(password) + " -F txt -o - " + path, &out), 0)
            << out;
        EXPECT_NE(out.find("Hello Crypto 1"), std::string::npos) << out;
        EXPECT_NE(out.find("Hello Crypto 2"), std::string::npos) << out;
        EXPECT_EQ(run("mutool show -p " + std::string(password) + " " + path + " outline", &out), 0)
            << out;
        EXPECT_NE(out.find("\"Mark (one)\""), std::string::npos) << out;
    }

    // qpdf exits with 2 on a wrong password; the other tools need only fail.
    EXPECT_EQ(run("qpdf --check --password=wrong " + path, &out), 2) << out;
    EXPECT_NE(run("pdftotext -upw wrong " + path + " -", &out), 0) << out;
    EXPECT_NE(run("pdfinfo -upw wrong " + path, &out), 0) << out;
    EXPECT_NE(run("mutool draw -p wrong -F txt -o - " + path, &out), 0) << out;
}

INSTANTIATE_TEST_SUITE_P(Modes, EncryptedFileTools, testing::ValuesIn(kToolCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Texts of the /Encrypt object and the trailer

TEST(EncryptedFileTexts, DictionaryTrailerAndId)
{
    // Mode 1 with 16 bytes writes the same dictionary as mode 2; the AES one adds a crypt filter
    // used for both strings and streams.
    struct Case {
        int mode, key_length;
        const char* head;
    } cases[] = {
        {1, 5, " <</Filter /Standard /V 2 /Length 40 /R 2 /P -3904 /O<"},
        {1, 16, " <</Filter /Standard /V 2 /Length 128 /R 3 /P -3904 /O<"},
        {2, 16, " <</Filter /Standard /V 2 /Length 128 /R 3 /P -3904 /O<"},
        {3, 16,
         " <</Filter/Standard/Length 128/R 4/V 4/CF<</StdCF<</Length "
         "16/AuthEvent/DocOpen/CFM/AESV2>>>>"
         "/StrF/StdCF/StmF/StdCF /P -3904 /O<"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        DocSetup setup;
        setup.mode = c.mode;
        setup.key_length = c.key_length;
        setup.user = "";  // a non-empty owner password and an empty user password
        const std::string bytes = write_document(setup);
        // The /Encrypt object is found by its dictionary text after " 0 obj ".
        const size_t at = bytes.find(std::string(" 0 obj ") + c.head);
        ASSERT_NE(at, std::string::npos) << bytes;
        size_t start = at;
        // Walk back over the digits before the match to get the object number.
        while (start > 0 && bytes[start - 1] >= '0' && bytes[start - 1] <= '9')
            --start;
        const std::string number = bytes.substr(start, at - start);
        // 7 is the length of " 0 obj ".
        const std::string rest = bytes.substr(at + 7 + std::strlen(c.head));
        // /O and /U end the dictionary as 32-byte values in hex, and this object is the last
        // before the xref table.
        EXPECT_TRUE(std::regex_search(
            rest, std::regex("^[0-9A-F]{64}> /U<[0-9A-F]{64}> >> endobj \rxref\r")))
            << rest;
        // The trailer names that object and is followed by the file ID.
        EXPECT_NE(bytes.find("/Encrypt " + number + " 0 R /ID[<"), std::string::npos);
        EXPECT_EQ(file_id_of(bytes).size(), 32u);
        // Nothing of the dictionary is encrypted, everything else is.
        EXPECT_EQ(bytes.find("Hello"), std::string::npos);
        EXPECT_EQ(bytes.find("Secret"), std::string::npos);
        EXPECT_EQ(bytes.find("Mark"), std::string::npos);
    }
}

// AES-128 came with PDF 1.6: the header says at least that, in a file and in
// memory alike; RC4 keeps the version asked for.
TEST(EncryptedFileTexts, HeaderVersionByEncryption)
{
    const struct {
        const char* name;
        int mode, key_length, compatibility;
        bool in_memory;
        const char* header;
    } cases[] = {
        {"rc4_40", 1, 5, 14, false, "%PDF-1.4 "},
        {"rc4_128", 2, 16, 13, true, "%PDF-1.3 "},
        {"aes", 3, 16, 14, false, "%PDF-1.6 "},
        {"aes_in_memory", 3, 16, 14, true, "%PDF-1.6 "},
        {"aes_1_8", 3, 16, 18, false, "%PDF-1.8 "},
        {"aes_unstated_version", 3, 16, 20, true, "%PDF-1.6 "},
    };
    pdfw_test::ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocSetup setup;
        setup.mode = c.mode;
        setup.key_length = c.key_length;
        setup.compatibility = c.compatibility;
        const std::string path = dir.file(std::string(c.name) + ".pdf");
        const std::string bytes = write_document(setup, c.in_memory ? "" : path);
        // RC4 keeps the level asked for, even 1.3; AES lifts 1.4 to 1.6, keeps 1.8, and gives 1.6
        // for level 20.
        EXPECT_EQ(bytes.substr(0, 9), c.header);
        // Memory output goes to disk only so the tools can read it.
        if (c.in_memory)
            pdfw_test::write_file(path, bytes);
        std::string out;
        EXPECT_EQ(run("qpdf --check --password=" + std::string(kUser) + " '" + path + "'", &out), 0)
            << out;
        EXPECT_EQ(run("pdfinfo -upw " + std::string(kUser) + " '" + path + "'", &out), 0) << out;
        // c.header + 5, three characters, is the "1.x" part that pdfinfo must report.
        EXPECT_NE(out.find("PDF version:     " + std::string(c.header + 5, 3) + "\n"),
                  std::string::npos)
            << out;
    }
}

std::string owner_value(const std::string& bytes)
{
    std::smatch m;
    // Returns "" when there is no 64-digit /O value.
    return std::regex_search(bytes, m, std::regex("/O<([0-9A-F]{64})>")) ? m[1].str() : "";
}

TEST(EncryptedFileTexts, EmptyOwnerPasswordGivesTheOOfTheUserPassword)
{
    for (const auto& [mode, key_length] : {std::pair{1, 5}, {2, 16}, {3, 16}}) {
        DocSetup empty_owner;
        empty_owner.mode = mode;
        empty_owner.key_length = key_length;
        empty_owner.owner = "";
        DocSetup same_owner = empty_owner;
        same_owner.owner = kUser;
        // An empty owner password gives the /O of an owner password equal to the user one, and a
        // different /O from kOwner.
        const std::string o = owner_value(write_document(empty_owner));
        EXPECT_EQ(o.size(), 64u);
        EXPECT_EQ(o, owner_value(write_document(same_owner)));
        DocSetup other_owner = empty_owner;
        other_owner.owner = kOwner;
        EXPECT_NE(o, owner_value(write_document(other_owner)));
    }
}

// A catalog string (the URI base) is encrypted like the others.
TEST(EncryptedFileTexts, CatalogStringIsEncrypted)
{
    pdfw_test::ScratchDir dir;
    const std::string path = dir.file("uri.pdf");
    PdfwDoc* doc = pdfw_new_document(path.c_str(), 14);
    // Set before security and the first page; the base is written as a /Base string among the
    // catalog's strings.
    doc->uri_base = "http://base.example/";
    ASSERT_EQ(pdfw_set_security(doc, 2, 0, 16, kOwner, kUser), 1);
    ASSERT_EQ(pdfw_begin_page(doc, 100, 100, 0), 1);
    ASSERT_EQ(pdfw_end_page(doc), 1);
    ASSERT_EQ(pdfw_close_and_delete(doc), 1);
    // The host name must not appear in the raw bytes.
    EXPECT_EQ(pdfw_test::read_file(path).find("base.example"), std::string::npos);
    std::string out;
    // With the user password qpdf writes a decrypted form without object streams to stdout, where
    // the string reads in clear.
    ASSERT_EQ(run("qpdf --password=" + std::string(kUser) + " --qdf --object-streams=disable " +
                      path + " -",
                  &out),
              0);
    EXPECT_NE(out.find("/Base (http://base.example/)"), std::string::npos) << out;
}

// ---------------------------------------------------------------------------
// Faults mended

// Fault: compress level 0 turned encryption off and stream data went out in
// clear.
TEST(EncryptionFaults, UncompressedStreamsAreEncryptedToo)
{
    for (const auto& [mode, key_length] : {std::pair{1, 5}, {2, 16}, {3, 16}}) {
        SCOPED_TRACE(mode);
        pdfw_test::ScratchDir dir;
        const std::string path = dir.file("plain.pdf");
        DocSetup setup;
        setup.mode = mode;
        setup.key_length = key_length;
        // Level 0 means no Flate filter, so any clear text in the bytes could only come from
        // unencrypted streams.
        setup.compress_level = 0;
        const std::string bytes = write_document(setup, path);
        EXPECT_NE(bytes.find("/Encrypt "), std::string::npos);
        EXPECT_EQ(bytes.find("/Filter /FlateDecode"), std::string::npos);
        EXPECT_EQ(bytes.find("Hello Crypto"), std::string::npos);
        EXPECT_EQ(bytes.find("100 100 l S"), std::string::npos);
        std::string out;
        EXPECT_EQ(run("qpdf --check --password=" + std::string(kUser) + " " + path, &out), 0)
            << out;
        EXPECT_NE(out.find("No syntax or stream encoding errors"), std::string::npos) << out;
        // The first content stream is object 2.
        EXPECT_EQ(run("qpdf --password=" + std::string(kUser) +
                          " --show-object=2 --filtered-stream-data " + path,
                      &out),
                  0);
        // Decrypted with the user password, the first stream must come back byte for byte.
        EXPECT_EQ(out, page_content(1));
        EXPECT_EQ(run("pdftotext -upw " + std::string(kUser) + " " + path + " -", &out), 0) << out;
        EXPECT_EQ(run("mutool draw -p " + std::string(kUser) + " -F txt -o - " + path, &out), 0)
            << out;
        EXPECT_NE(out.find("Hello Crypto 2"), std::string::npos) << out;
    }
}

// The same at the output stream, with a stand-in stage: RC4 bytes as they
// are written, an AES body held whole (no flush inside it) and sealed.
using pdfw_test::sink_write;

TEST(EncryptionFaults, OutputEncryptsStreamDataWithoutCompression)
{
    std::string text;
    for (int i = 0; text.size() < 300000; ++i)
        text += std::to_string(i * 7919 % 1000) + " 0 m ";
    for (const int mode : {1, 3}) {
        SCOPED_TRACE(mode);
        PdfwDoc* doc = pdfw_new();
        ASSERT_EQ(pdfw_open_file(doc, nullptr), 1);
        doc->write_cb = sink_write;
        doc->flush_mode = 0x10;  // flush before the buffer grows
        doc->compress_level = 0;
        auto* stage = new FakeCryptStage(mode);
        doc->crypt.reset(stage);
        pdfw_out_flush(doc);  // the header
        // Empty the sink so it holds only the stream bytes.
        pdfw_test::sink() = {};
        // With level 0 nothing is compressed, yet the stream's crypt number 9 is recorded.
        pdfw_out_begin_compress(doc, 9, 0);
        EXPECT_FALSE(doc->output.compressing);
        for (size_t at = 0; at < text.size(); at += 1000)
            pdfw_out_puts(doc, std::string_view(text).substr(at, 1000));
        pdfw_out_end_compress(doc);
        pdfw_out_flush(doc);
        // hold_flush is back to 0 once the body is out.
        EXPECT_EQ(doc->output.hold_flush, 0);
        EXPECT_EQ(doc->output.crypt_number, 9);
        const std::string& out = pdfw_test::sink().bytes;
        std::string plain;
        if (mode == 1) {
            // RC4: same length as the text, byte i XOR keystream(i).
            ASSERT_EQ(out.size(), text.size());
            for (size_t i = 0; i < out.size(); ++i)
                plain += static_cast<char>(static_cast<uint8_t>(out[i]) ^ stage->keystream(i));
        } else {
            EXPECT_EQ(stage->bodies_sealed, 1);
            // AES: a 16-byte lead, the body and padding to the next multiple of 16, (n / 16 + 2) *
            // 16 bytes for n bytes of text.
            ASSERT_EQ(out.size(), (text.size() / 16 + 2) * 16);
            for (size_t i = 16; i < 16 + text.size(); ++i)
                plain += static_cast<char>(out[i] ^ 0x3C);
        }
        EXPECT_TRUE(plain == text);
        // Detaching the sink and marking the memory output taken lets delete run without the sink
        // and without the untaken-output report.
        doc->write_cb = nullptr;
        doc->output.taken = true;
        pdfw_delete(doc);
    }
}

// The bytes of every hexadecimal Info string and of every stream body.
std::vector<std::string> sealed_pieces(const std::string& bytes)
{
    std::vector<std::string> pieces;
    // The first 32 digits are the first 16 bytes of each hex Info string.
    const std::regex hex("/(Title|Author|Producer|CreationDate|ModDate) <([0-9A-F]+)> ");
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), hex);
         it != std::sregex_iterator(); ++it)
        pieces.push_back((*it)[2].str().substr(0, 32));
    // The 16 bytes after " stream\r\n" (9 characters) lead each stream body.
    for (size_t at = bytes.find(" stream\r\n"); at != std::string::npos;
         at = bytes.find(" stream\r\n", at + 1))
        pieces.push_back(pdfw_hex_text(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()) + at + 9, 16),
            true));
    return pieces;
}

// Fault: one fixed IV for every string and stream of every file.
TEST(EncryptionFaults, EveryAesStringAndStreamHasItsOwnIv)
{
    DocSetup setup;
    setup.mode = 3;
    setup.key_length = 16;
    setup.pages = 3;
    std::vector<std::string> ivs = sealed_pieces(write_document(setup));
    setup.compress_level = 0;
    const std::vector<std::string> more = sealed_pieces(write_document(setup));
    // Five Info strings and three page streams per file.
    EXPECT_EQ(ivs.size(), 5u + 3u);
    ivs.insert(ivs.end(), more.begin(), more.end());
    // All sixteen leading blocks of both files differ.
    EXPECT_EQ(std::set<std::string>(ivs.begin(), ivs.end()).size(), ivs.size());
}

// Fault: the file identifier was a digest of the context, passwords
// included: the same document with the same passwords gave the same one.
TEST(EncryptionFaults, FileIdIsFreshForEveryFile)
{
    DocSetup setup;
    setup.mode = 2;
    setup.key_length = 16;
    const std::string a = file_id_of(write_document(setup));
    // Two files from identical settings must get different IDs.
    const std::string b = file_id_of(write_document(setup));
    ASSERT_EQ(a.size(), 32u);
    ASSERT_EQ(b.size(), 32u);
    EXPECT_NE(a, b);
}

// The identifier the keys come from is the one in the trailer, whatever its
// first byte.
TEST(EncryptionFaults, FileIdMadeWithTheKeysIsTheTrailers)
{
    PdfwDoc* doc = pdfw_new();
    ASSERT_EQ(pdfw_open_file(doc, nullptr), 1);
    ASSERT_EQ(pdfw_set_security(doc, 2, 0, 16, kOwner, kUser), 1);
    const PdfwSecurity* sec = pdfw_crypt_security(doc);
    ASSERT_NE(sec, nullptr);
    const std::string id = pdfw_hex_text(sec->file_id, true);
    // The ID is fixed when the keys are made, and close must write that same one in the trailer.
    EXPECT_TRUE(doc->file_id_set);
    ASSERT_EQ(pdfw_begin_page(doc, 100, 100, 0), 1);
    ASSERT_EQ(pdfw_end_page(doc), 1);
    ASSERT_EQ(pdfw_close(doc), 1);
    EXPECT_EQ(file_id_of(pdfw_test::buffer_bytes(doc)), id);
    pdfw_delete(doc);
}

// Fault: permission bits were added, not ORed.
TEST(EncryptionFaults, PermissionBitsAreOred)
{
    // With no bits P is -3904; 4 | 16 gives -3884; 64 and 128 change nothing, so 4 | 64 | 128
    // gives -3904 + 4 = -3900; -1 gives -4; a repeated bit counts once.
    struct Case {
        int32_t permissions;
        const char* p;
    } cases[] = {
        {0, "/P -3904 "},
        {4 | 16, "/P -3884 "},
        {4 | 64 | 128, "/P -3900 "},  // bits 7 and 8 are set already
        {-1, "/P -4 "},
        {permission_word({3, 3, 5, 5}), "/P -3884 "},
    };
    for (const Case& c : cases) {
        DocSetup setup;
        setup.permissions = c.permissions;
        EXPECT_NE(write_document(setup).find(c.p), std::string::npos) << c.p;
    }
    int32_t word = 0;
    pdfw_permission_add_bit(&word, 3);
    pdfw_permission_add_bit(&word, 3);
    // Setting bit 3 twice still yields 4.
    EXPECT_EQ(word, 4);
}

// Blocks handed out by the hooks, checked for secrets when released.
struct Tracker {
    // Size of each block still handed out.
    std::map<void*, size_t> live;
    // Texts that no released block may contain.
    std::vector<std::string> needles;
    // Number of released or resized blocks holding a needle.
    int hits = 0;

    // Looks for every needle in a tracked block; untracked pointers are ignored.
    void scan(void* block)
    {
        const auto it = live.find(block);
        if (it == live.end())
            return;
        const std::string_view bytes(static_cast<const char*>(block), it->second);
        for (const std::string& needle : needles)
            if (bytes.find(needle) != std::string_view::npos)
                ++hits;
    }
};
Tracker* g_tracker = nullptr;

void* track_alloc(PdfwDoc*, size_t size, const char*)
{
    // calloc zeroes the block, so only what the writer stored can match.
    void* block = std::calloc(1, size == 0 ? 1 : size);
    g_tracker->live[block] = size;
    return block;
}
void* track_realloc(PdfwDoc*, void* block, size_t size, const char*)
{
    // The old block is scanned before realloc, which may move it and release the original.
    g_tracker->scan(block);
    g_tracker->live.erase(block);
    void* grown = std::realloc(block, size == 0 ? 1 : size);
    g_tracker->live[grown] = size;
    return grown;
}
void track_free(PdfwDoc*, void* block)
{
    if (block == nullptr)
        return;
    g_tracker->scan(block);
    g_tracker->live.erase(block);
    std::free(block);
}

// Fault: passwords and keys stayed in memory when the document was released.
TEST(EncryptionFaults, SecretsAreWipedWhenTheDocumentIsReleased)
{
    for (const bool finish : {true, false}) {
        for (const int mode : {2, 3}) {
            SCOPED_TRACE(testing::Message() << "finish " << finish << " mode " << mode);
            Tracker tracker;
            g_tracker = &tracker;
            PdfwDoc* doc = pdfw_new_ex(nullptr, track_alloc, track_realloc, track_free, nullptr);
            ASSERT_NE(doc, nullptr);
            ASSERT_EQ(pdfw_open_file(doc, nullptr), 1);
            const size_t before = tracker.live.size();
            ASSERT_EQ(pdfw_set_security(doc, mode, 0, 16, "OwnerSecret#1", "UserSecret#2"), 1);
            EXPECT_EQ(tracker.live.size(), before + 1);  // the stage lives in the document's memory
            const PdfwSecurity* sec = pdfw_crypt_security(doc);
            ASSERT_NE(sec, nullptr);
            ASSERT_EQ(sec->file_key.size(), 16u);
            // Both passwords and the 16 key bytes copied from the security record.
            tracker.needles = {
                "OwnerSecret#1", "UserSecret#2",
                std::string(reinterpret_cast<const char*>(sec->file_key.data()), 16)};
            ASSERT_EQ(pdfw_begin_page(doc, 100, 100, 0), 1);
            pdfw_out_puts(doc, "0 0 m 10 10 l S");
            // With finish false the document is deleted with a page still open.
            if (finish) {
                ASSERT_EQ(pdfw_end_page(doc), 1);
                ASSERT_EQ(pdfw_close(doc), 1);
                // Close drops the security record; taking the buffer spares delete the
                // untaken-output report.
                EXPECT_EQ(pdfw_crypt_security(doc), nullptr);
                EXPECT_NE(pdfw_get_buffer(doc, nullptr), nullptr);
            }
            pdfw_delete(doc);
            EXPECT_TRUE(tracker.live.empty()) << tracker.live.size() << " blocks never released";
            // No released or resized block held a password or the key.
            EXPECT_EQ(tracker.hits, 0);
            g_tracker = nullptr;
        }
    }
}

// ---------------------------------------------------------------------------
// pdfw_set_security: arguments and sequence

TEST(SetSecurity, ArgumentsAndSequence)
{
    PdfwDoc* doc = pdfw_new();
    ASSERT_EQ(pdfw_open_file(doc, nullptr), 1);
    // A key length of 7, and AES with a 5-byte key, are refused with code 9 and leave crypt unset.
    EXPECT_EQ(pdfw_set_security(doc, 1, 0, 7, kOwner, kUser), -1);
    EXPECT_EQ(doc->last_error_code, 9);
    EXPECT_EQ(pdfw_set_security(doc, 3, 0, 5, kOwner, kUser), -1);
    EXPECT_EQ(doc->last_error_code, 9);
    EXPECT_EQ(doc->crypt, nullptr);
    // Null passwords are empty ones; mode 0 turns encryption off again.
    EXPECT_EQ(pdfw_set_security(doc, 1, 0, 5, nullptr, nullptr), 1);
    EXPECT_NE(pdfw_crypt_security(doc), nullptr);
    EXPECT_EQ(pdfw_set_security(doc, 0, 0, 0, nullptr, nullptr), 1);
    EXPECT_EQ(doc->crypt, nullptr);
    EXPECT_FALSE(doc->file_id_set);
    EXPECT_EQ(pdfw_set_security(doc, 2, 0, 16, kOwner, kUser), 1);
    ASSERT_EQ(pdfw_begin_page(doc, 100, 100, 0), 1);
    // Once objects are written, encryption cannot change any more.
    EXPECT_EQ(pdfw_set_security(doc, 0, 0, 0, nullptr, nullptr), -1);
    // Code 3; the mode stays 2 and the file comes out with /R 3.
    EXPECT_EQ(doc->last_error_code, 3);
    EXPECT_EQ(pdfw_set_security(doc, 3, 0, 16, kOwner, kUser), -1);
    EXPECT_EQ(pdfw_crypt_security(doc)->crypt_mode, 2);
    ASSERT_EQ(pdfw_end_page(doc), 1);
    ASSERT_EQ(pdfw_close(doc), 1);
    EXPECT_NE(pdfw_test::buffer_bytes(doc).find("/R 3 "), std::string::npos);
    pdfw_delete(doc);
}

TEST(SetSecurity, ModeZeroWritesAPlainFile)
{
    DocSetup setup;
    setup.mode = 0;
    const std::string bytes = write_document(setup);
    EXPECT_EQ(bytes.find("/Encrypt"), std::string::npos);
    // Without encryption the title is a literal string in clear.
    EXPECT_NE(bytes.find("/Title (Secret Title) "), std::string::npos);
}

// ---------------------------------------------------------------------------
// A thousand files, opened by the reading library in-process

std::string stream_text(Object&& object)
{
    // Returns the decoded stream data, or "" for any object that is not a stream.
    std::string text;
    if (!object.isStream())
        return text;
    Stream* stream = object.getStream();
    stream->reset();
    for (int c = stream->getChar(); c != EOF; c = stream->getChar())
        text += static_cast<char>(c);
    stream->close();
    return text;
}

std::string outline_title(PDFDoc& doc)
{
    Outline* outline = doc.getOutline();
    // Returns "" when the file has no outline items.
    if (outline == nullptr || outline->getItems() == nullptr || outline->getItems()->empty())
        return "";
    const OutlineItem* item = outline->getItems()->front();
    std::string title;
    // Narrows each Unicode value to a char, enough for the ASCII titles written here.
    for (int i = 0; i < item->getTitleLength(); ++i)
        title += static_cast<char>(item->getTitle()[i]);
    return title;
}

std::unique_ptr<PDFDoc> open_in_memory(const std::string& bytes, const char* owner,
                                       const char* user)
{
    auto* stream =
        new MemStream(bytes.data(), 0, static_cast<Goffset>(bytes.size()), Object(objNull));
    // A password left null becomes an empty optional.
    std::optional<GooString> o, u;
    if (owner != nullptr)
        o.emplace(owner);
    if (user != nullptr)
        u.emplace(user);
    return std::make_unique<PDFDoc>(stream, o, u);
}

TEST(ThousandFiles, AllOpenWithTheirPasswordsAndNoneWithAWrongOne)
{
    pdfw::ReaderGlobals globals;
    ASSERT_TRUE(globals.ok());
    std::set<std::string> ids;
    int failures = 0;
    // Stops early after five failures.
    for (int i = 0; i < 1000 && failures < 5; ++i) {
        static constexpr std::pair<int, int> kModes[] = {{1, 5}, {2, 16}, {3, 16}};
        DocSetup setup;
        std::tie(setup.mode, setup.key_length) = kModes[i % 3];
        // Every fourth file is uncompressed, every fifth has an empty user password, and even
        // files allow 4 | 16.
        setup.compress_level = i % 4 == 3 ? 0 : 6;
        setup.user = i % 5 == 4 ? "" : kUser;
        setup.permissions = i % 2 == 0 ? 4 | 16 : 0;
        setup.title = "Title " + std::to_string(i);
        setup.bookmark = "Bookmark (" + std::to_string(i) + ")";
        const std::string bytes = write_document(setup);
        ids.insert(file_id_of(bytes));

        // Each file is opened as user, possibly with an empty password, and as owner.
        for (const char* password : {setup.user, kOwner}) {
            const bool as_owner = password == kOwner;
            std::unique_ptr<PDFDoc> doc =
                open_in_memory(bytes, as_owner ? password : nullptr, as_owner ? nullptr : password);
            // Checks page count, page 2 content, title, first bookmark, and that printing is
            // allowed exactly when permissions were given.
            const bool good = doc->isOk() && doc->getNumPages() == 2 &&
                doc->getPage(2) != nullptr &&
                stream_text(doc->getPage(2)->getContents().arrayGet(0)) == page_content(2) &&
                doc->getDocInfoTitle() && doc->getDocInfoTitle()->toStr() == setup.title &&
                outline_title(*doc) == setup.bookmark &&
                doc->okToPrint(true) == (setup.permissions != 0);
            if (!good) {
                ++failures;
                ADD_FAILURE() << "file " << i << " with the " << (as_owner ? "owner" : "user")
                              << " password";
            }
        }
        // The wrong password is tried only when the user password is not empty.
        if (setup.user[0] != 0) {
            std::unique_ptr<PDFDoc> doc = open_in_memory(bytes, "wrong", "wrong");
            // Must fail, and with errEncrypted in particular.
            if (doc->isOk() || doc->getErrorCode() != errEncrypted) {
                ++failures;
                ADD_FAILURE() << "file " << i << " opened with a wrong password";
            }
        }
    }
    EXPECT_EQ(failures, 0);
    // All 1000 IDs were found and all differ.
    EXPECT_EQ(ids.size(), 1000u);
    EXPECT_EQ(ids.count(""), 0u);
}

}  // namespace

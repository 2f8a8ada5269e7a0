// Encrypted files written with the security handler, opened by qpdf,
// pdftotext, pdfinfo and mutool; and files encrypted by qpdf authenticated
// by the handler.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "pdfw/crypt/security.h"
#include "pdfw_test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kText = "Hello Crypto";
const std::string kTitle = "Secret Title";

using pdfw_test::CommandResult;
using pdfw_test::run_all;

// Writes each byte as two upper-case hex digits, high nibble first, so {0x0A, 0xF3} gives "0AF3";
// build_pdf uses it to put encrypted bytes into a PDF hex string, which needs no escaping.
std::string hex(const Bytes& b)
{
    static const char d[] = "0123456789ABCDEF";
    std::string s;
    for (uint8_t x : b) {
        s += d[x >> 4];
        s += d[x & 15];
    }
    return s;
}

// Reads the text two characters at a time, so an odd trailing character is dropped and an empty
// string gives no bytes; std::stoi with base 16 accepts either case, so "5a" and "5A" both give
// 0x5A, and it throws on a pair that is not hex.
Bytes from_hex(const std::string& h)
{
    Bytes out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(uint8_t(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
}

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The value of a "Name:   value" line of pdfinfo.
std::string info_field(const std::string& output, const std::string& name)
{
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(name + ":", 0) == 0) {
            // The prefix test above matches only at the start of a line, and the first matching
            // line wins; the search starts just past the colon to skip pdfinfo's padding, so
            // "Title:   Secret Title" gives "Secret Title".
            size_t start = line.find_first_not_of(' ', name.size() + 1);
            return start == std::string::npos ? "" : line.substr(start);
        }
    return "";
}

// A one-page file: catalog, pages, page, an uncompressed content stream,
// a font, an information object with a title, and, when `sec` is given,
// the encryption dictionary and /ID.
std::string build_pdf(const PdfwSecurity* sec)
{
    // The second comment line holds bytes above 127, which marks the file as binary to PDF
    // readers.
    std::string out = "%PDF-1.6\n%\xE2\xE3\xCF\xD3\n";
    // Offsets are kept in the order begin is called; objects are begun as 1, 2, 3 and so on, so
    // the list lines up with the xref entries that follow entry 0.
    std::vector<size_t> offsets;
    auto begin = [&](int num) {
        offsets.push_back(out.size());
        out += std::to_string(num) + " 0 obj ";
    };
    // With no handler the text is returned as is, giving an unencrypted file; otherwise it is
    // encrypted with the same object number and generation 0 as the object header, which is what
    // readers use to decrypt it.
    auto encrypt = [&](int num, const std::string& s) {
        if (!sec)
            return bytes_of(s);
        Bytes c;
        EXPECT_TRUE(security_encrypt(*sec, num, 0, bytes_of(s), c));
        return c;
    };

    begin(1);
    out += "<</Type/Catalog/Pages 2 0 R>> endobj\n";
    begin(2);
    out += "<</Type/Pages/Kids[3 0 R]/Count 1>> endobj\n";
    begin(3);
    out += "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 200]/Contents 4 0 R"
           "/Resources<</Font<</F1 5 0 R>>>>>> endobj\n";
    // The stream is encrypted before /Length is written, because the ciphertext can be longer than
    // the text (AES adds an IV and padding).
    Bytes body = encrypt(4, "BT /F1 24 Tf 20 100 Td (" + kText + ") Tj ET");
    begin(4);
    out += "<</Length " + std::to_string(body.size()) + ">> stream\n";
    out.append(body.begin(), body.end());
    out += "\nendstream endobj\n";
    begin(5);
    out += "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>> endobj\n";
    begin(6);
    // The title is encrypted under object 6, the information object that holds the string.
    out += "<</Title<" + hex(encrypt(6, kTitle)) + ">>> endobj\n";
    // /Size is one more than the highest object number, counting free entry 0: 7 for objects 1 to
    // 6, and 8 once the encryption dictionary is added as object 7.
    int size = 7;
    if (sec) {
        begin(7);
        // The encryption dictionary is written as the handler gives it and is not passed through
        // encrypt.
        out += security_encrypt_dict_text(*sec) + "\n";
        size = 8;
    }
    size_t xref = out.size();
    // Entry 0 is the head of the free list, with generation 65535.
    out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        // Each xref entry must be exactly 20 bytes: a ten-digit offset, a space, a five-digit
        // generation, a space, n, a space and a newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer <</Size " + std::to_string(size) + "/Root 1 0 R/Info 6 0 R";
    // /Encrypt and the /ID entry are written only for an encrypted file; readers need /ID to
    // derive the key.
    if (sec)
        out += "/Encrypt 7 0 R" + security_id_entry_text(*sec);
    // startxref gives the byte offset of the xref keyword, recorded before the table was written.
    out += ">>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Gives each test a scratch directory; write puts the bytes in a file there and returns its path
// for the command lines.
class EncryptedFiles : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& bytes)
    {
        std::string path = dir_.file(name);
        pdfw_test::write_file(path, bytes);
        return path;
    }

    pdfw_test::ScratchDir dir_;
};

struct FileCase {
    const char* name;
    // Passed to security_set as the mode; the cases pair 1 with RC4 40-bit, 2 with RC4 128-bit and
    // 3 with AES 128-bit.
    int mode;
    int key_length;
    int revision;  // 0: as the mode gives
    // Permission bits as the PDF standard numbers them (4 print, 8 modify, 16 copy); in these
    // cases the expected /P is -3904 plus the bits, e.g. 4 | 16 gives -3884.
    int permissions;
    int32_t p;
    const char* pdfinfo_flags;
    std::vector<std::string> qpdf_lines;
    // Any length other than 16 makes security_for pad the first /ID element and recompute the
    // password entries.
    size_t id_length = 16;
};

std::vector<FileCase> file_cases()
{
    return {
        {"rc4_40",
         1,
         5,
         0,
         4 | 16,
         -3884,
         "print:yes copy:yes change:no addNotes:no algorithm:RC4",
         {"R = 2", "P = -3884", "print high resolution: allowed",
          "extract for any purpose: allowed", "modify anything: not allowed"}},
        {"rc4_128",
         2,
         16,
         0,
         4,
         -3900,
         "print:yes copy:no change:no addNotes:no algorithm:RC4",
         {"R = 3", "P = -3900", "print low resolution: allowed",
          "extract for any purpose: not allowed", "modify anything: not allowed"}},
        {"aes_128",
         3,
         16,
         0,
         16 | 8,
         -3880,
         "print:no copy:yes change:yes addNotes:no algorithm:AES",
         {"R = 4", "P = -3880", "print low resolution: not allowed",
          "extract for any purpose: allowed", "modify other: allowed",
          "stream encryption method: AESv2", "string encryption method: AESv2"}},
        // Revision 3 with a 40-bit key: valid, and the revision is not the key length's.
        {"rc4_40_r3",
         1,
         5,
         3,
         0,
         -3904,
         "print:no copy:no change:no addNotes:no algorithm:RC4",
         {"R = 3", "P = -3904", "print low resolution: not allowed"}},
        // A 32-byte first /ID element (as a file being updated may have) is
        // used whole.
        {"rc4_128_long_id",
         2,
         16,
         0,
         0,
         -3904,
         "print:no copy:no change:no addNotes:no algorithm:RC4",
         {"R = 3"},
         32},
    };
}

// Sets up the handler with both passwords and the title as a text to protect; a case that forces a
// revision or an /ID length changes those fields after setup, then recomputes the owner entry and
// then the user entry, because the user entry's key derivation hashes the owner entry.
PdfwSecurity security_for(const FileCase& c)
{
    PdfwSecurity sec;
    std::string_view texts[] = {kTitle};
    EXPECT_EQ(security_set(sec, c.mode, c.permissions, c.key_length, "ownerpw", "userpw", texts),
              kSecurityOn);
    if ((c.revision && c.revision != sec.revision) || c.id_length != 16) {
        if (c.revision)
            sec.revision = c.revision;
        // resize keeps the existing 16 bytes and fills the rest with 0x5A, so 16 becomes 32.
        sec.file_id.resize(c.id_length, 0x5A);
        security_compute_owner(sec);
        security_compute_user(sec);
    }
    return sec;
}

TEST_F(EncryptedFiles, OpenWithEitherPasswordAndRefuseAWrongOne)
{
    for (const FileCase& c : file_cases()) {
        SCOPED_TRACE(c.name);
        PdfwSecurity sec = security_for(c);
        const std::string bytes = build_pdf(&sec);
        // Stream and string are not in the clear, although uncompressed.
        EXPECT_EQ(bytes.find(kText), std::string::npos);
        EXPECT_EQ(bytes.find(kTitle), std::string::npos);
        const std::string f = write(std::string(c.name) + ".pdf", bytes);

        for (const char* pw : {"userpw", "ownerpw"}) {
            CommandResult check = run_all("qpdf --check --password=" + std::string(pw) + " " + f);
            EXPECT_EQ(check.status, 0) << check.output;
            EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos)
                << check.output;
            EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
        }
        // qpdf exits with 2 when it finds errors, which is what a password that opens nothing
        // produces.
        EXPECT_EQ(run_all("qpdf --check --password=wrongpw " + f).status, 2);

        CommandResult owner = run_all("qpdf --show-encryption --password=ownerpw " + f);
        EXPECT_NE(owner.output.find("Supplied password is owner password"), std::string::npos)
            << owner.output;
        EXPECT_NE(owner.output.find("User password = userpw"), std::string::npos) << owner.output;
        for (const std::string& line : c.qpdf_lines)
            EXPECT_NE(owner.output.find(line), std::string::npos) << line << "\n" << owner.output;
        CommandResult user = run_all("qpdf --show-encryption --password=userpw " + f);
        EXPECT_NE(user.output.find("Supplied password is user password"), std::string::npos)
            << user.output;

        for (const char* opt : {"-upw userpw", "-opw ownerpw"}) {
            CommandResult text = run_all(std::string("pdftotext ") + opt + " " + f + " -");
            EXPECT_EQ(text.status, 0) << text.output;
            EXPECT_NE(text.output.find(kText), std::string::npos) << text.output;
        }
        EXPECT_NE(run_all("pdftotext -upw wrongpw " + f + " -").status, 0);

        CommandResult info = run_all("pdfinfo -upw userpw " + f);
        EXPECT_EQ(info_field(info.output, "Title"), kTitle) << info.output;
        // pdfinfo shows the decoded permissions and algorithm in parentheses after "yes".
        EXPECT_EQ(info_field(info.output, "Encrypted"),
                  std::string("yes (") + c.pdfinfo_flags + ")");

        for (const char* pw : {"userpw", "ownerpw"}) {
            CommandResult mu =
                run_all("mutool draw -q -F txt -o - -p " + std::string(pw) + " " + f);
            EXPECT_EQ(mu.status, 0) << mu.output;
            EXPECT_NE(mu.output.find(kText), std::string::npos) << mu.output;
        }
        CommandResult mu_bad = run_all("mutool draw -q -F txt -o - -p wrongpw " + f);
        // Only the absence of the text is checked for a wrong password, not mutool's exit status.
        EXPECT_EQ(mu_bad.output.find(kText), std::string::npos) << mu_bad.output;
    }
}

// The values of a file encrypted by qpdf, read from its JSON dump.
struct QpdfValues {
    int r = 0, length = 0, p = 0;
    Bytes o, u, id;
};

// The text after `key` up to the next character that is not a digit, a
// lower-case hexadecimal letter or a minus; empty when the key is absent.
std::string token_after(const std::string& text, const std::string& key)
{
    // A missing key gives an empty token; if nothing ends the token, npos makes substr take the
    // rest of the text, so "\"/R\": 3," with key "\"/R\": " gives "3".
    size_t pos = text.find(key);
    if (pos == std::string::npos)
        return "";
    pos += key.size();
    size_t end = text.find_first_not_of("-0123456789abcdef", pos);
    return text.substr(pos, end - pos);
}

bool read_qpdf_values(const std::string& whole, QpdfValues& v)
{
    // The keys come sorted: those wanted follow /Filter within the object.
    size_t start = whole.find("\"/Filter\": \"/Standard\"");
    if (start == std::string::npos)
        return false;
    // The slice runs from the encryption dictionary to the next "obj:" key, so /R, /P and /Length
    // from other objects are not matched; with no later object, npos minus start makes substr take
    // the rest.
    const std::string json = whole.substr(start, whole.find("\"obj:", start) - start);
    size_t id = whole.find("\"/ID\": [");
    if (id == std::string::npos)
        return false;
    // The first "b:" after /ID is the first element of the /ID array.
    v.id = from_hex(token_after(whole.substr(id), "\"b:"));
    std::string r = token_after(json, "\"/R\": "), p = token_after(json, "\"/P\": ");
    std::string length = token_after(json, "\"/Length\": ");
    if (r.empty() || p.empty())
        return false;
    v.r = std::stoi(r);
    v.p = std::stoi(p);
    // An absent /Length means the standard 40-bit default.
    v.length = length.empty() ? 40 : std::stoi(length);
    v.o = from_hex(token_after(json, "\"/O\": \"b:"));
    v.u = from_hex(token_after(json, "\"/U\": \"b:"));
    // Only 32-byte /O and /U entries, as revisions 2 to 4 use, are accepted, along with a
    // non-empty /ID.
    return !v.id.empty() && v.o.size() == 32 && v.u.size() == 32;
}

TEST_F(EncryptedFiles, FilesEncryptedByQpdfAuthenticate)
{
    // The same one-page file, built with no handler, is the input qpdf encrypts.
    const std::string plain = write("plain.pdf", build_pdf(nullptr));
    struct Case {
        const char* name;
        const char* args;
        int crypt_mode;
    } cases[] = {
        {"qpdf_rc4_40", "--allow-weak-crypto --encrypt userpw ownerpw 40 --", 1},
        {"qpdf_rc4_128", "--allow-weak-crypto --encrypt userpw ownerpw 128 --use-aes=n --", 2},
        {"qpdf_aes_128", "--encrypt userpw ownerpw 128 --use-aes=y --", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string f = dir_.file(std::string(c.name) + ".pdf");
        // RC4 needs --allow-weak-crypto for qpdf to write it.
        CommandResult made = run_all(std::string("qpdf ") + c.args + " " + plain + " " + f);
        ASSERT_EQ(made.status, 0) << made.output;
        CommandResult json = run_all("qpdf --json=2 --json-key=qpdf --password=userpw " + f);
        ASSERT_EQ(json.status, 0);
        QpdfValues v;
        ASSERT_TRUE(read_qpdf_values(json.output, v)) << json.output;
        CommandResult key =
            run_all("qpdf --show-encryption --show-encryption-key --password=userpw " + f);
        // qpdf prints the key as lower-case hex, which token_after stops at and from_hex reads.
        const Bytes file_key = from_hex(token_after(key.output, "Encryption key = "));
        ASSERT_FALSE(file_key.empty()) << key.output;

        // Either correct password is enough, a correct owner password is accepted next to a wrong
        // user password, and only both wrong gives 0.
        for (auto [owner, user, expect] : {std::tuple{"", "userpw", 1},
                                           {"ownerpw", "", 1},
                                           {"ownerpw", "bad", 1},
                                           {"bad", "bad", 0}}) {
            PdfwSecurity r;
            r.crypt_mode = c.crypt_mode;
            r.revision = v.r;
            // /Length is in bits and the handler takes bytes, so 128 gives 16 and 40 gives 5.
            r.key_length = v.length / 8;
            r.permissions = v.p;
            ASSERT_EQ(v.o.size(), 32u);
            ASSERT_EQ(v.u.size(), 32u);
            std::copy(v.o.begin(), v.o.end(), r.owner_key.begin());
            std::copy(v.u.begin(), v.u.end(), r.user_key.begin());
            r.file_id = v.id;
            r.owner_password.assign(std::string_view(owner));
            r.user_password.assign(std::string_view(user));
            EXPECT_EQ(security_check_password(r), expect) << owner << "/" << user;
            if (expect) {
                // On success the handler must derive the same file key that qpdf reports.
                EXPECT_EQ(Bytes(r.file_key.data(), r.file_key.data() + r.file_key.size()),
                          file_key);
            }
        }
    }
}

}  // namespace

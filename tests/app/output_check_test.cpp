// What the run checks and mends in the interpreter's file before taking it:
// the file must open with its pages, and the permissions word of an
// encrypted file is made signed in place.
#include "app/conversion_run.h"

#include "tests/app/run_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qmtest;

namespace {

using Strings = std::vector<std::string>;

// A PDF file of `pages` pages (none: an empty page tree) with a correct
// cross-reference table.
std::string MakePdf(int pages)
{
    // Object i (from 0) is written as number i+1, so the catalog is 1, the page tree 2 and page p
    // is 3+p; the Kids references and each page's "Parent 2 0 R" rely on that numbering.
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int p = 0; p < pages; ++p)
        kids += " " + std::to_string(3 + p) + " 0 R";
    // With no pages the Kids array is empty and Count is 0, which is the "no page" case that must
    // not open.
    objects.push_back("<< /Type /Pages /Kids [" + kids + " ] /Count " + std::to_string(pages) +
                      " >>");
    for (int p = 0; p < pages; ++p)
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>");
    // The header is 9 bytes, so object 1 always starts at offset 9; the wrong-offset case below
    // depends on that.
    std::string text = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(text.size());
        text += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = text.size();
    // The subsection also counts free entry 0, so two pages give four objects and "0 5".
    text += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        std::string number = std::to_string(offset);
        // Offsets are zero-padded to ten digits so each entry keeps the fixed 20 bytes a table
        // needs; offset 9 becomes 0000000009.
        text += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    // Size matches the subsection count, and startxref holds the table's offset, which was taken
    // before "xref" was appended.
    text += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
        " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return text;
}

class OutputCheckTest : public ::testing::Test {
protected:
    // Writes the bytes into the scratch folder and returns the path; reusing a name overwrites the
    // previous case's file.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        std::string path = scratch_.Path(name);
        WriteFile(path, bytes);
        return path;
    }
    ScratchDir scratch_;
};

TEST_F(OutputCheckTest, TheFileMustOpenWithItsOwnTableAndItsPages)
{
    const std::string whole = MakePdf(2);
    std::string wrong_offset = whole;
    // Object 1 sits at offset 9. Pointing its entry at 11 lands two bytes into the object's header
    // line. Only the ten digits are replaced, so the entry keeps its length.
    wrong_offset.replace(wrong_offset.find("0000000009 00000 n"), 10, "0000000011");
    const struct {
        const char* name;
        std::string bytes;
        bool opens;
    } cases[] = {
        {"whole", whole, true},
        {"one page", MakePdf(1), true},
        {"no page", MakePdf(0), false},
        {"cut in half", whole.substr(0, whole.size() / 2), false},
        {"cut before its end line", whole.substr(0, whole.rfind("startxref")), false},
        {"an offset that misses its object", wrong_offset, false},
        {"not a PDF file", "%!PS\nshowpage\n", false},
        {"empty", "", false},
    };
    // These are default settings, and the checks below never turn encryption on.
    DocumentSettings document;
    for (const auto& c : cases)
        EXPECT_EQ(OutputOpensWithPages(Write("f.pdf", c.bytes), document, "dflt"), c.opens)
            << c.name;
    EXPECT_FALSE(OutputOpensWithPages(scratch_.Path("missing.pdf"), document, "dflt"));
}

// An encrypted file opens with the passwords of the settings; an empty
// owner password stands for the default one the interpreter was given.
TEST_F(OutputCheckTest, AnEncryptedFileOpensWithThePasswordsOfTheSettings)
{
    const std::string plain = Write("plain.pdf", MakePdf(1));
    const std::string user_set = scratch_.Path("user.pdf");
    const std::string owner_only = scratch_.Path("owner.pdf");
    // The user password is userpw and the owner password is dflt, the same default the check is
    // given below.
    ASSERT_EQ(
        RunCommand("qpdf --encrypt userpw dflt 256 -- " + Quote(plain) + " " + Quote(user_set))
            .status,
        0);
    // With an empty user password, the file opens without the owner password.
    ASSERT_EQ(
        RunCommand("qpdf --encrypt '' ownerpw 256 -- " + Quote(plain) + " " + Quote(owner_only))
            .status,
        0);
    const struct {
        const char* name;
        std::string path;
        const char* user;
        const char* owner;
        bool opens;
    } cases[] = {
        {"user password, default owner", user_set, "userpw", "", true},
        {"wrong user password, default owner", user_set, "other", "", true},
        {"wrong user and owner passwords", user_set, "other", "other", false},
        {"no user password", owner_only, "", "ownerpw", true},
        {"no user password, any owner", owner_only, "", "other", true},
    };
    // Each case gets fresh settings. An empty owner password stands for "dflt", so a wrong user
    // password still opens user.pdf, while the case with both wrong does not.
    for (const auto& c : cases) {
        DocumentSettings document;
        document.encrypt = 1;
        document.user_password = c.user;
        document.owner_password = c.owner;
        EXPECT_EQ(OutputOpensWithPages(c.path, document, "dflt"), c.opens) << c.name;
    }
}

// The unsigned word becomes the signed one in place; the file keeps its
// length and every offset. Anything but one whole token is left alone.
TEST_F(OutputCheckTest, PermissionsWordIsMadeSignedInPlace)
{
    // The x run is 1048571 bytes, so "/P" starts 5 bytes before offset 1048576 and the word spans
    // the 1 MiB mark.
    const std::string before_boundary((std::size_t(1) << 20) - 5, 'x');
    const struct {
        const char* name;
        std::string bytes;
        int permissions;
        std::string expected;
    } cases[] = {
        {"in a dictionary", "<</R 3 /P 4294965972 /O (o)>>", -1324,
         "<</R 3 /P -1324      /O (o)>>"},
        {"before the dictionary's end", "<</P 4294965972>>", -1324, "<</P -1324     >>"},
        {"at the end of the file", "x /P 4294967292", -4, "x /P -4        "},
        {"across the reading pieces", before_boundary + "/P 4294965972\n", -1324,
         before_boundary + "/P -1324     \n"},
        {"a longer number", "<</P 42949659721 >>", -1324, "<</P 42949659721 >>"},
        {"two words", "/P 4294965972 /P 4294965972 ", -1324, "/P 4294965972 /P 4294965972 "},
        {"another value", "<</P 4294967292 >>", -1324, "<</P 4294967292 >>"},
        {"already signed", "<</P -1324 >>", -1324, "<</P -1324 >>"},
        {"nothing denied, not negative", "<</P 60 >>", 60, "<</P 60 >>"},
    };
    // 4294965972 is 2^32 − 1324, the same 32 bits read unsigned. It becomes "-1324" plus five
    // spaces, filling its ten digits. A longer number, two words, another value or an already
    // signed one stays as written, and the call still returns true.
    for (const auto& c : cases) {
        const std::string path = Write("p.pdf", c.bytes);
        EXPECT_TRUE(SignPermissionsWord(path, c.permissions)) << c.name;
        const std::string now = ReadFile(path);
        // The length must not change, or every offset after the word would point wrong.
        EXPECT_EQ(now.size(), c.bytes.size()) << c.name;
        // Only the last 40 bytes go into the message, since the boundary case is over a megabyte.
        EXPECT_TRUE(now == c.expected) << c.name << ": " << now.substr(now.size() - 40);
    }
    // A missing file makes the call return false.
    EXPECT_FALSE(SignPermissionsWord(scratch_.Path("missing.pdf"), -1324));
}

}  // namespace

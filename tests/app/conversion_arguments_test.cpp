// The pure parts of a run: argument vectors, permissions, output names.
#include "app/conversion_run.h"

#include "tests/app/run_test_support.h"

#include <gtest/gtest.h>

#include <functional>

using namespace qmtest;

namespace {

using Args = std::vector<std::string>;

// Six-element head shared by every expected vector: the program name, the batch and safety
// options, the device, then the output option. Encryption and other options always follow it.
Args Head(const char* program, const std::string& output)
{
    return {program,   "-dNOPAUSE",         "-dBATCH",
            "-dSAFER", "-sDEVICE=pdfwrite", "-sOutputFile=" + output};
}

// a is taken by value, so the copy with b appended is returned and the caller's vector stays as it
// was.
Args Join(Args a, const Args& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One table row: setup changes a default AppSettings, and mode picks 1 for per file into the
// output folder, 2 for beside the source or 0 for merged. expected is the whole vector.
struct VectorCase {
    const char* name;
    std::function<void(AppSettings&)> setup;
    int mode;
    std::string output;
    Args expected;

    // Lets gtest print a failing case by its name.
    friend void PrintTo(const VectorCase& c, std::ostream* os) { *os << c.name; }
};

class ArgumentVectorTest : public ::testing::TestWithParam<VectorCase> { };

TEST_P(ArgumentVectorTest, BuildsTheOptionsInOrder)
{
    const VectorCase& c = GetParam();
    AppSettings settings;
    c.setup(settings);
    // Every case passes "dfltpwd" as the default owner password; it shows up only where encryption
    // is on and no owner password is set.
    EXPECT_EQ(BuildOptionArguments(settings, c.mode, c.output, "dfltpwd"), c.expected);
}

const std::string kLongOutput =
    "/out/" + std::string(300, 'x') + "/" + std::string(200, 'y') + ".pdf";

// The last lambda names each instance after its case. PercentIsDoubled shows each % of the output
// path doubled in the option, since the interpreter's OutputFile reads % as a format.
// LongPathKeptWhole passes a 510-character path (5 + 300 + 1 + 200 + 4) unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentVectorTest,
    ::testing::Values(
        VectorCase{"PlainPerFile", [](AppSettings&) {}, 1, "/out/a.pdf",
                   Head("vantrel", "/out/a.pdf")},
        VectorCase{"BesideSource", [](AppSettings&) {}, 2, "/in/a.pdf",
                   Head("vantrel", "/in/a.pdf")},
        VectorCase{"Merged", [](AppSettings&) {}, 0, "/out/PDF_Output.pdf",
                   Head("ps2pdf", "/out/PDF_Output.pdf")},
        VectorCase{"EncryptEmptyPasswords", [](AppSettings& s) { s.document.encrypt = 1; }, 1,
                   "/out/a.pdf",
                   Join(Head("vantrel", "/out/a.pdf"),
                        {"-sOwnerPassword=dfltpwd", "-dEncryptionR=3", "-dKeyLength=128",
                         "-dPermissions=-4"})},
        VectorCase{"EncryptBothPasswordsNoPrint",
                   [](AppSettings& s) {
                       // With deny_print the permissions go from -4 to -2056. The owner password
                       // comes before the user password, and a space in it stays inside the one
                       // argument.
                       s.document.encrypt = 1;
                       s.document.owner_password = "own pw";
                       s.document.user_password = "usr";
                       s.document.deny_print = 1;
                   },
                   1, "/out/a.pdf",
                   Join(Head("vantrel", "/out/a.pdf"),
                        {"-sOwnerPassword=own pw", "-sUserPassword=usr", "-dEncryptionR=3",
                         "-dKeyLength=128", "-dPermissions=-2056"})},
        VectorCase{"UserPasswordOnly",
                   [](AppSettings& s) {
                       // A user password alone still gets the default owner password before it.
                       s.document.encrypt = 1;
                       s.document.user_password = "usr";
                   },
                   1, "/out/a.pdf",
                   Join(Head("vantrel", "/out/a.pdf"),
                        {"-sOwnerPassword=dfltpwd", "-sUserPassword=usr", "-dEncryptionR=3",
                         "-dKeyLength=128", "-dPermissions=-4"})},
        VectorCase{"Level0Is40Bit",
                   [](AppSettings& s) {
                       s.document.encrypt = 1;
                       // Level 0 only changes the key length to 40; the revision option stays 3.
                       s.document.level = 0;
                   },
                   1, "/out/a.pdf",
                   Join(Head("vantrel", "/out/a.pdf"),
                        {"-sOwnerPassword=dfltpwd", "-dEncryptionR=3", "-dKeyLength=40",
                         "-dPermissions=-4"})},
        VectorCase{"FlagsCountOnlyWhenOne",
                   [](AppSettings& s) {
                       // Only the value 1 turns encryption or PDF/A on. With 2 nothing is added,
                       // and the user password is left out.
                       s.document.encrypt = 2;
                       s.pdfa = 2;
                       s.document.user_password = "usr";
                   },
                   1, "/out/a.pdf", Head("vantrel", "/out/a.pdf")},
        VectorCase{"PageSizeAndPdfaAfterEncryption",
                   [](AppSettings& s) {
                       // Page size and PDF/A options follow the encryption options: -g with
                       // page_size_arg, then -dFitPage, then -dPDFA=1.
                       s.document.encrypt = 1;
                       s.document.page_size = 5;
                       s.page_size_arg = "5950x8420";
                       s.pdfa = 1;
                   },
                   1, "/out/a.pdf",
                   Join(Head("vantrel", "/out/a.pdf"),
                        {"-sOwnerPassword=dfltpwd", "-dEncryptionR=3", "-dKeyLength=128",
                         "-dPermissions=-4", "-g5950x8420", "-dFitPage", "-dPDFA=1"})},
        VectorCase{"PercentIsDoubled", [](AppSettings&) {}, 1, "/out/50%/a%d.pdf",
                   Head("vantrel", "/out/50%%/a%%d.pdf")},
        VectorCase{"LongPathKeptWhole", [](AppSettings&) {}, 1, kLongOutput,
                   Head("vantrel", kLongOutput)}),
    [](const ::testing::TestParamInfo<VectorCase>& info) { return info.param.name; });

struct PermissionCase {
    int deny_print, deny_change, deny_copy, deny_add;
    int expected;
};

TEST(PermissionsTest, FullThirtyTwoBitValue)
{
    // Each flag equal to 1 subtracts its own amount from -4: print 2052, change 1032, copy 16, add
    // 288. All four together give -4 - 3388 = -3392, and a flag of 2 counts as unset and leaves
    // -4.
    const PermissionCase cases[] = {
        {0, 0, 0, 0, -4},   {1, 0, 0, 0, -2056}, {0, 1, 0, 0, -1036}, {0, 0, 1, 0, -20},
        {0, 0, 0, 1, -292}, {1, 1, 1, 1, -3392}, {2, 2, 2, 2, -4},
    };
    for (const PermissionCase& c : cases) {
        DocumentSettings doc;
        doc.deny_print = c.deny_print;
        doc.deny_change = c.deny_change;
        doc.deny_copy = c.deny_copy;
        doc.deny_add = c.deny_add;
        // The four flags are streamed so that a failure names its row.
        EXPECT_EQ(PermissionsValue(doc), c.expected)
            << c.deny_print << c.deny_change << c.deny_copy << c.deny_add;
    }
}

TEST(OutputNameTest, PerModeNames)
{
    AppSettings settings;
    settings.output_folder = "/out/";
    // Mode 1 puts the base name in output_folder; mode 2 keeps the source's own folder.
    EXPECT_EQ(OutputPathFor(settings, 1, "/in/a.ps"), "/out/a.pdf");
    EXPECT_EQ(OutputPathFor(settings, 2, "/in/a.ps"), "/in/a.pdf");
    // Only the last extension is replaced, whatever its case. A name without a dot gets .pdf
    // appended, and a dot in the folder name is not taken for an extension. A % stays single here.
    EXPECT_EQ(OutputPathFor(settings, 1, "/in/a.b.PS"), "/out/a.b.pdf");
    EXPECT_EQ(OutputPathFor(settings, 2, "/in.d/a"), "/in.d/a.pdf");
    EXPECT_EQ(OutputPathFor(settings, 2, "/in/50%.ps"), "/in/50%.pdf");
    // A folder given without its trailing slash gets one.
    settings.output_folder = "/out";
    EXPECT_EQ(OutputPathFor(settings, 1, "/in/a.ps"), "/out/a.pdf");
}

TEST(OutputNameTest, UniqueNameTakesTheFirstFreeNumber)
{
    ScratchDir dir;
    std::string name = dir.Path("a.pdf");
    // A name not yet taken comes back unchanged.
    EXPECT_EQ(MakeUniqueOutputName(name), name);
    WriteFile(name, "x");
    // The number goes before the extension, with three digits, starting at 001.
    EXPECT_EQ(MakeUniqueOutputName(name), dir.Path("a_001.pdf"));
    WriteFile(dir.Path("a_001.pdf"), "x");
    EXPECT_EQ(MakeUniqueOutputName(name), dir.Path("a_002.pdf"));
    // With 001 to 999 all taken, the count goes on to 1000, which has four digits.
    for (int n = 2; n <= 999; ++n) {
        char numbered[16];
        std::snprintf(numbered, sizeof numbered, "a_%03d.pdf", n);
        WriteFile(dir.Path(numbered), "x");
    }
    EXPECT_EQ(MakeUniqueOutputName(name), dir.Path("a_1000.pdf"));

    // A folder of that name is not a file.
    fs::create_directory(dir.Path("b.pdf"));
    EXPECT_EQ(MakeUniqueOutputName(dir.Path("b.pdf")), dir.Path("b.pdf"));
    // No extension.
    WriteFile(dir.Path("c"), "x");
    // The number is appended at the end of the name.
    EXPECT_EQ(MakeUniqueOutputName(dir.Path("c")), dir.Path("c_001"));
}

}  // namespace

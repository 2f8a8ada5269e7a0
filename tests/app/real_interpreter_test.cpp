// Runs through the installed interpreter library, checked with qpdf and
// pdfinfo.
#include "app/conversion_run.h"

#include "tests/app/run_test_support.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cstdint>
#include <memory>

#include "app/post_process.h"

using namespace qmtest;

namespace {

using Strings = std::vector<std::string>;

// Two pages of text, one ended by each showpage; tests that count pages expect 2 per copy of this
// source.
const char kTwoPages[] = "%!PS\n"
                         "/Helvetica findfont 24 scalefont setfont\n"
                         "72 720 moveto (First page) show showpage\n"
                         "72 720 moveto (Second page) show showpage\n";

class RealInterpreterTest : public RunTestBase {
protected:
    void SetUp() override
    {
        ::unsetenv("FAKE_GS_LOG");
        PrepareRun(kDefaultInterpreterLibrary);
    }

    // Writes `text` under the input folder and returns its full path; writing the same name again
    // replaces the file's contents.
    std::string Source(const std::string& name, const std::string& text = kTwoPages)
    {
        WriteFile(in_ + name, text);
        return in_ + name;
    }

    // Runs one job with no post-processing step and a progress callback that ignores its value.
    // RecordingView counts finished runs across Clear calls, so each wait is for the running total
    // in runs_, not for 1.
    void Run(const ConversionJob& job)
    {
        CConversionRun run(engine_, view_, {}, [](std::chrono::milliseconds) {});
        ASSERT_TRUE(run.OnStartStop(job));
        ASSERT_TRUE(view_.WaitFinished(++runs_));
        run.FinishRun();
    }

    int runs_ = 0;  // runs ended
};

// One permission case: deny flags copied into the document settings, the exact qpdf line for the
// permission word, and other lines qpdf must print.
struct PermissionCase {
    const char* name;
    int deny_print, deny_change, deny_copy, deny_add;
    const char* p_line;
    Strings lines;  // lines qpdf must print
    // Makes gtest print a case by its name instead of its bytes.
    friend void PrintTo(const PermissionCase& c, std::ostream* os) { *os << c.name; }
};

class RealPermissionsTest : public RealInterpreterTest,
                            public ::testing::WithParamInterface<PermissionCase> { };

TEST_P(RealPermissionsTest, EncryptedOutputCarriesThePermissions)
{
    const PermissionCase& c = GetParam();
    ConversionJob job = Job(1, {Source("a.ps")});
    DocumentSettings& doc = job.settings.document;
    // Encryption with both a user and an owner password set, so each tool below can be given one
    // of them.
    doc.encrypt = 1;
    doc.user_password = "userpw";
    doc.owner_password = "ownerpw";
    doc.deny_print = c.deny_print;
    doc.deny_change = c.deny_change;
    doc.deny_copy = c.deny_copy;
    doc.deny_add = c.deny_add;
    Run(job);
    ASSERT_EQ(view_.StatusesOf(0).back(), "Succeed");

    std::string pdf = Quote(out_ + "a.pdf");
    CommandResult check = RunCommand("qpdf --check --password=ownerpw " + pdf);
    EXPECT_EQ(check.status, 0) << check.output;
    CommandResult enc = RunCommand("qpdf --show-encryption --password=ownerpw " + pdf);
    // The encryption dictionary must show revision 3.
    EXPECT_NE(enc.output.find("R = 3\n"), std::string::npos) << enc.output;
    EXPECT_NE(enc.output.find(std::string(c.p_line) + "\n"), std::string::npos) << enc.output;
    // qpdf must accept "ownerpw" as the owner password, not as the user password.
    EXPECT_NE(enc.output.find("Supplied password is owner password"), std::string::npos);
    for (const std::string& line : c.lines)
        EXPECT_NE(enc.output.find(line + "\n"), std::string::npos) << line << "\n" << enc.output;
    CommandResult info = RunCommand("pdfinfo -upw userpw " + pdf);
    // Opened with the user password, the output has both pages of kTwoPages.
    EXPECT_EQ(PdfInfoField(info.output, "Pages"), "2") << info.output;
    // pdfinfo exits with 1 when it is given no password for a file that needs one.
    EXPECT_EQ(RunCommand("pdfinfo " + pdf).status, 1);  // needs the password

    // The file itself carries the signed word, a PDF integer.
    const std::string bytes = ReadFile(out_ + "a.pdf");
    // Drops "P = " from the qpdf line: "P = -4" gives "-4".
    const std::string value = std::string(c.p_line).substr(4);
    EXPECT_NE(bytes.find("/P " + value + " "), std::string::npos) << value;
    const std::string unsigned_word =
        "/P " + std::to_string(static_cast<std::uint32_t>(std::stoi(value)));
    EXPECT_EQ(bytes.find(unsigned_word), std::string::npos) << unsigned_word;
}

// The last argument names each instantiated test after its case, such as
// Cases/RealPermissionsTest.NoPrint/NoPrint.
INSTANTIATE_TEST_SUITE_P(
    Cases, RealPermissionsTest,
    ::testing::Values(
        PermissionCase{"NothingDenied",
                       0,
                       0,
                       0,
                       0,
                       "P = -4",
                       {"extract for accessibility: allowed", "extract for any purpose: allowed",
                        "print low resolution: allowed", "print high resolution: allowed",
                        "modify document assembly: allowed", "modify forms: allowed",
                        "modify annotations: allowed", "modify other: allowed"}},
        PermissionCase{"NoPrint",
                       1,
                       0,
                       0,
                       0,
                       "P = -2056",
                       {"print low resolution: not allowed", "print high resolution: not allowed",
                        "extract for any purpose: allowed", "modify document assembly: allowed",
                        "modify forms: allowed", "modify other: allowed"}},
        PermissionCase{"NoChangeNoAdd",
                       0,
                       1,
                       0,
                       1,
                       "P = -1324",
                       {"print high resolution: allowed", "extract for any purpose: allowed",
                        "modify document assembly: not allowed", "modify forms: not allowed",
                        "modify annotations: not allowed", "modify other: not allowed"}},
        PermissionCase{"EverythingDenied",
                       1,
                       1,
                       1,
                       1,
                       "P = -3392",
                       {"extract for accessibility: allowed",
                        "extract for any purpose: not allowed", "print low resolution: not allowed",
                        "modify document assembly: not allowed", "modify forms: not allowed",
                        "modify annotations: not allowed", "modify other: not allowed"}}),
    [](const ::testing::TestParamInfo<PermissionCase>& info) { return info.param.name; });

TEST_F(RealInterpreterTest, DefaultOwnerPasswordWhenBothAreEmpty)
{
    ConversionJob job = Job(1, {Source("a.ps")});
    job.settings.document.encrypt = 1;
    // With both passwords empty, the owner password comes from the job's default_owner_password,
    // which Job sets to "dfltpwd". With level 0 the test expects 40-bit encryption.
    job.settings.document.level = 0;
    Run(job);
    ASSERT_EQ(view_.StatusesOf(0).back(), "Succeed");
    std::string pdf = Quote(out_ + "a.pdf");
    CommandResult enc = RunCommand("qpdf --show-encryption --password=dfltpwd " + pdf);
    EXPECT_NE(enc.output.find("Supplied password is owner password"), std::string::npos)
        << enc.output;
    // With an empty user password, the file opens without one but still reports itself as
    // encrypted.
    CommandResult info = RunCommand("pdfinfo " + pdf);  // opens without a password
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_NE(PdfInfoField(info.output, "Encrypted").find("yes"), std::string::npos);
    CommandResult json = RunCommand("qpdf --json --json-key=encrypt " + pdf);
    EXPECT_NE(json.output.find("\"bits\": 40"), std::string::npos) << json.output;
}

TEST_F(RealInterpreterTest, PercentInTheOutputFolder)
{
    // The folder name holds "%d" and a trailing "%", which must reach the file system unchanged.
    std::string folder = scratch_.Path("run%d 50%") + "/";
    fs::create_directory(folder);
    ConversionJob job = Job(1, {Source("a.ps")});
    job.settings.output_folder = folder;
    Run(job);
    EXPECT_EQ(view_.StatusesOf(0).back(), "Succeed");
    EXPECT_EQ(Entries(folder), Strings{"a.pdf"});
    CommandResult check = RunCommand("qpdf --check " + Quote(folder + "a.pdf"));
    EXPECT_EQ(check.status, 0) << check.output;
    // Besides the input and output folders, the scratch folder must hold only this one folder, and
    // it must hold only a.pdf.
    EXPECT_EQ(Entries(scratch_.Path("")), (Strings{"in", "out", "run%d 50%"}));
}

TEST_F(RealInterpreterTest, BrokenInputKeepsTheEarlierOutput)
{
    std::string source = Source("a.ps");
    Run(Job(1, {source}));
    ASSERT_EQ(view_.StatusesOf(0).back(), "Succeed");
    std::string good = ReadFile(out_ + "a.pdf");

    // The interpreter fails on this file but still writes a blank page.
    Source("a.ps", "%!PS\nthis_is_not_an_operator\nshowpage\n");
    // Clears the events so StatusesOf(0) sees only the second run; runs_ still counts both runs.
    view_.Clear();
    Run(Job(1, {source}));
    EXPECT_EQ(view_.StatusesOf(0).back(), "Failed");
    // A failed run must leave the earlier output byte for byte and no other file behind.
    EXPECT_EQ(ReadFile(out_ + "a.pdf"), good);
    EXPECT_EQ(Entries(out_), Strings{"a.pdf"});
}

// Two sources named report.ps in different folders, one output folder: two
// PDFs, each with its own source's text.
TEST_F(RealInterpreterTest, SameBaseNamesGiveTwoFiles)
{
    std::vector<std::string> sources;
    for (const char* folder : {"a", "b"}) {
        fs::create_directories(in_ + folder);
        sources.push_back(Source(std::string(folder) + "/report.ps",
                                 std::string("%!PS\n/Helvetica findfont 24 scalefont setfont\n"
                                             "72 720 moveto (From ") +
                                     folder + ") show showpage\n"));
    }
    Run(Job(1, sources));
    EXPECT_EQ(view_.StatusesOf(0).back(), "Succeed");
    EXPECT_EQ(view_.StatusesOf(1).back(), "Succeed");
    // The second source whose output name is already taken gets the "_001" suffix; Entries sorts
    // the names.
    ASSERT_EQ(Entries(out_), (Strings{"report.pdf", "report_001.pdf"}));
    const std::pair<const char*, const char*> expected[] = {{"report.pdf", "From a"},
                                                            {"report_001.pdf", "From b"}};
    for (const auto& [file, text] : expected) {
        CommandResult shown = RunCommand("pdftotext " + Quote(out_ + file) + " -");
        EXPECT_NE(shown.output.find(text), std::string::npos) << file << ": " << shown.output;
    }
}

TEST_F(RealInterpreterTest, MergedWithPageSize)
{
    // Mode 0 merges all sources into merged_output_path, PDF_Output.pdf, and the last source's
    // row, 1, carries the final status.
    ConversionJob job = Job(0, {Source("a.ps"), Source("b.ps")});
    // The test expects this argument in tenths of a point: "5950x8420" must give 595 x 842 pts.
    job.settings.page_size_arg = "5950x8420";
    Run(job);
    EXPECT_EQ(view_.StatusesOf(1).back(), "Succeed");
    CommandResult info = RunCommand("pdfinfo " + Quote(out_ + "PDF_Output.pdf"));
    // Two sources of two pages each.
    EXPECT_EQ(PdfInfoField(info.output, "Pages"), "4") << info.output;
    EXPECT_EQ(PdfInfoField(info.output, "Page size").rfind("595 x 842 pts", 0), 0u) << info.output;
    CommandResult check = RunCommand("qpdf --check " + Quote(out_ + "PDF_Output.pdf"));
    EXPECT_EQ(check.status, 0) << check.output;
}

// A PostScript file of `pages` pages of text that does not compress away.
std::string TextPages(int pages)
{
    // Each page has 60 lines of 80 characters, drawn from y 780 down in steps of 12, so the last
    // line sits at 780 − 59 × 12 = 72.
    std::string text = "%!PS\n/Helvetica findfont 10 scalefont setfont\n";
    // A fixed seed makes the generated text the same on every run, so the output size in the disk
    // test is repeatable.
    unsigned seed = 1;
    for (int p = 0; p < pages; ++p) {
        for (int line = 0; line < 60; ++line) {
            std::string words;
            for (int i = 0; i < 80; ++i) {
                seed = seed * 1103515245u + 12345u;
                // (seed >> 16) % 27 picks one of 26 letters or the space.
                words += "abcdefghijklmnopqrstuvwxyz "[(seed >> 16) % 27];
            }
            text += "20 " + std::to_string(780 - line * 12) + " moveto (" + words + ") show\n";
        }
        text += "showpage\n";
    }
    return text;
}

// The output folder on a nearly full disk (a small memory file system; as
// root only). Whether the interpreter fails, writes a cut file and reports
// success, or the post-processing runs out of room: the row reads
// "Failed", the earlier file is untouched and nothing else is left.
TEST_F(RealInterpreterTest, NearlyFullDiskLeavesTheEarlierFile)
{
    const std::string source = Source("libtasn1.ps", TextPages(30));
    // A watermark and a title make the post-processing step rewrite the interpreter's output,
    // which needs room of its own.
    auto post = std::make_shared<PostProcessSettings>();
    post->watermark.use = 1;
    post->document.title = "libtasn1";
    // Like Run, but with the post-processing step and a chosen output folder.
    const auto run = [&](const std::string& folder) {
        ConversionJob job = Job(1, {source});
        job.settings.output_folder = folder;
        view_.Clear();
        CConversionRun conversion(engine_, view_, MakePostProcessStep(post),
                                  [](std::chrono::milliseconds) {});
        ASSERT_TRUE(conversion.OnStartStop(job));
        ASSERT_TRUE(view_.WaitFinished(++runs_));
        conversion.FinishRun();
    };
    // The whole output's size where there is room.
    run(out_);
    ASSERT_EQ(view_.StatusesOf(0).back(), "Succeed");
    // The size of the full output, used to choose how little room to leave.
    const auto whole = static_cast<long long>(fs::file_size(out_ + "libtasn1.pdf"));
    const std::string good = ReadFile(out_ + "libtasn1.pdf");

    const std::string disk = scratch_.Path("disk") + "/";
    fs::create_directory(disk);
    // Rounds the earlier file up to whole 4096-byte blocks: 10000 bytes gives 12288.
    const long long earlier = (static_cast<long long>(good.size()) + 4095) / 4096 * 4096;
    // From a failure on a page, through one on closing the file after the
    // last page, to a post-processing without room.
    for (long long kb :
         {whole / 2048, whole / 1024 - 32, whole / 1024 - 24, whole / 1024 - 20, whole / 1024 - 16,
          whole / 1024 - 12, whole / 1024 - 8, whole / 1024 - 4}) {
        const long long room = kb * 1024;
        SCOPED_TRACE("room " + std::to_string(room));
        // The memory file system holds the earlier file plus the room: with earlier 12288 and kb
        // 100, this is "size=112k".
        const std::string size = "size=" + std::to_string((earlier + room) / 1024) + "k";
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, size.c_str()) != 0)
            GTEST_SKIP() << "no small file system to mount (not root?)";
        // Detaches the mount at the end of each loop pass, also when an assertion in the lambda
        // ends the run early.
        struct Unmount {
            const std::string& path;
            ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
        } unmount{disk};
        // The earlier output fills its share of the disk before the run.
        WriteFile(disk + "libtasn1.pdf", good);
        run(disk);
        EXPECT_EQ(view_.StatusesOf(0).back(), "Failed");
        EXPECT_EQ(Entries(disk), Strings{"libtasn1.pdf"});
        // Compared with == so that a failure does not print the whole file.
        EXPECT_TRUE(ReadFile(disk + "libtasn1.pdf") == good);
        // No earlier file (another as large takes its room): no new file.
        fs::rename(disk + "libtasn1.pdf", disk + "other.pdf");
        run(disk);
        EXPECT_EQ(view_.StatusesOf(0).back(), "Failed");
        // A failed run with no earlier output must leave no file of its own behind.
        EXPECT_EQ(Entries(disk), Strings{"other.pdf"});
    }
}

}  // namespace

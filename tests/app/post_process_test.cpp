// Post-processing of converted files through the document wrapper.
#include "app/post_process.h"

#include "tests/app/run_test_support.h"
#include "tests/pdfw/reader_fixture.h"
#include "pdfw/reader/reader_globals.h"
#include "tests/font_folder.h"
#include "tests/pdfw/reader_fixture.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

using namespace qmtest;

namespace {

// The fixture makes real PDF files with Ghostscript's pdfwrite device and encrypts them with qpdf
// inside a scratch folder. It also holds default document and watermark settings that each test
// changes.
class PostProcessTest : public ::testing::Test {
public:
    // A PDF file of `pages` pages made by the interpreter.
    std::string MakePdf(const std::string& name, int pages)
    {
        const std::string ps = scratch_.Path(name + ".ps");
        // The PostScript loop draws "Page n" on each page, n from 1 to pages, so extracted text
        // can tell the pages apart.
        WriteFile(ps,
                  "%!PS\n/Helvetica findfont 24 scalefont setfont\n1 1 " + std::to_string(pages) +
                      " { 72 72 moveto (Page ) show 3 string cvs show showpage } for\n");
        const std::string pdf = scratch_.Path(name);
        RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=" + Quote(pdf) +
                   " " + Quote(ps));
        return pdf;
    }
    std::string Encrypt(const std::string& in, const std::string& user, const std::string& owner)
    {
        // Writes the output beside the input with ".enc.pdf" added, using 128-bit RC4, which qpdf
        // accepts only with --allow-weak-crypto.
        const std::string out = in + ".enc.pdf";
        RunCommand("qpdf --allow-weak-crypto --encrypt " + Quote(user) + " " + Quote(owner) +
                   " 128 --use-aes=n -- " + Quote(in) + " " + Quote(out));
        return out;
    }

    ScratchDir scratch_;
    DocumentSettings document_;
    WatermarkSettings watermark_;
};

TEST(WatermarkElement, FilledFromTheSettings)
{
    WatermarkSettings w;
    w.text = "Draft";
    w.size = 30;
    w.color = 0x00FF00;
    w.position = 4;
    w.rotation = 45;
    w.offset_x = 7;
    w.offset_y = -3;
    w.background = 1;
    const StampTextElement e = MakeWatermarkElement(w);
    // The font is Times-Roman whatever the settings hold; outline is 0, there is no link and there
    // is no size limit.
    EXPECT_STREQ(e.font_name, "Times-Roman");
    EXPECT_EQ(e.text, w.text.c_str());
    // Position 4 puts -5 in both coordinates, 0 gives x -1 and 8 gives y -9, so the checked
    // coordinates hold -(position+1).
    EXPECT_EQ(e.x, -5);
    EXPECT_EQ(e.y, -5);
    EXPECT_EQ(e.color, 0x00FF00);
    EXPECT_EQ(e.font_size, 30);
    EXPECT_EQ(e.outline, 0);
    EXPECT_EQ(e.rotation, 45);
    EXPECT_EQ(e.background, 1);
    EXPECT_EQ(e.wrap_at_space, 1);
    EXPECT_EQ(e.max_width, 0);
    EXPECT_EQ(e.max_height, 0);
    EXPECT_EQ(e.alignment, 1);
    EXPECT_EQ(e.offset_x, 7);
    EXPECT_EQ(e.offset_y, -3);
    EXPECT_EQ(e.link_kind, 0);
    EXPECT_EQ(e.link_target, nullptr);
    w.position = 0;
    EXPECT_EQ(MakeWatermarkElement(w).x, -1);
    w.position = 8;
    EXPECT_EQ(MakeWatermarkElement(w).y, -9);
}

// Which attempt opens a file encrypted with (user, owner) under the
// settings' passwords.
struct OpenCase {
    const char* name;
    const char* file_user;
    const char* file_owner;
    // The settings' owner password is listed before their user password, the reverse of the file's
    // pair.
    const char* settings_owner;
    const char* settings_user;
    // These are how many opens were tried and what the last returned; -2 is the result when none
    // succeeded.
    int attempts;
    int result;
};

class PostProcessOpen : public PostProcessTest, public ::testing::WithParamInterface<OpenCase> { };

TEST_P(PostProcessOpen, TriesNoPasswordThenBothOrders)
{
    const OpenCase& c = GetParam();
    const std::string pdf = Encrypt(MakePdf("a.pdf", 1), c.file_user, c.file_owner);
    document_.owner_password = c.settings_owner;
    document_.user_password = c.settings_user;
    const PostProcessResult r = PostProcessPdf(pdf, document_, watermark_);
    // The first open uses no password, the second the settings' owner and user as given, and the
    // third the two swapped. A file without passwords opens at once, a matching pair on the second
    // try and an exchanged pair on the third.
    EXPECT_EQ(r.open_attempts, c.attempts);
    EXPECT_EQ(r.open_result, c.result);
}

// For OnlyTheOwnerSwapped, the second try (owner x) must fail. The third passes the settings' user
// password o as owner, which opens the file.
INSTANTIATE_TEST_SUITE_P(Passwords, PostProcessOpen,
                         ::testing::Values(OpenCase{"BothEmpty", "", "", "", "", 1, 1},
                                           OpenCase{"OwnerEmptyUserSet", "u", "", "", "u", 2, 1},
                                           OpenCase{"Matching", "u", "o", "o", "u", 2, 1},
                                           OpenCase{"Exchanged", "u", "o", "u", "o", 3, 1},
                                           OpenCase{"OnlyTheOwnerSwapped", "u", "o", "x", "o", 3,
                                                    1},
                                           OpenCase{"Wrong", "u", "o", "x", "y", 3, -2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PostProcessTest, AFileThatDoesNotOpenIsLeftAndReported)
{
    // document_ carries no passwords, so this u/o file cannot be opened.
    const std::string pdf = Encrypt(MakePdf("a.pdf", 1), "u", "o");
    const std::string before = ReadFile(pdf);
    const PostProcessResult r = PostProcessPdf(pdf, document_, watermark_);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(ReadFile(pdf), before);

    const std::string junk = scratch_.Path("junk.pdf");
    WriteFile(junk, "not a PDF file");
    EXPECT_FALSE(PostProcessPdf(junk, document_, watermark_).ok);
    EXPECT_EQ(ReadFile(junk), "not a PDF file");
    // An empty path is reported as a failure too.
    EXPECT_FALSE(PostProcessPdf("", document_, watermark_).ok);
}

TEST_F(PostProcessTest, AFailedSaveIsReportedAndTheFileLeftAsItWas)
{
    const std::string pdf = MakePdf("a.pdf", 2);
    const std::string before = ReadFile(pdf);
    watermark_.use = 1;
    // The file may not grow: the update cannot be written.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
        // The file may stay at its present size but not grow, so no appended update can be
        // written.
        const rlimit limit{before.size(), before.size()};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const PostProcessResult r = PostProcessPdf(pdf, document_, watermark_);
        ::_exit(!r.ok && r.pages == 2 && r.save_result == -1 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFile(pdf), before);
}

// Files readers show only after a repair (a rebuilt table, a trailer read
// past where it seems to end) are reported and left byte for byte.
TEST_F(PostProcessTest, FilesReadersRepairAreLeftAsTheyWere)
{
    watermark_.use = 1;
    // With the watermark on, each repaired file must be refused and not given an update written
    // over the repair.
    for (const reader_test::RepairedFile& c : reader_test::filesReadersRepair()) {
        SCOPED_TRACE(c.name);
        const std::string pdf = scratch_.Path("repaired.pdf");
        WriteFile(pdf, c.bytes);
        EXPECT_FALSE(PostProcessPdf(pdf, document_, watermark_).ok);
        EXPECT_EQ(ReadFile(pdf), c.bytes);
    }
}

// A file whose last update is hybrid-reference (an empty classic section
// naming a cross-reference stream that moves the catalog, a page and a font
// into an object stream) takes the watermark on every page and keeps the
// words readers showed, also when the stream's own entry gives another
// object's offset.
TEST_F(PostProcessTest, AHybridUpdateTakesTheWatermark)
{
    // Runs once with the stream's own entry right and once with it giving another object's offset.
    for (const bool elsewhere : {false, true}) {
        SCOPED_TRACE(elsewhere);
        const std::string pdf = scratch_.Path("hybrid.pdf");
        const std::string before = reader_test::hybridUpdatePdf(elsewhere);
        WriteFile(pdf, before);
        watermark_.use = 1;
        watermark_.text = "Confidential";
        const PostProcessResult r = PostProcessPdf(pdf, document_, watermark_);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.pages, 3);
        // The original bytes must remain the file's prefix: the watermark goes in an appended
        // update.
        EXPECT_EQ(ReadFile(pdf).compare(0, before.size(), before), 0);
        EXPECT_EQ(RunCommand("qpdf --check " + Quote(pdf)).status, 0);
        const char* shown[] = {"First page words", "Second page moved", "Third page words"};
        for (int n = 1; n <= 3; ++n) {
            const std::string text = RunCommand("pdftotext -f " + std::to_string(n) + " -l " +
                                                std::to_string(n) + " " + Quote(pdf) + " -")
                                         .output;
            EXPECT_NE(text.find(shown[n - 1]), std::string::npos) << text;
            EXPECT_NE(text.find("Confidential"), std::string::npos) << text;
        }
    }
}

TEST_F(PostProcessTest, WithoutTheWatermarkEveryPageIsOverlaidAndInformed)
{
    // Three pages with a non-ASCII title and an empty author.
    const std::string pdf = MakePdf("a.pdf", 3);
    const std::string before = ReadFile(pdf);
    document_.title = "标题";
    document_.author = "";
    document_.producer = "Quellmark";
    watermark_.use = 0;
    const PostProcessResult r = PostProcessPdf(pdf, document_, watermark_);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.pages, 3);
    const std::string after = ReadFile(pdf);
    ASSERT_GT(after.size(), before.size());
    // The update is appended, so the original bytes are unchanged at the start.
    EXPECT_EQ(after.compare(0, before.size(), before), 0);
    EXPECT_EQ(RunCommand("qpdf --check " + Quote(pdf)).status, 0);
    const std::string info = RunCommand("pdfinfo -enc UTF-8 " + Quote(pdf)).output;
    EXPECT_EQ(PdfInfoField(info, "Title"), "标题");
    EXPECT_EQ(PdfInfoField(info, "Producer"), "Quellmark");
    // Three page objects written again in the update.
    const std::string update = after.substr(before.size());
    // Only the appended part is searched. Each page object written again has a /Parent, so there
    // must be at least three.
    std::size_t pages = 0;
    for (std::size_t at = update.find("/Parent"); at != std::string::npos;
         at = update.find("/Parent", at + 1))
        ++pages;
    EXPECT_GE(pages, 3u);
}

// The interpreter writes information entries of its own besides the six
// strings (from /DOCINFO): post-processing keeps them, with a table or with
// object streams and a cross-reference stream.
TEST_F(PostProcessTest, OtherInformationEntriesAreKept)
{
    const std::string ps = scratch_.Path("info.ps");
    // The DOCINFO pdfmark sets a Title and two entries beyond the six strings.
    WriteFile(ps,
              "%!PS\n[ /Title (Orig) /Company (ACME Corp) /SourceModified (D:20200101) "
              "/DOCINFO pdfmark\n/Helvetica findfont 24 scalefont setfont\n"
              "72 72 moveto (Page one) show showpage\n");
    const std::string made = scratch_.Path("made.pdf");
    RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=" + Quote(made) +
               " " + Quote(ps));
    const std::string streams = scratch_.Path("streams.pdf");
    // The same file rewritten with object streams, so the information is reached through a
    // cross-reference stream.
    RunCommand("qpdf --object-streams=generate " + Quote(made) + " " + Quote(streams));
    document_.title = "New title";
    for (const std::string& pdf : {made, streams}) {
        SCOPED_TRACE(pdf);
        ASSERT_TRUE(PostProcessPdf(pdf, document_, watermark_).ok);
        EXPECT_EQ(RunCommand("qpdf --check " + Quote(pdf)).status, 0);
        // -custom makes pdfinfo list the extra entries as well.
        const std::string info = RunCommand("pdfinfo -custom " + Quote(pdf)).output;
        EXPECT_EQ(PdfInfoField(info, "Title"), "New title");
        EXPECT_EQ(PdfInfoField(info, "Company"), "ACME Corp") << info;
        EXPECT_EQ(PdfInfoField(info, "SourceModified"), "D:20200101") << info;
    }
}

// Page trees: pages and a page-tree root of generation 1 are post-processed
// with every page kept; a root /Count of 0 over two pages, and a linearized
// file whose root counts one page of the three its linearization gives or
// is no dictionary, are reported and left as they were.
TEST_F(PostProcessTest, PageTreesKeepEveryPageOrAreLeftAsTheyWere)
{
    // QDF with object streams off leaves each object as plain text, so the byte edits below can
    // find their targets. Each call remakes a.pdf and overwrites qdf.pdf.
    const auto qdf = [this](int pages) {
        const std::string out = scratch_.Path("qdf.pdf");
        RunCommand("qpdf --qdf --object-streams=disable " + Quote(MakePdf("a.pdf", pages)) + " " +
                   Quote(out));
        return ReadFile(out);
    };
    watermark_.use = 1;
    watermark_.text = "Confidential";
    const std::string pdf = scratch_.Path("in.pdf");

    std::string generation_one = qdf(2);
    WriteFile(pdf, generation_one);
    const std::string shown = RunCommand("qpdf --show-pages " + Quote(pdf)).output;
    std::vector<int> numbers;
    // Matches the page and content object numbers qpdf lists; two pages give four numbers.
    const std::regex object(R"((?:page \d+:|content:\s+) (\d+) 0 R)");
    for (auto it = std::sregex_iterator(shown.begin(), shown.end(), object);
         it != std::sregex_iterator(); ++it)
        numbers.push_back(std::stoi((*it)[1]));
    ASSERT_EQ(numbers.size(), 4u) << shown;
    std::smatch root;
    // The catalog's /Pages reference names the page-tree root, the fifth object moved to
    // generation 1.
    ASSERT_TRUE(std::regex_search(generation_one, root, std::regex(R"(/Pages (\d+) 0 R)")));
    numbers.push_back(std::stoi(root[1]));
    for (const int n : numbers)
        reader_test::setGenerationOne(generation_one, n);
    WriteFile(pdf, generation_one);
    // The edited file must itself be valid before post-processing, so a failure below comes from
    // the step.
    ASSERT_EQ(RunCommand("qpdf --check " + Quote(pdf)).status, 0);
    EXPECT_TRUE(PostProcessPdf(pdf, document_, watermark_).ok);
    EXPECT_EQ(RunCommand("qpdf --check " + Quote(pdf)).status, 0);
    // Both pages remain, and each still shows its own words.
    EXPECT_EQ(PdfInfoField(RunCommand("pdfinfo " + Quote(pdf)).output, "Pages"), "2");
    const std::string text = RunCommand("pdftotext " + Quote(pdf) + " -").output;
    for (const char* page : {"Page 1", "Page 2"})
        EXPECT_NE(text.find(page), std::string::npos) << text;

    std::string count_zero = qdf(2);
    const std::size_t count = count_zero.find("/Count 2");
    ASSERT_NE(count, std::string::npos);
    // "/Count 0" has the same eight bytes as "/Count 2", so every offset stays right.
    count_zero.replace(count, 8, "/Count 0");
    const std::string linear = scratch_.Path("linear.pdf");
    RunCommand("qpdf --linearize " + Quote(MakePdf("b.pdf", 3)) + " " + Quote(linear));
    std::string count_one = ReadFile(linear);
    std::smatch tree;
    // This is the linearized file's page-tree dictionary as qpdf writes it, counting three kids.
    ASSERT_TRUE(std::regex_search(count_one, tree,
                                  std::regex(R"(<< /Count 3 /Kids \[[^\]]*\] /Type /Pages >>)")));
    std::string not_dictionary = count_one;
    const auto at = static_cast<std::size_t>(tree.position(0));
    // Turns "<<" into "[]" and blanks the rest of the dictionary without changing its length, so
    // the root becomes an empty array.
    not_dictionary.replace(at, 2, "[]");
    not_dictionary.replace(at + 2, static_cast<std::size_t>(tree.length(0)) - 2,
                           static_cast<std::size_t>(tree.length(0)) - 2, ' ');
    // This is done after the copy above, so not_dictionary keeps "/Count 3".
    count_one.replace(count_one.find("/Count 3"), 8, "/Count 1");
    // Each broken tree must fail and be left byte for byte.
    for (const std::string& bytes : {count_zero, count_one, not_dictionary}) {
        WriteFile(pdf, bytes);
        EXPECT_FALSE(PostProcessPdf(pdf, document_, watermark_).ok);
        EXPECT_EQ(ReadFile(pdf), bytes);
    }
}

TEST_F(PostProcessTest, TheWatermarkIsOnEveryPage)
{
    const std::string pdf = MakePdf("a.pdf", 3);
    watermark_.use = 1;
    // "\\p" in the source is a backslash and p; per page it gives that page's number, so page 2
    // shows "Confidential 2".
    watermark_.text = "Confidential \\p";
    watermark_.position = 8;
    const PostProcessResult r = PostProcessPdf(pdf, document_, watermark_);
    EXPECT_TRUE(r.ok);
    for (int n = 1; n <= 3; ++n) {
        const std::string text = RunCommand("pdftotext -f " + std::to_string(n) + " -l " +
                                            std::to_string(n) + " " + Quote(pdf) + " -")
                                     .output;
        EXPECT_NE(text.find("Confidential " + std::to_string(n)), std::string::npos) << text;
    }
}

// A page's inheritable entries that readers pass over (null, naming
// nothing, of another kind) count as absent: the watermarked page keeps the
// text, size and rotation the page tree gives it.
TEST_F(PostProcessTest, InheritableEntriesReadersPassOverAreLeftToTheTree)
{
    watermark_.use = 1;
    watermark_.text = "Confidential";
    for (const reader_test::PassedOverEntries& c : reader_test::passedOverEntries()) {
        SCOPED_TRACE(c.name);
        const std::string pdf = scratch_.Path("in.pdf");
        // Each case's passed-over entries sit on the page, under a tree that gives the real
        // values.
        WriteFile(pdf, reader_test::inheritingPages(c.entries, c.more));
        const PostProcessResult r = PostProcessPdf(pdf, document_, watermark_);
        EXPECT_TRUE(r.ok);
        // After the step, page one must still have the text, size and rotation from the tree.
        reader_test::expectInheritedPageOne(pdf);
        EXPECT_NE(
            RunCommand("pdftotext -f 1 -l 1 " + Quote(pdf) + " -").output.find("Confidential"),
            std::string::npos);
    }
}

// Pixels darker than mid-grey on page `page` rendered at 30 dpi.
size_t DarkPixels(const std::string& pdf, int page, const std::string& password)
{
    // With -singlefile, pdftoppm adds ".pgm" to this root name; the page number keeps pages apart.
    const std::string pgm = pdf + "-" + std::to_string(page);
    RunCommand("pdftoppm -gray -r 30 -singlefile -f " + std::to_string(page) + " -l " +
               std::to_string(page) + (password.empty() ? "" : " -upw " + Quote(password)) + " " +
               Quote(pdf) + " " + Quote(pgm));
    const std::string image = ReadFile(pgm + ".pgm");
    size_t dark = 0;
    // Past the header "P5\n<w> <h>\n255\n": its bytes are all light.
    for (size_t i = image.find("255\n") + 4; i < image.size(); ++i)
        dark += static_cast<unsigned char>(image[i]) < 128 ? 1 : 0;
    return dark;
}

// A page whose content leaves marked content of an optional-content group
// that is off open, or whose inline image data runs straight into its "EI":
// the watermark after the page's content is shown and drawn.
TEST_F(PostProcessTest, TheWatermarkFollowsWhatThePageLeavesOpen)
{
    // Black text of size 36 at position 4 gives dark pixels to count.
    watermark_.use = 1;
    watermark_.text = "Confidential";
    watermark_.color = 0;
    watermark_.size = 36;
    watermark_.position = 4;
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"marked content", "q /OC /L1 BDC 0 0 1 rg 100 300 50 50 re f"},
        {"inline image",
         "q 40 0 0 40 100 100 cm BI /W 2 /H 1 /CS /G /BPC 8 /F /AHx ID 00ff00ff>EI Q"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first draws "Hand made", then its content. That is either a BDC left without
        // EMC inside an unmatched q, or hex image data ending in ">" with EI right after it.
        const std::string content = "BT /F1 24 Tf 20 200 Td (Hand made) Tj ET " + c.content;
        const std::string pdf = scratch_.Path("open.pdf");
        // Group 6 is listed under /OFF, so anything drawn inside its marked content stays hidden;
        // the watermark must be drawn outside it.
        WriteFile(pdf,
                  reader_test::classicPdf(
                      {"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [6 0 R] "
                       "/D << /OFF [6 0 R] >> >> >>",
                       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 4 0 R "
                       "/Resources << /Font << /F1 5 0 R >> /Properties << /L1 6 0 R >> >> >>",
                       "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                           "\nendstream",
                       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                       "<< /Type /OCG /Name (Layer) >>"},
                      "%PDF-1.5\n", "", "\n"));
        // These are the dark pixels before the step; the watermark must add more than 50.
        const size_t dark = DarkPixels(pdf, 1, "");
        const PostProcessResult r = PostProcessPdf(pdf, document_, watermark_);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(RunCommand("qpdf --check " + Quote(pdf)).status, 0);
        const std::string text = RunCommand("pdftotext " + Quote(pdf) + " -").output;
        EXPECT_NE(text.find("Hand made"), std::string::npos) << text;
        EXPECT_NE(text.find("Confidential"), std::string::npos) << text;
        // The black watermark darkens the page's grey rendering.
        EXPECT_GT(DarkPixels(pdf, 1, ""), dark + 50);
    }
}

// Post-processes two-page files, plain and encrypted (RC4 and AES, 128
// bits), with a watermark Times-Roman cannot show: every page shows it,
// drawn in an installed face that covers it, embedded as a subset of the
// kind pdffonts names `font_kind`.
void ExpectChineseWatermarks(PostProcessTest& t, const std::string& font_kind)
{
    struct Case {
        const char* name;
        const char* encrypt;  // qpdf's options, or null
    } cases[] = {{"plain", nullptr}, {"rc4", "128 --use-aes=n"}, {"aes", "128 --use-aes=y"}};
    for (const Case& c : cases) {
        std::string pdf = t.MakePdf(std::string(c.name) + ".pdf", 2);
        // Readers need the user password u only for the encrypted cases.
        const std::string password = c.encrypt != nullptr ? "u" : "";
        DocumentSettings document;
        if (c.encrypt != nullptr) {
            const std::string out = pdf + ".enc.pdf";
            // Encrypts with user u and owner o, using RC4 or AES at 128 bits; --allow-weak-crypto
            // lets qpdf write the RC4 case.
            ASSERT_EQ(RunCommand("qpdf --allow-weak-crypto --encrypt u o " +
                                 std::string(c.encrypt) + " -- " + Quote(pdf) + " " + Quote(out))
                          .status,
                      0);
            pdf = out;
            // The settings carry the same passwords, so the step can open the file.
            document.user_password = "u";
            document.owner_password = "o";
        }
        // Page 1's count before the step is the baseline; each page afterwards must exceed it by
        // more than 100.
        const size_t before = DarkPixels(pdf, 1, password);
        WatermarkSettings watermark;
        watermark.use = 1;
        watermark.text =
            "\xE6\x9C\xBA\xE5\xAF\x86 \xE6\x96\x87\xE4\xBB\xB6 draft";  // 机密 文件 draft
        watermark.size = 40;
        watermark.position = 8;
        const PostProcessResult r = PostProcessPdf(pdf, document, watermark);
        EXPECT_TRUE(r.ok) << c.name;
        const std::string pw = password.empty() ? "" : " -upw " + password;
        EXPECT_EQ(RunCommand("qpdf --password=" + password + " --check " + Quote(pdf)).status, 0)
            << c.name;
        for (int n = 1; n <= 2; ++n) {
            const std::string text =
                RunCommand("pdftotext -enc UTF-8" + pw + " -f " + std::to_string(n) + " -l " +
                           std::to_string(n) + " " + Quote(pdf) + " -")
                    .output;
            // Text extraction must give back the watermark's exact UTF-8 bytes.
            EXPECT_NE(text.find(watermark.text), std::string::npos)
                << c.name << " page " << n << ": " << text;
            EXPECT_GT(DarkPixels(pdf, n, password), before + 100) << c.name << " page " << n;
        }
        const std::string fonts = RunCommand("pdffonts" + pw + " " + Quote(pdf)).output;
        // The embedded face must be of the named kind, encoded Identity-H, and Times-Roman must be
        // absent.
        EXPECT_NE(fonts.find(font_kind), std::string::npos) << fonts;
        EXPECT_NE(fonts.find("Identity-H"), std::string::npos) << fonts;
        EXPECT_EQ(fonts.find("Times-Roman"), std::string::npos) << fonts;
    }
}

// A face with TrueType outlines is taken before one with CFF outlines that
// covers as much.
TEST_F(PostProcessTest, AChineseWatermarkIsDrawnInAnInstalledFace)
{
    // Skips when fontconfig lists no face for Chinese.
    if (RunCommand("fc-list :lang=zh file | grep -q .").status != 0)
        GTEST_SKIP() << "no installed Chinese face";
    ExpectChineseWatermarks(*this, "CID TrueType");
}

// On a machine whose only Chinese face is Noto Sans CJK (CFF outlines),
// the watermark is drawn in it as a CIDFontType0.
TEST_F(PostProcessTest, AChineseWatermarkIsDrawnInTheOnlyCffFace)
{
    // A folder holding only Noto Sans CJK; the test is skipped when it is not ready.
    const qm_test_util::FontFolder fonts(scratch_.Path("noto"), {qm_test_util::kNotoSansCjk});
    if (!fonts.ready())
        GTEST_SKIP() << "fonts-noto-cjk not installed";
    ExpectChineseWatermarks(*this, "CID Type 0C");
}

// The step sets the reading library up for its first file and keeps that
// set-up for the next files, until the step itself ends.
TEST_F(PostProcessTest, TheStepKeepsTheReaderSetUpBetweenFiles)
{
    // No set-up may be held at the start, or the counts below would be off by one.
    ASSERT_EQ(pdfw::ReaderGlobals::holders(), 0);
    auto settings = std::make_shared<PostProcessSettings>();
    settings->document = document_;
    settings->watermark = watermark_;
    {
        const PostProcessStep step = MakePostProcessStep(settings);
        // Making the step alone sets nothing up.
        EXPECT_EQ(pdfw::ReaderGlobals::holders(), 0) << "nothing set up before the first file";
        for (int file = 0; file < 2; ++file) {
            const std::string pdf = MakePdf("f" + std::to_string(file) + ".pdf", 2);
            EXPECT_TRUE(step(pdf, pdf));
            // After each file exactly one set-up is held: the first file makes it and the second
            // keeps it.
            EXPECT_EQ(pdfw::ReaderGlobals::holders(), 1) << "file " << file;
        }
    }
    // Destroying the step at the block's end releases the set-up.
    EXPECT_EQ(pdfw::ReaderGlobals::holders(), 0);
}

// Whole runs: the interpreter (the stand-in or the installed one), then the
// post-processing step the window gives the run.
struct RunCase {
    const char* name;
    bool real;
    int encrypt;
};

class PostProcessedRun : public PostProcessTest, public ::testing::WithParamInterface<RunCase> { };

TEST_P(PostProcessedRun, EndsWithWatermarkedInformedFiles)
{
    const RunCase& c = GetParam();
    ::unsetenv("FAKE_GS_LOG");
    ::unsetenv("FAKE_GS_CREATE_RC");
    ::unsetenv("FAKE_GS_RUN_RC");
    ::unsetenv("FAKE_GS_WRITE");
    CInterpreterLibrary engine;
    ASSERT_EQ(engine.LoadEngine(c.real ? kDefaultInterpreterLibrary : QM_FAKE_GS), 1);
    const std::string in = scratch_.Path("in.ps");
    WriteFile(
        in,
        "%!PS\n/Helvetica findfont 24 scalefont setfont\n72 720 moveto (First) show showpage\n"
        "72 720 moveto (Second) show showpage\n");
    ConversionJob job;
    job.settings.output_mode = 1;
    job.settings.output_folder = scratch_.Folder();
    DocumentSettings& info = job.settings.document;
    info.title = "Run title 标题";
    info.author = "Run author";
    info.subject = "Run subject";
    info.keywords = "k1, k2";
    info.creator = "Run creator";
    info.producer = "Run producer";
    job.settings.document.encrypt = c.encrypt;
    job.settings.document.user_password = c.encrypt ? "u" : "";
    job.settings.watermark.use = 1;
    job.settings.watermark.text = "STAMPED \\f";
    job.paths = {in};
    job.default_owner_password = "dfltpwd";
    // The step gets the job's document and watermark settings, so it opens and stamps with the
    // same passwords and text.
    auto settings = std::make_shared<PostProcessSettings>();
    settings->document = job.settings.document;
    settings->watermark = job.settings.watermark;

    RecordingView view;
    // The last argument takes a duration and does nothing with it.
    CConversionRun run(engine, view, MakePostProcessStep(settings),
                       [](std::chrono::milliseconds) {});
    ASSERT_TRUE(run.OnStartStop(job));
    ASSERT_TRUE(view.WaitFinished());
    // Called once the view has reported the run finished.
    run.FinishRun();
    // The last status shown for file 0 must be "Succeed".
    EXPECT_EQ(view.StatusesOf(0).back(), "Succeed");
    const std::string pdf = scratch_.Path("in.pdf");
    const std::string pw = c.encrypt ? " --password=u" : "";
    EXPECT_EQ(RunCommand("qpdf" + pw + " --check " + Quote(pdf)).status, 0);
    const std::string pdfinfo =
        RunCommand("pdfinfo -enc UTF-8" + std::string(c.encrypt ? " -upw u " : " ") + Quote(pdf))
            .output;
    EXPECT_EQ(PdfInfoField(pdfinfo, "Title"), "Run title 标题");
    // The prefix "0" keeps stoi from throwing when pdfinfo gives no Pages field; 0 then fails the
    // next check.
    const int pages = std::stoi("0" + PdfInfoField(pdfinfo, "Pages"));
    ASSERT_GE(pages, 1);
    for (int n = 1; n <= pages; ++n) {
        const std::string text =
            RunCommand("pdftotext" + std::string(c.encrypt ? " -upw u" : "") + " -f " +
                       std::to_string(n) + " -l " + std::to_string(n) + " " + Quote(pdf) + " -")
                .output;
        // The file-name macro shows the output's name, not the temporary one.
        EXPECT_NE(text.find("STAMPED in.pdf"), std::string::npos) << "page " << n << ": " << text;
    }
    // The interpreter's XMP metadata says what the information says (the
    // stand-in writes none, and none is added).
    const std::string exif =
        "exiftool -a -s -s -XMP:all" + std::string(c.encrypt ? " -password u " : " ") + Quote(pdf);
    const std::string xmp = RunCommand(exif).output;
    if (!c.real) {
        EXPECT_EQ(xmp, "");
        return;
    }
    // Creator carries the author, Description the subject and CreatorTool the creator.
    const std::pair<const char*, std::string> expected[] = {
        {"Title", info.title},        {"Creator", info.author},      {"Description", info.subject},
        {"Keywords", info.keywords},  {"CreatorTool", info.creator}, {"Producer", info.producer},
        {"Format", "application/pdf"}};
    for (const auto& [tag, value] : expected)
        EXPECT_NE(xmp.find(std::string(tag) + ": " + value + "\n"), std::string::npos)
            << tag << "\n"
            << xmp;
    // The listing must hold no "Untitled" title and no exiftool warning.
    EXPECT_EQ(xmp.find("Untitled"), std::string::npos) << xmp;
    EXPECT_EQ(xmp.find("Warning"), std::string::npos) << xmp;
    // The packet itself is well-formed XML.
    const CommandResult wellformed = RunCommand(
        "exiftool -b -XMP" + std::string(c.encrypt ? " -password u " : " ") + Quote(pdf) +
        " | python3 -c 'import sys, xml.dom.minidom; "
        "xml.dom.minidom.parseString(sys.stdin.buffer.read())'");
    EXPECT_EQ(wellformed.status, 0) << wellformed.output;
}

INSTANTIATE_TEST_SUITE_P(Interpreters, PostProcessedRun,
                         ::testing::Values(RunCase{"Fake", false, 0}, RunCase{"Real", true, 0},
                                           RunCase{"RealEncrypted", true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

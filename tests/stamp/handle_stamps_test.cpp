// Stamping by handle: the handle table, the base-14 font ids, the queue and
// the close that draws on the selected pages of interpreter files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "pdfw/pdfw_text_update.h"
#include "stamp/handle_stamps.h"
#include "tests/test_util.h"

namespace {

using qm_test_util::Capture;
using qm_test_util::ReadWholeFile;
using qm_test_util::ShellQuote;

// A PDF Ghostscript writes from PostScript into a fresh directory under /tmp, each page n showing
// "Body n", so a test can look for its own text on every page; the destructor removes the whole
// directory with the file and anything written beside it.
class ScratchFile {
public:
    explicit ScratchFile(int pages)
    {
        char pattern[] = "/tmp/handle_stamps_XXXXXX";
        dir_ = mkdtemp(pattern);
        path_ = dir_ + "/in.pdf";
        std::string ps = "/Helvetica findfont 20 scalefont setfont ";
        for (int i = 1; i <= pages; ++i)
            ps += "72 700 moveto (Body " + std::to_string(i) + ") show showpage ";
        Capture("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dCompatibilityLevel=1.4 "
                "-sOutputFile=" +
                ShellQuote(path_) + " -c " + ShellQuote(ps));
    }
    ~ScratchFile() { Capture("rm -rf " + ShellQuote(dir_)); }
    const std::string& path() const { return path_; }
    std::string page_text(int page) const
    {
        return Capture("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) +
                       " " + ShellQuote(path_) + " -")
            .output;
    }

private:
    std::string dir_;
    std::string path_;
};

// A text element anchored at `anchor` on both axes, with base-14 font id 300 unless another is
// given, at size 12.
int add_text(int handle, const char* text, int font_id = 300, int anchor = -6)
{
    return pdfw_stamp_add_text(handle, anchor, anchor, 0, 0, text, 0, 0, 0, 0, 0, 0, 0, font_id,
                               nullptr, 12, 0, nullptr, 0);
}

// Handles 0, 1024 and negative numbers name no slot. A null or empty path gives 0, a missing file
// gives -1, and closing a handle never opened gives 0. The id of "helvetica-bold" is 301. A name
// is written only when the buffer holds all of it: 4 bytes are too few for "Courier-BoldOblique",
// and id 999 names no font.
TEST(HandleStamps, HandleTableAndFontIds)
{
    EXPECT_EQ(pdfw_stamp_lookup_handle(0), nullptr);
    EXPECT_EQ(pdfw_stamp_lookup_handle(1024), nullptr);
    EXPECT_EQ(pdfw_stamp_lookup_handle(-5), nullptr);
    EXPECT_EQ(pdfw_stamp_release_handle(1024), 0);
    EXPECT_EQ(pdfw_stamp_open(nullptr), 0);
    EXPECT_EQ(pdfw_stamp_open(""), 0);
    EXPECT_EQ(pdfw_stamp_open("/nonexistent/x.pdf"), -1);
    EXPECT_EQ(pdfw_stamp_close(7), 0);

    EXPECT_EQ(pdfw_stamp_font_id_from_name("helvetica-bold"), 301);
    EXPECT_EQ(pdfw_stamp_font_id_from_name("DejaVu Sans"), 0);
    char name[32];
    EXPECT_EQ(pdfw_stamp_font_name_from_id(name, sizeof name, 203), 1);
    EXPECT_STREQ(name, "Courier-BoldOblique");
    EXPECT_EQ(pdfw_stamp_font_name_from_id(name, 4, 203), 0);
    EXPECT_EQ(pdfw_stamp_font_name_from_id(name, sizeof name, 999), 0);
}

TEST(HandleStamps, FullTableRefusesAndLeavesTheFile)
{
    // Each open file holds two descriptors.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // Each handle holds two descriptors, so the hard limit must cover two per slot with room to
    // spare; the soft limit is then raised to it.
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 2 * kStampHandleSlots + 64)
        GTEST_SKIP() << "too few file descriptors allowed";
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ScratchFile file(1);
    const std::string bytes = ReadWholeFile(file.path());
    std::vector<int> handles;
    for (int i = 0; i < kStampHandleSlots; ++i) {
        const int h = pdfw_stamp_open(file.path().c_str());
        ASSERT_GT(h, 0) << i;
        handles.push_back(h);
    }
    // With every slot taken, one more open is refused with -1, as for a missing file.
    EXPECT_EQ(pdfw_stamp_open(file.path().c_str()), -1);
    for (int h : handles) {
        // Closing without stamps still appends an update; release instead,
        // which deletes the context.
        EXPECT_EQ(pdfw_stamp_release_handle(h), 1);
    }
    // Releasing every handle wrote nothing: the file is byte for byte as it was.
    EXPECT_EQ(ReadWholeFile(file.path()), bytes);
}

// The files a process holds open, by their descriptors.
int open_descriptors()
{
    // The directory iterator's own descriptor is counted in each reading alike, so two readings
    // can be compared.
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                          std::filesystem::directory_iterator()));
}

TEST(HandleStamps, ReleasingAHandleDeletesItsContextAndLeavesTheFile)
{
    ScratchFile file(2);
    const std::string bytes = ReadWholeFile(file.path());
    const int before = open_descriptors();
    const int h = pdfw_stamp_open(file.path().c_str());
    ASSERT_GT(h, 0);
    ASSERT_EQ(add_text(h, "Never drawn"), 1);
    // The open handle holds descriptors before anything is drawn, and releasing it must give them
    // all back.
    EXPECT_GT(open_descriptors(), before);
    EXPECT_EQ(pdfw_stamp_release_handle(h), 1);
    EXPECT_EQ(pdfw_stamp_lookup_handle(h), nullptr);
    EXPECT_EQ(open_descriptors(), before);
    // A released handle can no longer be closed, and nothing is appended.
    EXPECT_EQ(pdfw_stamp_close(h), 0);
    EXPECT_EQ(ReadWholeFile(file.path()), bytes);
}

TEST(HandleStamps, QueuedStampsOnSelectedPagesWithPageMacros)
{
    struct Case {
        int first, count;
        std::vector<int> stamped;  // 1-based
    };
    // Each case is a first page, a count and the pages out of four that must show the stamp. 0,0
    // stamps all; -1,-1 the even pages; -2,-2 the odd; -3,-3 the last; 2,2 pages 2 and 3; 9,0,
    // which starts past the end, only page 4.
    const Case cases[] = {
        {0, 0, {1, 2, 3, 4}}, {-1, -1, {2, 4}}, {-2, -2, {1, 3}},
        {-3, -3, {4}},        {2, 2, {2, 3}},   {9, 0, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "," + std::to_string(c.count));
        ScratchFile file(4);
        const std::string before = ReadWholeFile(file.path());
        const int h = pdfw_stamp_open(file.path().c_str());
        ASSERT_GT(h, 0);
        // Empty text is refused with 0, and so is the next element; the checks below look only for
        // the text of the elements that were accepted.
        EXPECT_EQ(add_text(h, ""), 0);
        EXPECT_EQ(pdfw_stamp_add_text(h, 1, 1, -1, 0, "x", 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0,
                                      nullptr, 0),
                  0);
        // "\p" and "\c" become the page's number and the page count, so page 3 must show "Page 3
        // of 4".
        ASSERT_EQ(add_text(h, "Page \\p of \\c"), 1);
        // Font id 999 is accepted, and its text is still drawn on each selected page.
        ASSERT_EQ(add_text(h, "Unknown id", 999, -2), 1);
        ASSERT_EQ(pdfw_stamp_add_line(h, -1, -1, 2, 0xFF, 0, 0, 0, 0, 0, 50), 1);
        // The same line with its third argument 0 is refused.
        EXPECT_EQ(pdfw_stamp_add_line(h, -1, -1, 0, 0xFF, 0, 0, 0, 0, 0, 50), 0);
        ASSERT_EQ(pdfw_stamp_select_pages(h, c.first, c.count), 1);
        ASSERT_EQ(pdfw_stamp_close(h), 1);
        // Closing frees the handle as well as writing the update.
        EXPECT_EQ(pdfw_stamp_lookup_handle(h), nullptr);
        const std::string after = ReadWholeFile(file.path());
        // The stamps come as an appended update: the file's own bytes stay at its start.
        EXPECT_EQ(after.compare(0, before.size(), before), 0);
        EXPECT_EQ(Capture("qpdf --check " + ShellQuote(file.path()) + " >/dev/null 2>&1").status,
                  0);
        for (int page = 1; page <= 4; ++page) {
            const std::string text = file.page_text(page);
            const bool expected =
                std::find(c.stamped.begin(), c.stamped.end(), page) != c.stamped.end();
            EXPECT_EQ(text.find("Page " + std::to_string(page) + " of 4") != std::string::npos,
                      expected)
                << page << ": " << text;
            EXPECT_EQ(text.find("Unknown id") != std::string::npos, expected);
        }
    }
}

TEST(HandleStamps, ImageStamp)
{
    ScratchFile file(2);
    const std::string png = file.path() + ".png";
    ASSERT_EQ(Capture("convert -size 20x10 xc:red " + ShellQuote(png)).status, 0);
    const int h = pdfw_stamp_open(file.path().c_str());
    ASSERT_GT(h, 0);
    // A missing image file is still accepted at queueing time; the listing below shows one image
    // of 20 by 10 per page, the red PNG on both pages.
    ASSERT_EQ(pdfw_stamp_add_image(h, -9, -9, 0, 0, png.c_str(), 0, 0, 0, 0, 0, 0, 0, nullptr, 0),
              1);
    ASSERT_EQ(
        pdfw_stamp_add_image(h, -9, -9, 0, 0, "/nonexistent.png", 0, 0, 0, 0, 0, 0, 0, nullptr, 0),
        1);
    ASSERT_EQ(pdfw_stamp_close(h), 1);
    EXPECT_EQ(Capture("qpdf --check " + ShellQuote(file.path()) + " >/dev/null 2>&1").status, 0);
    const std::string images = Capture("pdfimages -list " + ShellQuote(file.path())).output;
    EXPECT_NE(images.find("   1     0 image      20    10"), std::string::npos) << images;
    EXPECT_NE(images.find("   2     1 image      20    10"), std::string::npos) << images;
    std::remove(png.c_str());
}

// A text box's font is looked up by the writer: a name the resource file
// gives metrics for is drawn in that font; a core font and an installed face
// still are found.
TEST(HandleStamps, TextBoxFontsComeFromTheResourceFileToo)
{
    const std::string afm = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.afm";
    if (Capture("test -f " + ShellQuote(afm)).status != 0)
        GTEST_SKIP() << "fonts-urw-base35 not installed";
    ScratchFile file(2);
    const std::string resources = file.path() + ".upr";
    // The resource file gives QmResourceSans the metrics of the Nimbus AFM. The variable is set
    // for this process only, and Unset removes it on every way out of the test, an ASSERT's early
    // return included.
    qm_test_util::WriteWholeFile(resources, ".\nFontAFM\nQmResourceSans==" + afm + "\n");
    ::setenv("PDFW_RESOURCE_FILE", resources.c_str(), 1);
    struct Unset {
        ~Unset() { ::unsetenv("PDFW_RESOURCE_FILE"); }
    } unset;
    const int h = pdfw_stamp_open(file.path().c_str());
    ASSERT_GT(h, 0);
    const struct {
        const char* text;
        const char* font;
        int anchor;
    } boxes[] = {{"Resource font", "QmResourceSans", -2},
                 {"Core font", "courier-bold", -6},
                 {"Installed face", "DejaVu Sans", -9}};
    // Font id 0 makes the name decide: a name from the resource file, a core font written in lower
    // case, and an installed face.
    for (const auto& b : boxes)
        ASSERT_EQ(pdfw_stamp_add_text(h, b.anchor, b.anchor, 0, 0, b.text, 0, 0, 0, 0, 0, 0, 0, 0,
                                      b.font, 12, 0, nullptr, 0),
                  1);
    ASSERT_EQ(pdfw_stamp_close(h), 1);
    EXPECT_EQ(Capture("qpdf --check " + ShellQuote(file.path()) + " >/dev/null 2>&1").status, 0);
    const std::string fonts = Capture("pdffonts " + ShellQuote(file.path())).output;
    // The resource font is drawn under the font name its AFM file gives, as Type 1.
    EXPECT_NE(fonts.find("NimbusSans-Regular                   Type 1"), std::string::npos)
        << fonts;
    EXPECT_NE(fonts.find("Courier-Bold"), std::string::npos) << fonts;
    // The installed face can only be drawn when fontconfig finds it, so its text is expected
    // exactly when fc-list lists a file for it.
    const bool dejavu = Capture("fc-list 'DejaVu Sans' file | grep -q .").status == 0;
    for (int page = 1; page <= 2; ++page) {
        const std::string text = file.page_text(page);
        EXPECT_NE(text.find("Resource font"), std::string::npos) << page << ": " << text;
        EXPECT_NE(text.find("Core font"), std::string::npos) << page << ": " << text;
        EXPECT_EQ(text.find("Installed face") != std::string::npos, dejavu) << page << ": " << text;
    }
}

}  // namespace

#pragma once
// Helpers of the wrapper tests: a scratch folder, files built with the
// interpreter and qpdf, and the checking tools.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_util.h"

namespace stamp_test {

namespace fs = std::filesystem;

using qm_test_util::CommandResult;

// Runs a shell command; its standard output (errors are dropped).
inline CommandResult RunCommand(const std::string& command)
{
    return qm_test_util::Capture(command + " 2>/dev/null");
}

inline std::string Quote(const fs::path& path) { return qm_test_util::ShellQuote(path.string()); }

inline std::string ReadBytes(const fs::path& path) { return qm_test_util::ReadWholeFile(path); }

inline void WriteBytes(const fs::path& path, const std::string& bytes)
{
    qm_test_util::WriteWholeFile(path, bytes);
}

// A word found by pdftotext -bbox: its text and box in the coordinates of
// the page as shown (origin top left, y downwards).
struct Word {
    std::string text;
    double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

inline std::string Unescape(std::string s)
{
    const std::pair<const char*, const char*> entities[] = {
        {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
    for (const auto& [from, to] : entities) {
        for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1))
            s.replace(at, std::strlen(from), to);
    }
    return s;
}

// The words of pdftotext -bbox output.
inline std::vector<Word> ParseWords(const std::string& bbox)
{
    std::vector<Word> words;
    const std::regex re(
        R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(bbox.begin(), bbox.end(), re); it != std::sregex_iterator();
         ++it) {
        Word w;
        w.x_min = std::stod((*it)[1]);
        w.y_min = std::stod((*it)[2]);
        w.x_max = std::stod((*it)[3]);
        w.y_max = std::stod((*it)[4]);
        w.text = Unescape((*it)[5]);
        words.push_back(w);
    }
    return words;
}

inline std::vector<Word> Words(const fs::path& pdf, int page, const std::string& password = {})
{
    const std::string pw = password.empty() ? "" : " -upw " + password;
    const std::string p = std::to_string(page);
    return ParseWords(RunCommand("pdftotext -cropbox -bbox" + pw + " -f " + p + " -l " + p + " " +
                                 Quote(pdf) + " -")
                          .output);
}

// The words of every page, from one run of pdftotext.
inline std::vector<std::vector<Word>> PageWords(const fs::path& pdf)
{
    const std::string bbox = RunCommand("pdftotext -cropbox -bbox " + Quote(pdf) + " -").output;
    std::vector<std::vector<Word>> pages;
    for (std::size_t at = bbox.find("<page "); at != std::string::npos;) {
        const std::size_t next = bbox.find("<page ", at + 1);
        pages.push_back(ParseWords(bbox.substr(at, next == std::string::npos ? next : next - at)));
        at = next;
    }
    return pages;
}

inline const Word* FindWord(const std::vector<Word>& words, const std::string& text)
{
    for (const Word& w : words)
        if (w.text == text)
            return &w;
    return nullptr;
}

// A page rendered in grey at 30 dpi.
struct GreyPage {
    int width = 0;
    int height = 0;
    std::string pixels;
};

inline GreyPage RenderGrey(const fs::path& pdf, int page)
{
    const fs::path prefix = pdf.string() + "-grey";
    RunCommand("pdftoppm -gray -r 30 -singlefile -f " + std::to_string(page) + " -l " +
               std::to_string(page) + " " + Quote(pdf) + " " + Quote(prefix));
    const std::string bytes = ReadBytes(prefix.string() + ".pgm");
    GreyPage g;
    std::istringstream in(bytes);
    std::string magic;
    int max = 0;
    in >> magic >> g.width >> g.height >> max;
    in.get();
    if (in)
        g.pixels = bytes.substr(static_cast<std::size_t>(in.tellg()));
    return g;
}

// The pixels that differ between two renderings of a page within a word's
// box (in points, from the top left).
inline std::size_t InkChangedWithin(const GreyPage& before, const GreyPage& after, const Word& w)
{
    if (before.width != after.width || before.height != after.height ||
        before.pixels.size() != after.pixels.size() ||
        before.pixels.size() != static_cast<std::size_t>(before.width) * before.height)
        return 0;
    const auto px = [](double points) { return static_cast<int>(points * 30 / 72); };
    std::size_t changed = 0;
    for (int y = std::max(px(w.y_min), 0); y <= std::min(px(w.y_max), before.height - 1); ++y)
        for (int x = std::max(px(w.x_min), 0); x <= std::min(px(w.x_max), before.width - 1); ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * before.width + x;
            changed += before.pixels[at] != after.pixels[at] ? 1 : 0;
        }
    return changed;
}

// How often `what` stands in `text` (overlapping places count).
inline std::size_t CountOf(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

inline bool QpdfCheck(const fs::path& pdf, const std::string& password = {})
{
    const std::string pw = password.empty() ? "" : " --password=" + password;
    return RunCommand("qpdf" + pw + " --check " + Quote(pdf)).status == 0;
}

inline std::string PdfInfo(const fs::path& pdf, const std::string& password = {})
{
    const std::string pw = password.empty() ? "" : " -opw " + password;
    return RunCommand("pdfinfo -enc UTF-8" + pw + " " + Quote(pdf)).output;
}

// The pixels of page 1 rendered in grey at 30 dpi (the header left out).
inline std::string PagePixels(const fs::path& pdf, const std::string& password = {})
{
    const fs::path prefix = pdf.string() + "-ink";
    RunCommand("pdftoppm -gray -r 30 -singlefile -f 1 -l 1" +
               (password.empty() ? std::string() : " -upw " + password) + " " + Quote(pdf) + " " +
               Quote(prefix));
    const std::string image = ReadBytes(prefix.string() + ".pgm");
    const std::size_t header = image.find("255\n");
    return header == std::string::npos ? std::string() : image.substr(header + 4);
}

// Its dark pixels.
inline std::size_t DarkPixels(const fs::path& pdf, const std::string& password = {})
{
    const std::string image = PagePixels(pdf, password);
    return static_cast<std::size_t>(std::count_if(
        image.begin(), image.end(), [](char p) { return static_cast<unsigned char>(p) < 128; }));
}

// An RGB image from pdftoppm at 72 dpi.
struct Raster {
    int width = 0;
    int height = 0;
    std::string pixels;
    bool Red(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return false;
        const auto* p = reinterpret_cast<const unsigned char*>(pixels.data()) +
            3 * (std::size_t(y) * width + x);
        return p[0] > 200 && p[1] < 80 && p[2] < 80;
    }
};

// The box holding every red pixel of a raster; empty when there is none.
struct RedBox {
    int x_min = 1 << 30, y_min = 1 << 30, x_max = -1, y_max = -1;
    bool empty() const { return x_max < 0; }
};

inline RedBox FindRed(const Raster& r)
{
    RedBox b;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            if (r.Red(x, y)) {
                b.x_min = std::min(b.x_min, x);
                b.x_max = std::max(b.x_max, x);
                b.y_min = std::min(b.y_min, y);
                b.y_max = std::max(b.y_max, y);
            }
    return b;
}

// Runs `body` in a child whose files may not grow beyond `limit` bytes;
// the child's exit code is returned.
template <typename F>
int WithFileSizeLimit(rlim_t limit, F body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit r{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &r);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A scratch folder per test, removed afterwards.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "qm-stamp-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

public:
    fs::path Path(const std::string& name) const { return dir_ / name; }

    // A PDF file from the interpreter: `pages` pages of the given size, each
    // showing "Page n"; `white` paints each page white first (an opaque page).
    fs::path MakePdf(const std::string& name, int pages, int width = 612, int height = 792,
                     bool white = false)
    {
        std::ostringstream ps;
        ps << "%!PS\n<< /PageSize [" << width << " " << height << "] >> setpagedevice\n"
           << "/Helvetica findfont 24 scalefont setfont\n"
           << "1 1 " << pages << " { "
           << (white ? "1 setgray 0 0 " + std::to_string(width) + " " + std::to_string(height) +
                       " rectfill 0 setgray "
                     : std::string())
           << "72 72 moveto (Page ) show 3 string cvs show showpage } for\n";
        const fs::path src = Path(name + ".ps");
        WriteBytes(src, ps.str());
        const fs::path pdf = Path(name);
        const auto r = RunCommand(
            "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=" + Quote(pdf) + " " +
            Quote(src));
        EXPECT_EQ(r.status, 0) << "gs failed for " << name;
        return pdf;
    }

    // Where Content() leaves the file in QDF form.
    fs::path QdfPath() const { return Path("qdf.pdf"); }

    // The file in qpdf's QDF form (streams uncompressed), as text.
    std::string Content(const fs::path& pdf)
    {
        RunCommand("qpdf --qdf --object-streams=disable " + Quote(pdf) + " " + Quote(QdfPath()));
        return ReadBytes(QdfPath());
    }

    // qpdf with the given arguments from `in` to a new file.
    fs::path Qpdf(const fs::path& in, const std::string& name, const std::string& args)
    {
        const fs::path out = Path(name);
        const auto r =
            RunCommand("qpdf --allow-weak-crypto " + args + " " + Quote(in) + " " + Quote(out));
        EXPECT_TRUE(r.status == 0 || r.status == 3) << "qpdf failed: " << args;
        return out;
    }

    // A one-page file written by hand: `pages_extra` goes into the page tree
    // node, `page_extra` into the page (with a /MediaBox unless it has one);
    // qpdf writes it with a proper cross-reference table.
    fs::path HandPdf(const std::string& name, const std::string& pages_extra,
                     const std::string& page_extra)
    {
        const std::string content = "BT /F1 12 Tf 72 72 Td (Hand) Tj ET";
        std::ostringstream s;
        s << "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
          << "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 " << pages_extra << " >> endobj\n"
          << "3 0 obj << /Type /Page /Parent 2 0 R "
          << (page_extra.find("/MediaBox") == std::string::npos ? "/MediaBox [0 0 612 792] " : "")
          << page_extra << " /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >> endobj\n"
          << "4 0 obj << /Length " << content.size() << " >> stream\n"
          << content << "\nendstream endobj\n"
          << "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
          << "trailer << /Root 1 0 R /Size 6 >>\n%%EOF\n";
        const fs::path raw = Path(name + ".raw");
        WriteBytes(raw, s.str());
        return Qpdf(raw, name, "--object-streams=disable");
    }

    // Page `page` rendered at 72 dpi.
    Raster Render(const fs::path& pdf, int page)
    {
        const fs::path base = Path("render");
        RunCommand("pdftoppm -r 72 -singlefile -f " + std::to_string(page) + " -l " +
                   std::to_string(page) + " " + Quote(pdf) + " " + Quote(base));
        const std::string bytes = ReadBytes(Path("render.ppm"));
        Raster r;
        std::istringstream in(bytes);
        std::string magic;
        int max = 0;
        in >> magic >> r.width >> r.height >> max;
        in.get();
        r.pixels = bytes.substr(static_cast<std::size_t>(in.tellg()));
        return r;
    }

    fs::path dir_;
};

}  // namespace stamp_test

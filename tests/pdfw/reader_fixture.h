#pragma once
// The reader tests' fixture: a scratch folder with input files made by the
// interpreter and qpdf, and what qpdf reports about a file's trailer.

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pdfw/pdfw_test_util.h"

namespace reader_test {

namespace fs = std::filesystem;

using pdfw_test::CommandResult;
using pdfw_test::quote;
using pdfw_test::read_file;
using pdfw_test::write_file;

// Runs a shell command; its standard output is returned (its error output
// is dropped unless the command redirects it itself).
inline CommandResult run(const std::string& command)
{
    return pdfw_test::capture(command.find("2>") != std::string::npos ? command
                                                                      : command + " 2>/dev/null");
}

inline std::string hexDecode(const std::string& hex)
{
    std::string out;
    int high = -1;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            continue;
        if (high < 0) {
            high = v;
        } else {
            out += static_cast<char>(high * 16 + v);
            high = -1;
        }
    }
    if (high >= 0)
        out += static_cast<char>(high * 16);
    return out;
}

inline std::string hexEncode(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// PostScript text of a document with the given number of pages, each
// showing "Page n", and a document title.
inline std::string pagesPostScript(int pages, const std::string& extra = {})
{
    std::ostringstream ps;
    ps << "%!PS\n[ /Title (Hello Key) /DOCINFO pdfmark\n"
       << extra << "/Helvetica findfont 24 scalefont setfont\n"
       << "1 1 " << pages << " { 72 700 moveto (Page ) show 3 string cvs show showpage } for\n";
    return ps.str();
}

// A scratch folder per test, removed afterwards.
class ReaderTest : public ::testing::Test {
private:
    pdfw_test::ScratchDir scratch_;

public:
    fs::path path(const std::string& name) const { return dir_ / name; }

    // Makes a PDF file with the PostScript interpreter (classic table).
    fs::path makePdf(const std::string& name, int pages, const std::string& extra = {})
    {
        const fs::path ps = path(name + ".ps");
        write_file(ps, pagesPostScript(pages, extra));
        const fs::path pdf = path(name);
        const auto r =
            run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=" + quote(pdf) +
                " " + quote(ps));
        EXPECT_EQ(r.status, 0) << "gs failed for " << name;
        return pdf;
    }

    // Runs qpdf with the given arguments between input and output.
    fs::path qpdf(const fs::path& in, const std::string& name, const std::string& args)
    {
        const fs::path out = path(name);
        const auto r = run("qpdf --allow-weak-crypto " + args + " " + quote(in) + " " + quote(out));
        EXPECT_TRUE(r.status == 0 || r.status == 3) << "qpdf failed: " << args;
        return out;
    }

    const fs::path dir_ = scratch_.path();
};

// Trailer of a file as qpdf shows it.
inline std::string qpdfTrailer(const fs::path& pdf, const std::string& password = {})
{
    std::string pw = password.empty() ? "" : " --password=" + password;
    return run("qpdf" + pw + " --show-object=trailer " + quote(pdf)).output;
}

// A string as qpdf shows it: "<hex>", or "(literal)" for one that is
// mostly printable, with escapes.
inline std::string qpdfStringBytes(const std::string& shown)
{
    if (shown.front() == '<')
        return hexDecode(shown.substr(1, shown.size() - 2));
    std::string bytes;
    for (std::size_t i = 1; i + 1 < shown.size(); ++i) {
        if (shown[i] != '\\') {
            bytes += shown[i];
            continue;
        }
        const char e = shown[++i];
        if (e >= '0' && e <= '7') {
            int value = 0;
            for (int k = 0; k < 3 && shown[i] >= '0' && shown[i] <= '7'; ++k, ++i)
                value = value * 8 + (shown[i] - '0');
            --i;
            bytes += static_cast<char>(value);
            continue;
        }
        const std::string from = "nrtbf", to = "\n\r\t\b\f";
        const std::size_t at = from.find(e);
        bytes += at == std::string::npos ? e : to[at];
    }
    return bytes;
}

// The strings of the trailer's /ID, decoded.
inline std::vector<std::string> qpdfIds(const fs::path& pdf, const std::string& password = {})
{
    std::vector<std::string> ids;
    const std::string trailer = qpdfTrailer(pdf, password);
    static const std::string string = R"((<[0-9a-f]*>|\((?:[^\\)]|\\.)*\)))";
    std::smatch m;
    if (std::regex_search(trailer, m, std::regex("/ID \\[ " + string + " " + string + " \\]"))) {
        ids.push_back(qpdfStringBytes(m[1]));
        ids.push_back(qpdfStringBytes(m[2]));
    }
    return ids;
}

// Number of the object a trailer key refers to, or -1.
inline int qpdfTrailerRef(const fs::path& pdf, const std::string& key,
                          const std::string& password = {})
{
    std::smatch m;
    const std::string trailer = qpdfTrailer(pdf, password);
    if (std::regex_search(trailer, m, std::regex("/" + key + R"( (\d+) \d+ R)")))
        return std::stoi(m[1]);
    return -1;
}

// Appends an incremental update that only adds a classic cross-reference
// section and a trailer (with the given extra trailer entries) after the
// file's last section.
inline void appendClassicUpdate(const fs::path& pdf, const std::string& trailerExtra,
                                const std::string& password = {})
{
    std::string bytes = read_file(pdf);
    std::smatch m;
    std::string text = bytes;
    std::regex startxref(R"(startxref\s+(\d+))");
    std::string prev;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), startxref);
         it != std::sregex_iterator(); ++it)
        prev = (*it)[1];
    const std::string trailer = qpdfTrailer(pdf, password);
    std::string size, root;
    if (std::regex_search(trailer, m, std::regex(R"(/Size (\d+))")))
        size = m[1];
    if (std::regex_search(trailer, m, std::regex(R"(/Root (\d+ \d+ R))")))
        root = m[1];
    if (bytes.empty() || bytes.back() != '\n')
        bytes += '\n';
    const std::size_t offset = bytes.size();
    bytes += "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size " + size + " /Root " + root +
        " /Prev " + prev + " " + trailerExtra + " >>\nstartxref\n" + std::to_string(offset) +
        "\n%%EOF\n";
    write_file(pdf, bytes);
}

// A PDF file written from object bodies (object i + 1 is objects[i]) after
// `header`, with a correct classic cross-reference table and a trailer of
// /Size, "/Root 1 0 R" and `trailerEntries`; `end` follows the "%%EOF".
inline std::string classicPdf(const std::vector<std::string>& objects, const std::string& header,
                              const std::string& trailerEntries, const std::string& end)
{
    std::string out = header;
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " +
        trailerEntries + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF" + end;
    return out;
}

// A file readers show only after they rebuilt its table or read its
// trailer or an object past where it seems to end, and a word they show in
// it.
struct RepairedFile {
    const char* name;
    std::string bytes;
    std::string shown;
};

inline std::vector<RepairedFile> filesReadersRepair()
{
    const auto stream = [](const std::string& text) {
        return "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream";
    };
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    // The page's resources at generation 1 in their header and reference,
    // listed at 0 in the table: readers rebuild the table to find them.
    std::string generation = classicPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
         "/Resources 6 1 R >>",
         stream("BT /F1 24 Tf 72 700 Td (Original) Tj ET"), font, "<< /Font << /F1 5 0 R >> >>"},
        "%PDF-1.4\n", "", "\n");
    generation.replace(generation.find("\n6 0 obj"), 8, "\n6 1 obj");
    // A trailer key without a value: readers take the ">>" for it and read
    // the dictionary on to the end of the file, and past it once something
    // is appended. The catalog begins on the header line, where no rebuilt
    // table finds it.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"};
    for (const char* content : {"5 0 R", "6 0 R"})
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                          std::string(content) + " /Resources << /Font << /F1 7 0 R >> >> >>");
    for (const char* name : {"PageOne", "PageTwo"})
        objects.push_back(stream("BT /F1 24 Tf 72 700 Td (" + std::string(name) + ") Tj ET"));
    objects.push_back(font);
    // A dictionary or array that never closes, in the font or in the
    // resources the page names, as the file's last object: readers read it
    // on to the end of the file, and into whatever is appended.
    const auto unclosed = [&](const std::string& resources, const std::string& last) {
        return classicPdf(
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources " +
                 resources + " >>",
             stream("BT /F1 24 Tf 72 700 Td (Original) Tj ET"),
             resources == "6 0 R" ? font : "<< /Font << /F1 6 0 R >> >>", last},
            "%PDF-1.4\n", "", "\n");
    };
    const std::string open_font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica ";
    return {
        {"generation the table does not list", generation, "Original"},
        {"trailer key without a value", classicPdf(objects, "%PDF-1.4 ", "/Info", "\n"), "PageTwo"},
        {"font dictionary that never closes", unclosed("5 0 R", open_font + "/X << /A 1"),
         "Original"},
        {"font array that never closes", unclosed("5 0 R", open_font + "/X [1 2"), "Original"},
        {"resources that never close", unclosed("6 0 R", "<< /Font << /F1 5 0 R >> /X << /A 1"),
         "Original"},
    };
}

// The objects of two pages showing "Original" and "Second" under a root
// that gives them a landscape media box (842 x 595), /Rotate 90 and the
// font /F1 (object 5): readers show page 1 as 842 x 595 pts, rotated 90.
// `entries` are added to the first page; `more` become objects 9 and on.
inline std::vector<std::string> inheritingPageObjects(const std::string& entries,
                                                      const std::vector<std::string>& more = {})
{
    const auto stream = [](const std::string& data) {
        return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 7 0 R] /Count 2 /MediaBox [0 0 842 595] /Rotate 90 "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /Contents 4 0 R " + entries + " >>",
        stream("BT /F1 24 Tf 72 300 Td (Original) Tj ET"),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Title (Old title) >>",
        "<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>",
        stream("BT /F1 24 Tf 72 300 Td (Second) Tj ET"),
    };
    objects.insert(objects.end(), more.begin(), more.end());
    return objects;
}

// Those objects in a file with a classic table.
inline std::string inheritingPages(const std::string& entries,
                                   const std::vector<std::string>& more = {})
{
    return classicPdf(inheritingPageObjects(entries, more), "%PDF-1.4\n", "/Info 6 0 R", "\n");
}

// Inheritable entries of a page that readers pass over (null, naming
// nothing, of another kind, given again), taking the value the page tree
// gives instead: the first page of inheritingPages() with them.
struct PassedOverEntries {
    const char* name;
    std::string entries;
    std::vector<std::string> more;
};

inline std::vector<PassedOverEntries> passedOverEntries()
{
    return {
        {"resources null", "/Resources null", {}},
        {"resources naming null", "/Resources 9 0 R", {"null"}},
        {"resources naming no object", "/Resources 19 0 R", {}},
        {"resources an array", "/Resources [9 0 R]", {"<< /Font << /F1 5 0 R >> >>"}},
        {"media box null", "/MediaBox null", {}},
        {"media box of three numbers", "/MediaBox [0 0 612]", {}},
        {"media box a name", "/MediaBox /Letter", {}},
        {"media box naming null", "/MediaBox 9 0 R", {"null"}},
        {"crop box null", "/CropBox null", {}},
        {"rotation null", "/Rotate null", {}},
        {"rotation a real", "/Rotate 180.0", {}},
        {"rotation a name", "/Rotate /R90", {}},
        {"all four null", "/Resources null /MediaBox null /CropBox null /Rotate null", {}},
        // A key given twice: readers take the last.
        {"resources null, then given",
         "/Resources null /Resources << /Font << /F1 5 0 R >> >>",
         {}},
        {"resources given, then null",
         "/Resources << /Font << /F1 5 0 R >> >> /Resources null",
         {}},
        {"media box given, then null", "/MediaBox [0 0 500 500] /MediaBox null", {}},
    };
}

// Inherited boxes and rotations that readers resolve on the page in their
// own way: a crop box wider or taller than the page's media box takes the
// media box's range there, a /Rotate that is no right angle stands. The
// first page of inheritingPages() with the root's "/MediaBox [0 0 842 595]
// /Rotate 90" replaced by `root` and `page` added to the page shows `size`
// pts and rotation `rotate`.
struct InheritedGeometry {
    const char* name;
    std::string root;
    std::string page;
    std::string size;
    int rotate;
};

inline std::vector<InheritedGeometry> inheritedGeometry()
{
    return {
        {"crop box larger than the page's media box",
         "/MediaBox [0 0 842 595] /Rotate 90 /CropBox [0 4 400 450]", "/MediaBox [0 0 300 300]",
         "300 x 300", 90},
        {"crop box taller than the media box", "/MediaBox [0 0 842 595] /CropBox [10 20 400 900]",
         "", "390 x 595", 0},
        {"rotation no right angle", "/MediaBox [0 0 842 595] /Rotate 10", "", "842 x 595", 10},
        {"rotation past a right angle", "/MediaBox [0 0 842 595] /Rotate 100", "", "842 x 595",
         100},
    };
}

// Those objects.
inline std::vector<std::string> inheritedGeometryObjects(const InheritedGeometry& c)
{
    std::vector<std::string> objects = inheritingPageObjects(c.page);
    const std::string from = "/MediaBox [0 0 842 595] /Rotate 90";
    objects[1].replace(objects[1].find(from), from.size(), c.root);
    return objects;
}

// Page 1 of `pdf` shows as that of inheritingPages() does: its text, 842 x
// 595 pts, rotated 90, or `size` and `rotate` when given; and, when
// `written`, the file checks clean (no key given twice).
inline void expectInheritedPageOne(const fs::path& pdf, bool written = true,
                                   const std::string& size = "842 x 595", int rotate = 90)
{
    const auto check = run("qpdf --check " + quote(pdf) + " 2>&1");
    if (written) {
        EXPECT_EQ(check.status, 0) << check.output;
    }
    const std::string info = run("pdfinfo -f 1 -l 1 " + quote(pdf) + " 2>&1").output;
    EXPECT_TRUE(std::regex_search(info, std::regex("Page +1 size: +" + size + " pts"))) << info;
    EXPECT_TRUE(
        std::regex_search(info, std::regex("Page +1 rot: +" + std::to_string(rotate) + "\\n")))
        << info;
    const std::string text = run("pdftotext -f 1 -l 1 " + quote(pdf) + " - 2>&1").output;
    EXPECT_NE(text.find("Original"), std::string::npos) << text;
}

// A file with a hybrid update: three pages of 300 x 400, 400 x 300 and
// 612 x 792 pts in a classic file, then an update whose classic section
// lists nothing and whose trailer names a cross-reference stream by
// /XRefStm. That stream (with /W and /Index) gives the new places of the
// catalog, of page two and of the font of pages one and two, held in an
// object stream, and of page two's new content. Readers show "First page
// words", "Second page moved" in Courier and "Third page words". When
// `listedElsewhere`, the stream's own entry gives the offset of object 1's
// header, as some writers leave it: readers read the stream as a section,
// never as an object.
inline std::string hybridUpdatePdf(bool listedElsewhere = false)
{
    const auto stream = [](const std::string& text) {
        return "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream";
    };
    const auto page = [](const std::string& box, int contents, int font) {
        return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + box + "] /Contents " +
            std::to_string(contents) + " 0 R /Resources << /Font << /F1 " + std::to_string(font) +
            " 0 R >> >> >>";
    };
    const auto shows = [](const std::string& words) {
        return "BT /F1 20 Tf 20 200 Td (" + words + ") Tj ET";
    };
    std::string out = classicPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                  "<< /Type /Pages /Kids [3 0 R 6 0 R 8 0 R] /Count 3 >>",
                                  page("300 400", 4, 5), stream(shows("First page words")),
                                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                  page("400 300", 7, 5), stream(shows("Second page words")),
                                  page("612 792", 9, 10), stream(shows("Third page words")),
                                  "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
                                  "<< /Title (Hybrid) >>"},
                                 "%PDF-1.5\n", "/Info 11 0 R", "\n");
    const std::size_t last = out.rfind("startxref\n") + 10;
    const std::string prev = out.substr(last, out.find('\n', last) - last);
    // Objects 12 (page two's content), 13 (the object stream), 14 (the
    // cross-reference stream).
    const std::size_t content = out.size();
    out += "12 0 obj\n" + stream(shows("Second page moved")) + "\nendobj\n";
    const std::vector<std::pair<int, std::string>> held = {
        {1, "<< /Type /Catalog /Pages 2 0 R /PageMode /UseNone >>"},
        {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"},
        {6, page("400 300", 12, 5)},
    };
    std::string numbers, bodies;
    for (const auto& [num, body] : held) {
        numbers += std::to_string(num) + " " + std::to_string(bodies.size()) + " ";
        bodies += body + "\n";
    }
    const std::size_t objects = out.size();
    out += "13 0 obj\n<< /Type /ObjStm /N " + std::to_string(held.size()) + " /First " +
        std::to_string(numbers.size()) + " /Length " +
        std::to_string(numbers.size() + bodies.size()) + " >>\nstream\n" + numbers + bodies +
        "\nendstream\nendobj\n";
    const std::size_t xref = out.size();
    std::string rows;
    const auto row = [&rows](int type, std::size_t field, int third) {
        rows += static_cast<char>(type);
        for (int shift = 24; shift >= 0; shift -= 8)
            rows += static_cast<char>((field >> shift) & 0xFF);
        rows += static_cast<char>(third);
    };
    // /Index [1 1 5 2 12 3]: objects 1, 5, 6, 12, 13 and 14.
    row(2, 13, 0);
    row(2, 13, 1);
    row(2, 13, 2);
    row(1, content, 0);
    row(1, objects, 0);
    row(1, listedElsewhere ? out.find("1 0 obj") : xref, 0);
    out += "14 0 obj\n<< /Type /XRef /Size 15 /W [1 4 1] /Index [1 1 5 2 12 3] /Length " +
        std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\n";
    const std::size_t section = out.size();
    out += "xref\n0 0\ntrailer\n<< /Size 15 /Root 1 0 R /Info 11 0 R /Prev " + prev + " /XRefStm " +
        std::to_string(xref) + " >>\nstartxref\n" + std::to_string(section) + "\n%%EOF\n";
    return out;
}

// Gives object `num` of a qdf file's text generation 1: in its header, in
// every reference and in its classic table entry. All lengths stay the same.
inline void setGenerationOne(std::string& text, int num)
{
    const std::string n = std::to_string(num);
    const std::string from = n + " 0 R", to = n + " 1 R";
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
        if (at > 0 && !std::isdigit(static_cast<unsigned char>(text[at - 1])))
            text.replace(at, from.size(), to);
    const auto at = text.find("\n" + n + " 0 obj");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, n.size() + 7, "\n" + n + " 1 obj");
    const auto table = text.rfind("\nxref\n");
    ASSERT_NE(table, std::string::npos);
    const auto first = text.find('\n', table + 6) + 1;
    const std::size_t entry = first + static_cast<std::size_t>(num) * 20;
    ASSERT_EQ(text.compare(entry + 10, 7, " 00000 "), 0);
    text.replace(entry + 11, 5, "00001");
}

}  // namespace reader_test

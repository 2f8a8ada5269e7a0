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

// The hexadecimal strings of the trailer's /ID, decoded.
inline std::vector<std::string> qpdfIds(const fs::path& pdf, const std::string& password = {})
{
    std::vector<std::string> ids;
    const std::string trailer = qpdfTrailer(pdf, password);
    std::smatch m;
    if (std::regex_search(trailer, m, std::regex(R"(/ID \[ <([0-9a-f]*)> <([0-9a-f]*)> \])"))) {
        ids.push_back(hexDecode(m[1]));
        ids.push_back(hexDecode(m[2]));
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
// trailer past where it seems to end, and a word they show in it.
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
    return {
        {"generation the table does not list", generation, "Original"},
        {"trailer key without a value", classicPdf(objects, "%PDF-1.4 ", "/Info", "\n"), "PageTwo"},
    };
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

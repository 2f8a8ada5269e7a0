// Helpers of the font tests: a memory document that records its error
// reports.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pdfw/core/doc_internal.h"
#include "pdfw/fonts/font_manager.h"
#include "pdfw_test_util.h"

namespace fonts_test {

using Report = std::pair<int, std::string>;

inline std::vector<Report>& reports()
{
    static std::vector<Report> r;
    return r;
}

inline void record_report(PdfwDoc*, int code, const char* message)
{
    reports().emplace_back(code, message);
}

using pdfw_test::DocPtr;

// A document writing to memory, in the document state.
inline DocPtr memory_doc(int compatibility = 14)
{
    reports().clear();
    DocPtr doc(pdfw_new_ex(record_report, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(pdfw_open_file(doc.get(), nullptr), 1);
    doc->compatibility = compatibility;
    doc->output.taken = true;  // the tests read the buffer, nobody takes it
    return doc;
}

using pdfw_test::written;

inline bool has_code(int code)
{
    for (const Report& r : reports())
        if (r.first == code)
            return true;
    return false;
}

// Runs an internal writer step the way a public call does.
template <class F>
bool run_step(PdfwDoc* doc, F&& body)
{
    return pdfw_guard(doc, false, false, [&] {
        body();
        return true;
    });
}

inline const char* kUrwDir = "/usr/share/fonts/type1/urw-base35";

// NimbusSans-Regular from its URW AFM file, found with the winansi encoding:
// its index in the document's font table, or negative.
inline int find_urw_sans(PdfwDoc* doc)
{
    pdfw_add_resource(doc, "FontAFM", "NimbusSans-Regular",
                      std::string(kUrwDir) + "/NimbusSans-Regular.afm");
    return pdfw_findfont(doc, "NimbusSans-Regular", "winansi", 0);
}
inline const char* kPfbDir = "/usr/share/fonts/X11/Type1";

// pdffonts rows: name, type words, encoding, emb.
struct FontRow {
    std::string name, type, encoding, emb;
};

inline std::vector<FontRow> pdffonts(const std::string& path)
{
    std::string out;
    EXPECT_EQ(pdfw_test::run("pdffonts '" + path + "'", &out), 0) << out;
    std::vector<FontRow> rows;
    std::istringstream in(out);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);  // header and rule
    const std::vector<std::string> types = {"CID Type 0", "CID Type 0C", "CID TrueType",
                                            "Type 1",     "Type 1C",     "TrueType"};
    while (std::getline(in, line)) {
        FontRow r;
        std::istringstream words(line);
        words >> r.name;
        std::string rest;
        std::getline(words, rest);
        rest.erase(0, rest.find_first_not_of(' '));
        for (const std::string& t : types)
            if (rest.rfind(t + " ", 0) == 0 && t.size() >= r.type.size())
                r.type = t;
        rest.erase(0, r.type.size());
        std::istringstream fields(rest);
        std::string emb, sub, uni;
        fields >> r.encoding >> emb >> sub >> uni;
        r.emb = emb;
        rows.push_back(r);
    }
    return rows;
}

inline void expect_sound(const std::string& path)
{
    std::string out;
    EXPECT_EQ(pdfw_test::run("qpdf --check '" + path + "'", &out), 0) << out;
    EXPECT_NE(out.find("No syntax or stream encoding errors"), std::string::npos) << out;
    EXPECT_EQ(pdfw_test::pdftoppm("-r 30 -gray", path, path + "-img", &out), 0) << out;
    EXPECT_EQ(out, "");
}

inline std::string text_of(const std::string& path)
{
    std::string out;
    EXPECT_EQ(pdfw_test::run("pdftotext -enc UTF-8 '" + path + "' -", &out), 0) << out;
    return out;
}

// Pixels darker than mid-grey on the first page rendered at 40 dpi.
inline size_t dark_pixels(const std::string& path)
{
    const std::string prefix = path + "-ink";
    std::string out;
    EXPECT_EQ(
        pdfw_test::run("pdftoppm -gray -r 40 -f 1 -l 1 -singlefile '" + path + "' '" + prefix + "'",
                       &out),
        0)
        << out;
    const std::string pgm = pdfw_test::read_file(prefix + ".pgm");
    // "P5\n<w> <h>\n255\n" then the pixels.
    size_t pos = 0;
    for (int fields = 0; fields < 4 && pos < pgm.size(); ++fields) {
        while (pos < pgm.size() && std::isspace(static_cast<unsigned char>(pgm[pos])))
            ++pos;
        while (pos < pgm.size() && !std::isspace(static_cast<unsigned char>(pgm[pos])))
            ++pos;
    }
    size_t dark = 0;
    for (size_t i = pos + 1; i < pgm.size(); ++i)
        dark += static_cast<unsigned char>(pgm[i]) < 128 ? 1 : 0;
    return dark;
}

}  // namespace fonts_test

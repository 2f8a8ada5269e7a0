#pragma once
// Helpers of the update tests: small classic files written by hand, and the
// update the application makes of a converted file.

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "pdfw/core/context.h"
#include "pdfw/pdfw.h"
#include "pdfw/pdfw_text_update.h"
#include "stamp_files.h"
#include "tests/pdfw/reader_fixture.h"
#include "tests/tools/application_update.h"

namespace stamp_test {

// A classic file from object bodies (object i + 1 is objects[i]), its
// table listing each at generation 0, and "/Root 1 0 R" and the trailer
// entries given.
inline std::string ClassicPdf(const std::vector<std::string>& objects, const std::string& trailer)
{
    return reader_test::classicPdf(objects, "%PDF-1.4\n", trailer, "\n");
}

inline constexpr char kPageText[] = "BT /F1 24 Tf 20 200 Td (Hand made) Tj ET";

// Objects 1 to 6: catalog, page tree, page (with `page_extra` and the
// resources given), its content, a font, an information dictionary;
// `more` become objects 7 and on.
inline std::vector<std::string>
HandObjects(const std::string& page_extra = {},
            const std::string& resources = "<< /Font << /F1 5 0 R >> >>",
            const std::vector<std::string>& more = {}, const std::string& pages_extra = {})
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 " + pages_extra + " >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 4 0 R " + page_extra +
            (resources.empty() ? "" : " /Resources " + resources) + " >>",
        "<< /Length " + std::to_string(std::strlen(kPageText)) + " >>\nstream\n" + kPageText +
            "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Title (Old title) /Author (Someone) >>",
    };
    objects.insert(objects.end(), more.begin(), more.end());
    return objects;
}

using Outcome = ApplicationUpdateResult;

// Opens, sets the title "New title", stamps every page with "STAMPED",
// saves: what the application does with a converted file.
inline Outcome Update(const fs::path& pdf, const char* user = nullptr)
{
    return ApplicationUpdate(pdf.c_str(), user, "New title", "STAMPED");
}

// A page of `width` by `height` showing "INSERTED" at (72, `y`), added under
// the file's page root at text level; the catalog is written again with an
// open action to the file's first page.
inline bool AppendPageAtTextLevel(const fs::path& pdf, double width, double height, double y)
{
    PdfwDoc* doc = pdfw_new();
    if (pdfw_raw_open_for_page_append(doc, pdf.c_str()) != 1) {
        pdfw_delete(doc);
        return false;
    }
    bool ok = pdfw_begin_page(doc, width, height, 0) == 1;
    if (ok) {
        pdfw_setfont(doc, pdfw_findfont(doc, "Helvetica", "host", 0), 12);
        pdfw_show_xy(doc, "INSERTED", 72, y);
        ok = pdfw_end_page(doc) == 1;
    }
    doc->open_mode = 1;
    doc->open_page = 1;
    return pdfw_close_and_delete(doc) == 1 && ok;
}

inline std::string InfoLine(const std::string& info, const std::string& key)
{
    std::smatch m;
    if (std::regex_search(info, m, std::regex("(^|\n)" + key + ": *([^\n]*)")))
        return m[2];
    return {};
}

}  // namespace stamp_test

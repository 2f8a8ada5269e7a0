// Links: the annotation objects of the four link kinds and their borders,
// the page's /Annots array, links to pages not begun yet, targets in
// encrypted files, and the merge of new links into an existing page's
// /Annots. Files are read back with qpdf and, in-process, with the reading
// library.
#include "pdfw/core/doc_internal.h"
#include "pdfw/reader/reader_globals.h"
#include "pdfw/lex/scan.h"
#include "pdfw/text_update/text_level.h"
#include "fake_crypt.h"
#include "pdfw_test_util.h"

#include <gtest/gtest.h>

#include <poppler/Annot.h>
#include <poppler/Link.h>
#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
#include <poppler/Stream.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

using pdfw_test::count_of;
using pdfw_test::run;

// ---------------------------------------------------------------------------
// Helpers

using pdfw_test::DocPtr;

// A memory document without compression.
DocPtr new_doc()
{
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros need a function returning void.
    // Compression is off so that the tests can find object text as plain bytes.
    DocPtr doc(pdfw_new());
    EXPECT_EQ(pdfw_open_file(doc.get(), nullptr), 1);
    EXPECT_EQ(pdfw_set_value(doc.get(), "compress", 0), 1);
    return doc;
}

// Closes the document and returns the whole memory buffer as a string.
std::string finish(PdfwDoc* doc)
{
    EXPECT_EQ(pdfw_close(doc), 1);
    return pdfw_test::buffer_bytes(doc);
}

// The text of object `number` after its "n 0 obj " through "endobj ".
std::string object_body(const std::string& file, int64_t number)
{
    // The header ends in a blank, so the returned text starts with the blank that the writer puts
    // after "obj ". For example, "12 0 obj  <<...>> endobj " gives " <<...>> endobj ".
    const std::string header = std::to_string(number) + " 0 obj ";
    for (size_t at = file.find(header); at != std::string::npos; at = file.find(header, at + 1)) {
        // A match preceded by a digit belongs to another object. For example, the header for 2
        // also occurs inside "12 0 obj ", and that hit is skipped.
        if (at > 0 && std::isdigit(static_cast<unsigned char>(file[at - 1])))
            continue;
        const size_t from = at + header.size();
        const size_t end = file.find("endobj ", from);
        if (end == std::string::npos)
            return "";
        // end + 7 keeps "endobj " in the result. A missing header or a missing "endobj " both give
        // an empty string.
        return file.substr(from, end + 7 - from);
    }
    return "";
}

// The object numbers in the "/Annots[...]" entry of a page object.
std::vector<int64_t> annots_of(const std::string& page_body)
{
    std::vector<int64_t> numbers;
    const size_t at = page_body.find("/Annots[");
    if (at == std::string::npos)
        return numbers;
    const size_t end = page_body.find(']', at);
    // The cursor starts just past the 8 characters of "/Annots[" and stops at the first ']'.
    PdfwTextCursor cur{std::string_view(page_body).substr(at + 8, end - at - 8), 0};
    while (cur.pos < cur.text.size()) {
        // Reads "n g R" triples as number, then generation. The loop ends at the first number read
        // as 0 or at the end of the text.
        const int64_t n = pdfw_raw_read_int_mem(cur);  // number
        if (n == 0)
            break;
        numbers.push_back(n);
        pdfw_raw_read_int_mem(cur);  // generation
    }
    return numbers;
}

std::unique_ptr<PDFDoc> open_in_memory(const std::string& bytes, const char* password = nullptr)
{
    auto* stream =
        new MemStream(bytes.data(), 0, static_cast<Goffset>(bytes.size()), Object(objNull));
    // With no password the optional stays empty, so the document is opened without a user
    // password.
    std::optional<GooString> user;
    if (password != nullptr)
        user.emplace(password);
    return std::make_unique<PDFDoc>(stream, std::nullopt, user);
}

std::string text_of(const GooString* s) { return s ? s->toStr() : std::string("<none>"); }

// One link as the reading library sees it.
struct ReadLink {
    double rect[4] = {};
    LinkActionKind kind = actionUnknown;
    std::string target;  // URI, or file name of a GoToR or Launch action
    // Stays 0 for a link without a destination.
    int page = 0;        // target page (GoTo: found from the reference; GoToR: the number)
    // Keeps destXYZ when the action has no destination.
    LinkDestKind view = destXYZ;
};

// The reading library exports no type information for its link classes,
// which the sanitizer's dynamic-type check would need.
__attribute__((no_sanitize("vptr"))) std::vector<ReadLink> links_of(PDFDoc& doc, int page)
{
    std::vector<ReadLink> out;
    // Pages are numbered from 1. A link without an action is kept with kind actionUnknown and an
    // empty target.
    std::unique_ptr<Links> links = doc.getPage(page)->getLinks();
    for (AnnotLink* link : links->getLinks()) {
        ReadLink r;
        link->getRect(&r.rect[0], &r.rect[1], &r.rect[2], &r.rect[3]);
        LinkAction* action = link->getAction();
        if (action == nullptr) {
            out.push_back(r);
            continue;
        }
        r.kind = action->getKind();
        const LinkDest* dest = nullptr;
        switch (r.kind) {
        case actionGoTo:
            // The kind read above decides which action subclass this is, and each cast follows
            // that kind.
            dest = static_cast<LinkGoTo*>(action)->getDest();
            break;
        case actionGoToR:
            r.target = text_of(static_cast<LinkGoToR*>(action)->getFileName());
            dest = static_cast<LinkGoToR*>(action)->getDest();
            break;
        case actionURI:
            r.target = static_cast<LinkURI*>(action)->getURI();
            break;
        case actionLaunch:
            r.target = text_of(static_cast<LinkLaunch*>(action)->getFileName());
            break;
        default:
            break;
        }
        if (dest != nullptr) {
            r.view = dest->getKind();
            // A page reference is turned into a page number through the document. Otherwise the
            // page number as written is used. For example, a remote /D[3 /Fit] reads back as page
            // 4, as the remote case below expects.
            r.page = dest->isPageRef() ? doc.findPage(dest->getPageRef()) : dest->getPageNum();
        }
        out.push_back(r);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Bytes of the annotation objects

struct ObjectCase {
    const char* name;
    std::function<void(PdfwDoc*)> add;  // called on page 1 of 1
    const char* body;                   // "{P}" stands for page 1's object number
};

TEST(LinkObjects, BytesPerKindDestinationAndBorder)
{
    // Each case adds one link to a one-page document, followed by the exact text expected for that
    // annotation object. Remote links write their page counted from 0: page 7 gives /D[6 ...] and
    // page 3 gives /D[2 ...].
    const ObjectCase cases[] = {
        {"web, default border",
         [](PdfwDoc* d) { pdfw_add_weblink(d, 100, 100, 200, 120, "http://example.com/"); },
         " <</Rect[100 100 200 120] /A<</S/URI/URI(http://example.com/)>> /Subtype /Link /Type "
         "/Annot >> endobj "},
        {"web, delimiters escaped",
         [](PdfwDoc* d) { pdfw_add_weblink(d, 0, 0, 1, 1, "http://x/a(b)c\\d)"); },
         " <</Rect[0 0 1 1] /A<</S/URI/URI(http://x/a\\(b\\)c\\\\d\\))>> /Subtype /Link /Type "
         "/Annot >> endobj "},
        {"local, no keyword",
         [](PdfwDoc* d) { pdfw_add_locallink(d, 1.5f, 2, 3, 4.25f, 1, nullptr); },
         " <</Subtype/Link /Rect[1.5 2 3 4.25] /Dest[{P} 0 R /XYZ null null 0] /Type /Annot >> "
         "endobj "},
        {"local, retain", [](PdfwDoc* d) { pdfw_add_locallink(d, 0, 0, 1, 1, 1, "retain"); },
         " <</Subtype/Link /Rect[0 0 1 1] /Dest[{P} 0 R /XYZ null null 0] /Type /Annot >> endobj "},
        {"local, fitpage", [](PdfwDoc* d) { pdfw_add_locallink(d, 0, 0, 1, 1, 1, "fitpage"); },
         " <</Subtype/Link /Rect[0 0 1 1] /Dest[{P} 0 R /Fit] /Type /Annot >> endobj "},
        {"local, fitwidth", [](PdfwDoc* d) { pdfw_add_locallink(d, 0, 0, 1, 1, 1, "fitwidth"); },
         " <</Subtype/Link /Rect[0 0 1 1] /Dest[{P} 0 R /FitH 0] /Type /Annot >> endobj "},
        {"local, fitheight", [](PdfwDoc* d) { pdfw_add_locallink(d, 0, 0, 1, 1, 1, "fitheight"); },
         " <</Subtype/Link /Rect[0 0 1 1] /Dest[{P} 0 R /FitV 0] /Type /Annot >> endobj "},
        {"local, fitbbox", [](PdfwDoc* d) { pdfw_add_locallink(d, 0, 0, 1, 1, 1, "fitbbox"); },
         " <</Subtype/Link /Rect[0 0 1 1] /Dest[{P} 0 R /FitB] /Type /Annot >> endobj "},
        {"remote to page 1, no keyword",
         [](PdfwDoc* d) { pdfw_add_pdflink(d, 0, 0, 10, 10, "other.pdf", 1, nullptr); },
         " <</Rect[0 0 10 10] /A <</Type/Action/S/GoToR /D[0 /Fit] /F <</Type/FileSpec "
         "/F(other.pdf) >> >> "
         "/Subtype/Link /Type /Annot >> endobj "},
        {"remote, retain",
         [](PdfwDoc* d) { pdfw_add_pdflink(d, 0, 0, 10, 10, "o.pdf", 7, "retain"); },
         " <</Rect[0 0 10 10] /A <</Type/Action/S/GoToR /D[6 /XYZ null null 0] /F <</Type/FileSpec "
         "/F(o.pdf) >> >> "
         "/Subtype/Link /Type /Annot >> endobj "},
        {"remote, fitwidth",
         [](PdfwDoc* d) { pdfw_add_pdflink(d, 0, 0, 10, 10, "o.pdf", 3, "fitwidth"); },
         " <</Rect[0 0 10 10] /A <</Type/Action/S/GoToR /D[2 /FitH 2000] /F <</Type/FileSpec "
         "/F(o.pdf) >> >> "
         "/Subtype/Link /Type /Annot >> endobj "},
        {"remote, fitheight and a name in parentheses",
         [](PdfwDoc* d) { pdfw_add_pdflink(d, 0, 0, 10, 10, "a (1).pdf", 2, "fitheight"); },
         " <</Rect[0 0 10 10] /A <</Type/Action/S/GoToR /D[1 /FitV 0] /F <</Type/FileSpec /F(a "
         "\\(1\\).pdf) >> >> "
         "/Subtype/Link /Type /Annot >> endobj "},
        {"remote, fitbbox",
         [](PdfwDoc* d) { pdfw_add_pdflink(d, 0, 0, 10, 10, "o.pdf", 2, "fitbbox"); },
         " <</Rect[0 0 10 10] /A <</Type/Action/S/GoToR /D[1 /FitB] /F <</Type/FileSpec /F(o.pdf) "
         ">> >> "
         "/Subtype/Link /Type /Annot >> endobj "},
        {"launch", [](PdfwDoc* d) { pdfw_add_launchlink(d, 0, 0, 10, 10, "run.sh"); },
         " <</Rect[0 0 10 10] /A <</Type /Action /S /Launch /F <</Type /FileSpec /F(run.sh) >> >> "
         "/Subtype /Link /Type /Annot >> endobj "},
        {"dashed border of width 2",
         [](PdfwDoc* d) {
             // A dashed border of width 2 writes /BS with /S/D and a [3 3] dash, a matching
             // /Border array, and a black /C.
             pdfw_set_border_style(d, "dashed", 2);
             pdfw_add_weblink(d, 0, 0, 1, 1, "u");
         },
         " <</Rect[0 0 1 1] /BS <</Type/Border /W 2 /S/D /D[3 3] >> /Border[0 0 2[3 3]] /C[0 0 0] "
         "/A<</S/URI/URI(u)>> /Subtype /Link /Type /Annot >> endobj "},
        {"solid border of width 0",
         [](PdfwDoc* d) {
             // Solid of width 0 writes /W 0 and /Border[0 0 0], so the link is drawn without a
             // visible border.
             pdfw_set_border_style(d, "solid", 0);
             pdfw_add_locallink(d, 0, 0, 1, 1, 1, "fitpage");
         },
         " <</Subtype/Link /Rect[0 0 1 1] /BS <</Type/Border /W 0 >> /Border[0 0 0] /C[0 0 0] "
         "/Dest[{P} 0 R /Fit] "
         "/Type /Annot >> endobj "},
        {"null style is solid; solid of width 1 is the default",
         [](PdfwDoc* d) {
             // The null style in the second call replaces the dashed one. Solid of width 1 then
             // writes no /BS, /Border or /C at all.
             pdfw_set_border_style(d, "dashed", 3);
             pdfw_set_border_style(d, nullptr, 1);
             pdfw_add_launchlink(d, 0, 0, 1, 1, "f");
         },
         " <</Rect[0 0 1 1] /A <</Type /Action /S /Launch /F <</Type /FileSpec /F(f) >> >> "
         "/Subtype /Link "
         "/Type /Annot >> endobj "},
        {"empty file name", [](PdfwDoc* d) { pdfw_add_launchlink(d, 0, 0, 1, 1, ""); },
         " <</Rect[0 0 1 1] /A <</Type /Action /S /Launch /F <</Type /FileSpec /F() >> >> /Subtype "
         "/Link "
         "/Type /Annot >> endobj "},
    };
    // Each case runs in a fresh document. The annotation is found through the /Annots entry of
    // page 1's object, and {P} is replaced by that page's object number.
    for (const ObjectCase& c : cases) {
        DocPtr doc = new_doc();
        ASSERT_EQ(pdfw_begin_page(doc.get(), 200, 200, 0), 1);
        c.add(doc.get());
        // The link waits in annot_list until the page ends, so exactly one entry must be there
        // before pdfw_end_page.
        ASSERT_EQ(pdfw_content_state(doc).annot_list.size(), 1u) << c.name;
        ASSERT_EQ(pdfw_end_page(doc.get()), 1);
        // page_ids is indexed by page number from 1. The id must be read before finish().
        const int64_t page = doc->page_ids[1];
        const std::string file = finish(doc.get());
        const std::vector<int64_t> annots = annots_of(object_body(file, page));
        ASSERT_EQ(annots.size(), 1u) << c.name;
        std::string expected = c.body;
        if (const size_t p = expected.find("{P}"); p != std::string::npos)
            expected.replace(p, 3, std::to_string(page));
        EXPECT_EQ(object_body(file, annots[0]), expected) << c.name;
    }
}

TEST(LinkObjects, PageArrayListsTheLinksInOrderAndPagesWithoutLinksHaveNone)
{
    DocPtr doc = new_doc();
    ASSERT_EQ(pdfw_begin_page(doc.get(), 200, 200, 0), 1);
    EXPECT_EQ(pdfw_add_weblink(doc.get(), 0, 0, 1, 1, "http://first/"), 1);
    EXPECT_EQ(pdfw_add_launchlink(doc.get(), 0, 0, 1, 1, "second"), 1);
    // Links to page 2 before page 2 is begun. The destination must still name page 2's object once
    // that page exists.
    EXPECT_EQ(pdfw_add_locallink(doc.get(), 0, 0, 1, 1, 2, "fitpage"), 1);
    ASSERT_EQ(pdfw_end_page(doc.get()), 1);
    ASSERT_EQ(pdfw_begin_page(doc.get(), 200, 200, 0), 1);
    // The list is emptied when a page ends, so page 2 starts with no links.
    EXPECT_TRUE(pdfw_content_state(doc).annot_list.empty());
    ASSERT_EQ(pdfw_end_page(doc.get()), 1);
    const int64_t page1 = doc->page_ids[1], page2 = doc->page_ids[2];
    const std::string file = finish(doc.get());

    const std::string body1 = object_body(file, page1);
    const std::vector<int64_t> annots = annots_of(body1);
    ASSERT_EQ(annots.size(), 3u);
    // The three references appear in the order the links were added, and the array closes the page
    // dictionary.
    EXPECT_NE(body1.find(" /Annots[" + std::to_string(annots[0]) + " 0 R " +
                         std::to_string(annots[1]) + " 0 R " + std::to_string(annots[2]) +
                         " 0 R ] >> endobj "),
              std::string::npos)
        << body1;
    EXPECT_NE(object_body(file, annots[0]).find("http://first/"), std::string::npos);
    EXPECT_NE(object_body(file, annots[1]).find("(second)"), std::string::npos);
    EXPECT_NE(object_body(file, annots[2]).find("/Dest[" + std::to_string(page2) + " 0 R /Fit] "),
              std::string::npos);

    EXPECT_EQ(object_body(file, page2).find("/Annots"), std::string::npos);
    // Exactly three annotation objects in the whole file, none for page 2.
    EXPECT_EQ(count_of(file, "/Type /Annot "), 3u);
}

// ---------------------------------------------------------------------------
// Refused calls

struct RefusalCase {
    const char* name;
    std::function<int(PdfwDoc*)> call;
};

TEST(LinkCalls, BadArgumentsAreRefusedWithCode9AndAddNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Keyword names are compared exactly, so "FitPage" is refused while "fitpage" is accepted
    // elsewhere.
    const RefusalCase cases[] = {
        {"web, null url", [](PdfwDoc* d) { return pdfw_add_weblink(d, 0, 0, 1, 1, nullptr); }},
        {"web, empty url", [](PdfwDoc* d) { return pdfw_add_weblink(d, 0, 0, 1, 1, ""); }},
        {"remote, null file",
         [](PdfwDoc* d) { return pdfw_add_pdflink(d, 0, 0, 1, 1, nullptr, 1, nullptr); }},
        {"launch, null file",
         [](PdfwDoc* d) { return pdfw_add_launchlink(d, 0, 0, 1, 1, nullptr); }},
        {"local, unknown keyword",
         [](PdfwDoc* d) { return pdfw_add_locallink(d, 0, 0, 1, 1, 1, "FitPage"); }},
        {"remote, unknown keyword",
         [](PdfwDoc* d) { return pdfw_add_pdflink(d, 0, 0, 1, 1, "f", 1, "fit"); }},
        {"local, page 0", [](PdfwDoc* d) { return pdfw_add_locallink(d, 0, 0, 1, 1, 0, nullptr); }},
        {"local, page -3",
         [](PdfwDoc* d) { return pdfw_add_locallink(d, 0, 0, 1, 1, -3, nullptr); }},
        {"local, page beyond any file",
         [](PdfwDoc* d) { return pdfw_add_locallink(d, 0, 0, 1, 1, 8388608, nullptr); }},
        {"remote, page 0",
         [](PdfwDoc* d) { return pdfw_add_pdflink(d, 0, 0, 1, 1, "f", 0, nullptr); }},
        {"not a number", [nan](PdfwDoc* d) { return pdfw_add_weblink(d, nan, 0, 1, 1, "u"); }},
        {"infinite", [inf](PdfwDoc* d) { return pdfw_add_launchlink(d, 0, 0, inf, 1, "f"); }},
        {"beyond the number range",
         [](PdfwDoc* d) { return pdfw_add_weblink(d, 0, 0, 1, 3e9f, "u"); }},
    };
    DocPtr doc = new_doc();
    ASSERT_EQ(pdfw_begin_page(doc.get(), 200, 200, 0), 1);
    for (const RefusalCase& c : cases) {
        // Resetting the code before each call means a code left over from an earlier case cannot
        // make this one pass.
        doc->last_error_code = -1;
        EXPECT_EQ(c.call(doc.get()), -1) << c.name;
        EXPECT_EQ(doc->last_error_code, PDFW_ERR_ARGUMENT) << c.name;
        // A refused call adds nothing to the page's list.
        EXPECT_TRUE(pdfw_content_state(doc).annot_list.empty()) << c.name;
    }
    // The page goes on and ends without links.
    EXPECT_EQ(pdfw_end_page(doc.get()), 1);
    const std::string file = finish(doc.get());
    EXPECT_EQ(file.find("/Annot"), std::string::npos);
}

TEST(LinkCalls, LinksNeedAPageAndTheBorderStyleADocument)
{
    // Border style needs an open document, and links need a begun page. Calls in the wrong state
    // return 0, while bad arguments return -1.
    DocPtr doc(pdfw_new());
    EXPECT_EQ(pdfw_set_border_style(doc.get(), "dashed", 1), 0);
    ASSERT_EQ(pdfw_open_file(doc.get(), nullptr), 1);
    EXPECT_EQ(pdfw_add_weblink(doc.get(), 0, 0, 1, 1, "u"), 0);
    EXPECT_EQ(pdfw_add_locallink(doc.get(), 0, 0, 1, 1, 1, nullptr), 0);
    EXPECT_EQ(pdfw_add_pdflink(doc.get(), 0, 0, 1, 1, "f", 1, nullptr), 0);
    EXPECT_EQ(pdfw_add_launchlink(doc.get(), 0, 0, 1, 1, "f"), 0);
    EXPECT_EQ(pdfw_set_border_style(doc.get(), "dashed", 1), 1);
    ASSERT_EQ(pdfw_begin_page(doc.get(), 200, 200, 0), 1);
    EXPECT_EQ(pdfw_set_border_style(doc.get(), "solid", 2), 1);
    // An open path counts as a wrong state too: both the link and the border style return 0.
    ASSERT_EQ(pdfw_moveto(doc.get(), 0, 0), 1);  // inside a path
    EXPECT_EQ(pdfw_add_weblink(doc.get(), 0, 0, 1, 1, "u"), 0);
    EXPECT_EQ(pdfw_set_border_style(doc.get(), "solid", 2), 0);
    EXPECT_TRUE(pdfw_content_state(doc).annot_list.empty());
    // A null document returns -1.
    EXPECT_EQ(pdfw_add_weblink(nullptr, 0, 0, 1, 1, "u"), -1);
}

TEST(LinkCalls, ARefusedBorderStyleChangesNothing)
{
    DocPtr doc = new_doc();
    ASSERT_EQ(pdfw_set_border_style(doc.get(), "dashed", 2), 1);
    // Style 1 is dashed and 0 is solid, as the later checks show.
    const PdfwBorderStyle before = pdfw_content_state(doc).border_style;
    EXPECT_EQ(before.style, 1);
    EXPECT_EQ(before.width, 2);
    // Style names are compared exactly ("Solid" is refused). Unknown or empty names, negative
    // widths and NaN are refused with -1, and the style in force stays as it was.
    for (const auto& [style, width] : std::vector<std::pair<const char*, float>>{
             {"Solid", 1},
             {"dotted", 1},
             {"", 1},
             {"solid", -1},
             {"dashed", -0.5f},
             {"solid", std::numeric_limits<float>::quiet_NaN()}}) {
        EXPECT_EQ(pdfw_set_border_style(doc.get(), style, width), -1) << style << " " << width;
        EXPECT_EQ(doc->last_error_code, PDFW_ERR_ARGUMENT);
        EXPECT_TRUE(pdfw_content_state(doc).border_style == before) << style << " " << width;
    }
    // Each link keeps the style in force when it was added.
    ASSERT_EQ(pdfw_begin_page(doc.get(), 200, 200, 0), 1);
    // Each list entry copies the border in force when it was added, so the later change to solid
    // 0.5 affects only the second link.
    ASSERT_EQ(pdfw_add_weblink(doc.get(), 0, 0, 1, 1, "a"), 1);
    ASSERT_EQ(pdfw_set_border_style(doc.get(), "solid", 0.5f), 1);
    ASSERT_EQ(pdfw_add_weblink(doc.get(), 0, 0, 1, 1, "b"), 1);
    ASSERT_EQ(pdfw_content_state(doc).annot_list.size(), 2u);
    EXPECT_EQ(pdfw_content_state(doc).annot_list[0].border.style, 1);
    EXPECT_EQ(pdfw_content_state(doc).annot_list[0].border.width, 2);
    EXPECT_EQ(pdfw_content_state(doc).annot_list[1].border.style, 0);
    EXPECT_EQ(pdfw_content_state(doc).annot_list[1].border.width, 0.5f);
    // A new document starts with the default style again.
    ASSERT_EQ(pdfw_end_page(doc.get()), 1);
    finish(doc.get());
    // Opening a new file on the same document object brings back the default style.
    ASSERT_EQ(pdfw_open_file(doc.get(), nullptr), 1);
    EXPECT_TRUE(pdfw_content_state(doc).border_style == PdfwBorderStyle{});
}

// ---------------------------------------------------------------------------
// Files read back

// Page 1: one link of each kind; page 2: a link to page 5, which is not
// begun yet; pages 3 to 5 plain.
std::string links_file(PdfwDoc* doc)
{
    // Page 1 has one link of each kind. The first link has the default border, the remote one is
    // dashed 2, and the launch and local ones are solid 0, because a style stays in force until
    // changed.
    EXPECT_EQ(pdfw_begin_page(doc, 300, 400, 0), 1);
    EXPECT_EQ(pdfw_add_weblink(doc, 10, 20, 110, 40, "http://example.com/a?b=(1)"), 1);
    EXPECT_EQ(pdfw_set_border_style(doc, "dashed", 2), 1);
    EXPECT_EQ(pdfw_add_pdflink(doc, 10, 50, 110, 70, "other dir/other.pdf", 4, "fitpage"), 1);
    EXPECT_EQ(pdfw_set_border_style(doc, "solid", 0), 1);
    EXPECT_EQ(pdfw_add_launchlink(doc, 10, 80, 110, 100, "tool (x).sh"), 1);
    EXPECT_EQ(pdfw_add_locallink(doc, 10, 110, 110, 130, 3, "fitwidth"), 1);
    EXPECT_EQ(pdfw_end_page(doc), 1);
    EXPECT_EQ(pdfw_begin_page(doc, 300, 400, 0), 1);
    // Page 5 is not begun yet; the destination must still resolve to it once pages 3 to 5 are
    // written.
    EXPECT_EQ(pdfw_add_locallink(doc, 1.5f, 2.5f, 3.5f, 4.5f, 5, nullptr), 1);
    EXPECT_EQ(pdfw_add_locallink(doc, 5, 5, 50, 50, 1, "fitpage"), 1);
    EXPECT_EQ(pdfw_end_page(doc), 1);
    for (int i = 3; i <= 5; ++i) {
        EXPECT_EQ(pdfw_begin_page(doc, 300, 400, 0), 1);
        EXPECT_EQ(pdfw_end_page(doc), 1);
    }
    return finish(doc);
}

// A part of qpdf's JSON view of a file (strings decrypted), with line
// breaks and indentation taken out.
std::string qpdf_flat_json(const std::string& path, const std::string& key,
                           const std::string& password = "")
{
    // Any password is passed to the shell unquoted.
    std::string out;
    const std::string option = password.empty() ? "" : " --password=" + password;
    EXPECT_EQ(run("qpdf --json=2 --json-key=" + key + option + " " + path, &out), 0) << out;
    std::string flat;
    for (size_t i = 0; i < out.size(); ++i) {
        // Each line break and the blanks after it are dropped, so searches can use one-line JSON
        // fragments such as "\"/Rect\": [10,20,110,40]".
        if (out[i] == '\n') {
            while (i + 1 < out.size() && out[i + 1] == ' ')
                ++i;
            continue;
        }
        flat += out[i];
    }
    return flat;
}

std::string qpdf_objects(const std::string& path, const std::string& password = "")
{
    return qpdf_flat_json(path, "qpdf", password);
}

void expect_rect(const ReadLink& l, double x1, double y1, double x2, double y2)
{
    EXPECT_DOUBLE_EQ(l.rect[0], x1);
    EXPECT_DOUBLE_EQ(l.rect[1], y1);
    EXPECT_DOUBLE_EQ(l.rect[2], x2);
    EXPECT_DOUBLE_EQ(l.rect[3], y2);
}

TEST(LinkFiles, EveryKindReadsBackThroughTheReadingLibrary)
{
    DocPtr doc = new_doc();
    const std::string file = links_file(doc.get());
    // The reading library's globals must exist while documents are opened and read.
    pdfw::ReaderGlobals globals;
    ASSERT_TRUE(globals.ok());
    std::unique_ptr<PDFDoc> pdf = open_in_memory(file);
    ASSERT_TRUE(pdf->isOk());
    ASSERT_EQ(pdf->getNumPages(), 5);

    const std::vector<ReadLink> first = links_of(*pdf, 1);
    ASSERT_EQ(first.size(), 4u);
    expect_rect(first[0], 10, 20, 110, 40);
    EXPECT_EQ(first[0].kind, actionURI);
    EXPECT_EQ(first[0].target, "http://example.com/a?b=(1)");
    expect_rect(first[1], 10, 50, 110, 70);
    EXPECT_EQ(first[1].kind, actionGoToR);
    EXPECT_EQ(first[1].target, "other dir/other.pdf");
    EXPECT_EQ(first[1].page, 4);
    EXPECT_EQ(first[1].view, destFit);
    expect_rect(first[2], 10, 80, 110, 100);
    EXPECT_EQ(first[2].kind, actionLaunch);
    EXPECT_EQ(first[2].target, "tool (x).sh");
    expect_rect(first[3], 10, 110, 110, 130);
    EXPECT_EQ(first[3].kind, actionGoTo);
    EXPECT_EQ(first[3].page, 3);
    EXPECT_EQ(first[3].view, destFitH);

    const std::vector<ReadLink> second = links_of(*pdf, 2);
    ASSERT_EQ(second.size(), 2u);
    expect_rect(second[0], 1.5, 2.5, 3.5, 4.5);
    EXPECT_EQ(second[0].kind, actionGoTo);
    EXPECT_EQ(second[0].page, 5);
    EXPECT_EQ(second[0].view, destXYZ);
    EXPECT_EQ(second[1].page, 1);
    EXPECT_EQ(second[1].view, destFit);

    // Borders: the dashed one and the solid one of width 0.
    Annots* annots = pdf->getPage(1)->getAnnots();
    ASSERT_EQ(annots->getAnnots().size(), 4u);
    // Annotation 1 on page 1 is the remote link, the one added under the dashed 2 style.
    const AnnotBorder* dashed = annots->getAnnots()[1]->getBorder();
    ASSERT_NE(dashed, nullptr);
    EXPECT_EQ(dashed->getStyle(), AnnotBorder::borderDashed);
    EXPECT_EQ(dashed->getWidth(), 2);
    EXPECT_EQ(dashed->getDash(), (std::vector<double>{3, 3}));
    // Annotation 2 is the launch link, added after the style was set to solid 0.
    const AnnotBorder* none = annots->getAnnots()[2]->getBorder();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->getWidth(), 0);
}

TEST(LinkFiles, QpdfChecksTheFileAndSeesTheLinks)
{
    pdfw_test::ScratchDir dir;
    const std::string path = dir.file("links.pdf");
    PdfwDoc* doc = pdfw_new_document(path.c_str(), 14);
    ASSERT_NE(doc, nullptr);
    // The document was created with a path, so links_file's close writes the file to that path.
    // The buffer string it returns is not needed here.
    links_file(doc);
    pdfw_delete(doc);
    std::string out;
    EXPECT_EQ(run("qpdf --check " + path, &out), 0) << out;
    // qpdf must not only exit with 0 but also print no warning.
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    // The first page's annotations as qpdf shows them.
    const std::string objects = qpdf_objects(path);
    // Page 2's link names page 5's object.
    const std::string pages = qpdf_flat_json(path, "pages");
    std::smatch m;
    // Finds the object number of the page at position 5 in qpdf's page list. The flattened JSON
    // puts that page's entries on one line.
    ASSERT_TRUE(std::regex_search(pages, m,
                                  std::regex("\"object\": \"(\\d+) 0 R\",\"outlines\": \\[\\],"
                                             "\"pageposfrom1\": 5\\}")))
        << pages;
    EXPECT_NE(objects.find("\"/Dest\": [\"" + m[1].str() + " 0 R\",\"/XYZ\",null,null,0]"),
              std::string::npos)
        << objects;
    // qpdf's JSON marks text strings with a "u:" prefix.
    EXPECT_NE(objects.find("\"/URI\": \"u:http://example.com/a?b=(1)\""), std::string::npos)
        << objects;
    EXPECT_NE(objects.find("\"/Rect\": [10,20,110,40]"), std::string::npos) << objects;
    EXPECT_NE(objects.find("\"/F\": \"u:tool (x).sh\""), std::string::npos) << objects;
    EXPECT_NE(objects.find("\"/F\": \"u:other dir/other.pdf\""), std::string::npos) << objects;
}

// A link to a page that is never begun names an object that is never
// written: the reference reads as null and the file stays sound.
TEST(LinkFiles, ALinkToAPageNeverBegunLeavesASoundFile)
{
    pdfw_test::ScratchDir dir;
    const std::string path = dir.file("dangling.pdf");
    PdfwDoc* doc = pdfw_new_document(path.c_str(), 14);
    ASSERT_EQ(pdfw_begin_page(doc, 300, 400, 0), 1);
    // Page 9 is never begun, yet the link is accepted. qpdf must still find the file sound.
    ASSERT_EQ(pdfw_add_locallink(doc, 0, 0, 10, 10, 9, "fitpage"), 1);
    ASSERT_EQ(pdfw_end_page(doc), 1);
    ASSERT_EQ(pdfw_close(doc), 1);
    pdfw_delete(doc);
    std::string out;
    EXPECT_EQ(run("qpdf --check " + path, &out), 0) << out;
}

// ---------------------------------------------------------------------------
// Encrypted files

struct CryptCase {
    const char* name;
    int mode;
    int key_length;
};

// The objects that the page end writes for the current list: the /Annots
// entry, then the annotation objects.
std::string write_links(PdfwDoc* doc, std::string& page)
{
    // Writes what a page end would write, but without ending the page. The bytes are sliced from
    // the output buffer: start minus `flushed` turns the absolute position into a buffer offset,
    // which holds only while nothing between start and now has been flushed.
    pdfw_content_end(doc);
    const int64_t start = pdfw_out_tell(doc);
    pdfw_annot_write_page_array(doc, page);
    pdfw_annot_write_all(doc);
    return std::string(reinterpret_cast<const char*>(doc->output.buffer) +
                           (start - doc->output.flushed),
                       static_cast<size_t>(pdfw_out_tell(doc) - start));
}

// In an update a page of the file may have any id: object_base - 1 gives
// -1, which is a page like any other and gets no new id.
TEST(LocalLinks, PagesOfAnUpdatedFileKeepTheirNumbers)
{
    DocPtr doc = new_doc();
    ASSERT_EQ(pdfw_begin_page(doc.get(), 200, 200, 0), 1);
    // Written object numbers are object_base plus id: id -1 gives 49 and id -30 gives 20. Negative
    // ids count as existing pages and receive no new id.
    doc->object_base = 50;
    doc->page_ids[2] = -1;   // object 49
    doc->page_ids[3] = -30;  // object 20
    ASSERT_EQ(pdfw_add_locallink(doc.get(), 0, 0, 1, 1, 2, "fitpage"), 1);
    ASSERT_EQ(pdfw_add_locallink(doc.get(), 0, 0, 1, 1, 3, "fitpage"), 1);
    ASSERT_EQ(pdfw_add_locallink(doc.get(), 0, 0, 1, 1, 4, "fitpage"), 1);
    std::string page;
    const std::string written = write_links(doc.get(), page);
    EXPECT_NE(written.find("/Dest[49 0 R /Fit] "), std::string::npos) << written;
    EXPECT_NE(written.find("/Dest[20 0 R /Fit] "), std::string::npos) << written;
    // Page 4 is new: it gets the id allocated after the three links.
    const int32_t reserved = pdfw_content_state(doc).annot_list[2].id + 1;
    EXPECT_EQ(doc->page_ids[4], reserved);
    EXPECT_NE(written.find("/Dest[" + std::to_string(reserved + 50) + " 0 R /Fit] "),
              std::string::npos)
        << written;
    // The list was written outside a page end, so the test empties it itself.
    pdfw_annot_list_reset(doc.get());
}

// A text-level append names the pages of the file by their object numbers
// and refuses pages beyond them.
TEST(LocalLinks, ATextLevelAppendNamesTheFilesPages)
{
    DocPtr doc = new_doc();
    ASSERT_EQ(pdfw_begin_page(doc.get(), 200, 200, 0), 1);
    doc->text_level = {new PdfwTextLevelState, pdfw_text_level_free};
    // In this mode a local link's page number indexes the file's pages: page 1 is object 12 and
    // page 3 is object 7. Page 4 lies past the three pages and is refused.
    doc->text_level->mode = PDFW_UPDATE_APPEND;
    for (int32_t number : {12, 40, 7})
        doc->text_level->pages.push_back(PdfwTextPage{number, {}, {}, 0});
    ASSERT_EQ(pdfw_add_locallink(doc.get(), 0, 0, 1, 1, 3, nullptr), 1);
    ASSERT_EQ(pdfw_add_locallink(doc.get(), 0, 0, 1, 1, 1, "fitbbox"), 1);
    EXPECT_EQ(pdfw_add_locallink(doc.get(), 0, 0, 1, 1, 4, nullptr), -1);
    EXPECT_EQ(doc->last_error_code, PDFW_ERR_ARGUMENT);
    std::string page;
    const std::string written = write_links(doc.get(), page);
    EXPECT_NE(written.find("/Dest[7 0 R /XYZ null null 0] "), std::string::npos) << written;
    EXPECT_NE(written.find("/Dest[12 0 R /FitB] "), std::string::npos) << written;
    // The list is emptied before the text-level state is dropped.
    pdfw_annot_list_reset(doc.get());
    doc->text_level.reset();
}

// Targets are encrypted for the annotation's own object, its number as
// written (object_base included), and written as hexadecimal strings.
TEST(LinkObjects, EncryptedTargetsAreHexStringsOfTheirOwnObject)
{
    DocPtr doc = new_doc();
    // The expected text below models this stage as XOR of each byte with the object number, cut to
    // a byte, and written as hex.
    doc->crypt = std::make_unique<FakeCryptStage>(2);
    doc->object_base = 200;
    ASSERT_EQ(pdfw_begin_page(doc.get(), 200, 200, 0), 1);
    ASSERT_EQ(pdfw_add_weblink(doc.get(), 0, 0, 1, 1, "u)"), 1);
    ASSERT_EQ(pdfw_add_pdflink(doc.get(), 0, 0, 1, 1, "f", 1, nullptr), 1);
    ASSERT_EQ(pdfw_add_launchlink(doc.get(), 0, 0, 1, 1, "g"), 1);
    std::string page;
    const std::string written = write_links(doc.get(), page);
    // The three links get consecutive ids. Each is written with object_base 200 added, and that
    // number is also the one each target is encrypted for.
    const int64_t web = pdfw_content_state(doc).annot_list[0].id + 200, remote = web + 1,
                  launch = web + 2;
    EXPECT_EQ(page,
              "/Annots[" + std::to_string(web) + " 0 R " + std::to_string(remote) + " 0 R " +
                  std::to_string(launch) + " 0 R ] ");
    auto hex = [](const std::string& text, int64_t number) {
        std::string out;
        // Each byte is XORed with the number cast to uint8_t. For example, web = 205 gives 'u' ^
        // 205.
        for (char c : text)
            out += pdfw_hex_text(std::vector<uint8_t>{static_cast<uint8_t>(c ^ number)}, true);
        return out;
    };
    EXPECT_EQ(
        written,
        std::to_string(web) + " 0 obj  <</Rect[0 0 1 1] /A<</S/URI/URI<" + hex("u)", web) +
            "> >> /Subtype /Link /Type /Annot >> endobj " + std::to_string(remote) +
            " 0 obj  <</Rect[0 0 1 1] /A <</Type/Action/S/GoToR /D[0 /Fit] /F <</Type/FileSpec "
            "/F<" +
            hex("f", remote) + "> >> >> /Subtype/Link /Type /Annot >> endobj " +
            std::to_string(launch) +
            " 0 obj  <</Rect[0 0 1 1] /A <</Type /Action /S /Launch /F <</Type /FileSpec /F<" +
            hex("g", launch) + "> >> >> /Subtype /Link /Type /Annot >> endobj ");
    pdfw_annot_list_reset(doc.get());
}

TEST(LinkFiles, TargetsOfAnEncryptedFileReadBackDecrypted)
{
    // Three modes and key lengths, each written to its own scratch file and read back with the
    // user password by both qpdf and the reading library.
    const CryptCase cases[] = {{"RC4 40", 1, 5}, {"RC4 128", 2, 16}, {"AES 128", 3, 16}};
    const std::string url = "http://example.com/secret?q=(x)";
    const std::string file_name = "secret (2).pdf";
    pdfw::ReaderGlobals globals;
    for (const CryptCase& c : cases) {
        pdfw_test::ScratchDir dir;
        const std::string path = dir.file("crypt.pdf");
        PdfwDoc* doc = pdfw_new_document(path.c_str(), 16);
        ASSERT_EQ(pdfw_set_value(doc, "compress", 0), 1);
        ASSERT_EQ(pdfw_set_security(doc, c.mode, 0, c.key_length, "owner", "user"), 1);
        ASSERT_EQ(pdfw_begin_page(doc, 300, 400, 0), 1);
        ASSERT_EQ(pdfw_add_weblink(doc, 10, 20, 30, 40, url.c_str()), 1);
        ASSERT_EQ(pdfw_add_pdflink(doc, 10, 50, 30, 70, file_name.c_str(), 2, nullptr), 1);
        ASSERT_EQ(pdfw_add_launchlink(doc, 10, 80, 30, 90, file_name.c_str()), 1);
        ASSERT_EQ(pdfw_end_page(doc), 1);
        ASSERT_EQ(pdfw_close(doc), 1);
        pdfw_delete(doc);
        const std::string bytes = pdfw_test::read_file(path);
        // No plain target text may appear in the encrypted bytes, and the URI must be written as a
        // hex string.
        EXPECT_EQ(bytes.find("example.com"), std::string::npos) << c.name;
        EXPECT_EQ(bytes.find("secret"), std::string::npos) << c.name;
        EXPECT_NE(bytes.find("/A<</S/URI/URI<"), std::string::npos) << c.name;

        std::string out;
        EXPECT_EQ(run("qpdf --check --password=user " + path, &out), 0) << c.name << out;
        const std::string objects = qpdf_objects(path, "user");
        EXPECT_NE(objects.find("\"/URI\": \"u:" + url + "\""), std::string::npos)
            << c.name << objects;
        EXPECT_NE(objects.find("\"/F\": \"u:" + file_name + "\""), std::string::npos)
            << c.name << objects;

        std::unique_ptr<PDFDoc> pdf = open_in_memory(bytes, "user");
        ASSERT_TRUE(pdf->isOk()) << c.name;
        const std::vector<ReadLink> links = links_of(*pdf, 1);
        ASSERT_EQ(links.size(), 3u) << c.name;
        EXPECT_EQ(links[0].kind, actionURI);
        EXPECT_EQ(links[0].target, url) << c.name;
        expect_rect(links[0], 10, 20, 30, 40);
        EXPECT_EQ(links[1].kind, actionGoToR);
        EXPECT_EQ(links[1].target, file_name) << c.name;
        // The remote link names page 2 and must read back as page 2.
        EXPECT_EQ(links[1].page, 2);
        EXPECT_EQ(links[2].kind, actionLaunch);
        EXPECT_EQ(links[2].target, file_name) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Merging into an existing page's /Annots

// Array objects of an input file, fetched by number.
struct FetchTable {
    std::map<int64_t, std::string> objects;
    std::vector<int64_t> asked;
    PdfwAnnotMergeHooks hooks;
    // hooks.user points at this table, so a table must stay where it was built: a copy would keep
    // pointing at the original.
    FetchTable()
    {
        hooks.user = this;
        // Records each number asked for. An unknown number returns 0, which acts as an unreadable
        // object; a known one returns 1 and hands back its text.
        hooks.fetch_array = [](void* user, int64_t number, int64_t, std::string& text) {
            auto* t = static_cast<FetchTable*>(user);
            t->asked.push_back(number);
            auto it = t->objects.find(number);
            if (it == t->objects.end())
                return 0;
            text = it->second;
            return 1;
        };
    }
};

struct MergeCase {
    const char* name;
    const char* page;
    int result;
    const char* merged;  // nullptr: the page text unchanged
};

TEST(AnnotMerge, TextsWithAndWithoutAnnots)
{
    // A result of 1 gives the merged text. A result of -1 or -3 leaves the page text as it was; -3
    // is the result for an /Annots value of another kind. New references go before the page
    // dictionary's own closing, never into a nested dictionary or a look-alike key.
    const MergeCase cases[] = {
        {"no /Annots: before the page dictionary's own closing",
         "12 0 obj <</Type/Page/Resources<</Font<</F1 5 0 R>>>>/Contents 7 0 R>> endobj ", 1,
         "12 0 obj <</Type/Page/Resources<</Font<</F1 5 0 R>>>>/Contents 7 0 R /Annots [ 40 0 R  "
         "41 0 R ] >> endobj "},
        {"the dictionary alone", "<</Type/Page>>", 1, "<</Type/Page /Annots [ 40 0 R  41 0 R ] >>"},
        {"an inline array", "3 0 obj <</Annots[4 0 R 5 0 R]/Type/Page>> endobj", 1,
         "3 0 obj <</Annots[4 0 R 5 0 R 40 0 R  41 0 R ]/Type/Page>> endobj"},
        {"an empty inline array", "<</Annots []>>", 1, "<</Annots [ 40 0 R  41 0 R ]>>"},
        {"inline annotations with brackets in strings and arrays",
         "<</Annots[<</Rect[0 0 1 1]/Contents(a]b>>)/Border[0 0 1[3 2]]>> 6 0 R] /Type/Page>>", 1,
         "<</Annots[<</Rect[0 0 1 1]/Contents(a]b>>)/Border[0 0 1[3 2]]>> 6 0 R 40 0 R  41 0 R ] "
         "/Type/Page>>"},
        {"a look-alike key is another key", "<</AnnotsX[1 0 R]/Type/Page>>", 1,
         "<</AnnotsX[1 0 R]/Type/Page /Annots [ 40 0 R  41 0 R ] >>"},
        {"/Annots of a nested dictionary is not the page's",
         "<</PieceInfo<</Annots[9 0 R]>>/Type/Page>>", 1,
         "<</PieceInfo<</Annots[9 0 R]>>/Type/Page /Annots [ 40 0 R  41 0 R ] >>"},
        {"a reference to an array of three",
         "8 0 obj <</Type/Page/Annots 20 0 R/Contents 9 0 R>> endobj ", 1,
         "8 0 obj <</Type/Page/Annots [ 4 0 R 5 0 R 6 0 R 40 0 R  41 0 R ] /Contents 9 0 R>> "
         "endobj "},
        {"a reference to an array object stored as its value alone", "<</Annots 21 0 R>>", 1,
         "<</Annots [ <</Subtype/Link/Rect[0 0 1 1]>> 40 0 R  41 0 R ] >>"},
        {"null", "<</Annots null/Type/Page>>", 1, "<</Annots [ 40 0 R  41 0 R ] /Type/Page>>"},
        {"a reference to a dictionary keeps the page as it is", "<</Annots 22 0 R>>", -1, nullptr},
        {"a reference to an unreadable object", "<</Annots 23 0 R>>", -1, nullptr},
        {"a reference to a broken array", "<</Annots 24 0 R>>", -1, nullptr},
        {"a value of another kind", "<</Annots/None>>", -3, nullptr},
        {"an unterminated array", "<</Annots[4 0 R /Type/Page>>", -1, nullptr},
        {"no dictionary", "12 0 obj [1 2] endobj", -1, nullptr},
        {"an unterminated dictionary", "<</Type/Page", -1, nullptr},
    };
    // Object 20 is a whole object with \r separators, 21 is an array value alone, and 22 is a
    // dictionary. Object 23 is absent, so it is unreadable, and 24 is a broken array.
    FetchTable table;
    table.objects[20] = "20 0 obj\r[4 0 R 5 0 R 6 0 R]\rendobj";
    table.objects[21] = "[<</Subtype/Link/Rect[0 0 1 1]>>]";
    table.objects[22] = "22 0 obj <</A[1]>> endobj";
    table.objects[24] = "24 0 obj [4 0 R endobj";
    const int64_t numbers[] = {40, 41};
    for (const MergeCase& c : cases) {
        // `out` starts as "stale", so every case must set it, even when the merge is refused.
        std::string out = "stale";
        EXPECT_EQ(pdfw_annot_merge_text(&table.hooks, c.page, numbers, out), c.result) << c.name;
        EXPECT_EQ(out, c.merged ? c.merged : c.page) << c.name;
    }
    // Nothing to add: the text as it is.
    std::string out;
    // With no numbers to add, the result is 1 and the text is unchanged, even though the reference
    // is never followed.
    EXPECT_EQ(pdfw_annot_merge_text(&table.hooks, "<</Annots 20 0 R>>", {}, out), 1);
    EXPECT_EQ(out, "<</Annots 20 0 R>>");
    // Without hooks a reference cannot be followed.
    EXPECT_EQ(pdfw_annot_merge_text(nullptr, "<</Annots 20 0 R>>", numbers, out), -1);
    EXPECT_EQ(out, "<</Annots 20 0 R>>");
}

// Every cut of a page text either merges or leaves the text as it was.
TEST(AnnotMerge, CutTextsNeverMisplaceTheReferences)
{
    FetchTable table;
    table.objects[20] = "20 0 obj [4 0 R <</S(a]b)>>] endobj";
    // The cuts must survive ">>" hidden inside a literal string, inside a hex string (<41>), and
    // inside a comment (%c>>).
    const std::string pages[] = {
        "8 0 obj <</Type/Page/Annots 20 0 R/Contents[9 0 R]/X(a>>b)>> endobj ",
        "8 0 obj <</Annots[<</Rect[0 0 1 1]/T<41>>> 4 0 R]/R<</F<</A 1 0 R>>>>%c>>\n>> endobj ",
    };
    const int64_t numbers[] = {77};
    for (const std::string& page : pages) {
        // Every prefix, from empty to whole, is tried. A refused cut must hand back its text as it
        // was, while a merged one must hold the new reference exactly once, inside the /Annots
        // array of a balanced dictionary.
        for (size_t cut = 0; cut <= page.size(); ++cut) {
            const std::string text = page.substr(0, cut);
            std::string out;
            const int result = pdfw_annot_merge_text(&table.hooks, text, numbers, out);
            if (result != 1) {
                EXPECT_EQ(out, text) << cut;
                continue;
            }
            EXPECT_EQ(count_of(out, " 77 0 R "), 1u) << out;
            // The merged text is still one balanced dictionary with /Annots in it.
            PdfwDictEntry e;
            std::size_t dict = 0;
            ASSERT_EQ(pdfw_dict_locate(out, 0, dict), 1) << out;
            ASSERT_EQ(pdfw_dict_lookup(out, dict, "/Annots", e), 1) << out;
            EXPECT_EQ(e.kind, PDFW_VALUE_ARRAY) << out;
            EXPECT_NE(out.substr(e.value_begin, e.value_end - e.value_begin).find(" 77 0 R "),
                      std::string::npos)
                << out;
        }
    }
}

class PageMerge : public ::testing::Test {
protected:
    // Each test starts with two links on page 1 that are not yet numbered or written.
    void SetUp() override
    {
        doc = new_doc();
        ASSERT_EQ(pdfw_begin_page(doc.get(), 200, 200, 0), 1);
        ASSERT_EQ(pdfw_add_weblink(doc.get(), 0, 0, 1, 1, "http://a/"), 1);
        ASSERT_EQ(pdfw_add_launchlink(doc.get(), 2, 2, 3, 3, "b"), 1);
    }

    // The bytes that pdfw_annot_write_all writes now (after the content stream).
    std::string write_all()
    {
        pdfw_content_end(doc.get());
        const int64_t start = pdfw_out_tell(doc.get());
        pdfw_annot_write_all(doc.get());
        // As in write_links, the buffer offset is start minus `flushed`.
        const auto from = static_cast<size_t>(start - doc->output.flushed);
        return std::string(reinterpret_cast<const char*>(doc->output.buffer) + from,
                           static_cast<size_t>(pdfw_out_tell(doc.get()) - start));
    }

    DocPtr doc;
};

TEST_F(PageMerge, NumbersTheLinksInOrderAndWritesThem)
{
    // The page holds an inline array, so no hooks are needed. The links take ids next and next + 1
    // and are written 100 higher; for example, with obj_count 5 they become 106 and 107.
    doc->object_base = 100;  // as in an update of a file with 100 objects
    const int32_t next = doc->obj_count + 1;
    std::string page = "7 0 obj <</Type/Page/Annots[3 0 R]>> endobj ";
    EXPECT_EQ(pdfw_annot_merge_into_copied_page(doc.get(), nullptr, page), 1);
    const std::string a = std::to_string(next + 100), b = std::to_string(next + 101);
    EXPECT_EQ(page, "7 0 obj <</Type/Page/Annots[3 0 R " + a + " 0 R  " + b + " 0 R ]>> endobj ");
    EXPECT_EQ(pdfw_content_state(doc).annot_list[0].id, next);
    EXPECT_EQ(pdfw_content_state(doc).annot_list[1].id, next + 1);
    EXPECT_EQ(doc->obj_count, next + 1);
    const std::string written = write_all();
    // The first link's object must start the written bytes.
    EXPECT_EQ(written.find(a + " 0 obj  <</Rect[0 0 1 1] /A<</S/URI/URI(http://a/)>> "), 0u)
        << written;
    EXPECT_NE(written.find(b + " 0 obj  <</Rect[2 2 3 3] /A <</Type /Action /S /Launch "),
              std::string::npos)
        << written;
    pdfw_annot_list_reset(doc.get());
}

TEST_F(PageMerge, AFailedMergeNumbersNothingAndWritesNothing)
{
    const int32_t count = doc->obj_count;
    FetchTable table;
    table.objects[20] = "20 0 obj <</Not/AnArray>> endobj";
    std::string page = "7 0 obj <</Type/Page/Annots 20 0 R>> endobj ";
    // The fetched object is a dictionary, so the merge fails. Object 20 is asked for exactly once,
    // no ids are taken, the ids stay 0, and nothing is written.
    EXPECT_EQ(pdfw_annot_merge_into_copied_page(doc.get(), &table.hooks, page), -1);
    EXPECT_EQ(page, "7 0 obj <</Type/Page/Annots 20 0 R>> endobj ");
    EXPECT_EQ(table.asked, std::vector<int64_t>{20});
    EXPECT_EQ(doc->obj_count, count);
    EXPECT_EQ(pdfw_content_state(doc).annot_list[0].id, 0);
    EXPECT_EQ(write_all(), "");
    pdfw_annot_list_reset(doc.get());
}

TEST_F(PageMerge, TextLevelPagesReadTheArrayFromTheInputFile)
{
    // An input file in memory behind the scanner's hooks.
    pdfw_test::MemFile input;
    // A null rewrite hook marks the input as read-only.
    input.hooks.rewrite_object = nullptr;  // a read-only input
    input.data = "%PDF-1.4\n";
    input.add_object(30, "30 0 obj [ 11 0 R 12 0 R ] endobj");
    const int32_t next = doc->obj_count + 1;
    std::string page = "5 0 obj <</Annots 30 0 R/Type/Page>> endobj ";
    // The referenced array's contents are copied inline and the new references follow them. With
    // object_base at its default, ids and written numbers are the same.
    EXPECT_EQ(pdfw_annot_merge_into_page(doc.get(), &input.hooks, page), 1);
    EXPECT_EQ(page,
              "5 0 obj <</Annots [  11 0 R 12 0 R  " + std::to_string(next) + " 0 R  " +
                  std::to_string(next + 1) + " 0 R ] /Type/Page>> endobj ");
    std::string missing = "5 0 obj <</Annots 31 0 R>> endobj ";
    pdfw_annot_list_reset(doc.get());
    ASSERT_EQ(pdfw_add_weblink(doc.get(), 0, 0, 1, 1, "http://a/"), 1);
    // Object 31 is not in the input, so the merge is refused and the page text stays as it was.
    EXPECT_EQ(pdfw_annot_merge_into_page(doc.get(), &input.hooks, missing), -1);
    EXPECT_EQ(missing, "5 0 obj <</Annots 31 0 R>> endobj ");
    pdfw_annot_list_reset(doc.get());
}

TEST_F(PageMerge, AnEmptyListLeavesThePageAlone)
{
    pdfw_annot_list_reset(doc.get());
    const int32_t count = doc->obj_count;
    std::string page = "7 0 obj <</Type/Page>> endobj ";
    // With an empty list the page text is unchanged and no id is taken.
    EXPECT_EQ(pdfw_annot_merge_into_copied_page(doc.get(), nullptr, page), 1);
    EXPECT_EQ(page, "7 0 obj <</Type/Page>> endobj ");
    EXPECT_EQ(doc->obj_count, count);
}

}  // namespace

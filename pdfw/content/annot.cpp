// Links: the page's annotation list, the border style, the /Annots entry of
// a new page and the link annotation objects.
#include "pdfw/content/content_internal.h"
#include "pdfw/core/output.h"
#include "pdfw/core/format.h"

#include <cmath>

namespace {

// No PDF file holds more objects than this, so no page number beyond it
// can ever be written; it also bounds the growth of page_ids.
constexpr int kMaxPage = 8388607;

// The position of a word is its destination code. That code indexes the kViews tables in
// append_local and append_remote, so all three must stay in the same order.
constexpr std::string_view kDestWords[] = {"retain", "fitpage", "fitwidth", "fitheight", "fitbbox"};

// Returns `fallback` for a null word. A word must match exactly, so "FitPage" is an argument
// error. For example, "fitwidth" gives 2, which writes "/FitH 0] " locally and "/FitH 2000] " for
// another file.
int dest_code(PdfwDoc* doc, const char* word, int fallback)
{
    if (word == nullptr)
        return fallback;
    for (size_t i = 0; i < std::size(kDestWords); ++i)
        if (kDestWords[i] == word)
            return static_cast<int>(i);
    pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "destination %s", word);
}

// Numbers beyond the formatter's range would fail only when the page ends.
void check_number(PdfwDoc* doc, float v)
{
    // NaN and infinities fail isfinite. A magnitude above 2147483647 is refused as well.
    if (!std::isfinite(v) || std::fabs(v) > 2147483647.0f)
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "coordinate");
}

PdfwAnnot new_link(PdfwDoc* doc, int type, float llx, float lly, float urx, float ury)
{
    // All four corners are checked before the node is built, so a bad corner leaves no partial
    // link.
    for (float v : {llx, lly, urx, ury})
        check_number(doc, v);
    PdfwAnnot node;
    node.type = type;
    node.rect = {llx, lly, urx, ury};
    return node;
}

void check_page(PdfwDoc* doc, int page)
{
    // Valid pages run from 1 to kMaxPage. Page 0 and negative pages are refused.
    if (page < 1 || page > kMaxPage)
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "page %d", page);
}

template <class F>
int link_call(PdfwDoc* doc, int scope, const char* name, F&& body)
{
    // The scope is checked before the body runs. The lambda returns 1 only when both the check and
    // the body complete.
    return pdfw_guard(doc, -1, 0, [&] {
        pdfw_scope_check(doc, scope, name);
        body();
        return 1;
    });
}

// Object number of page `page` of this document. A page not begun yet gets
// its id now; the page begun later under that number is written with it.
int64_t local_page_number(PdfwDoc* doc, int page)
{
    const auto slot = static_cast<size_t>(page);
    int64_t existing = 0;
    // When the layer knows the page in the file being updated, its object number is used as is. A
    // number of 0 or less there counts as an internal error.
    if (pdfw_ask_layer(doc, &PdfwLayerHooks::existing_page_object, false, page, existing)) {
        if (existing <= 0)
            pdfw_report_error(doc, PDFW_ERR_INTERNAL, "page %d", page);
        return existing;
    }
    pdfw_ask_layer(doc, &PdfwLayerHooks::existing_page_ids, int32_t{0});
    // page_ids grows until `slot` exists. Slot 0 is never used, since pages start at 1.
    while (doc->page_ids.size() <= slot)
        pdfw_pages_grow(doc);
    if (doc->page_ids[slot] == kPdfwNoPageId)
        doc->page_ids[slot] = pdfw_obj_alloc_id(doc);
    // The returned number includes object_base. append_local subtracts it again before calling
    // pdfw_obj_ref.
    return int64_t{doc->page_ids[slot]} + doc->object_base;
}

// A file name or URL: a literal string, or with encryption a hexadecimal
// string encrypted for the annotation's own object.
void append_target(PdfwDoc* doc, const PdfwAnnot& node, std::string& text)
{
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(node.target.data()),
                                         node.target.size());
    if (pdfw_crypt_mode(doc) == 0) {
        text += pdfw_literal_text(bytes);
        return;
    }
    text += '<';
    // The string is encrypted with the annotation's own id and generation 0. That id is set only
    // in pdfw_annot_write_page_array, which must therefore run first.
    text += pdfw_hex_text(pdfw_crypt_string(doc, node.id, 0, bytes), true);
    text += '>';
}

void append_rect(PdfwDoc* doc, const PdfwAnnot& node, std::string& text)
{
    text += pdfw_sprintf(doc, "/Rect[%f %f %f %f] ", node.rect[0], node.rect[1], node.rect[2],
                         node.rect[3]);
}

void append_file_spec(PdfwDoc* doc, const PdfwAnnot& node, std::string& text, std::string_view type)
{
    // This writes a nested file specification dictionary: "/F <<" then `type`, then "/F", the
    // target, and ">>".
    text += "/F";
    text += " <<";
    text += type;
    text += "/F";
    append_target(doc, node, text);
    text += ' ';
    text += ">> ";
}

void append_local(PdfwDoc* doc, const PdfwAnnot& node, std::string& text)
{
    static constexpr std::string_view kViews[] = {"/XYZ null null 0] ", "/Fit] ", "/FitH 0] ",
                                                  "/FitV 0] ", "/FitB] "};
    text += "/Subtype/Link ";
    append_rect(doc, node, text);
    pdfw_annot_write_border(doc, node, text);
    // This is the reference to the page, followed by the view from kViews. For example, dest 1
    // gives "/Dest[<ref> /Fit] ".
    text += "/Dest[" + pdfw_obj_ref(doc, local_page_number(doc, node.page) - doc->object_base);
    text += kViews[node.dest];
}

void append_remote(PdfwDoc* doc, const PdfwAnnot& node, std::string& text)
{
    static constexpr std::string_view kViews[] = {"/XYZ null null 0] ", "/Fit] ", "/FitH 2000] ",
                                                  "/FitV 0] ", "/FitB] "};
    append_rect(doc, node, text);
    pdfw_annot_write_border(doc, node, text);
    text += "/A";
    text += " <<";
    text += "/Type/Action/S/GoToR ";
    // Pages of the other file count from 0.
    text += pdfw_sprintf(doc, "/D[%d ", node.page - 1);
    text += kViews[node.dest];
    append_file_spec(doc, node, text, "/Type/FileSpec ");
    text += ">> ";
    text += "/Subtype/Link ";
}

void append_web(PdfwDoc* doc, const PdfwAnnot& node, std::string& text)
{
    append_rect(doc, node, text);
    pdfw_annot_write_border(doc, node, text);
    text += "/A<</S/URI/URI";
    append_target(doc, node, text);
    // With encryption the target ends in a hexadecimal string's ">". The added space keeps that
    // apart from the dictionary's ">>".
    text += pdfw_crypt_mode(doc) == 0 ? ">> " : " >> ";
    text += "/Subtype /Link ";
}

void append_launch(PdfwDoc* doc, const PdfwAnnot& node, std::string& text)
{
    append_rect(doc, node, text);
    pdfw_annot_write_border(doc, node, text);
    text += "/A";
    text += " <<";
    text += "/Type /Action /S /Launch ";
    append_file_spec(doc, node, text, "/Type /FileSpec ");
    text += ">> ";
    text += "/Subtype /Link ";
}

}  // namespace

// ---------------------------------------------------------------------------
// The list and the border style

void pdfw_annot_border_defaults(PdfwDoc* doc)
{
    // This resets only the style that later links take. Links already in the list keep the style
    // they were given.
    pdfw_content_state(doc).border_style = PdfwBorderStyle{};
}

void pdfw_annot_append(PdfwDoc* doc, PdfwAnnot node)
{
    // The border style is copied now, so a later pdfw_set_border_style call does not change this
    // link. An id of 0 means the link has not been numbered into any /Annots yet.
    node.border = pdfw_content_state(doc).border_style;
    node.id = 0;
    pdfw_content_state(doc).annot_list.push_back(std::move(node));
}

void pdfw_annot_list_reset(PdfwDoc* doc) { pdfw_content_state(doc).annot_list.clear(); }

void pdfw_annot_list_free(PdfwDoc* doc)
{
    // The table is replaced by a fresh empty one on the document's allocator, rather than only
    // being cleared.
    pdfw_content_state(doc).annot_list = PdfwTable<PdfwAnnot>(PdfwDocAllocator<PdfwAnnot>(doc));
}

// ---------------------------------------------------------------------------
// Writing

void pdfw_annot_write_border(PdfwDoc* doc, const PdfwAnnot& node, std::string& text)
{
    const PdfwBorderStyle& b = node.border;
    // The default border is the viewer's default too.
    if (b == PdfwBorderStyle{})
        return;
    const bool dashed = b.style == 1;
    text += "/BS";
    text += " <<";
    text += "/Type/Border ";
    // Viewers ignore /Border when /BS is there, and /W defaults to 1.
    text += pdfw_sprintf(doc, "/W %f ", b.width);
    if (dashed) {
        text += "/S/D ";
        text += pdfw_sprintf(doc, "/D[%f %f] ", b.dash_on, b.dash_off);
    }
    text += ">> ";
    // The /Border array carries a dash array only when the style is dashed and at least one dash
    // length is nonzero.
    text += pdfw_sprintf(doc, "/Border[0 0 %f", b.width);
    if (dashed && (b.dash_on != 0 || b.dash_off != 0))
        text += pdfw_sprintf(doc, "[%f %f]", b.dash_on, b.dash_off);
    text += "] ";
    text += pdfw_sprintf(doc, "/C[%f %f %f] ", b.color[0], b.color[1], b.color[2]);
}

void pdfw_annot_write_page_array(PdfwDoc* doc, std::string& page_text)
{
    // An empty list writes no /Annots entry and allocates no ids.
    if (pdfw_content_state(doc).annot_list.empty())
        return;
    std::string entry = "/Annots[";
    for (PdfwAnnot& node : pdfw_content_state(doc).annot_list) {
        // Ids are allocated in list order, and each reference adds object_base.
        // pdfw_annot_write_all later writes only the nodes numbered here.
        node.id = pdfw_obj_alloc_id(doc);
        entry += pdfw_sprintf(doc, "%ld 0 R ", int64_t{node.id} + doc->object_base);
    }
    entry += "] ";
    page_text += entry;
}

void pdfw_annot_write_all(PdfwDoc* doc)
{
    for (const PdfwAnnot& node : pdfw_content_state(doc).annot_list) {
        if (node.id == 0)
            continue;  // not numbered into the page's /Annots
        // The whole object is made before any of it is written.
        std::string text = " <<";
        switch (node.type) {
        case PDFW_ANNOT_LOCAL:
            append_local(doc, node, text);
            break;
        case PDFW_ANNOT_REMOTE:
            append_remote(doc, node, text);
            break;
        case PDFW_ANNOT_WEB:
            append_web(doc, node, text);
            break;
        case PDFW_ANNOT_LAUNCH:
            append_launch(doc, node, text);
            break;
        default:
            // An unknown type is reported before pdfw_obj_begin, so nothing of that object reaches
            // the output.
            pdfw_report_error(doc, PDFW_ERR_INTERNAL, "annotation type %d", node.type);
        }
        text += "/Type /Annot ";
        text += ">> ";
        text += "endobj ";
        // The object is opened only after its whole text has been built.
        pdfw_obj_begin(doc, node.id);
        pdfw_out_puts(doc, text);
    }
}

// ---------------------------------------------------------------------------
// Public calls

int pdfw_add_locallink(PdfwDoc* doc, float llx, float lly, float urx, float ury, int page,
                       const char* dest)
{
    return link_call(doc, PDFW_STATE_PAGE, "pdfw_add_locallink", [&] {
        PdfwAnnot node = new_link(doc, PDFW_ANNOT_LOCAL, llx, lly, urx, ury);
        // With no destination word, a local link keeps the view (code 0, "retain").
        node.dest = dest_code(doc, dest, 0);
        check_page(doc, page);
        int64_t existing = 0;
        // When the layer answers for this page but has no object for it, the page is refused at
        // call time rather than when links are written.
        if (pdfw_ask_layer(doc, &PdfwLayerHooks::existing_page_object, false, page, existing) &&
            existing <= 0)
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "page %d", page);
        node.page = page;
        pdfw_annot_append(doc, std::move(node));
    });
}

int pdfw_add_pdflink(PdfwDoc* doc, float llx, float lly, float urx, float ury, const char* filename,
                     int page, const char* dest)
{
    return link_call(doc, PDFW_STATE_PAGE, "pdfw_add_pdflink", [&] {
        PdfwAnnot node = new_link(doc, PDFW_ANNOT_REMOTE, llx, lly, urx, ury);
        if (filename == nullptr)
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "no file name");
        // A link to another file defaults to fitting the page (code 1). Its file name may be empty
        // but not null.
        node.dest = dest_code(doc, dest, 1);
        check_page(doc, page);
        node.page = page;
        node.target = filename;
        pdfw_annot_append(doc, std::move(node));
    });
}

int pdfw_add_weblink(PdfwDoc* doc, float llx, float lly, float urx, float ury, const char* url)
{
    return link_call(doc, PDFW_STATE_PAGE, "pdfw_add_weblink", [&] {
        PdfwAnnot node = new_link(doc, PDFW_ANNOT_WEB, llx, lly, urx, ury);
        // Unlike the file names of the other link kinds, an empty URL is refused here.
        if (url == nullptr || url[0] == 0)
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "no URL");
        node.target = url;
        pdfw_annot_append(doc, std::move(node));
    });
}

int pdfw_add_launchlink(PdfwDoc* doc, float llx, float lly, float urx, float ury,
                        const char* filename)
{
    return link_call(doc, PDFW_STATE_PAGE, "pdfw_add_launchlink", [&] {
        PdfwAnnot node = new_link(doc, PDFW_ANNOT_LAUNCH, llx, lly, urx, ury);
        if (filename == nullptr)
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "no file name");
        node.target = filename;
        pdfw_annot_append(doc, std::move(node));
    });
}

int pdfw_set_border_style(PdfwDoc* doc, const char* style, float width)
{
    // This call is allowed in document and page scope. A null style means solid.
    return link_call(doc, PDFW_STATE_DOCUMENT | PDFW_STATE_PAGE, "pdfw_set_border_style", [&] {
        int code = 0;
        if (style == nullptr || std::string_view(style) == "solid") {
            code = 0;
        } else if (std::string_view(style) == "dashed") {
            code = 1;
        } else {
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "border style %s", style);
        }
        // Both are checked before either is set.
        if (!(width >= 0) || width > 2147483647.0f)
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "border width");
        pdfw_content_state(doc).border_style.style = code;
        pdfw_content_state(doc).border_style.width = width;
    });
}

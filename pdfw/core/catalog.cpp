// The catalog of a new file.
#include "pdfw/core/context.h"
#include "pdfw/core/output.h"
#include "pdfw/core/document_info.h"
#include "pdfw/core/finish.h"
#include "pdfw/core/format.h"
#include "pdfw/core/strings.h"

namespace {

// Clamps the open page into 1..page_count and stores it back in the context. For example, 5 pages
// with open_page 9 gives 5. The page's id plus object_base is the number written in the file.
void write_open_action(PdfwDoc* doc, std::string& text)
{
    const int32_t last = doc->page_count;
    if (doc->open_page < 1)
        doc->open_page = 1;
    if (doc->open_page > last)
        doc->open_page = last;
    const auto slot = static_cast<size_t>(doc->open_page);
    const int64_t page =
        (slot < doc->page_ids.size() ? doc->page_ids[slot] : 0) + int64_t{doc->object_base};
    text += pdfw_catalog_open_action_entry(doc, page);
}

void write_page_mode(PdfwDoc* doc, std::string& text)
{
    text += pdfw_catalog_page_mode_entry(doc->page_mode);
}

void write_viewer_prefs(PdfwDoc* doc, std::string& text)
{
    if (doc->viewer_prefs != 0)
        text += pdfw_catalog_viewer_prefs_entry(doc->viewer_prefs);
}

}  // namespace

// `page` is a file number, so object_base is taken off again before pdfw_obj_ref. Modes 1 to 4
// pick the view. Any other mode writes /Fit only past the first page: open_page 3 gives
// "/OpenAction[ref/Fit] ", while open_page 1 gives nothing.
std::string pdfw_catalog_open_action_entry(PdfwDoc* doc, int64_t page)
{
    const std::string ref = pdfw_obj_ref(doc, page - doc->object_base);
    switch (doc->open_mode) {
    case 1:
        return "/OpenAction[" + ref + "/Fit] ";
    case 2:
        return "/OpenAction[" + ref + "/FitH] ";
    case 3:
        return "/OpenAction[" + ref + "/FitV 0] ";
    case 4:
        return "/OpenAction[" + ref + "/FitB] ";
    default:
        return doc->open_page > 1 ? "/OpenAction[" + ref + "/Fit] " : std::string();
    }
}

// Slot 0 is never used. Values outside 1..6 give an empty entry, and 3 gives /UseThumbs.
std::string pdfw_catalog_page_mode_entry(int32_t page_mode)
{
    static constexpr const char* kModes[] = {nullptr,
                                             "/PageMode /UseNone ",
                                             "/PageMode /UseOutlines ",
                                             "/PageMode /UseThumbs ",
                                             "/PageMode /FullScreen ",
                                             "/PageMode /UseOC ",
                                             "/PageMode /UseAttachments "};
    return page_mode >= 1 && page_mode <= 6 ? kModes[page_mode] : "";
}

// Each set bit adds its entry. /DisplayDocTitle is added when bit 0x20000 is set or when none of
// the five bits is. For example, 0x9000 gives /HideToolbar and /FitWindow only.
std::string pdfw_catalog_viewer_prefs_entry(uint32_t viewer_prefs)
{
    static constexpr struct {
        uint32_t bit;
        const char* entry;
    } kPrefs[] = {{0x1000, "/HideToolbar true "},
                  {0x2000, "/HideMenubar true "},
                  {0x4000, "/HideWindowUI true "},
                  {0x8000, "/FitWindow true "},
                  {0x10000, "/CenterWindow true "}};
    std::string text = "/ViewerPreferences <<";
    bool any = false;
    for (const auto& pref : kPrefs) {
        if (viewer_prefs & pref.bit) {
            text += pref.entry;
            any = true;
        }
    }
    if ((viewer_prefs & 0x20000) || !any)
        text += "/DisplayDocTitle true ";
    return text + ">> ";
}

// When a catalog was copied from another document, the copy layer writes it instead, and this
// function returns. Otherwise the id from pdfw_obj_begin is kept as catalog_id, so the URI string
// is encrypted under it. The outline entry goes before the closing ">>", and the outline objects
// are written only after "endobj", so they stay outside the catalog object.
void pdfw_write_catalog(PdfwDoc* doc, int32_t pages_root)
{
    if (pdfw_ask_layer(doc, &PdfwLayerHooks::copy_write_catalog, false, pages_root))
        return;
    const int64_t base = doc->object_base;
    doc->catalog_id = pdfw_obj_begin(doc, doc->catalog_id);
    std::string text = " <</Type /Catalog ";
    if (doc->metadata_id > 0)
        text += pdfw_sprintf(doc, "/Metadata %ld 0 R ", doc->metadata_id + base);
    if (doc->threads_id > 0)
        text += pdfw_sprintf(doc, "/Threads %ld 0 R ", doc->threads_id + base);
    write_open_action(doc, text);
    write_page_mode(doc, text);
    write_viewer_prefs(doc, text);
    if (doc->uri_base) {
        text += "/URI<</Base ";
        // A string of the catalog: encrypted like every other.
        text += pdfw_literal_text(pdfw_crypt_string(
            doc, doc->catalog_id, 0,
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(doc->uri_base->data()),
                                     doc->uri_base->size())));
        text += ">> ";
    }
    text += pdfw_sprintf(doc, "/Pages %ld 0 R ", pages_root + base);
    pdfw_out_puts(doc, text);
    pdfw_outline_write_catalog_entry(doc);
    pdfw_out_puts(doc, ">> endobj ");
    pdfw_outline_write_all(doc);
}

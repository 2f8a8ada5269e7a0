// Close of a text-level update (update mode 2): the font, colour-space and
// information objects, a cross-reference section listing the rewritten and
// the new objects, and a trailer pointing back to the file's last section;
// then everything is appended to the file in one write.
#include "pdfw/text_update/text_level.h"
#include "pdfw/core/output.h"
#include "pdfw/core/document_info.h"
#include "pdfw/core/finish.h"
#include "pdfw/core/format.h"
#include "pdfw/core/pages.h"
#include "pdfw/append/append.h"

#include <algorithm>

namespace {

// Where the Info object went: the file's own number, or a new object.
struct InfoWritten {
    bool own = false;
    int64_t offset = 0;
    int64_t number = 0;
    int32_t generation = 0;
};

InfoWritten write_info(PdfwDoc* doc)
{
    InfoWritten info;
    const int32_t own = pdfw_append_state(doc).info;
    info.own = doc->info_id_is_number && own != 0;
    info.offset = pdfw_out_tell(doc);
    if (!info.own) {
        doc->info_id = pdfw_obj_begin(doc, 0);
        pdfw_info_write_dictionary(doc, pdfw_text_level_state(doc).new_info_entries);
        info.number = int64_t{doc->info_id} + doc->object_base;
        return info;
    }
    // The file's own object, its newest text (the update may have merged
    // resources into it) written again with every entry the update does not set.
    std::string text;
    size_t dict = 0;
    std::optional<std::string> kept;
    if (pdfw_text_level_fetch_dict(doc, own, text, dict))
        kept = pdfw_text_level_info_entries(text, dict, false);
    if (!kept)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "information object %d cannot be read", own);
    info.number = own;
    info.generation = doc->info_generation;
    pdfw_out_printf(doc, "%ld %d obj ", info.number, info.generation);
    pdfw_info_write_dictionary(doc, *kept);
    return info;
}

// The cross-reference section (the Info object, the rewritten objects, the
// new objects) and the trailer; with `murtel` the file's old length too.
void write_xref_trailer(PdfwDoc* doc, const PdfwTextLevelState& st, const InfoWritten& info,
                        bool murtel)
{
    std::vector<PdfwAppendEntry> first;
    if (info.own)
        first.push_back({info.number, info.offset, info.generation});
    PdfwAppendTrailer trailer;
    trailer.info = info.number;
    trailer.info_generation = info.generation;
    if (pdfw_append_state(doc).root != 0) {
        trailer.root = pdfw_append_state(doc).root;
        trailer.root_generation = st.generations[static_cast<size_t>(pdfw_append_state(doc).root)];
    }
    if (doc->crypt && st.encrypt_number != 0) {
        trailer.encrypt = st.encrypt_number;
        trailer.encrypt_generation = st.generations[static_cast<size_t>(st.encrypt_number)];
    }
    if (murtel)
        trailer.extra = pdfw_sprintf(doc, "/Murtel %ld ", st.file_length);
    trailer.id_entry = [doc, &st](int64_t xref_offset) {
        if (st.ids.empty())
            return pdfw_append_id_new(doc, std::nullopt, false, xref_offset);
        return pdfw_append_id_new(doc, st.ids[0].text, st.ids[0].literal, xref_offset);
    };
    pdfw_append_write_section(doc, pdfw_append_state(doc).target, first, trailer);
}

void write_append_tail(PdfwDoc* doc, PdfwTextLevelState& st)
{
    pdfw_call_layer(doc, &PdfwLayerHooks::font_write_all);
    pdfw_call_layer(doc, &PdfwLayerHooks::colorspace_write_all);
    const InfoWritten info = write_info(doc);
    write_xref_trailer(doc, st, info, true);
}

// Replaces the entry `key` of the dictionary in `text` by `entry` (empty:
// removes it), or adds `entry` before the dictionary's closing ">>". The
// entries later ones override are left out first: the entry replaced is the
// one readers take, and the dictionary written holds each key once.
void set_entry(PdfwDoc* doc, std::string& text, std::string_view key, const std::string& entry)
{
    size_t dict = 0;
    PdfwDictEntry e;
    if (pdfw_dict_locate(text, 0, dict) != 1 || pdfw_dict_drop_overridden(text, dict) < 0)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "object %s cannot be edited", std::string(key));
    const int found = pdfw_dict_lookup(text, dict, key, e);
    if (found < 0)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "object %s cannot be edited", std::string(key));
    if (found == 1)
        text.replace(e.key_begin, e.value_end - e.key_begin, entry);
    else if (!entry.empty())
        text.insert(e.dict_end, entry);
}

// Object number of page `n` (from 1) of the file and its new pages.
int64_t page_number_at(PdfwDoc* doc, int32_t n)
{
    if (n <= pdfw_append_state(doc).page_count)
        return pdfw_text_level_state(doc).pages[static_cast<size_t>(n - 1)].number;
    return int64_t{doc->page_ids[static_cast<size_t>(n - pdfw_append_state(doc).page_count)]} +
        doc->object_base;
}

std::string open_action_entry(PdfwDoc* doc)
{
    const int32_t last = pdfw_append_state(doc).page_count + doc->page_count;
    doc->open_page = std::clamp(doc->open_page, 1, std::max(last, 1));
    return pdfw_catalog_open_action_entry(doc, page_number_at(doc, doc->open_page));
}

void rewrite_catalog(PdfwDoc* doc)
{
    std::string text = pdfw_text_level_state(doc).catalog_text;
    if (doc->open_mode != 0 || doc->open_page > 1)
        set_entry(doc, text, "/OpenAction", open_action_entry(doc));
    if (doc->viewer_prefs != 0)
        set_entry(doc, text, "/ViewerPreferences",
                  pdfw_catalog_viewer_prefs_entry(doc->viewer_prefs));
    if (doc->page_mode != 0)
        set_entry(doc, text, "/PageMode", pdfw_catalog_page_mode_entry(doc->page_mode));
    pdfw_append_rewrite_object(doc, pdfw_append_state(doc).root, text);
}

// The page root with the new subtree `subtree` (an id) among its kids.
void rewrite_page_root(PdfwDoc* doc, int32_t subtree)
{
    std::string text;
    if (!pdfw_text_level_fetch(doc, pdfw_text_level_state(doc).page_root, text))
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page root cannot be read");
    size_t dict = 0;
    PdfwDictEntry e;
    if (pdfw_dict_locate(text, 0, dict) != 1 || pdfw_dict_drop_overridden(text, dict) < 0 ||
        pdfw_dict_lookup(text, dict, "/Kids", e) != 1)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page root cannot be edited");
    std::string kids;
    if (e.kind == PDFW_VALUE_ARRAY) {
        kids = text.substr(e.value_begin + 1, e.value_end - e.value_begin - 2);
    } else if (e.kind == PDFW_VALUE_REF) {
        // Kids held in an array object are written inline.
        std::string held;
        PdfwDictEntry v;
        if (!pdfw_text_level_fetch(doc, static_cast<int32_t>(e.ref_number), held) ||
            pdfw_value_locate(held, 0, v) != 1 || v.kind != PDFW_VALUE_ARRAY)
            pdfw_report_error(doc, PDFW_ERR_LIMIT, "page root kids cannot be read");
        kids = held.substr(v.value_begin + 1, v.value_end - v.value_begin - 2);
    } else {
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page root kids cannot be read");
    }
    const int64_t root = int64_t{subtree} + doc->object_base;
    text.replace(e.value_begin, e.value_end - e.value_begin,
                 '[' + kids + pdfw_sprintf(doc, " %ld 0 R]", root));
    set_entry(doc, text, "/Count",
              pdfw_sprintf(doc, "/Count %ld ",
                           int64_t{pdfw_append_state(doc).page_count} + doc->page_count));
    pdfw_append_rewrite_object(doc, pdfw_text_level_state(doc).page_root, text);
}

void write_catalog_rewrite_tail(PdfwDoc* doc, PdfwTextLevelState& st)
{
    pdfw_call_layer(doc, &PdfwLayerHooks::font_write_all);
    pdfw_call_layer(doc, &PdfwLayerHooks::colorspace_write_all);
    // The new pages hang under the file's own page root.
    const int32_t subtree = pdfw_write_page_tree(
        doc, pdfw_text_level_state(doc).page_root - doc->object_base, 0, 1, doc->page_count);
    pdfw_write_kept_pages(doc);
    if (doc->viewer_prefs != 0 || doc->page_mode != 0 || doc->open_mode != 0 || doc->open_page > 1)
        rewrite_catalog(doc);
    const InfoWritten info = write_info(doc);
    rewrite_page_root(doc, subtree);
    write_xref_trailer(doc, st, info, false);
}

// Appends what the close wrote to the file.
void commit_output(PdfwDoc* doc)
{
    pdfw_append_commit(doc, pdfw_append_state(doc).target, pdfw_append_state(doc).root);
}

}  // namespace

namespace {

bool finish_in_place(PdfwDoc* doc)
{
    if (!doc->text_level)
        return false;
    PdfwTextLevelState& st = *doc->text_level;
    if (st.mode == PDFW_UPDATE_CATALOG_REWRITE)
        write_catalog_rewrite_tail(doc, st);
    else
        write_append_tail(doc, st);
    // Checked after the tail, which reads objects too.
    if (st.readers_rebuild)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "the file's cross-reference table is damaged");
    commit_output(doc);
    return true;
}

// An append's links name the file's pages by their object numbers.
bool existing_page_object(PdfwDoc* doc, int page, int64_t& number)
{
    if (!doc->text_level || doc->text_level->mode != PDFW_UPDATE_APPEND)
        return false;
    const std::vector<PdfwTextPage>& pages = doc->text_level->pages;
    number = page >= 1 && static_cast<size_t>(page) <= pages.size()
        ? pages[static_cast<size_t>(page - 1)].number
        : 0;
    return true;
}

// An append writes no page tree: a new page would be on no page of the file.
bool new_page_refused(PdfwDoc* doc)
{
    return doc->text_level && doc->text_level->mode == PDFW_UPDATE_APPEND;
}

// Ended as a new page, a page of the file would lose its edit.
bool existing_page_open(PdfwDoc* doc)
{
    return doc->text_level && doc->text_level->current_page >= 0;
}

}  // namespace

void pdfw_text_level_layer_hooks(PdfwLayerHooks& layers)
{
    layers.finish_in_place = finish_in_place;
    layers.existing_page_object = existing_page_object;
    layers.new_page_refused = new_page_refused;
    layers.existing_page_open = existing_page_open;
}

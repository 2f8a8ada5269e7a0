// Where page content meets the page and document lifecycle: the content
// record, tables and states at the document's beginning and release, state
// resets at the beginning and end of a page, the text object before a
// stream ends, and the entries of the layer table that reach them.
#include "pdfw/content/content_internal.h"

namespace {

void reset_level(PdfwDoc* doc)
{
    pdfw_gstate_reset(doc);
    pdfw_text_state_reset(doc);
    pdfw_color_reset(doc);
}

void destroy_state(PdfwContentState* state) { delete state; }

}  // namespace

PdfwContentState& pdfw_content_state(PdfwDoc* doc)
{
    if (!doc->content_state)
        doc->content_state = {new PdfwContentState(doc), &destroy_state};
    return *doc->content_state;
}

void pdfw_content_layer_hooks(PdfwLayerHooks& layers)
{
    layers.content_reset_document = pdfw_content_reset_document;
    layers.content_release_document = pdfw_content_release_document;
    layers.content_reset_page = pdfw_content_reset_page;
    layers.content_end_text_object = pdfw_content_end_text_object;
    layers.content_reset_page_end = pdfw_content_reset_page_end;
    layers.annot_write_page_array = pdfw_annot_write_page_array;
    layers.annot_write_all = pdfw_annot_write_all;
    layers.annot_list_free = pdfw_annot_list_free;
    layers.colorspace_write_resources = pdfw_colorspace_write_resources;
    layers.pattern_write_resources = pdfw_pattern_write_resources;
    layers.colorspace_write_all = pdfw_colorspace_write_all;
}

void pdfw_content_reset_document(PdfwDoc* doc)
{
    pdfw_annot_border_defaults(doc);
    pdfw_annot_list_free(doc);
    pdfw_colorspace_table_init(doc);
    pdfw_pattern_table_init(doc);
    reset_level(doc);
}

void pdfw_content_release_document(PdfwDoc* doc)
{
    pdfw_annot_list_free(doc);
    pdfw_colorspace_table_free(doc);
    pdfw_pattern_table_free(doc);
}

void pdfw_content_reset_page(PdfwDoc* doc)
{
    pdfw_annot_list_reset(doc);
    reset_level(doc);
    pdfw_stamp_set_page(
        doc, {0, 0, static_cast<int32_t>(doc->page_width), static_cast<int32_t>(doc->page_height)},
        0);
}

void pdfw_content_end_text_object(PdfwDoc* doc) { pdfw_text_end(doc); }

void pdfw_content_reset_page_end(PdfwDoc* doc)
{
    pdfw_text_state_reset(doc);
    pdfw_color_reset(doc);
}

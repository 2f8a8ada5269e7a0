// Where page content meets the page and document lifecycle: tables and
// states at the document's beginning and release, state resets at the
// beginning and end of a page, and the text object before a stream ends.
#include "pdfw/core/doc_internal.h"

namespace {

void reset_level(PdfwDoc* doc) {
  pdfw_gstate_reset(doc);
  pdfw_text_state_reset(doc);
  pdfw_color_reset(doc);
}

}  // namespace

void pdfw_content_reset_document(PdfwDoc* doc) {
  pdfw_annot_border_defaults(doc);
  pdfw_annot_list_free(doc);
  pdfw_colorspace_table_init(doc);
  pdfw_pattern_table_init(doc);
  reset_level(doc);
}

void pdfw_content_release_document(PdfwDoc* doc) {
  pdfw_annot_list_free(doc);
  pdfw_colorspace_table_free(doc);
  pdfw_pattern_table_free(doc);
}

void pdfw_content_reset_page(PdfwDoc* doc) {
  pdfw_annot_list_reset(doc);
  reset_level(doc);
}

void pdfw_content_end_text_object(PdfwDoc* doc) { pdfw_text_end(doc); }

void pdfw_content_reset_page_end(PdfwDoc* doc) {
  pdfw_text_state_reset(doc);
  pdfw_color_reset(doc);
}

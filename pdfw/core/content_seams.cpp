// Seams where page content, fonts, images, annotations, colour spaces and
// patterns plug into the writer core. Each body is empty until the piece
// that owns it moves the function into its own file and deletes it here.
#include "pdfw/core/doc_internal.h"

void pdfw_content_reset_document(PdfwDoc* /*doc*/) {}
void pdfw_content_release_document(PdfwDoc* /*doc*/) {}
void pdfw_content_reset_page(PdfwDoc* /*doc*/) {}
void pdfw_content_end_text_object(PdfwDoc* /*doc*/) {}
void pdfw_content_reset_page_end(PdfwDoc* /*doc*/) {}
void pdfw_annot_write_array(PdfwDoc* /*doc*/, std::string& /*page_text*/) {}
void pdfw_annot_write_objects(PdfwDoc* /*doc*/) {}
void pdfw_annot_free_page(PdfwDoc* /*doc*/) {}
void pdfw_xobject_write_resources(PdfwDoc* /*doc*/) {}
void pdfw_colorspace_write_resources(PdfwDoc* /*doc*/) {}
void pdfw_pattern_write_resources(PdfwDoc* /*doc*/) {}
void pdfw_colorspace_write_all(PdfwDoc* /*doc*/) {}

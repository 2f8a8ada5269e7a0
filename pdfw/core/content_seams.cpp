// Seams where page content, fonts, images, annotations, colour spaces and
// patterns plug into the writer core. Each body is empty until the piece
// that owns it moves the function into its own file and deletes it here.
#include "pdfw/core/doc_internal.h"

void pdfw_annot_write_array(PdfwDoc* /*doc*/, std::string& /*page_text*/) {}
void pdfw_annot_write_objects(PdfwDoc* /*doc*/) {}
void pdfw_annot_merge_into_copied_page(PdfwDoc* /*doc*/, std::string& /*page_text*/) {}
void pdfw_annot_free_page(PdfwDoc* /*doc*/) {}
void pdfw_xobject_write_resources(PdfwDoc* /*doc*/) {}
bool pdfw_image_get_param(PdfwDoc* /*doc*/, int64_t /*index*/, int /*which*/, double& /*value*/) {
  return false;
}

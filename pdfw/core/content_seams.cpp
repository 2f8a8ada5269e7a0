// Seams where page content, fonts, images, annotations, colour spaces and
// patterns plug into the writer core. Each body is empty until the piece
// that owns it moves the function into its own file and deletes it here.
#include "pdfw/core/doc_internal.h"

void pdfw_xobject_write_resources(PdfwDoc* /*doc*/) {}
bool pdfw_image_get_param(PdfwDoc* /*doc*/, int64_t /*index*/, int /*which*/, double& /*value*/) {
  return false;
}

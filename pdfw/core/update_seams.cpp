// Seams of the text-level update (update modes 1 and 2 of pdfw_close). Until
// that piece lands, closing in these modes is refused as unsupported.
#include "pdfw/core/doc_internal.h"

void pdfw_raw_finish_catalog_rewrite(PdfwDoc* /*doc*/) {
  pdfw_throw(PDFW_ERR_LIMIT, "catalog rewrite not available");
}

void pdfw_raw_finish_append(PdfwDoc* /*doc*/) {
  pdfw_throw(PDFW_ERR_LIMIT, "text-level append not available");
}

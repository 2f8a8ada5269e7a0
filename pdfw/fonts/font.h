// A font record of a document's font table. The metric fields come from the
// loaders (core fonts, AFM, PFM, CJK); the document side adds how the font is
// used and written. A font is addressed by its table index, which never
// changes.
#pragma once

#include <cstdint>
#include <string>

#include "pdfw/fonts/font_metrics.h"

struct PdfwFont : PdfwFontMetrics {
  std::int32_t used_on_page = 0;  // selected on the current page since its resources were written
  std::int32_t embed = 0;         // the font program goes into the file
  std::string outline_file;       // file of the font program; empty: none
  std::int32_t object_id = 0;     // id of the font dictionary object
};

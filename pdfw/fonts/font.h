// A font record of a document's font table. The metric fields come from the
// loaders (core fonts, AFM, PFM, CJK); the document side adds how the font is
// used and written. A font is addressed by its table index, which never
// changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pdfw/fonts/font_metrics.h"

// A Type 1 font program as embedded: the clear-text, binary and trailer
// sections back to back, and the length of each.
struct PdfwType1Program {
  std::vector<std::uint8_t> bytes;
  std::int64_t length1 = 0;
  std::int64_t length2 = 0;
  std::int64_t length3 = 0;
};

struct PdfwFont : PdfwFontMetrics {
  std::int32_t used_on_page = 0;  // selected on the current page since its resources were written
  std::int32_t embed = 0;         // the font program goes into the file
  std::string outline_file;       // file of the font program; empty: none
  std::int32_t object_id = 0;     // id of the font dictionary object
  // The embedded Type 1 program, read and checked when the font is loaded so
  // that writing it at the end cannot fail halfway.
  PdfwType1Program type1_program;
};

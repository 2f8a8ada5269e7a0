// Input objects of an update through the reading library: their newest
// texts, new versions of them, and scanner hooks that serve the texts
// (update_objects.cpp).
#pragma once

#include "pdfw/core/context.h"
#include "pdfw/lex/scan.h"

#include <optional>
#include <string>
#include <string_view>

// "n g obj " of input object n.
std::string pdfw_update_object_header(PdfwDoc* doc, int32_t n);
// The newest text of input object n ("n g obj ... endobj "): its rewrite
// in this update, or the object fetched through the reader as text. Absent
// for free or unreadable objects and for streams.
std::optional<std::string> pdfw_update_input_text(PdfwDoc* doc, int32_t n);
// Writes `text` (a whole object, "n g obj ... endobj ") as the new version
// of input object n: records its offset, marks it changed, keeps the text.
void pdfw_update_rewrite_object(PdfwDoc* doc, int32_t n, std::string_view text);
// Scanner hooks of the update: object_offset serves the newest texts above
// (never a file offset), read and seek read them, rewrite_object is
// pdfw_update_rewrite_object. Valid while the context lives.
const PdfwScanHooks* pdfw_update_scan_hooks(PdfwDoc* doc);

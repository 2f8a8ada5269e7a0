// Input objects of an update through the reading library read as texts
// (update_objects.cpp); the append unit keeps their newest texts and serves
// them (pdfw_append_object_text, pdfw_append_rewrite_object).
#pragma once

#include "pdfw/core/context.h"

#include <optional>
#include <string>

// "n g obj " of input object n.
std::string pdfw_update_object_header(PdfwDoc* doc, int32_t n);
// Input object n fetched through the reader as text ("n g obj ... endobj ").
// Absent for free or unreadable objects and for streams. The update's
// fetch for the append unit.
std::optional<std::string> pdfw_update_fetch_object(PdfwDoc* doc, int32_t n);

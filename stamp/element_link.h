// The link of a stamp element: what the caller gave, checked and prepared
// for the writer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "stamp/text_element.h"

// A link ready for the writer: kind 1 web link (target a URI), 2 page of
// this document, 3 launch (target a file name), 4 page of another PDF file.
struct StampLinkRequest {
    std::int32_t kind = 0;
    std::string target;
    std::int32_t page = 1;
};

// The link of an element, or none: kinds other than 1 to 4, and kinds 1, 3
// and 4 without a target, add none. Pages are kept within 1..page_count (1
// when the count is 0 or less). A URI keeps its printable ASCII characters;
// other bytes (spaces, controls, non-ASCII) are written as %XX. A file name
// gets '/' for '\' and loses control characters.
std::optional<StampLinkRequest> stamp_prepare_link(std::int32_t kind, const char* target,
                                                   std::int32_t page, std::int32_t page_count);

// Adds the link of an element over `rect` on the writer's current page,
// with a solid border of width 0 (a StampLinkAdder). 1 added, 0 none to
// add, -1 refused by the writer.
int stamp_add_element_link(PdfwDoc* doc, const StampLinkRect& rect, std::int32_t kind,
                           const char* target, std::int32_t page, std::int32_t page_count);

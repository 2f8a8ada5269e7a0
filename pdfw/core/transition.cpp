// Page transitions and display durations.
#include "pdfw/core/context.h"
#include "pdfw/core/format.h"
#include "pdfw/core/document_info.h"

#include <cmath>

// Keeps a page's transition style and display duration on the document. pdfw_transition_reset
// clears both, pdfw_set_duration stores a finite number of seconds, and pdfw_transition_write
// appends a /Trans entry to the page dictionary text.
void pdfw_transition_reset(PdfwDoc* doc)
{
    doc->transition = 0;
    doc->duration = 0;
}

int pdfw_set_duration(PdfwDoc* doc, double seconds)
{
    return pdfw_guard(doc, -1, 0, [&] {
        if (!std::isfinite(seconds))
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "duration");
        doc->duration = seconds;
        return 1;
    });
}

void pdfw_transition_write(PdfwDoc* doc, std::string& page_text)
{
    static constexpr const char* kNames[] = {"Split",    "Blinds",  "Box", "Wipe",
                                             "Dissolve", "Glitter", "R"};
    // Styles 1 to 7 index kNames from 0, so style 1 writes "Split"; 0 or any other value adds no
    // /Trans entry.
    if (doc->transition < 1 || doc->transition > 7)
        return;
    page_text += "/Trans <</S/";
    page_text += kNames[doc->transition - 1];
    page_text += ">> ";
}

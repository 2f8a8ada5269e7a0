// Error reports and the checks at the public boundary.
#include "pdfw/core/context.h"

bool pdfw_valid(const PdfwDoc* doc) { return doc != nullptr && doc->magic == kPdfwMagic; }

void pdfw_throw(int code, std::string message) { throw PdfwError{code, std::move(message), false}; }

void pdfw_scope_check(PdfwDoc* doc, int mask, const char* operation)
{
    if ((doc->current_state() & mask) == 0)
        throw PdfwError{PDFW_ERR_SCOPE, operation, true};
}

void pdfw_note_error(PdfwDoc* doc, const PdfwError& error)
{
    doc->last_error_code = error.code;
    doc->last_error_message = error.message;
    const bool damaging = error.code == PDFW_ERR_MEMORY || error.code == PDFW_ERR_IO ||
        error.code == PDFW_ERR_INTERNAL;
    if (damaging && !error.misuse) {
        // What was written can no longer be finished into a sound file.
        doc->state_index = 0;
        doc->state_stack = {PDFW_STATE_ERROR, 0, 0, 0};
    }
    if (doc->error_handler != nullptr) {
        try {
            doc->error_handler(doc, error.code, error.message.c_str());
        } catch (...) { }
    }
}

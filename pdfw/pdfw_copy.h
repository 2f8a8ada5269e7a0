// Copying pages and catalog entries of PDF files opened through the reading
// library (pdfw::ReaderDoc) into a new file written by the writer.
//
// Every object a copied page needs (contents, resources, fonts, images,
// annotations as the flags allow) is written once per source: a source's
// objects are mapped to the new file's ids, so that a font shared by the
// pages of one source is written once however many of its pages are
// copied. Stream data is copied as stored (still compressed), decrypted from
// an encrypted source and encrypted again when the new file is encrypted.
// References to pages of the source that are not copied become null.
// Copies go into new files only (not into updates).
#pragma once

#include <cstdint>

#include "pdfw/pdfw.h"

// What is copied besides pages' content and resources (pdfw_copy_set_flags).
enum PdfwCopyFlags : unsigned {
    PDFW_COPY_OUTLINES = 1,       // catalog /Outlines
    PDFW_COPY_THREADS = 2,        // catalog /Threads, pages' /B
    PDFW_COPY_FORMS = 4,          // catalog /AcroForm, pages' Widget annotations
    PDFW_COPY_METADATA = 8,       // catalog /Metadata
    PDFW_COPY_VIEWER_PREFS = 16,  // catalog /ViewerPreferences
    PDFW_COPY_STRUCTURE = 32,     // catalog /StructTreeRoot
    PDFW_COPY_ANNOTATIONS = 64,   // pages' annotations other than Widget annotations
};

// A source by file name: the index (from 1) of the source of that name, or
// of a new one when there is none or `force_new` is 1. -1 on failure.
int pdfw_copy_register_source(PdfwDoc* doc, const char* name, int force_new);
// Makes source `index` the one the following copies map through. 1; -1 for
// an unknown index.
int pdfw_copy_set_source(PdfwDoc* doc, int index);
// The current source index, 0 for none.
int pdfw_copy_current_source(PdfwDoc* doc);
// Sets (on 1) or clears (on 0) copy flags. 1.
int pdfw_copy_set_flags(PdfwDoc* doc, unsigned flags, int on);
unsigned pdfw_copy_flags(PdfwDoc* doc);

// Copies page `page` (1-based) of `reader` into the new file after its last
// page, through the current source's map: the page gets a new id every time
// it is copied and carries the /Resources, /MediaBox, /CropBox and /Rotate
// it inherits. The file's version rises to the source's when that is
// higher. 1; 0 in the wrong state (not a new file's document state, no
// current source); -1 on failure (page unreadable, objects nested or
// chained too deeply, write failure).
int pdfw_copy_page(PdfwDoc* doc, const pdfw::ReaderDoc* reader, int page);
// Copies the source's catalog entries other than /Pages (and those the flags
// leave out) with everything they refer to; the new file's catalog is that
// copy with its own /Pages. 1; 0 in the wrong state; -1 on failure.
int pdfw_copy_catalog(PdfwDoc* doc, const pdfw::ReaderDoc* reader);
// Fills the information values not set yet (Title, Author, Subject,
// Keywords, Creator, Producer, CreationDate) from the strings of the
// source's /Info, and carries its other entries, of any value, with the
// objects they name (through the current source's map; the source is
// registered by its file name when none was chosen), into the new file's
// information object; values set later win, and ModDate is the time the
// file is written. 1; 0 in the wrong state; -1 on failure.
int pdfw_copy_info(PdfwDoc* doc, const pdfw::ReaderDoc* reader);
// Sets the information entries of `to` (a new file) from the values `from`
// (any context with a document) holds now. 1; 0 in the wrong state.
int pdfw_copy_info_values(PdfwDoc* to, PdfwDoc* from);
// Encrypts the new file as `reader`'s file is encrypted, with its key, /O,
// /U, /P and /ID strings byte for byte, so that the same passwords open it.
// Before the first object only. 1; 0 when the source is not encrypted
// (nothing changes) or in the wrong state; -1 when its encryption cannot be
// reproduced or objects were already written.
int pdfw_copy_encryption(PdfwDoc* doc, const pdfw::ReaderDoc* reader);

// Five capital letters (and a NUL) from the random source, for names of
// temporary files.
void pdfw_temp_name_letters(char out[6]);

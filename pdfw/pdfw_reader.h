// Existing PDF files read through the reading library, for the update calls
// of pdfw.h. A reader is an opaque handle (pdfw::ReaderDoc); these calls
// are what the layers outside the library ask of it. No exception leaves
// them.
#pragma once

#include <cstdint>

namespace pdfw {
class ReaderDoc;
}

// Results of pdfw_reader_open.
enum PdfwReaderResult : int {
    PDFW_READER_OK = 1,
    PDFW_READER_FAILED = -1,    // cannot be opened or read
    PDFW_READER_PASSWORD = -2,  // encrypted and neither password fits
    PDFW_READER_DAMAGED =
        -3,  // opened with PDFW_READER_NO_REPAIR: its cross-reference sections are damaged
};

// How pdfw_reader_open reads the file.
enum PdfwReaderMode : int {
    PDFW_READER_NORMAL = 0,
    PDFW_READER_LIGHT = 1,  // without the page-object table
    // Added to a mode: a file whose own cross-reference sections are damaged
    // fails at once instead of having the reading library rebuild its table
    // from the whole file (what an update needs).
    PDFW_READER_NO_REPAIR = 2,
};

// Opens the named file with the passwords (null = none); `progress`, when
// given, receives the codes 3 to 15 while the file is read and must outlive
// the reader. Null on failure, with *result (when given) -1, -2 or -3.
pdfw::ReaderDoc* pdfw_reader_open(const char* name, const char* owner_password,
                                  const char* user_password, int mode, int32_t* progress,
                                  int* result);
// Closes the file and releases the reader; null does nothing.
void pdfw_reader_close(pdfw::ReaderDoc* reader);

// Number of pages; 0 for a null reader.
int pdfw_reader_page_count(const pdfw::ReaderDoc* reader);

// The crop box of a page (its media box when it has none) and its rotation
// in degrees: the file's /Rotate turned to the nearest right angle in 0..270.
struct PdfwReaderPage {
    double x1;
    double y1;
    double x2;
    double y2;
    int rotation;
};
// Page `n` (1-based): 1 with `page` filled in, 0 outside 1..page count.
int pdfw_reader_page(const pdfw::ReaderDoc* reader, int n, PdfwReaderPage* page);

// The file name given at open; "" for a null reader.
const char* pdfw_reader_file_name(const pdfw::ReaderDoc* reader);
// The header's version times ten (14 for 1.4); 0 for a null reader.
int pdfw_reader_version(const pdfw::ReaderDoc* reader);
// 1 when the last cross-reference section read is a stream, else 0.
int pdfw_reader_xref_is_stream(const pdfw::ReaderDoc* reader);
// 1 when the reading library rebuilt the cross-reference table (the file's
// own sections are not what it reads), else 0.
int pdfw_reader_xref_rebuilt(const pdfw::ReaderDoc* reader);

// The file's encryption: 0 none (or unknown), 1 RC4 of version 1, 2 RC4 of
// a later version, 3 AES-128, 4 AES-256.
int pdfw_reader_security_type(const pdfw::ReaderDoc* reader);

// The progress value given at open (null when none), and a new one (null
// for none).
int32_t* pdfw_reader_progress(const pdfw::ReaderDoc* reader);
void pdfw_reader_set_progress(pdfw::ReaderDoc* reader, int32_t* progress);

// A counted hold on the reading library's process-wide configuration: the
// first live hold makes it, the last one releases it. Null when it cannot be
// made.
struct PdfwReaderHold;
PdfwReaderHold* pdfw_reader_hold();
void pdfw_reader_release(PdfwReaderHold* hold);
// Number of live holds (for tests).
int pdfw_reader_hold_count();

// Public interface of the PDF writer library.
//
// Every call takes the writer context first. Results: 1 success, 0 nothing
// done or called in the wrong state (the context stays usable), negative for
// failures; calls that return a context return null on failure. No exception
// leaves the library.
#pragma once

#include <cstddef>
#include <cstdint>

struct PdfwDoc;

// Error hook: (context, code, message). Codes: 1 out of memory, 2 input or
// output, 3 wrong sequence or state, 9 bad argument, 10 internal or unexpected
// value, 11 limit or unsupported input; 0 for a call made in the wrong state
// (the message is then the call's name).
using PdfwErrorHandler = void (*)(PdfwDoc* doc, int code, const char* message);
// Allocation hooks. The context is null while the context itself is allocated.
using PdfwAllocFn = void* (*)(PdfwDoc* doc, size_t size, const char* tag);
using PdfwReallocFn = void* (*)(PdfwDoc* doc, void* block, size_t size, const char* tag);
using PdfwFreeFn = void (*)(PdfwDoc* doc, void* block);

// Contexts.
PdfwDoc* pdfw_new();
// A null handler selects the default one (which does nothing). A null
// allocate selects the three default allocation hooks; a non-null allocate
// needs non-null reallocate and release hooks.
PdfwDoc* pdfw_new_ex(PdfwErrorHandler handler, PdfwAllocFn allocate, PdfwReallocFn reallocate,
                     PdfwFreeFn release, void* opaque);
// Releases the context and any unfinished document (whose file is removed).
void pdfw_delete(PdfwDoc* doc);

// Documents. `name` "-" writes to standard output; a null or empty name
// writes to memory (take the bytes with pdfw_get_buffer after pdfw_close).
// Returns 1, or -1 when the file cannot be created.
int pdfw_open_file(PdfwDoc* doc, const char* name);
// pdfw_new, the PDF version times ten (14 = PDF 1.4), then pdfw_open_file.
PdfwDoc* pdfw_new_document(const char* name, int compatibility);
// Finishes the file and returns the context to the object state. Returns 1,
// 0 when called in the wrong state or without pages (the document stays
// open), -1 when writing failed (only pdfw_delete remains possible).
int pdfw_close(PdfwDoc* doc);
int pdfw_close_and_delete(PdfwDoc* doc);
// The bytes of a memory output after pdfw_close; valid until the next
// pdfw_open_file or pdfw_delete. Null for a file output or in another state.
const uint8_t* pdfw_get_buffer(PdfwDoc* doc, size_t* size);

// Pages. Sizes in points. `insert_position` only matters for updates of
// existing files (0 appends).
int pdfw_begin_page(PdfwDoc* doc, double width, double height, int insert_position);
int pdfw_end_page(PdfwDoc* doc);
int pdfw_stamp_end_page(PdfwDoc* doc);

// Bookmark to the current page under the item `parent` (0 = top level).
// Returns the new item's index (1, 2, ...), 0 in the wrong state, -1 on a bad
// title or parent.
int pdfw_add_bookmark(PdfwDoc* doc, const char* title, int parent, int open);

// Display duration in seconds of the pages ended from now on (0 = none).
int pdfw_set_duration(PdfwDoc* doc, double seconds);

// Document information of the open document. `key`: "Title", "Author",
// "Subject", "Keywords", "Creator", "Producer" or "CreationDate". `value` holds
// `length` bytes: a UTF-16BE text when it begins with FE FF, else an 8-bit
// text; a null value removes the entry.
int pdfw_set_info(PdfwDoc* doc, const char* key, const char* value, size_t length);

// Encryption of the new file with the Standard security handler, set before
// the first object is written. `mode` 0 turns encryption off; 3 is AES-128
// (key length 16); any other mode is RC4 with `key_length` 5 (40 bits) or 16
// (128 bits). `permissions` is the permission word (bits from
// pdfw_permission_add_bit); the /P value is that word with bits 1 and 2
// cleared and bits 7, 8 and 13 to 32 set. Passwords are used up to their
// first 32 bytes; null is empty. Returns 1, -1 on a bad argument or when
// objects were already written, 0 in the error state.
int pdfw_set_security(PdfwDoc* doc, int mode, int permissions, int key_length, const char* owner_password,
                      const char* user_password);
// Sets bit n (counted from 1) of a permission word.
void pdfw_permission_add_bit(int32_t* word, int n);

// Objects of a read file (pdfw::ReaderValue) written back as PDF text, the two
// conversions of dictionary strings, and the two edits of object texts.
//
// Objects come from a reader document (pdfw::ReaderDoc). Strings inside
// them are as the reading library gives them (decrypted); with encryption on
// they are encrypted again for the object that the output stream names
// (doc->output.crypt_number and crypt_generation, set by the caller through
// pdfw_update_set_crypt_object before an object is converted).
//
// Errors are raised like every internal writer operation (PdfwError):
// code 11 when nesting passes kPdfwObjectTextDepth, code 1 on memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdfw/lex/lexer.h"
#include "pdfw/reader/reader_object.h"

struct PdfwDoc;
namespace pdfw {
class ReaderDoc;
}

// Arrays and dictionaries nested deeper than this are refused (code 11).
inline constexpr int kPdfwObjectTextDepth = kPdfwDeepestValue;

// Copy modes of a conversion.
inline constexpr int PDFW_COPY_PLAIN = 0;               // references as they stand
inline constexpr int PDFW_COPY_RENUMBER = 1;            // every reference renumbered
inline constexpr int PDFW_COPY_RENUMBER_NO_PAGES = -2;  // renumbered, "Pages" entries left out
inline constexpr int PDFW_COPY_RESOLVE_ARRAYS =
    -1;  // dictionary values that refer to arrays written as the arrays
// References as they stand, those naming an object that neither the table
// gives nor readers find, or one the table lists as deleted, written as null
// (readers that follow the table read them so).
inline constexpr int PDFW_COPY_UNFOUND_AS_NULL = -3;
// A mode k above 1 renumbers every reference except those to object k - 1.

// Maps a reference of the source to the one written (renumbering modes);
// an invalid reference writes null instead.
using PdfwRenumber = std::function<pdfw::ReaderRef(pdfw::ReaderRef)>;

// Grows the buffer's capacity by the work-buffer rule when fewer than
// `more` bytes are free: capacity (length / 32768 + 1) x 32768 with 32768
// bytes of room beyond it.
void pdfw_update_buffer_reserve(std::string& buffer, std::size_t more);

// The object number and generation whose key encrypts the strings written
// from now on.
void pdfw_update_set_crypt_object(PdfwDoc* doc, int32_t number, int32_t generation);

// Appends the object's text to `buffer`. `reader` resolves references to
// arrays in copy mode -1 (may be null otherwise). `length_index` k >= 1
// writes the integer of the k-th entry of a stream's dictionary as its
// AES-encrypted length (v / 16 + 2) x 16. `renumber` serves the renumbering
// modes; without it references stay as they are. Renumbering (a copy), a
// dictionary that gives a key twice among kPdfwSortedDictEntries entries or
// more is refused (code 11): readers differ on which entry counts.
void pdfw_update_object_to_text(const pdfw::ReaderDoc* reader, PdfwDoc* doc,
                                const pdfw::ReaderValue& object, std::string& buffer,
                                int copy_mode = PDFW_COPY_PLAIN, int length_index = 0,
                                const PdfwRenumber* renumber = nullptr);

// The entries of a dictionary (or a stream's) that a later entry of the same
// key overrides: readers take the last, and the conversion writes only that
// one. One flag per entry; empty when no key is given twice.
std::vector<bool> pdfw_update_overridden_entries(const pdfw::ReaderValue& dict);
inline bool pdfw_update_overridden(const std::vector<bool>& overridden, int i)
{
    return !overridden.empty() && overridden[static_cast<size_t>(i)];
}
// True when readers differ on which entry of a key given twice counts: the
// dictionary gives a key more than once (`overridden` is its
// pdfw_update_overridden_entries) among kPdfwSortedDictEntries
// (pdfw/lex/scan.h) entries or more, which the reading library looks up
// through a sort that does not keep their order.
bool pdfw_update_overrides_unknown(const pdfw::ReaderValue& dict,
                                   const std::vector<bool>& overridden);

// Parts of the conversion, for callers that build texts entry by entry.
// A name: "/", its bytes with every byte other than 0-9, A-Z, a-z written
// as "#" and two lower-case hexadecimal digits, and a blank.
void pdfw_update_put_name(std::string& buffer, std::string_view name);
// A string as the conversion writes it (encrypted for the current crypt
// object when encryption is on), followed by a blank.
void pdfw_update_put_string(PdfwDoc* doc, std::string& buffer, std::string_view bytes);
// A real with up to 12 fraction digits, at least one, and a blank.
void pdfw_update_put_real(std::string& buffer, double value);

// The string value of `key` (references resolved) converted to the reading
// library's text encoding (UTF-16BE when it begins with FE FF, otherwise
// PDFDocEncoding; code points the encoding lacks are left out). Absent when
// the entry is missing or not a string.
std::optional<std::string> pdfw_update_dict_text(PdfwDoc* doc, const pdfw::ReaderValue& dict,
                                                 const char* key);
// The string value of `key` (resolved): its bytes when they hold no NUL,
// otherwise the 4-byte little-endian length followed by the bytes. Absent
// when the entry is missing or not a string.
std::optional<std::string> pdfw_update_dict_string(PdfwDoc* doc, const pdfw::ReaderValue& dict,
                                                   const char* key);

// Inserts `insertion` and a blank right after the first `token` of the text
// (searched without regard to case, before "endobj"). 1 inserted, 0 not found.
int pdfw_text_insert_after(PdfwDoc* doc, std::string& text, std::string_view token,
                           std::string_view insertion);
// Removes the first `token` (the same search). 1 removed, 0 not found.
int pdfw_text_remove(PdfwDoc* doc, std::string& text, std::string_view token);

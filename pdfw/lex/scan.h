// Text-level scanning of existing PDF files: cursor moves, number reading,
// blank and token skipping, keyword search, bracket matching, cutting one
// object's text, value lookup, and the /ProcSet merge of a resource
// dictionary text.
//
// Two kinds of cursor:
// - PdfwScanSource: a block of the input file that refills itself through
//   read/seek callbacks when the cursor runs off its valid bytes, or a text in
//   memory that is never refilled (its end ends every scan).
// - PdfwTextCursor: a text in memory and a position in it.
// A text in memory ends at its length; NUL bytes inside it are data. Nothing
// here reads past the valid bytes, and every scan ends at the end of its input.
// No operation reports an error or throws, except std::bad_alloc when memory
// runs out.
#pragma once

#include "pdfw/lex/char_class.h"
#include "pdfw/lex/lexer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Bytes read from the input file at a time.
inline constexpr std::size_t PDFW_SCAN_BLOCK = 327680;

// Procedure-set flags of a page, as kept in the writer's procset_flags.
inline constexpr unsigned PDFW_PROCSET_IMAGEB = 1;
inline constexpr unsigned PDFW_PROCSET_IMAGEC = 2;
inline constexpr unsigned PDFW_PROCSET_IMAGEI = 4;
inline constexpr unsigned PDFW_PROCSET_TEXT = 8;

// What the scanner needs from the document that reads the input file. Any
// hook may be null; an operation that needs a missing hook fails.
struct PdfwScanHooks {
    void* user = nullptr;
    // Reads at most `size` bytes at the current file position into `dst`.
    // Bytes read; 0 at the end of the file; negative on a read error.
    std::int64_t (*read)(void* user, char* dst, std::size_t size) = nullptr;
    // Moves the file position to `offset`. 0 on success.
    int (*seek)(void* user, std::int64_t offset) = nullptr;
    // The recorded file offset of input object `number`; negative when none
    // is recorded, the number is out of range, or the object is not stored
    // at a plain file offset (an object in an object stream).
    std::int64_t (*object_offset)(void* user, std::int64_t number) = nullptr;
    // Writes `text` (the object's text through "endobj" and a blank) as the
    // new version of input object `number`: records the current output
    // offset as its offset, writes the text and marks the object changed.
    // 1 on success.
    int (*rewrite_object)(void* user, std::int64_t number, std::string_view text) = nullptr;
};

// A scan source with its valid-byte count and cursor. Made by
// pdfw_scan_file or pdfw_scan_text; the fields may be read freely.
struct PdfwScanSource {
    const PdfwScanHooks* hooks = nullptr;  // null: a text in memory
    std::size_t block_size = PDFW_SCAN_BLOCK;
    std::vector<char> block;     // the file's bytes (file-backed)
    std::string_view text;       // the text (in memory)
    std::size_t count = 0;       // valid bytes
    std::size_t cursor = 0;      // position in the valid bytes
    std::int64_t file_pos = -1;  // file offset of the next refill; -1: the current position
    bool read_error = false;     // a read or seek failed (the input then ends)
};

// A cursor over a text in memory.
struct PdfwTextCursor {
    std::string_view text;
    std::size_t pos = 0;
};

// --- Sources --------------------------------------------------------------

// A file-backed source, empty until the first refill, which reads from the
// file's current position. `block_size` is the most one refill reads (0 means
// PDFW_SCAN_BLOCK). `hooks` must outlive the source.
PdfwScanSource pdfw_scan_file(const PdfwScanHooks* hooks, std::size_t block_size = PDFW_SCAN_BLOCK);
// A source over a text in memory; it is never refilled. The text must
// outlive the source.
PdfwScanSource pdfw_scan_text(std::string_view text);
// The source's valid bytes.
std::string_view pdfw_scan_bytes(const PdfwScanSource& src);
// The byte under the cursor (0..255), refilling first when the cursor stands
// at the end of the valid bytes; -1 at the end of the input.
int pdfw_raw_peek(PdfwScanSource& src);

// --- Character classes ----------------------------------------------------

// 1 for tab, line feed, form feed, carriage return and space, else 0.
constexpr int pdfw_raw_is_space(int c) { return pdfw_char_is(c, PDFW_CHAR_BLANK) ? 1 : 0; }
// 1 for "/", "<", ">", "[" and "]", else 0.
constexpr int pdfw_raw_is_delimiter(int c) { return pdfw_char_is(c, PDFW_CHAR_SCAN_STOP) ? 1 : 0; }

// --- File-backed operations (refill rule) ------------------------------------
// Moving the cursor off the last valid byte refills the block from the file;
// a refill that reads nothing is the end of the input. A text source is
// never refilled and ends at its length.

// Skips to the next digit, reads the decimal integer there, then moves past
// all following digits and "." characters. A sign is never seen (-90 reads
// as 90); 612.75 reads as 612. Saturates at INT64_MAX; 0 when no digit
// comes before the end. A number split by a refill reads whole.
std::int64_t pdfw_raw_read_int(PdfwScanSource& src);
// Skips to the next digit and moves past the run of digits. A run of at most
// 10 digits is the result; a longer run gives the value of the run without
// its last 10 digits (saturating), and the cursor is put back before those 10
// digits so that the next number read takes them (this works across a
// refill). 0 when no digit comes before the end.
std::int64_t pdfw_raw_read_offset(PdfwScanSource& src);
// Moves the cursor one byte on. 1 when a byte follows, 0 at the end.
int pdfw_raw_next_char(PdfwScanSource& src);
// Skips NUL bytes and blanks; the byte it stops on, 0 at the end.
char pdfw_raw_skip_space(PdfwScanSource& src);
// Moves to the next NUL, blank or delimiter, the current byte included; that
// byte, 0 at the end.
char pdfw_raw_skip_token_file(PdfwScanSource& src);
// Moves to the next `c`, the current byte included. 1 found, 0 at the end.
int pdfw_raw_skip_to_char(PdfwScanSource& src, char c);
// Moves to the next byte that is `a` or `b`, the current byte included (`a`
// tested first). 0 on `a`, 1 on `b`, -1 at the end.
int pdfw_raw_skip_to_either(PdfwScanSource& src, char a, char b);
// Searches the valid bytes from the cursor, without refilling: at each
// position the stop word is tested first, then `text` (case-insensitive
// prefixes, wholly within the valid bytes). -2 with the cursor on the stop
// word, 0 with the cursor on `text`, -1 with the cursor at the end of the
// valid bytes. An empty stop word never matches.
int pdfw_raw_find_in_block(PdfwScanSource& src, std::string_view text, std::string_view stop);
// Seeks to the recorded offset of input object `number` and reads one block
// (block_size bytes at most); the cursor goes to the block's start. 1 when
// bytes were read; 0 when the object has no recorded offset, the source is
// not file-backed, or nothing could be read (the block is then empty).
int pdfw_raw_seek_object(PdfwScanSource& src, std::int64_t number);
// The same with object number 0 meaning the start of the file, and at most
// `max_bytes` bytes read.
int pdfw_raw_read_object_block(PdfwScanSource& src, std::int64_t number, std::size_t max_bytes);
// Copies the bytes from the cursor through the first "endobj" within the
// valid bytes into `slot`; the cursor stays. 1 when "endobj" was found; 0
// when not, and `slot` then holds the valid bytes from the cursor on.
int pdfw_raw_copy_object_block(const PdfwScanSource& src, std::string& slot);

// --- In-memory operations ---------------------------------------------------

// Skips to the next digit (0 with the cursor at the end when none follows),
// reads the integer (saturating), moves past digits and "." characters.
std::int64_t pdfw_raw_read_int_mem(PdfwTextCursor& cur);
// Moves one byte on unless at the end. 1 moved, 0 at the end.
int pdfw_raw_next_char_mem(PdfwTextCursor& cur);
// Skips blanks; the byte it stops on (NUL included), 0 at the end.
char pdfw_raw_skip_space_mem(PdfwTextCursor& cur);
// Moves to the next NUL, blank or delimiter; that byte, 0 at the end.
char pdfw_raw_skip_token(PdfwTextCursor& cur);
// Searches `keyword` (case-insensitive prefix) from the cursor, bounded by
// "endobj", which is tested first at each position. 1 with the cursor on
// the match; 0 with the cursor on "endobj" or at the end.
int pdfw_raw_find_keyword(PdfwTextCursor& cur, std::string_view keyword);
// Searches `text` (case-insensitive prefix) up to the end. 1 with the cursor
// on the match, 0 with the cursor at the end.
int pdfw_raw_find_text(PdfwTextCursor& cur, std::string_view text);
// Bracket matching from the text's first byte with a depth counter; tokens
// compared case-insensitively, strings and comments not recognised. 1 with
// `out` just past the closing token that brings the depth back to 0; 0 when
// the text ends with brackets still open, or a token is empty. A text
// holding no opening token counts as complete at its end: `out` is then
// text.size() + close.size() (callers subtract close.size()).
int pdfw_raw_find_closing(std::string_view text, std::string_view open, std::string_view close,
                          std::size_t& out);
// Copies the text from the cursor through the first "endobj" (searched with
// pdfw_raw_find_keyword) into `slot`; the cursor stays. 1 when "endobj" was
// found; 0 when not, and `slot` then holds the rest of the text.
int pdfw_raw_copy_object(const PdfwTextCursor& cur, std::string& slot);
// 1 when `text` begins (after blanks) with the header "number gen obj" of
// input object `number`, else 0.
int pdfw_raw_check_object_header(std::string_view text, std::int64_t number);
// The same, with `end` just past "obj" when 1: where the lexer stands after
// passing over that header (pdfw_lex_object_header).
int pdfw_raw_object_header_end(std::string_view text, std::int64_t number, std::size_t& end);
// 1 when `text` begins with the header of object `number` at generation
// `generation`, as pdfw_raw_check_object_header reads it; 0 otherwise.
int pdfw_raw_check_object_header_at(std::string_view text, std::int64_t number,
                                    std::int64_t generation);
// Reads input object `number` through `hooks`: one block at its recorded
// offset, its text from the block's start through "endobj", checked to begin
// with its own header. 1 with the text in `out`; 0 when the object has no
// offset, cannot be read, is not at its offset, or does not end within one
// block.
int pdfw_raw_fetch_object(const PdfwScanHooks* hooks, std::int64_t number, std::string& out);
// As pdfw_raw_fetch_object for the reference "number generation R": 0 also
// when the object's header gives another generation, as readers then
// resolve the reference to no object.
int pdfw_raw_fetch_ref(const PdfwScanHooks* hooks, std::int64_t number, std::int64_t generation,
                       std::string& out);
// The value of `key` in an object's text (`key` searched with
// pdfw_raw_find_keyword, so a prefix also matches): a "<<" dictionary
// through its balancing ">>", a "[" array through its balancing "]", a "<"
// hexadecimal string through its ">", or, for a reference "n g R", the whole
// text of object n (pdfw_raw_fetch_object). 1 with the value in `out`; 0 when
// the key is absent; -1 when the key is present but its value is none of
// these forms, unbalanced, or cannot be read.
int pdfw_raw_get_value(const PdfwScanHooks* hooks, std::string_view text, std::string& out,
                       std::string_view key);

// --- Case-insensitive comparison (ASCII, locale-free) ------------------------

// Compares at most `n` bytes of `a` and `b` without regard to ASCII letter
// case; the end of a text compares as a NUL. <0, 0 or >0.
int pdfw_strnicmp(std::string_view a, std::string_view b, std::size_t n);
// The same over the whole texts.
int pdfw_strcmpi(std::string_view a, std::string_view b);

// --- Depth-aware dictionary lookup (resource merges) --------------------------

// A key given more than once: readers take its last entry (qpdf and MuPDF
// always; the reading library in a dictionary of fewer entries than this).
// In a dictionary of this many entries or more (duplicates counted) the
// reading library looks keys up through a sort that does not keep the
// order of equal keys, so which entry it takes is not known: readers may
// differ, and such a key is refused.
inline constexpr std::size_t kPdfwSortedDictEntries = 32;

// One entry of a dictionary text, found by pdfw_dict_lookup (kind: a
// PdfwValueKind of lexer.h).
struct PdfwDictEntry {
    std::size_t dict_begin = 0;   // the dictionary's "<<"
    std::size_t dict_end = 0;     // its closing ">>"
    std::size_t key_begin = 0;    // the key's "/"
    std::size_t value_begin = 0;  // the value's first byte
    std::size_t value_end = 0;    // just past the value (past ">>", "]", "R", ...)
    int kind = PDFW_VALUE_OTHER;
    std::int64_t ref_number = 0;      // for a reference
    std::int64_t ref_generation = 0;  // for a reference
    int count = 0;                    // entries of the key in the dictionary
};

// Finds the dictionary that a resource text begins with at `from`: after
// blanks and comments, "<<" at once, after one name (a key such as
// "/Resources"), or after an object header "n g obj". 1 with the position of
// its "<<" in `pos`; 0 when the text does not begin so.
int pdfw_dict_locate(std::string_view text, std::size_t from, std::size_t& pos);
// Looks up `key` (written with its "/") among the entries of the dictionary
// whose "<<" stands at `dict_pos`. Only the dictionary's own keys count:
// names are compared whole (after "#xx" escapes), and strings, comments,
// nested dictionaries and arrays are passed over as units. 1 with the entry
// readers take: the last of that key (`count` tells how many it has); 0
// when absent (dict_begin and dict_end still set); -1 when the dictionary
// is malformed or unterminated, or gives the key more than once among
// kPdfwSortedDictEntries entries or more (readers differ on which counts).
// Every read and merge of a dictionary of the file goes through here.
int pdfw_dict_lookup(std::string_view text, std::size_t dict_pos, std::string_view key,
                     PdfwDictEntry& entry);
// Leaves out of the dictionary whose "<<" stands at `dict_pos` every entry
// that a later entry of the same key overrides (its key and value become
// one blank), so that it holds each key once, as readers take it; nested
// values are not looked into. The number of entries left out (0: the text
// is unchanged); -1 when the dictionary is malformed or unterminated, or
// gives a key more than once among kPdfwSortedDictEntries entries or more
// (the text is then unchanged).
int pdfw_dict_drop_overridden(std::string& text, std::size_t dict_pos);
// The value that `text` holds at `from`, after blanks, comments and an
// optional object header "n g obj": value_begin, value_end, kind and, for a
// reference, ref_number and ref_generation are set in `entry`, nested values
// passed over as units. 1 when a whole value stands there; 0 when none does
// (a closing bracket, the end of the text) or it is unterminated.
int pdfw_value_locate(std::string_view text, std::size_t from, PdfwDictEntry& entry);

// --- /ProcSet merge ---------------------------------------------------------

// Adds the procedure sets of `procset_flags` ("/ImageB" 1, "/ImageC" 2,
// "/ImageI" 4, "/Text" 8, in that order) that are missing to the resource
// dictionary that `text` begins with at `from` (see pdfw_dict_locate; a
// page text from its "/Resources" key, a dictionary from its "<<", or a
// whole resource object text), in place; the rest of the text is kept:
// - /ProcSet absent: "/ProcSet[/PDF " and all set names and "] " go right
//   after the dictionary's "<<";
// - an array: the missing names go before its "]";
// - a single name: it becomes "[" name, the missing names, " ] ";
// - a reference: the array object is read through `hooks`, merged
//   (pdfw_procset_merge_array) and, when it changed, written again through
//   hooks->rewrite_object; the text stays as it is.
// 1 done (also when nothing was missing); -1 when the text or the referenced
// object is malformed or cannot be read or written; -3 when /ProcSet has a
// value of another kind. On failure the text is unchanged.
int pdfw_procset_merge_resources(const PdfwScanHooks* hooks, unsigned procset_flags,
                                 std::string& text, std::size_t from = 0);
// Adds the missing names of `procset_flags` before the "]" of the array that
// `text` holds ("[...]" or a whole object "n g obj [...] endobj"), in place.
// 1 changed, 0 nothing missing, -1 malformed (text unchanged).
int pdfw_procset_merge_array(unsigned procset_flags, std::string& text);

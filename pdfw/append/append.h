// What the update through the reading library and the text-level update
// share once they have read a file: the file appended to and its input
// objects (offsets, generations, the objects written again and their newest
// texts, served to the scanner), the cross-reference section in the form
// the file chains to, the trailer and its /ID, the commit, and the rule on
// which information object may be written again. Each engine gives only how
// it reads an object of the file (PdfwAppendState::fetch).
//
// Everything an update writes stays in the output buffer until the commit,
// which checks that the file is still as it was read, appends the bytes in
// one write with SIGXFSZ blocked, flushes them to disk, and cuts the file
// back to its original length on any failure.
#pragma once

#include "pdfw/core/context.h"
#include "pdfw/core/layer_hooks.h"
#include "pdfw/lex/scan.h"
#include "pdfw/lex/served_texts.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// An object the section lists on its own (number as in the file).
struct PdfwAppendEntry {
    int64_t number = 0;
    int64_t offset = 0;
    int32_t generation = 0;
};

// The references the trailer carries besides /Size and /Prev; a number of 0
// leaves the entry out.
struct PdfwAppendTrailer {
    int64_t info = 0;
    int32_t info_generation = 0;
    int64_t root = 0;
    int32_t root_generation = 0;
    int64_t encrypt = 0;
    int32_t encrypt_generation = 0;
    // Entries written after /Encrypt, each followed by a blank.
    std::string extra;
    // The /ID entry, given the offset of the section ("" for none).
    std::function<std::string(int64_t xref_offset)> id_entry;
};

// The file an update is appended to.
struct PdfwAppendTarget {
    int fd = -1;                // open for writing; not owned
    int read_fd = -1;           // open for reading, -1: fd is; not owned
    int64_t length = 0;         // its length when it was read
    int64_t header_offset = 0;  // bytes before "%PDF-"; the file's offsets count from there
    int64_t prev_offset = 0;    // its last cross-reference section
    bool xref_stream = false;   // that section is a cross-reference stream
};

// Highest object number an update reads or writes (readers ignore larger ones).
inline constexpr int32_t kPdfwMaxInputObject = 8388607;
// Initial capacity of the list of changed objects; it grows when needed.
inline constexpr size_t kPdfwChangedCapacity = 128;

// Offset and generation an update recorded for an input object; -1 = not
// recorded (then as the file's table lists it).
struct PdfwRecordedObject {
    int64_t offset = -1;
    int32_t generation = -1;
};

// The recorded input objects by object number: only those the update
// records, however many objects the file holds.
using PdfwRecordedObjects =
    std::unordered_map<int32_t, PdfwRecordedObject, std::hash<int32_t>, std::equal_to<int32_t>,
                       PdfwDocAllocator<std::pair<const int32_t, PdfwRecordedObject>>>;

// Where the file's table lists an input object.
struct PdfwListedObject {
    int64_t offset = 0;
    int32_t generation = 0;
};

// Input object n as the file's table lists it, read the engine's way;
// absent for free objects, objects in object streams and numbers beyond the
// table.
using PdfwAppendListed =
    std::function<std::optional<PdfwListedObject>(const PdfwDoc* doc, int32_t n)>;

// The text of input object n as the file holds it ("n g obj ... endobj"),
// read the engine's way; absent for free, unreadable and stream objects.
using PdfwAppendFetch = std::function<std::optional<std::string>(PdfwDoc* doc, int32_t n)>;

// The file an update appends to and what the update knows of its objects.
// Made by the update's open, released with the context or the next document.
struct PdfwAppendState {
    explicit PdfwAppendState(PdfwDoc* doc);

    PdfwAppendTarget target;
    // How the engine finds where the file's table lists an object.
    PdfwAppendListed listed;
    // Offsets and generations the update recorded.
    PdfwRecordedObjects recorded;
    // Objects the update writes again, each once, in the order first written
    // (changed_count used), and membership by object number.
    PdfwTable<int32_t> changed;
    PdfwTable<uint8_t> changed_flags;
    int32_t changed_count = 0;
    // Objects of the file the update writes again, at the offsets the file's
    // table lists them (the commit checks that each stands there).
    std::vector<PdfwAppendEntry> written_over;
    int32_t root = 0;        // the catalog's object number, 0 = none
    int32_t info = 0;        // the information object's number, 0 = none
    int32_t page_count = 0;  // pages of the file
    // Object texts: how the engine reads them, the newest text of every
    // object the update wrote again, and what the scanner hooks serve.
    PdfwAppendFetch fetch;
    std::unordered_map<int32_t, std::string> newest;
    PdfwServedTexts served;
    PdfwScanHooks hooks;
};

// The context's append state, made when first asked for.
PdfwAppendState& pdfw_append_state(PdfwDoc* doc);
// Fills in the layer entries of the in-place updates' shared part.
void pdfw_append_layer_hooks(PdfwLayerHooks& layers);

// Input objects (input_objects.cpp). Object numbers are checked against
// kPdfwMaxInputObject (code 11 beyond it).
// Objects the update does not record are as the file's table lists them
// (PdfwAppendState::listed), asked for when needed.
// Records input object n: mode 1 stores offset and generation and marks it
// changed, mode 2 only marks it, mode 0 stores them unless already recorded.
void pdfw_input_object_set(PdfwDoc* doc, int32_t n, int64_t offset, int32_t generation, int mode);
// Adds n to the changed objects unless it is there (constant time); 1.
int pdfw_raw_mark_changed(PdfwDoc* doc, int32_t n);
bool pdfw_raw_is_changed(const PdfwDoc* doc, int32_t n);
// Offset of input object n: the one recorded, else where the file's table
// lists it; -1 when neither.
int64_t pdfw_input_offset(const PdfwDoc* doc, int32_t n);
// Generation of input object n: the one recorded, else the one the file's
// table lists; 0 when neither.
int32_t pdfw_input_generation(const PdfwDoc* doc, int32_t n);

// Object texts (append_objects.cpp), for input objects 1 to object_base.
// The newest text of input object n: its rewrite in this update, or the
// file's text through the engine's fetch.
std::optional<std::string> pdfw_append_object_text(PdfwDoc* doc, int32_t n);
// True when the update wrote input object n again.
bool pdfw_append_rewritten(const PdfwDoc* doc, int32_t n);
// Writes `text` (a whole object, "n g obj ... endobj", a blank added when
// it does not end with one) as the new version of input object n: records
// its offset, marks it changed, keeps the text for later reads.
void pdfw_append_rewrite_object(PdfwDoc* doc, int32_t n, std::string_view text);
// Scanner hooks over the newest texts: object_offset serves a text (never a
// file offset), read and seek read it, rewrite_object is
// pdfw_append_rewrite_object. Valid while the context lives.
const PdfwScanHooks* pdfw_append_scan_hooks(PdfwDoc* doc);

// Writes `bytes` at `offset` of `fd` (appends when it was opened to append);
// false when any write fails. Replaceable for tests.
using PdfwAppendWriteHook =
    std::function<bool(int fd, int64_t offset, std::span<const uint8_t> bytes)>;

// Reads up to `size` bytes at `offset`; fewer at the file's end or on an error.
std::string pdfw_append_read_at(int fd, int64_t offset, size_t size);
// Reads up to dst.size() bytes at `offset` into `dst`; how many it read
// (fewer at the file's end or on an error).
size_t pdfw_append_read_into(int fd, int64_t offset, std::span<char> dst);

// Starts the update's output at the end of the file: later offsets count as
// the file's own do, and a line end is added when the file lacks one.
void pdfw_append_begin(PdfwDoc* doc, const PdfwAppendTarget& target, bool ends_with_line_end);

// The cross-reference section and trailer: `first` on their own in the
// order given, then every changed input object not among them, then the run
// of the update's new objects; a classic table or a cross-reference stream
// as the target's last section is. Then "startxref" and "%%EOF".
void pdfw_append_write_section(PdfwDoc* doc, const PdfwAppendTarget& target,
                               std::span<const PdfwAppendEntry> first,
                               const PdfwAppendTrailer& trailer);

// The /ID entry keeping both strings of the file, bytes as stored.
std::string pdfw_append_id_kept(const std::vector<std::string>& ids);
// The /ID entry keeping `first` (its text between the delimiters, as it
// stands; none: the digest twice) and a new digest of this update as the
// second.
std::string pdfw_append_id_new(PdfwDoc* doc, std::optional<std::string_view> first,
                               bool first_literal, int64_t xref_offset);

// Appends the output to the target's file and flushes it to disk. Before
// anything is written, the file must still have its length and its last
// section and `root` (0: not checked) must stand where the file says; on
// any failure the file is cut back to its length and PDFW_ERR_IO raised.
// Every object the update writes again must stand at the offset the file's
// table lists with its own number (PDFW_ERR_LIMIT otherwise, nothing written):
// an entry that names another object (a damaged subsection) would have the
// update replace, and encrypt for, an object the table does not prove.
void pdfw_append_commit(PdfwDoc* doc, const PdfwAppendTarget& target, int64_t root,
                        const PdfwAppendWriteHook& hook = {});

// What the file's /Info object is, to tell whether the update may write the
// information dictionary over it.
struct PdfwInfoCandidate {
    bool dictionary = false;  // a dictionary, not a stream
    bool typed = false;       // has one of kPdfwInfoForeignKeys
    bool is_root = false;
    bool is_encrypt = false;
    bool is_page = false;
    bool listed_generation = true;  // the reference names the generation the table lists
};

// Keys that mark a dictionary used as something else than information.
inline constexpr std::string_view kPdfwInfoForeignKeys[] = {"Type", "Subtype", "Parent", "Kids",
                                                            "Filter"};

// True when the update writes its information over the file's /Info object;
// otherwise a new information object is written and the old one is kept.
bool pdfw_append_info_reusable(const PdfwInfoCandidate& info);
// True when the entries of the file's /Info object may seed the update's
// information: a dictionary, whatever generation its reference names and
// typed or not (a typed one's kPdfwInfoForeignKeys are left out), whose
// entries readers show as information.
bool pdfw_append_info_readable(const PdfwInfoCandidate& info);
// True for a key of kPdfwInfoForeignKeys.
bool pdfw_append_info_foreign_key(std::string_view key);

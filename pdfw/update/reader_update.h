// Incremental update of a file opened through the reading library: the
// writer context's update state and the steps of its open and close.
//
// Everything the update writes stays in the output buffer until the close,
// which appends it to the file in one write and flushes it to disk; on any
// failure the file is cut back to its original length. The original bytes
// are never changed. Objects of the file are never read as file text: they
// are fetched through the reader (objects in object streams have no offset)
// and written as text (object_text.h).
//
// What the page overlay builds on:
// - pdfw_update_input_text / pdfw_update_rewrite_object: the newest text of
//   an input object and writing a new version of it (marked changed, its
//   generation kept, later reads see the new text);
// - pdfw_update_scan_hooks: scanner hooks that serve those texts, so that
//   the text-level merges never read the file;
// - pdfw_update_set_page_tree_writer: writes the new page tree at close and
//   returns its root id; the catalog's /Pages then points to it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdfw/append/append.h"
#include "pdfw/core/context.h"
#include "pdfw/reader/reader_doc.h"
#include "pdfw/lex/scan.h"
#include "pdfw/lex/served_texts.h"
#include "pdfw/update/update_xmp.h"

// Writes the page tree at close; returns its root id (0 = none written).
using PdfwUpdatePageTreeWriter = std::function<int32_t(PdfwDoc* doc, pdfw::ReaderDoc& reader)>;

// A page of the file overlaid in this update: its dictionary as entry
// texts (each value followed by a blank), kept so that a later overlay of
// the same page builds on this one.
struct PdfwOverlayPage {
    std::vector<std::pair<std::string, std::string>> entries;  // key without "/", value text
    std::vector<std::string> contents;                         // /Contents references, "n g R" each
    bool balanced = false;  // its content leaves no "q" or "Q" over
};

struct PdfwUpdateState {
    std::unique_ptr<pdfw::ReaderDoc> owned_reader;  // when the update opened the file itself
    pdfw::ReaderDoc* reader = nullptr;
    bool light = false;  // opened in light mode: nothing taken, nothing written
    pdfw::ReaderRef root;
    pdfw::ReaderRef info;     // the file's /Info reference
    pdfw::ReaderRef encrypt;  // the file's /Encrypt reference
    bool has_id = false;
    std::vector<std::string> ids;  // /ID strings, bytes as stored
    pdfw::ReaderObject info_dict;  // the file's Info dictionary, null when none
    pdfw::ReaderObject catalog;    // the catalog dictionary
    // Information values as read from the file, to tell what the caller changed.
    std::array<std::optional<PdfwInfoValue>, 6> info_seed;
    std::optional<std::string> creation_seed;
    // Newest text of every input object rewritten by the update.
    std::unordered_map<int32_t, std::string> newest;
    // Scanner hooks over object texts (pdfw_update_scan_hooks).
    PdfwScanHooks hooks;
    PdfwServedTexts served;
    PdfwUpdatePageTreeWriter page_tree_writer;
    PdfwAppendWriteHook write_hook;
    int32_t info_new_id = 0;     // id of a new Info object, 0 = the file's own
    int32_t overlay_page = 0;    // page being overlaid, 0 = none
    bool pages_changed = false;  // a page was overlaid
    // Pages overlaid so far, by object number.
    std::unordered_map<int32_t, PdfwOverlayPage> overlay_pages;
    // The "q" and "Q" streams that wrap pages' own content, written once per
    // update and shared: by operator and count, the stream's id.
    std::map<std::pair<char, int64_t>, int32_t> wrapper_streams;
    // The time the close writes into the dates (0 before the close).
    std::time_t close_time = 0;
    PdfwXmpState xmp;
    // Drawing streams written so far, by compression level and plain bytes:
    // a page whose drawing equals one of them refers to it instead of a copy.
    std::unordered_map<std::string, int32_t> shared_streams;
};

void pdfw_update_state_free(PdfwUpdateState* state);

// pdfw_update_open and pdfw_update_open_file for a context whose layers
// are `layers` (pdfw/library.cpp gives the whole library's).
PdfwDoc* pdfw_update_open_with(const PdfwLayerHooks* layers, pdfw::ReaderDoc* reader,
                               int32_t* progress, int* result);
PdfwDoc* pdfw_update_open_file_with(const PdfwLayerHooks* layers, const char* name,
                                    const char* owner_password, const char* user_password,
                                    int32_t* progress, int* result);

// Steps of the close, in their order. Each appends to the output.
void pdfw_update_write_tail(PdfwDoc* doc, pdfw::ReaderDoc& reader);
// The Info object: the file's own dictionary in its stored order with the
// values set since the open (unchanged values keep their bytes, new 8-bit
// values holding non-ASCII UTF-8 become UTF-16BE), the other keys as they
// were, ModDate now. Written under the file's /Info number and generation
// and its offset returned; without one, a new object listed with the new
// objects (result 0) whose number becomes input_info.
int64_t pdfw_update_write_info(PdfwDoc* doc);
// The catalog with /Pages pointing to the object number `pages_root` and
// /Metadata to `metadata` (0: the entry as it was); returns its offset.
int64_t pdfw_update_write_catalog(PdfwDoc* doc, int64_t pages_root, int64_t metadata = 0);
// The cross-reference section and trailer in the form of the file's last
// section; `info_offset` and `catalog_offset` 0 when not written.
void pdfw_update_write_xref_trailer(PdfwDoc* doc, int64_t info_offset, int64_t catalog_offset);

// True when the caller changed an information value since the open.
bool pdfw_update_info_changed(const PdfwDoc* doc);

// Input objects.
// "n g obj " of input object n.
std::string pdfw_update_object_header(PdfwDoc* doc, int32_t n);
// The newest text of input object n ("n g obj ... endobj "): its rewrite
// in this update, or the object fetched through the reader as text. Absent
// for free or unreadable objects and for streams.
std::optional<std::string> pdfw_update_input_text(PdfwDoc* doc, int32_t n);
// Writes `text` (a whole object, "n g obj ... endobj ") as the new version
// of input object n: records its offset, marks it changed, keeps the text.
void pdfw_update_rewrite_object(PdfwDoc* doc, int32_t n, std::string_view text);
// Scanner hooks of the update: object_offset serves the newest texts above
// (never a file offset), read and seek read them, rewrite_object is
// pdfw_update_rewrite_object. Valid while the context lives.
const PdfwScanHooks* pdfw_update_scan_hooks(PdfwDoc* doc);

void pdfw_update_set_page_tree_writer(PdfwDoc* doc, PdfwUpdatePageTreeWriter writer);
void pdfw_update_set_write_hook(PdfwDoc* doc, PdfwAppendWriteHook hook);

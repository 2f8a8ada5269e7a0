// The state of an update through the reading library, a record of the
// writer context (PdfwDoc::update): the reader, what the file's trailer and
// catalog hold, the pages overlaid so far and what the close writes.
#pragma once

#include "pdfw/append/append.h"
#include "pdfw/append/page_streams.h"
#include "pdfw/core/context.h"
#include "pdfw/lex/scan.h"
#include "pdfw/reader/reader_doc.h"

#include <array>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The mirrored texts, UTF-8 holding only characters XML allows, in the
// order title, author, subject, keywords, creator, producer (dc:title,
// dc:creator, dc:description, pdf:Keywords, xmp:CreatorTool, pdf:Producer);
// absent: the property is left as it is.
using PdfwXmpTexts = std::array<std::optional<std::string>, 6>;

// Per-update state, a member of PdfwUpdateState.
struct PdfwXmpState {
    bool set = false;  // pdfw_update_set_xmp_info was called
    PdfwXmpTexts texts;
    std::optional<std::string> packet;  // the new packet, prepared at close
};

// Writes the page tree at close; returns its root id (0 = none written).
using PdfwUpdatePageTreeWriter = std::function<int32_t(PdfwDoc* doc, pdfw::ReaderDoc& reader)>;

// A page of the file overlaid in this update: its dictionary as entry
// texts (each value followed by a blank), kept so that a later overlay of
// the same page builds on this one.
struct PdfwOverlayPage {
    std::vector<std::pair<std::string, std::string>> entries;  // key without "/", value text
    std::vector<std::string> contents;                         // /Contents references, "n g R" each
    bool balanced = false;  // its content leaves no "q", "Q" or marked content over
};

struct PdfwUpdateState {
    std::unique_ptr<pdfw::ReaderDoc> owned_reader;  // when the update opened the file itself
    pdfw::ReaderDoc* reader = nullptr;
    bool light = false;  // opened in light mode: nothing taken, nothing written
    pdfw::ReaderRef root;
    pdfw::ReaderRef encrypt;  // the file's /Encrypt reference
    bool has_id = false;
    std::vector<std::string> ids;  // /ID strings, bytes as stored
    pdfw::ReaderObject info_dict;  // the file's Info dictionary, null when none
    // The Info dictionary is also something else (it has a key such as
    // /Type): its other entries seed a new information object.
    bool info_typed = false;
    pdfw::ReaderObject catalog;  // the catalog dictionary
    // Information values as read from the file, to tell what the caller changed.
    std::array<std::optional<PdfwInfoValue>, 6> info_seed;
    std::optional<std::string> creation_seed;
    PdfwUpdatePageTreeWriter page_tree_writer;
    PdfwAppendWriteHook write_hook;
    int32_t info_new_id = 0;     // id of a new Info object, 0 = the file's own
    int32_t overlay_page = 0;    // page being overlaid, 0 = none
    bool pages_changed = false;  // a page was overlaid
    bool file_page_ids = false;  // the file's pages are in page_ids
    // Pages overlaid so far, by object number.
    std::unordered_map<int32_t, PdfwOverlayPage> overlay_pages;
    // Work buffer of the overlay's page texts, kept from page to page.
    std::string text_work;
    // The "q" and "Q" streams that wrap pages' own content.
    PdfwWrapperStreams wrapper_streams;
    // The time the close writes into the dates (0 before the close).
    std::time_t close_time = 0;
    PdfwXmpState xmp;
    // Drawing streams written so far, by compression level and plain bytes:
    // a page whose drawing equals one of them refers to it instead of a copy.
    std::unordered_map<std::string, int32_t> shared_streams;
};

void pdfw_update_state_free(PdfwUpdateState* state);

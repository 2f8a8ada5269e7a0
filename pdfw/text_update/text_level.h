// Text-level update of an existing file: the file is read as text through
// the scanner (no reading library), pages are edited as object texts, and
// the close appends the changed and new objects with a cross-reference
// section and a trailer.
//
// The user's file is never damaged: it is read through a read-only
// descriptor, everything written stays in the output buffer until the
// close, which appends it in one write through an append-only descriptor
// and flushes it to disk; when that fails the file is cut back to its
// original length, and a context released without a close leaves it
// untouched. Its permissions are never changed.
#pragma once

#include "pdfw/append/append.h"
#include "pdfw/append/page_streams.h"
#include "pdfw/core/context.h"
#include "pdfw/lex/content_scan.h"
#include "pdfw/lex/scan.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <optional>
#include <span>
#include <vector>

// Where a page draws: the box readers show (its crop box clipped to its
// media box, or its media box), llx lly urx ury, and its rotation (0, 90,
// 180 or 270). `unshown` when its crop box and media box share no area.
struct PdfwPageGeometry {
    double box[4] = {0, 0, 0, 0};
    int32_t rotation = 0;
    bool unshown = false;
};

// A page of the file, collected when the file is opened. Its text is read
// from the file, with `inherited` written in, until it is edited; then the
// append unit keeps its newest text.
struct PdfwTextPage {
    int32_t number = 0;      // object number
    int32_t inherited = -1;  // index in PdfwTextLevelState::inherited, -1 none
    int32_t geometry = 0;    // index in PdfwTextLevelState::geometries
    // Inheritable entries of its own that readers pass over (null, naming
    // nothing, of another kind), left out of its text: one bit per key of
    // the walk (resources, media box, crop box, rotation).
    uint8_t dropped = 0;
    bool edited = false;
};

// Bytes of the file from `offset` (-1 none), last used at `used`.
struct PdfwReadBlock {
    int64_t offset = -1;
    std::string bytes;
    uint64_t used = 0;
};

// One /ID element of the file: its text between the brackets as it stands,
// its form and its bytes.
struct PdfwIdElement {
    std::string text;
    bool literal = false;
    std::string bytes;
};

// How the close of a text-level update finishes the file.
enum PdfwTextLevelMode : int {
    PDFW_UPDATE_CATALOG_REWRITE = 1,  // new pages under the page root, catalog rewritten in place
    PDFW_UPDATE_APPEND = 2,           // edited pages appended
};

struct PdfwTextLevelState {
    int mode = PDFW_UPDATE_APPEND;
    int read_fd = -1;
    int append_fd = -1;
    int64_t file_length = 0;  // length at the open
    // Bytes before "%PDF-" when the file's offsets count from the header
    // (as readers take them); 0 when they count from the file's start.
    int64_t header_offset = 0;
    int32_t encrypt_number = 0;
    std::vector<PdfwIdElement> ids;  // 0 or 2 elements
    std::string catalog_text;        // the catalog as read
    int32_t page_root = 0;           // the catalog's /Pages
    std::vector<PdfwTextPage> pages;
    // What pages inherit written into their dictionaries (" /Resources ...",
    // " /MediaBox ..."), shared by the pages that inherit the same.
    std::vector<std::string> inherited;
    // Geometries of the pages, shared by the pages that have the same.
    std::vector<PdfwPageGeometry> geometries;
    // Every kid of the page tree names an object the walk could read, and
    // readers take each as the walk does: pages readers find otherwise
    // (through a linearized file's hints) would be lost once the update
    // makes those hints stale.
    bool tree_whole = true;
    // A linearized file's first page (/O) and page count (/N), which readers
    // go by until an update makes them stale; 0 when not linearized.
    int32_t linearized_first = 0;
    int64_t linearized_pages = 0;
    int32_t current_page = -1;  // page being edited, -1 none
    // The "q" and "Q" streams around the pages' own content.
    PdfwWrapperStreams wrapper_streams;
    // Object numbers of the file and their state: offset (below
    // kPdfwTextLevelMaxFile), or a negative value; generation (at most 65535).
    std::vector<int32_t> offsets;  // -1 unknown, -2 free
    std::vector<uint16_t> generations;
    // The table's entry of an object read points at no header "n g obj"
    // with its number and generation, or a page's content is an object the
    // table does not list: readers rebuild the table from a scan of the
    // file, which finds objects only at the start of a line and so may miss
    // what the close appends. The open refuses such a file when the page
    // tree's walk finds it, the close when a later read does.
    bool readers_rebuild = false;
    // The entries a new information object keeps of the file's /Info
    // dictionary when that is not written again (of another generation, or
    // something else too).
    std::string new_info_entries;
    // Blocks of the file read for short reads.
    std::vector<PdfwReadBlock> blocks;
    uint64_t block_uses = 0;

    ~PdfwTextLevelState();
};

void pdfw_text_level_free(PdfwTextLevelState* state);
PdfwTextLevelState& pdfw_text_level_state(PdfwDoc* doc);

// Largest file the text-level path opens (offsets fit the 10-digit entries
// and 32-bit readers alike).
inline constexpr int64_t kPdfwTextLevelMaxFile = (int64_t{1} << 31) - 1;

// Opening (text_open.cpp) for update mode `mode` (1 or 2). Results as
// pdfw_raw_open_for_append.
int pdfw_text_level_open(PdfwDoc* doc, const char* name, int mode);

// Object texts (text_objects.cpp).
// Object n as the file holds it ("n g obj ... endobj"), checked to begin
// with its own header: the text-level fetch of the append unit.
std::optional<std::string> pdfw_text_level_fetch_object(PdfwDoc* doc, int32_t n);
// The newest text of object n (pdfw_append_object_text); false when it has
// none or cannot be read.
bool pdfw_text_level_fetch(PdfwDoc* doc, int32_t n, std::string& out);
// The same for an object holding a dictionary, with `dict` at its "<<" as
// pdfw_dict_locate(out, 0) finds it; false when none stands there.
bool pdfw_text_level_fetch_dict(PdfwDoc* doc, int32_t n, std::string& out, size_t& dict);
// True when `head`, read at the offset the table lists for object n,
// begins with its header "n g obj"; readers_rebuild is set when it does not.
bool pdfw_text_level_header_fits(PdfwTextLevelState& st, int32_t n, std::string_view head);
// Reads `size` bytes at `offset` of the file; fewer at its end.
std::string pdfw_text_level_read(PdfwTextLevelState& st, int64_t offset, size_t size);
// The same as a view into a kept block, or into `scratch` for a read no
// block serves; valid until the next read.
std::string_view pdfw_text_level_view(PdfwTextLevelState& st, int64_t offset, size_t size,
                                      std::string& scratch);

// The entries of the information dictionary at `dict` of `text` other than
// those the update sets, as they stand; with `untyped` also without the keys
// that make a dictionary something else (kPdfwInfoForeignKeys). Nothing
// when it does not read whole, or holds a value nested deeper than
// kPdfwDeepestValue (readers stop parsing such a value, and the entries
// after it are lost once it is written first).
std::optional<std::string> pdfw_text_level_info_entries(std::string_view text, size_t dict,
                                                        bool untyped);

// Literal and hexadecimal string tokens.
// Decodes the literal string whose "(" stands at `pos` (nested parentheses
// balanced); `end` just past its ")". False when unterminated.
bool pdfw_text_literal(std::string_view text, size_t pos, std::string& bytes, size_t& end);
// Decodes the hexadecimal string whose "<" stands at `pos` as readers do
// (blanks passed over, another byte taken as the digit 0, an odd last digit
// as followed by 0); false when unterminated.
bool pdfw_text_hex(std::string_view text, size_t pos, std::string& bytes, size_t& end);
// A literal or hexadecimal string at `pos`; false for any other value.
bool pdfw_text_string(std::string_view text, size_t pos, std::string& bytes, size_t& end);
// A number at `pos` (sign and fraction kept); false when none stands there.
bool pdfw_text_number(std::string_view text, size_t pos, double& value);

// Page content (text_content.cpp).
// The scan of a page's own content streams (object numbers, in page
// order) as readers read them; nothing when one of them has a filter other
// than Flate without parameters (the content is then not checked). Content
// that cannot be read or does not decode fails with a limit error naming
// page `page`. `page_text` is the page's text with what it inherits written
// in: the colour spaces inline images name are looked up in its resources.
std::optional<PdfwContentScan> pdfw_text_level_scan_content(PdfwDoc* doc,
                                                            std::span<const int32_t> streams,
                                                            std::string_view page_text, int page);

// Pages (text_pages.cpp).
// Walks the page tree from the catalog's /Pages and collects the pages.
void pdfw_text_level_collect_pages(PdfwDoc* doc);
int pdfw_text_level_begin_page(PdfwDoc* doc, int n);
int pdfw_text_level_end_page(PdfwDoc* doc, int n);

// Close (text_append.cpp), the layer entry that finishes a text-level
// context: an append writes the rewritten and new objects; a catalog
// rewrite also hangs the new pages under the file's page root and rewrites
// the catalog in place when its open action, viewer preferences or page
// mode were set. The layer entries also give links the file's own pages
// and refuse new pages in an append, whose close adds none, and the end of
// a page of the file through pdfw_end_page.
void pdfw_text_level_layer_hooks(PdfwLayerHooks& layers);

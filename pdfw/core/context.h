// The writer context as every file of the writer library sees it: its
// record, errors, states and lifecycle. Not installed; tests may include it.
//
// Error model: an internal operation that fails calls pdfw_report_error (or
// pdfw_scope_check), which throws PdfwError. Every public pdfw_* entry point
// runs its body through pdfw_guard, which catches the error, records it on the
// context, calls the error hook and returns the call's failure value. Codes 1,
// 2 and 10 put the context into the error state (only pdfw_delete is then
// allowed); scope violations and codes 3, 9, 11 leave it as it was.
#pragma once

#include "pdfw/pdfw.h"
#include "pdfw/core/crypt_seam.h"
#include "pdfw/core/layer_hooks.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// Constants

inline constexpr uint32_t kPdfwMagic = 0x126960a1;

// Writer states; a scope mask is an OR of these.
enum PdfwState : int {
    PDFW_STATE_OBJECT = 1,
    PDFW_STATE_DOCUMENT = 2,
    PDFW_STATE_PAGE = 4,
    PDFW_STATE_PATTERN = 8,
    PDFW_STATE_TEMPLATE = 16,
    PDFW_STATE_PATH = 32,
    PDFW_STATE_ERROR = 64,
};

enum PdfwErrorCode : int {
    PDFW_ERR_SCOPE = 0,
    PDFW_ERR_MEMORY = 1,
    PDFW_ERR_IO = 2,
    PDFW_ERR_SEQUENCE = 3,
    PDFW_ERR_ARGUMENT = 9,
    PDFW_ERR_INTERNAL = 10,
    PDFW_ERR_LIMIT = 11,
};

// Initial table capacities; tables double when full.
inline constexpr size_t kPdfwObjCapacity = 2048;
inline constexpr size_t kPdfwPageCapacity = 512;
inline constexpr size_t kPdfwLeafCapacity = 64;
inline constexpr size_t kPdfwStreamCapacity = 64;
inline constexpr size_t kPdfwPageObjectCapacity = 512;
inline constexpr size_t kPdfwOutlineCapacity = 256;
inline constexpr size_t kPdfwOutputBufferSize = 65536;
// A page_ids entry that holds no page id yet (page ids of an update may be -1).
inline constexpr int32_t kPdfwNoPageId = INT32_MIN;

// The stream keyword and its line end, written before every stream body.
inline constexpr std::string_view kPdfwStreamKeyword = " stream\r\n";

// The Producer written when none is set (23 characters).
inline constexpr std::string_view kPdfwDefaultProducer = "Quellmark PDF Writer v1";

// ---------------------------------------------------------------------------
// Errors

struct PdfwError {
    int code = PDFW_ERR_INTERNAL;
    std::string message;
    bool misuse = false;  // a call in the wrong state
};

// ---------------------------------------------------------------------------
// Allocation through the context's hooks

void* pdfw_hook_allocate(PdfwDoc* doc, size_t size);  // throws code 1 on failure
void pdfw_hook_release(PdfwDoc* doc, void* block);

// A standard allocator that takes its memory from the context's hooks, so
// that the context's tables are allocated as the caller asked.
template <class T>
struct PdfwDocAllocator {
    using value_type = T;
    PdfwDoc* doc = nullptr;
    explicit PdfwDocAllocator(PdfwDoc* d) noexcept : doc(d) { }
    template <class U>
    PdfwDocAllocator(const PdfwDocAllocator<U>& other) noexcept : doc(other.doc)
    { }
    T* allocate(size_t n) { return static_cast<T*>(pdfw_hook_allocate(doc, n * sizeof(T))); }
    void deallocate(T* p, size_t) noexcept { pdfw_hook_release(doc, p); }
    template <class U>
    bool operator==(const PdfwDocAllocator<U>& other) const noexcept
    {
        return doc == other.doc;
    }
};

template <class T>
using PdfwTable = std::vector<T, PdfwDocAllocator<T>>;

// Makes `index` a valid entry of `table`, doubling its size as often as
// needed; new entries get `fill`.
template <class T>
void pdfw_table_reach(PdfwTable<T>& table, size_t index, const T& fill)
{
    if (index < table.size())
        return;
    size_t size = table.empty() ? 1 : table.size();
    while (size <= index)
        size *= 2;
    table.resize(size, fill);
}

// ---------------------------------------------------------------------------
// Output stream

// A deflate stream. One that allocates with the default hooks is kept by the
// thread when its document ends and taken by the next document: setting one
// up costs more than compressing a small document.
struct PdfwDeflater {
    z_stream zs{};
    bool ready = false;  // zs initialised, at level
    int level = 0;
    bool doc_hooks = false;  // allocates through its document's hooks: never kept
};

struct PdfwDeflaterDelete {
    void operator()(PdfwDeflater* d) const noexcept;
};

struct PdfwOutput {
    int32_t crypt_number = 0;  // object being encrypted, object_base included
    int32_t crypt_generation = 0;
    uint8_t* buffer = nullptr;  // from the context's hooks; null before pdfw_out_open
    size_t used = 0;            // bytes in the buffer
    size_t capacity = 0;
    int64_t flushed = 0;       // bytes already handed to the write callback
    bool compressing = false;  // a Flate section is open
    bool sealing = false;      // an uncompressed stream body is being encrypted
    int hold_flush = 0;        // > 0 while a stream body must stay in the buffer
    size_t body_start = 0;     // buffer index where the held stream body begins
    bool failed = false;       // the write callback failed; output refused
    bool taken = false;        // memory output handed to the caller
    // One deflate stream per document, reset for each Flate section.
    std::unique_ptr<PdfwDeflater, PdfwDeflaterDelete> deflater;
    bool deflate_waiting = false;       // the open section's deflate is not reset yet
    int32_t deflate_section_level = 0;  // level of the open section
    uint32_t deflate_check = 1;         // Adler-32 of the section's bytes given to deflate
    // The last short section and what it compressed to, at repeat_level (-1: none).
    std::vector<uint8_t> repeat_input;
    std::vector<uint8_t> repeat_output;
    int32_t repeat_level = -1;
    std::vector<uint8_t> deflate_input;  // room for section bytes not yet given to deflate
    size_t deflate_pending = 0;          // bytes collected there
    std::string compose_text;            // text composed for one write, kept for reuse
    // Plain bytes of the open stream section, collected while capture_plain is
    // set (at most kPdfwCaptureLimit; capture_overflow when there were more).
    bool capture_plain = false;
    bool capture_overflow = false;
    std::string captured;
};

// Longest stream section whose plain bytes are collected for sharing.
inline constexpr size_t kPdfwCaptureLimit = 0x10000;

// ---------------------------------------------------------------------------
// Records kept by the context

// A page object kept as text until the document ends.
struct PdfwPageObject {
    int64_t number = 0;  // as written (id + object_base)
    std::string text;
};

struct PdfwOutlineEntry {
    int32_t object_id = 0;
    int32_t prev = 0;         // object id of the previous sibling, 0 = none
    int32_t next = 0;         // object id of the next sibling, 0 = none
    int32_t parent = 0;       // index of the parent entry (0 = root)
    int32_t first_child = 0;  // index, 0 = none
    int32_t last_child = 0;   // index
    std::string title;        // PDF text string bytes, without terminator
    int32_t count = 0;
    int32_t open = 0;
    int32_t dest_kind = 0;  // 0 XYZ, 1 Fit, 2 FitH, 3 FitV, 4 FitB
    int32_t page = 0;
};

// An Info value: bytes as given, UTF-16BE when they begin with FE FF.
struct PdfwInfoValue {
    std::string bytes;
    bool utf16 = false;
};

// An entry of a resource category: "FontOutline", "FontAFM", "FontPFM" or
// "Encoding".
struct PdfwResourceCategoryEntry {
    std::string category;
    std::string key;
    std::string value;
};

// ---------------------------------------------------------------------------
// The writer context

// State of an update through the reading library (reader_update.cpp).
struct PdfwUpdateState;
// Per-document records of the font table (pdfw/fonts/font_state.h) and of
// page content (pdfw/content/content_state.h).
struct PdfwFontState;
struct PdfwContentState;
// Image slots and XObjects of the document (pdfw/images).
struct PdfwImageState;
// Sources and settings of page copies (copy_state.h).
struct PdfwCopyState;
// A file updated at text level (text_level.h).
struct PdfwTextLevelState;
// The file an in-place update appends to (pdfw/append/append.h).
struct PdfwAppendState;

struct PdfwDoc {
    uint32_t magic = kPdfwMagic;

    // Hooks come first so that they outlive every table that uses them.
    PdfwErrorHandler error_handler = nullptr;
    PdfwAllocFn allocate = nullptr;
    PdfwAllocFn allocate_zeroed = nullptr;  // always pdfw_default_calloc (through allocate)
    PdfwReallocFn reallocate = nullptr;
    PdfwFreeFn release = nullptr;
    void* opaque = nullptr;
    size_t (*write_cb)(PdfwDoc* doc, const uint8_t* data,
                       size_t length) = nullptr;  // null = memory
    size_t (*read_cb)(PdfwDoc* doc, uint8_t* data, size_t length) = nullptr;
    int (*seek_cb)(PdfwDoc* doc, int64_t offset, int whence) = nullptr;  // 1 done, 0 failed
    int64_t (*tell_cb)(PdfwDoc* doc) = nullptr;
    // What the layers above the core do at the core's steps; never null.
    const PdfwLayerHooks* layers = &kPdfwNoLayerHooks;

    int32_t compatibility = 14;  // PDF version x 10
    std::array<int, 4> state_stack{PDFW_STATE_OBJECT, 0, 0, 0};
    int32_t state_index = 0;

    // Last error reported (code, message); kept until the next one.
    int last_error_code = -1;
    std::string last_error_message;

    // Info (document information).
    std::optional<PdfwInfoValue> info_keywords, info_subject, info_title, info_creator, info_author,
        info_producer;
    std::optional<std::string> info_creation_date, info_mod_date;
    // Both dates written as the time of the close, whatever was set.
    bool info_dates_now = false;

    FILE* out_file = nullptr;             // used by the default callbacks
    std::optional<std::string> out_name;  // as given; none for memory output
    bool out_finished = false;            // the tail was written successfully
    PdfwOutput output;
    uint8_t flush_mode = 1;  // 1 per page, 0x10 before growth, 0x20 above 5 MB
    int32_t float_digits = 4;
    int32_t compress_level = 6;

    int32_t catalog_id = 0;
    int32_t info_id = 0;
    // Set when info_id holds an object number as written (an Info object of
    // the file being updated) rather than an id.
    bool info_id_is_number = false;
    // Generation of that object: its strings are encrypted for it.
    int32_t info_generation = 0;
    int32_t page_mode = 0;
    int32_t open_mode = 0;
    int32_t open_page = 1;
    int32_t bookmark_dest = 0;
    uint32_t viewer_prefs = 0;
    std::optional<std::string> uri_base;
    int32_t metadata_id = 0;
    int32_t threads_id = 0;

    // Objects: entry [id]; offset -1 = allocated, not yet written.
    PdfwTable<int64_t> obj_offsets{PdfwDocAllocator<int64_t>(this)};
    PdfwTable<int32_t> obj_generations{PdfwDocAllocator<int32_t>(this)};
    int32_t obj_count = 0;    // highest id allocated; ids start at 1
    int32_t object_base = 0;  // added to every id written

    // Pages: entry [page number] = page id, kPdfwNoPageId = none yet. Ids
    // of the file's own pages in an update are 0 or negative (object number
    // minus object_base), so -1 is a real id there.
    PdfwTable<int32_t> page_ids{PdfwDocAllocator<int32_t>(this)};
    int32_t page_count = 0;
    int32_t insert_position = 0;
    PdfwTable<PdfwPageObject> page_objects{PdfwDocAllocator<PdfwPageObject>(this)};

    // Page-tree leaves of ten pages each.
    PdfwTable<int32_t> leaf_ids{PdfwDocAllocator<int32_t>(this)};
    int32_t leaf_index = 0;
    int32_t leaf_fill = 0;

    // The file an in-place update appends to (pdfw/append/append.h).
    std::unique_ptr<PdfwAppendState, void (*)(PdfwAppendState*)> append{nullptr, nullptr};
    // Set while the context is an update through the reading library.
    std::unique_ptr<PdfwUpdateState, void (*)(PdfwUpdateState*)> update{nullptr, nullptr};
    // Set once pages or objects of other documents are copied (copy_*.cpp).
    std::unique_ptr<PdfwCopyState, void (*)(PdfwCopyState*)> copy{nullptr, nullptr};
    // Set while the context updates a file at text level.
    std::unique_ptr<PdfwTextLevelState, void (*)(PdfwTextLevelState*)> text_level{nullptr, nullptr};

    // Outlines: entry 0 is the root; outline_count items follow.
    PdfwTable<PdfwOutlineEntry> outlines{PdfwDocAllocator<PdfwOutlineEntry>(this)};
    int32_t outline_count = 0;

    // The current page.
    int32_t resources_id = 0;
    int32_t length_id = 0;
    PdfwTable<int32_t> stream_ids{PdfwDocAllocator<int32_t>(this)};
    PdfwTable<int32_t> stream_marks{PdfwDocAllocator<int32_t>(this)};
    int32_t stream_count = 0;
    int32_t stream_open = 0;     // 0 none, 1 open, 2 in a path, 3 in a text object
    int64_t stream_start = 0;    // output offset where the open stream's data begins
    uint32_t procset_flags = 0;  // 1 ImageB, 2 ImageC, 4 ImageI, 8 Text
    double page_width = 0, page_height = 0;
    std::array<double, 4> crop_box{}, bleed_box{}, trim_box{}, art_box{};  // llx lly urx ury
    int32_t thumb_id = -1;
    int32_t save_level = 0;
    int32_t page_rotation = 0;
    int32_t transition = 0;  // 0 none, 1 Split ... 7 R
    double duration = 0;

    // Document ID: bytes fed since the document began, hashed at close.
    std::vector<uint8_t> id_digest;
    // File identifier with an explicit flag: once keys were derived from it,
    // it must never be recomputed, whatever its first byte.
    std::array<uint8_t, 16> file_id{};
    bool file_id_set = false;

    // Encryption stage; null = no encryption.
    std::unique_ptr<PdfwCryptStage> crypt;
    int32_t encrypt_id = 0;  // id of the /Encrypt object once written

    std::array<char, 6> resource_prefix{};  // five capital letters and a NUL

    // Records of the layers above the core, each made by its own layer when
    // it is first used and released with the context.
    std::unique_ptr<PdfwFontState, void (*)(PdfwFontState*)> font_state{nullptr, nullptr};
    std::unique_ptr<PdfwContentState, void (*)(PdfwContentState*)> content_state{nullptr, nullptr};

    // Resource categories (font metrics, outlines, encodings by name); they
    // live as long as the context.
    std::vector<PdfwResourceCategoryEntry> resources;
    bool resources_loaded = false;  // the resource file was read (or tried)
    std::string resource_file;      // resource file named for this context; empty: the default

    // Image slots and XObjects; made when first used, released through the
    // deleter the image layer gives.
    std::unique_ptr<PdfwImageState, void (*)(PdfwImageState*)> images{nullptr, nullptr};

    int current_state() const { return state_stack[state_index]; }
    void set_state(int s) { state_stack[state_index] = s; }
};

// Calls `entry` of the context's layer table with `args` when it is filled in.
template <class... P, class... A>
void pdfw_call_layer(PdfwDoc* doc, void (*PdfwLayerHooks::*entry)(PdfwDoc*, P...), A&&... args)
{
    if (auto call = doc->layers->*entry)
        call(doc, std::forward<A>(args)...);
}

// The answer of `entry` of the context's layer table to `args`, or
// `otherwise` when it is not filled in.
template <class R, class... P, class... A>
R pdfw_ask_layer(PdfwDoc* doc, R (*PdfwLayerHooks::*entry)(PdfwDoc*, P...), R otherwise,
                 A&&... args)
{
    if (auto call = doc->layers->*entry)
        return call(doc, std::forward<A>(args)...);
    return otherwise;
}

// ---------------------------------------------------------------------------
// Context and errors (error.cpp, doc.cpp)

bool pdfw_valid(const PdfwDoc* doc);
[[noreturn]] void pdfw_throw(int code, std::string message);
// Throws a scope violation named `operation` unless the current state is in `mask`.
void pdfw_scope_check(PdfwDoc* doc, int mask, const char* operation);
// Records an error on the context, enters the error state for codes 1, 2,
// 10, and calls the error hook.
void pdfw_note_error(PdfwDoc* doc, const PdfwError& error);

// Runs the body of a public call: failure value on errors, misuse value on
// scope violations, failure value for an invalid context.
template <class R, class F>
R pdfw_guard(PdfwDoc* doc, R failure, R misuse, F&& body) noexcept
{
    if (!pdfw_valid(doc))
        return failure;
    try {
        return body();
    } catch (const PdfwError& e) {
        pdfw_note_error(doc, e);
        return e.misuse ? misuse : failure;
    } catch (const std::bad_alloc&) {
        pdfw_note_error(doc, PdfwError{PDFW_ERR_MEMORY, "", false});
    } catch (...) {
        pdfw_note_error(doc, PdfwError{PDFW_ERR_INTERNAL, "", false});
    }
    return failure;
}

// Entering a path pushes its state; leaving pops it (code 10 past the ends).
void pdfw_state_push(PdfwDoc* doc, int state);
void pdfw_state_pop(PdfwDoc* doc);

// pdfw_new_ex and pdfw_new_document for a context whose layers are
// `layers` (null: none; pdfw/library.cpp gives the whole library's).
PdfwDoc* pdfw_doc_create(const PdfwLayerHooks* layers, PdfwErrorHandler handler,
                         PdfwAllocFn allocate, PdfwReallocFn reallocate, PdfwFreeFn release,
                         void* opaque);
PdfwDoc* pdfw_doc_create_document(const PdfwLayerHooks* layers, const char* name,
                                  int compatibility);

void pdfw_begin_document(PdfwDoc* doc);
// Releases every per-document table. An unfinished named output file is removed.
void pdfw_cleanup(PdfwDoc* doc);
void pdfw_close_output_file(PdfwDoc* doc);
void pdfw_make_unique_prefix(PdfwDoc* doc);
void pdfw_make_unique_prefix_from_tick(PdfwDoc* doc, uint32_t tick);
void pdfw_write_header(PdfwDoc* doc);
std::string pdfw_header_text(int32_t compatibility);  // the 14 header bytes

// Default hooks (alloc.cpp, stdio_io.cpp).
void* pdfw_default_malloc(PdfwDoc* doc, size_t size, const char* tag);
void* pdfw_default_calloc(PdfwDoc* doc, size_t size, const char* tag);
void* pdfw_default_realloc(PdfwDoc* doc, void* block, size_t size, const char* tag);
void pdfw_default_free(PdfwDoc* doc, void* block);
void pdfw_default_error_handler(PdfwDoc* doc, int code, const char* message);
size_t pdfw_stdio_write(PdfwDoc* doc, const uint8_t* data, size_t length);
size_t pdfw_stdio_read(PdfwDoc* doc, uint8_t* data, size_t length);
int pdfw_stdio_seek(PdfwDoc* doc, int64_t offset, int whence);
int64_t pdfw_stdio_tell(PdfwDoc* doc);

// ---------------------------------------------------------------------------
// Objects (objects.cpp)

int32_t pdfw_obj_alloc_id(PdfwDoc* doc);
// Records the offset of `id` (a new id when 0) and writes "N 0 obj ".
int32_t pdfw_obj_begin(PdfwDoc* doc, int32_t id);
// The reference text "N G R " of object `id`: a new object's generation is 0,
// an object of the file being updated (id 0 or below) has the generation the
// update gives it.
std::string pdfw_obj_ref(PdfwDoc* doc, int64_t id);
void pdfw_pages_grow(PdfwDoc* doc);

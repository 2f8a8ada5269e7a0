// The writer context: creating, opening a document, closing and deleting.
#include "pdfw/core/context.h"
#include "pdfw/core/output.h"
#include "pdfw/core/document_info.h"
#include "pdfw/core/finish.h"
#include "pdfw/core/format.h"
#include "pdfw/core/md5.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <new>

namespace {

// A fixed permutation of A to Z for the resource-name prefix.
constexpr char kPrefixAlphabet[] = "QWERTYUIOPASDFGHJKLZXCVBNM";

// The name "-" stands for standard output.
bool is_stdout_name(const std::optional<std::string>& name) { return name && *name == "-"; }

// The tail of the file: an update in place when a layer finishes the
// context so, else a whole new file.
void finish_file(PdfwDoc* doc)
{
    // Without a finish_in_place entry, the answer is false and a whole new file is written.
    if (!pdfw_ask_layer(doc, &PdfwLayerHooks::finish_in_place, false))
        pdfw_finish_document(doc);
}

}  // namespace

PdfwDoc* pdfw_doc_create(const PdfwLayerHooks* layers, PdfwErrorHandler handler,
                         PdfwAllocFn allocate, PdfwReallocFn reallocate, PdfwFreeFn release,
                         void* opaque)
{
    if (handler == nullptr)
        handler = pdfw_default_error_handler;
    // With no allocate hook, all three default hooks are used and any reallocate or release given
    // is ignored. A custom allocate needs both of them; otherwise null is returned without calling
    // the error handler.
    if (allocate == nullptr) {
        allocate = pdfw_default_malloc;
        reallocate = pdfw_default_realloc;
        release = pdfw_default_free;
    } else if (reallocate == nullptr || release == nullptr) {
        // Without them nothing could grow or be released.
        return nullptr;
    }
    // There is no context yet, so the allocator gets a null document.
    void* block = allocate(nullptr, sizeof(PdfwDoc), " ");
    if (block == nullptr) {
        // A context on the stack lets the handler see the caller's opaque value.
        PdfwDoc temporary;
        temporary.opaque = opaque;
        handler(&temporary, PDFW_ERR_MEMORY, " ");
        return nullptr;
    }
    std::memset(block, 0, sizeof(PdfwDoc));
    auto* doc = new (block) PdfwDoc();
    doc->error_handler = handler;
    doc->allocate = allocate;
    doc->reallocate = reallocate;
    doc->release = release;
    doc->allocate_zeroed = pdfw_default_calloc;
    doc->opaque = opaque;
    // A null layers table keeps kPdfwNoLayerHooks, so layer calls find empty entries.
    if (layers != nullptr)
        doc->layers = layers;
    return doc;
}

void pdfw_delete(PdfwDoc* doc)
{
    if (!pdfw_valid(doc))
        return;
    // Misuse is recorded and passed to the handler, but the deletion goes on. Nothing thrown may
    // stop the release below.
    try {
        if (doc->current_state() != PDFW_STATE_OBJECT)
            pdfw_note_error(doc, PdfwError{PDFW_ERR_SCOPE, "pdfw_delete", true});
        if (pdfw_out_has_unwritten(doc))
            pdfw_note_error(doc, PdfwError{PDFW_ERR_SEQUENCE, "memory output not taken", false});
        if (doc->current_state() != PDFW_STATE_OBJECT)
            pdfw_cleanup(doc);
    } catch (...) { }
    pdfw_out_close(doc);
    // The release hook is read before the destructor runs.
    PdfwFreeFn release = doc->release;
    doc->~PdfwDoc();
    // The first word tells later calls that the record is gone.
    std::memset(static_cast<void*>(doc), 0, sizeof(uint32_t));
    release(nullptr, doc);
}

int pdfw_open_file(PdfwDoc* doc, const char* name)
{
    return pdfw_guard(doc, -1, 0, [&] {
        pdfw_scope_check(doc, PDFW_STATE_OBJECT, "pdfw_open_file");
        pdfw_begin_document(doc);
        // A null or empty name leaves every callback null, which means memory output.
        if (name != nullptr && name[0] != 0) {
            const bool to_stdout = std::strcmp(name, "-") == 0;
            FILE* file = to_stdout ? stdout : std::fopen(name, "wb");
            // The context is returned to the object state. The I/O error is recorded directly and
            // returned without a throw, so the error hook is not called.
            if (file == nullptr) {
                pdfw_cleanup(doc);
                doc->last_error_code = PDFW_ERR_IO;
                doc->last_error_message = name;
                return -1;
            }
            doc->out_file = file;
            doc->out_name = name;
            doc->write_cb = pdfw_stdio_write;
            doc->read_cb = pdfw_stdio_read;
            doc->seek_cb = pdfw_stdio_seek;
            doc->tell_cb = pdfw_stdio_tell;
        }
        pdfw_write_header(doc);
        // A line end after the header, so that the first object starts a line of
        // its own; the header itself stays 14 bytes for its rewrite at close.
        pdfw_out_putc(doc, '\r');
        return 1;
    });
}

PdfwDoc* pdfw_doc_create_document(const PdfwLayerHooks* layers, const char* name, int compatibility)
{
    // Default hooks and handler are used. If the open fails, the context is deleted and null is
    // returned.
    PdfwDoc* doc = pdfw_doc_create(layers, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (doc == nullptr)
        return nullptr;
    doc->compatibility = compatibility;
    if (pdfw_open_file(doc, name) != 1) {
        pdfw_delete(doc);
        return nullptr;
    }
    return doc;
}

int pdfw_close(PdfwDoc* doc)
{
    return pdfw_guard(doc, -1, 0, [&] {
        // Only the document state is allowed, not a page or path inside it. The two misuse errors
        // below make the call return 0 and leave the context as it is.
        pdfw_scope_check(doc, PDFW_STATE_DOCUMENT, "pdfw_close");
        // An update through the reading library is finished by pdfw_update_close.
        if (doc->update)
            throw PdfwError{PDFW_ERR_SEQUENCE, "pdfw_close", true};
        if (doc->page_count == 0)
            throw PdfwError{PDFW_ERR_SEQUENCE, "no pages", true};
        try {
            finish_file(doc);
            pdfw_out_flush(doc);
        } catch (...) {
            // Some of the tail may be written: the file cannot be finished again.
            doc->state_index = 0;
            doc->state_stack = {PDFW_STATE_ERROR, 0, 0, 0};
            throw;
        }
        // The file counts as finished only after the final flush, so cleanup keeps it. A late
        // fclose failure then surfaces as an I/O error and the call returns -1.
        doc->out_finished = true;
        pdfw_cleanup(doc);
        return 1;
    });
}

int pdfw_close_and_delete(PdfwDoc* doc)
{
    if (!pdfw_valid(doc))
        return -1;
    // The context is deleted whatever close returns.
    const int result = pdfw_close(doc);
    pdfw_delete(doc);
    return result;
}

void pdfw_state_push(PdfwDoc* doc, int state)
{
    // The stack has four slots, so at most three states fit above the base.
    if (doc->state_index >= 3)
        pdfw_throw(PDFW_ERR_INTERNAL, "state stack full");
    doc->state_index += 1;
    doc->state_stack[static_cast<size_t>(doc->state_index)] = state;
}

void pdfw_state_pop(PdfwDoc* doc)
{
    if (doc->state_index <= 0)
        pdfw_throw(PDFW_ERR_INTERNAL, "state stack empty");
    // The popped slot is cleared, so stale states do not linger above the index.
    doc->state_stack[static_cast<size_t>(doc->state_index)] = 0;
    doc->state_index -= 1;
}

void pdfw_begin_document(PdfwDoc* doc)
{
    // The per-document tables start at their initial capacities, filled with "not yet" values:
    // offsets -1 and page ids kPdfwNoPageId. Compatibility, float_digits, compress_level and
    // flush_mode are not reset, so they carry over to the next document of the same context.
    doc->obj_offsets.assign(kPdfwObjCapacity, -1);
    doc->obj_generations.assign(kPdfwObjCapacity, 0);
    doc->obj_count = 0;
    doc->metadata_id = 0;
    doc->threads_id = 0;
    doc->stream_ids.assign(kPdfwStreamCapacity, 0);
    doc->stream_marks.assign(kPdfwStreamCapacity, 0);
    doc->stream_count = 0;
    doc->stream_open = 0;
    doc->page_ids.assign(kPdfwPageCapacity, kPdfwNoPageId);
    doc->append.reset();
    doc->update.reset();
    doc->text_level.reset();
    doc->object_base = 0;
    doc->copy.reset();
    doc->insert_position = 0;
    doc->leaf_ids.assign(kPdfwLeafCapacity, 0);
    doc->leaf_index = 0;
    doc->leaf_fill = 0;
    doc->out_file = nullptr;
    doc->out_name.reset();
    doc->out_finished = false;
    doc->write_cb = nullptr;
    doc->read_cb = nullptr;
    doc->seek_cb = nullptr;
    doc->tell_cb = nullptr;
    doc->page_count = 0;
    doc->catalog_id = 0;
    doc->open_mode = 0;
    doc->open_page = 1;
    doc->page_mode = 0;
    doc->bookmark_dest = 0;
    doc->uri_base.reset();
    doc->viewer_prefs = 0;
    doc->id_digest.clear();
    doc->file_id = {};
    doc->file_id_set = false;
    doc->encrypt_id = 0;
    doc->page_objects.clear();
    doc->page_objects.reserve(kPdfwPageObjectCapacity);
    doc->set_state(PDFW_STATE_DOCUMENT);

    pdfw_info_reset(doc);
    pdfw_transition_reset(doc);
    pdfw_outline_reset(doc);
    pdfw_out_open(doc);
    doc->save_level = 0;
    pdfw_call_layer(doc, &PdfwLayerHooks::content_reset_document);
    doc->images.reset();
    pdfw_call_layer(doc, &PdfwLayerHooks::font_table_init);
    pdfw_make_unique_prefix(doc);
}

void pdfw_close_output_file(PdfwDoc* doc)
{
    bool failed = false;
    if (doc->out_file != nullptr) {
        // Buffered bytes that could not be written show up here at the latest.
        failed = std::fflush(doc->out_file) != 0 || std::ferror(doc->out_file) != 0;
        if (!is_stdout_name(doc->out_name))
            failed = std::fclose(doc->out_file) != 0 || failed;
        doc->out_file = nullptr;
        // A file that was not finished is not left half-written (devices and
        // other special files are never removed).
        if ((failed || !doc->out_finished) && doc->out_name && !is_stdout_name(doc->out_name)) {
            std::error_code ec;
            if (std::filesystem::is_regular_file(*doc->out_name, ec))
                std::filesystem::remove(*doc->out_name, ec);
        }
    }
    doc->out_name.reset();
    // A failure is thrown only for a finished file. An unfinished file is removed above without a
    // throw.
    if (failed && doc->out_finished)
        pdfw_throw(PDFW_ERR_IO, "write failed");
}

void pdfw_cleanup(PdfwDoc* doc)
{
    // Everything is reset before a late close failure is reported.
    auto reset = [doc] {
        doc->write_cb = nullptr;
        doc->read_cb = nullptr;
        doc->seek_cb = nullptr;
        doc->tell_cb = nullptr;
        doc->page_objects = PdfwTable<PdfwPageObject>(PdfwDocAllocator<PdfwPageObject>(doc));
        doc->obj_offsets = PdfwTable<int64_t>(PdfwDocAllocator<int64_t>(doc));
        doc->obj_generations = PdfwTable<int32_t>(PdfwDocAllocator<int32_t>(doc));
        doc->stream_ids = PdfwTable<int32_t>(PdfwDocAllocator<int32_t>(doc));
        doc->stream_marks = PdfwTable<int32_t>(PdfwDocAllocator<int32_t>(doc));
        doc->page_ids = PdfwTable<int32_t>(PdfwDocAllocator<int32_t>(doc));
        doc->leaf_ids = PdfwTable<int32_t>(PdfwDocAllocator<int32_t>(doc));
        doc->append.reset();
        doc->update.reset();
        doc->text_level.reset();
        doc->outlines = PdfwTable<PdfwOutlineEntry>(PdfwDocAllocator<PdfwOutlineEntry>(doc));
        doc->outline_count = 0;
        doc->uri_base.reset();
        doc->id_digest = std::vector<uint8_t>();
        doc->crypt.reset();
        pdfw_info_reset(doc);
        pdfw_call_layer(doc, &PdfwLayerHooks::content_release_document);
        doc->images.reset();
        pdfw_call_layer(doc, &PdfwLayerHooks::font_table_free);
        doc->state_index = 0;
        doc->state_stack = {PDFW_STATE_OBJECT, 0, 0, 0};
    };
    try {
        pdfw_close_output_file(doc);
    } catch (...) {
        reset();
        throw;
    }
    reset();
}

void pdfw_make_unique_prefix_from_tick(PdfwDoc* doc, uint32_t tick)
{
    // The tick's digits from pdfw_format_int are placed in a zero-padded 16-byte block and hashed.
    // The first five digest bytes, each taken mod 26, pick letters from the permuted alphabet. A
    // uint32 has at most 10 digits, so it always fits.
    std::array<uint8_t, 16> text{};
    std::string digits;
    pdfw_format_int(digits, tick, 0, ' ', 10);
    std::memcpy(text.data(), digits.data(), digits.size());
    const std::array<uint8_t, 16> digest = pdfw_md5(text);
    for (int i = 0; i < 5; ++i)
        doc->resource_prefix[i] = kPrefixAlphabet[digest[i] % 26];
    doc->resource_prefix[5] = 0;
}

void pdfw_make_unique_prefix(PdfwDoc* doc)
{
    // Milliseconds of the steady clock since its epoch, cut to 32 bits.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    pdfw_make_unique_prefix_from_tick(doc, static_cast<uint32_t>(ms.count()));
}

std::string pdfw_header_text(int32_t compatibility)
{
    std::string text = "%PDF-1.";
    // Compatibility 10 to 18 gives digits 0 to 8, and any other value gives 4. So 17 gives
    // "%PDF-1.7" and 20 gives "%PDF-1.4". With " %" and four non-ASCII bytes, the header is 14
    // bytes.
    text += static_cast<char>(
        '0' + (compatibility >= 10 && compatibility <= 18 ? compatibility - 10 : 4));
    text += " %\xE2\xE3\xCF\xD3";
    return text;
}

void pdfw_write_header(PdfwDoc* doc) { pdfw_out_puts(doc, pdfw_header_text(doc->compatibility)); }

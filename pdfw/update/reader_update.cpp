// Incremental update through the reading library: opening the update
// context from a reader document, and the close that appends the update.
#include "pdfw/update/update_objects.h"
#include "pdfw/update/update_page_tree.h"
#include "pdfw/update/update_xmp.h"
#include "pdfw/update/reader_update.h"
#include "pdfw/core/output.h"
#include "pdfw/core/format.h"
#include "pdfw/content/content_internal.h"

#include "pdfw/update/object_text.h"
#include "pdfw/update/update_crypt.h"

#include <ctime>

namespace {

using pdfw::ReaderDoc;
using pdfw::XrefEntryKind;

// Bytes a classic cross-reference entry can address.
constexpr int64_t kMaxClassicOffset = 9999999999;

PdfwUpdateState& state_of(PdfwDoc* doc)
{
    if (!doc->update)
        pdfw_throw(PDFW_ERR_SEQUENCE, "not an update");
    return *doc->update;
}

std::optional<PdfwInfoValue>* info_slots(PdfwDoc* doc, size_t i)
{
    std::optional<PdfwInfoValue>* slots[] = {&doc->info_title,   &doc->info_author,
                                             &doc->info_subject, &doc->info_keywords,
                                             &doc->info_creator, &doc->info_producer};
    return slots[i];
}

const char* const kInfoKeys[] = {"Title", "Author", "Subject", "Keywords", "Creator", "Producer"};

std::optional<std::string> string_entry(const pdfw::ReaderValue& dict, const char* key)
{
    if (!dict.isDict())
        return std::nullopt;
    const pdfw::ReaderObject value = dict.dictLookup(key);
    if (!value.isString())
        return std::nullopt;
    return std::string(value.stringBytes());
}

// Information values of the file, kept as raw bytes.
void seed_info(PdfwDoc* doc, PdfwUpdateState& st)
{
    for (size_t i = 0; i < 6; ++i) {
        std::optional<std::string> bytes = string_entry(st.info_dict, kInfoKeys[i]);
        if (!bytes)
            continue;
        PdfwInfoValue v;
        v.utf16 = bytes->size() >= 2 && static_cast<unsigned char>((*bytes)[0]) == 0xFE &&
            static_cast<unsigned char>((*bytes)[1]) == 0xFF;
        v.bytes = std::move(*bytes);
        *info_slots(doc, i) = v;
        st.info_seed[i] = std::move(v);
    }
    doc->info_creation_date = string_entry(st.info_dict, "CreationDate");
    st.creation_seed = doc->info_creation_date;
}

// Where the reader's table lists object n: objects in object streams have
// no file offset.
std::optional<PdfwListedObject> listed_object(const PdfwDoc* doc, int32_t n)
{
    if (!doc->update || doc->update->reader == nullptr)
        return std::nullopt;
    const auto entry = doc->update->reader->xrefEntry(n);
    if (!entry || entry->kind != XrefEntryKind::Uncompressed || entry->offset < 0)
        return std::nullopt;
    return PdfwListedObject{entry->offset, entry->generation};
}

// Input objects are as the reader's table lists them, looked up when needed.
void seed_input_objects(PdfwDoc* doc, int32_t* progress)
{
    if (progress != nullptr)
        *progress = 17;
    pdfw_append_state(doc).listed = listed_object;
    if (progress != nullptr)
        *progress = 18;
}

void seed_catalog(PdfwDoc* doc, PdfwUpdateState& st, const ReaderDoc& reader)
{
    st.catalog = reader.fetch(st.root.num, st.root.gen);
    if (!st.catalog.isDict())
        return;
    const pdfw::ReaderObject pages = st.catalog.dictLookup("Pages");
    if (pages.isDict()) {
        const pdfw::ReaderObject count = pages.dictLookup("Count");
        if (count.isInt())
            pdfw_append_state(doc).page_count = static_cast<int32_t>(count.intValue());
    }
}

// The file's pages are counted now; their ids are listed when first needed
// (pdfw_update_list_file_pages, file_pages.h), since that finds
// every page.
void seed_pages(PdfwDoc* doc, const ReaderDoc& reader, int32_t* progress)
{
    if (progress != nullptr)
        *progress = 19;
    const int pages = reader.pageCount();
    doc->page_count = std::max(pages, 0);
    if (progress != nullptr && pages / 2 >= 1)
        *progress = 20;
}

// Entries a page's content hangs on: a dictionary without them shows
// nothing as a page, and writing information over it changes no page.
bool has_page_entries(const pdfw::ReaderValue& dict)
{
    for (const char* key : {"Contents", "Resources", "MediaBox", "CropBox", "Annots", "Rotate"})
        if (!dict.dictLookupStored(key).isNull())
            return true;
    return false;
}

// The trailer's /Info. Its object is written again only when it is a plain
// information dictionary at the generation the file lists for it; when it
// is something else (the catalog, the encryption dictionary, a page, a
// stream, a typed object) or listed with another generation, the update
// writes a new information object, seeded from the old one when that was
// a plain dictionary or a typed one (without the keys that type it), whose
// entries readers show as information.
void seed_info_object(PdfwDoc* doc, PdfwUpdateState& st, const ReaderDoc& reader,
                      const pdfw::ReaderTrailer& trailer)
{
    const pdfw::ReaderRef ref = trailer.info;
    const auto entry = reader.xrefEntry(ref.num);
    if (!entry || entry->kind == XrefEntryKind::Free)
        return;
    const int listed = entry->kind == XrefEntryKind::Uncompressed ? entry->generation : 0;
    pdfw::ReaderObject dict = reader.fetch(ref.num, listed);
    PdfwInfoCandidate info;
    info.dictionary = dict.isDict();
    for (std::string_view key : kPdfwInfoForeignKeys)
        info.typed = info.typed || (info.dictionary && !dict.dictLookupStored(key.data()).isNull());
    info.is_root = ref == trailer.root;
    info.is_encrypt = ref.num == trailer.encrypt.num;
    // Whether it is a page is asked only of a dictionary that could be one
    // (the answer finds every page of the file).
    info.is_page = info.dictionary && has_page_entries(dict) && reader.isPageObject(ref.num) != 0;
    info.listed_generation = ref.gen == listed;
    if (!pdfw_append_info_readable(info))
        return;
    st.info_dict = std::move(dict);
    st.info_typed = info.typed;
    if (!pdfw_append_info_reusable(info))
        return;
    pdfw_append_state(doc).info = ref.num;
}

bool ends_with_line_end(const ReaderDoc& reader)
{
    std::array<uint8_t, 1> last{};
    const int64_t length = reader.file().openLength();
    return length > 0 && reader.file().readAt(length - 1, last) == 1 &&
        (last[0] == '\n' || last[0] == '\r');
}

// Fills the context from the reader; 1, or -3 when the file cannot be
// updated in place.
int seed(PdfwDoc* doc, ReaderDoc& reader, int32_t* progress)
{
    pdfw_begin_document(doc);
    doc->update = std::unique_ptr<PdfwUpdateState, void (*)(PdfwUpdateState*)>(
        new PdfwUpdateState(), pdfw_update_state_free);
    PdfwUpdateState& st = *doc->update;
    PdfwAppendState& appended = pdfw_append_state(doc);
    appended.fetch = pdfw_update_fetch_object;
    st.reader = &reader;
    st.page_tree_writer = pdfw_update_write_page_tree;
    if (reader.openMode() == ReaderDoc::kOpenLight) {
        st.light = true;
        return 1;
    }
    const pdfw::ReaderFile& file = reader.file();
    if (reader.lastXrefOffset() < 0 || reader.xrefReconstructed())
        return PDFW_UPDATE_UNSUPPORTED;
    if (!file.isOpen() || file.currentLength() != file.openLength())
        return PDFW_UPDATE_UNSUPPORTED;
    const int objects = reader.numObjects();
    if (objects < 1 || objects - 1 > kPdfwMaxInputObject)
        return PDFW_UPDATE_UNSUPPORTED;
    // The new page tree would hold fewer pages than readers show now.
    if (reader.pageTreeDisagrees())
        return PDFW_UPDATE_UNSUPPORTED;
    // Readers follow a linearization that names other pages than the tree
    // until the update makes it stale.
    if (reader.readersShowOtherPages())
        return PDFW_UPDATE_UNSUPPORTED;
    // Readers rebuild the table to find a page: an update would not read as
    // the file does.
    if (reader.readersRebuild())
        return PDFW_UPDATE_UNSUPPORTED;
    // What the update appends would be read as part of such an object.
    if (reader.objectReadsToTheEnd())
        return PDFW_UPDATE_UNSUPPORTED;
    // Readers that rebuild the table would not read the update as written.
    if (reader.entryNamesAnotherObject())
        return PDFW_UPDATE_UNSUPPORTED;
    const pdfw::ReaderTrailer& trailer = reader.trailer();
    // Encrypted is what the trailer says: a file with /Encrypt that the reader
    // took for unencrypted would get an update in the clear.
    const bool trailer_encrypted =
        trailer.encrypt != pdfw::ReaderRef::invalid() || trailer.encryptIsDirect;
    if (trailer_encrypted != reader.isEncrypted())
        return PDFW_UPDATE_UNSUPPORTED;
    if (reader.isEncrypted()) {
        if (trailer.encryptIsDirect || trailer.encrypt == pdfw::ReaderRef::invalid())
            return PDFW_UPDATE_UNSUPPORTED;
        doc->crypt = pdfw_update_make_crypt(reader.encryption());
        if (!doc->crypt)
            return PDFW_UPDATE_UNSUPPORTED;
        st.encrypt = trailer.encrypt;
    }
    appended.target.xref_stream = reader.isLastSectionStream() == 1;
    appended.target.header_offset = reader.headerOffset();
    appended.target.length = file.openLength();
    appended.target.prev_offset = reader.lastXrefOffset();
    if (!appended.target.xref_stream &&
        appended.target.length - appended.target.header_offset > kMaxClassicOffset)
        return PDFW_UPDATE_UNSUPPORTED;
    pdfw_append_begin(doc, appended.target, ends_with_line_end(reader));

    seed_input_objects(doc, progress);
    doc->object_base = objects - 1;
    st.root = trailer.root;
    pdfw_append_state(doc).root = st.root.num > 0 ? st.root.num : 0;
    if (trailer.info != pdfw::ReaderRef::invalid() && trailer.info.num > 0 &&
        trailer.info.num < objects) {
        seed_info_object(doc, st, reader, trailer);
    } else if (trailer.infoIsDirect) {
        st.info_dict = reader.trailerDict().dictLookup("Info");
    }
    if (!st.info_dict.isDict())
        st.info_dict = pdfw::ReaderObject();
    seed_info(doc, st);
    st.has_id = trailer.hasId;
    st.ids = trailer.ids;
    seed_catalog(doc, st, reader);
    seed_pages(doc, reader, progress);
    doc->catalog_id = pdfw_append_state(doc).root;
    doc->info_id = pdfw_append_state(doc).info;
    doc->info_id_is_number = true;
    return 1;
}

bool has_work(PdfwDoc* doc, const PdfwUpdateState& st)
{
    if (st.light)
        return false;
    return st.pages_changed || pdfw_append_state(doc).changed_count > 0 || doc->obj_count > 0 ||
        pdfw_update_info_changed(doc) || st.xmp.packet.has_value();
}

int finish(PdfwDoc* doc)
{
    PdfwUpdateState& st = state_of(doc);
    pdfw_scope_check(doc, PDFW_STATE_DOCUMENT, "pdfw_update_close");
    st.close_time = std::time(nullptr);
    pdfw_update_prepare_xmp(doc, st.close_time);
    if (!has_work(doc, st))
        return PDFW_UPDATE_NOTHING;
    // Objects read since the open made the library rebuild its table (an
    // entry pointing at another object), or named objects readers rebuild
    // the table to find: what was read may not be what readers show, and a
    // rebuild by them would not find what the update writes.
    const auto check_table = [&st] {
        if (st.reader->xrefReconstructed() || st.reader->readersRebuild())
            pdfw_throw(PDFW_ERR_LIMIT, "the file's cross-reference data is damaged");
    };
    check_table();
    pdfw_update_write_tail(doc, *st.reader);
    // The tail reads the pages it writes again too.
    check_table();
    PdfwAppendTarget target = pdfw_append_state(doc).target;
    target.fd = st.reader->file().descriptor();
    pdfw_append_commit(doc, target, st.root.num, st.write_hook);
    return PDFW_UPDATE_OK;
}

// Deletes an update context; nothing of it reaches the file.
void discard(PdfwDoc* doc)
{
    doc->output.used = 0;
    try {
        pdfw_cleanup(doc);
    } catch (...) { }
    pdfw_delete(doc);
}

}  // namespace

void pdfw_update_state_free(PdfwUpdateState* state) { delete state; }

PdfwDoc* pdfw_update_open_with(const PdfwLayerHooks* layers, pdfw::ReaderDoc* reader,
                               int32_t* progress, int* result)
{
    int dummy = 0;
    int& r = result != nullptr ? *result : dummy;
    r = PDFW_UPDATE_FAILED;
    if (reader == nullptr || !reader->isOk())
        return nullptr;
    PdfwDoc* doc = pdfw_doc_create(layers, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (doc == nullptr)
        return nullptr;
    r = pdfw_guard(doc, int{PDFW_UPDATE_FAILED}, int{PDFW_UPDATE_FAILED},
                   [&] { return seed(doc, *reader, progress); });
    if (r != PDFW_UPDATE_OK) {
        discard(doc);
        return nullptr;
    }
    return doc;
}

PdfwDoc* pdfw_update_open_file_with(const PdfwLayerHooks* layers, const char* name,
                                    const char* owner_password, const char* user_password,
                                    int32_t* progress, int* result)
{
    int dummy = 0;
    int& r = result != nullptr ? *result : dummy;
    r = PDFW_UPDATE_FAILED;
    if (name == nullptr)
        return nullptr;
    std::unique_ptr<ReaderDoc> reader;
    try {
        auto text = [](const char* s) {
            return s != nullptr ? std::optional<std::string>(s) : std::nullopt;
        };
        // A damaged file is refused before the library would rebuild its table.
        reader = std::make_unique<ReaderDoc>(name, text(owner_password), text(user_password),
                                             ReaderDoc::kOpenNormal, progress, false);
    } catch (...) {
        return nullptr;
    }
    if (!reader->isOk()) {
        if (reader->errorCode() == ReaderDoc::kErrorEncrypted)
            r = PDFW_UPDATE_PASSWORD;
        if (reader->xrefDamaged())
            r = PDFW_UPDATE_UNSUPPORTED;
        return nullptr;
    }
    PdfwDoc* doc = pdfw_update_open_with(layers, reader.get(), progress, &r);
    if (doc != nullptr)
        doc->update->owned_reader = std::move(reader);
    return doc;
}

pdfw::ReaderDoc* pdfw_update_reader(PdfwDoc* doc)
{
    if (!pdfw_valid(doc) || !doc->update)
        return nullptr;
    return doc->update->reader;
}

int pdfw_update_has_pages(PdfwDoc* doc)
{
    if (!pdfw_valid(doc) || !doc->update)
        return 0;
    return doc->update->pages_changed || pdfw_append_state(doc).changed_count > 0 ||
            doc->obj_count > 0
        ? 1
        : 0;
}

int pdfw_update_close(PdfwDoc* doc, pdfw::ReaderDoc* reader)
{
    if (!pdfw_valid(doc) || !doc->update)
        return PDFW_UPDATE_FAILED;
    if (reader != nullptr && reader != doc->update->reader)
        return PDFW_UPDATE_FAILED;
    const int result = pdfw_guard(doc, int{PDFW_UPDATE_FAILED}, int{PDFW_UPDATE_FAILED},
                                  [&] { return finish(doc); });
    discard(doc);
    return result;
}

// ---------------------------------------------------------------------------
// Tail

void pdfw_update_write_tail(PdfwDoc* doc, pdfw::ReaderDoc& reader)
{
    PdfwUpdateState& st = state_of(doc);
    pdfw_font_write_all(doc);
    pdfw_colorspace_write_all(doc);
    const int32_t root = st.page_tree_writer ? st.page_tree_writer(doc, reader) : 0;
    const int32_t metadata = pdfw_update_write_xmp(doc);
    const int64_t info_offset = pdfw_update_write_info(doc);
    const int64_t base = doc->object_base;
    const int64_t catalog_offset = (root >= 1 || metadata >= 1) && st.catalog.isDict()
        ? pdfw_update_write_catalog(doc, root >= 1 ? root + base : 0,
                                    metadata >= 1 ? metadata + base : 0)
        : 0;
    pdfw_update_write_xref_trailer(doc, info_offset, catalog_offset);
}

int64_t pdfw_update_write_catalog(PdfwDoc* doc, int64_t pages_root, int64_t metadata)
{
    PdfwUpdateState& st = state_of(doc);
    const int64_t offset = pdfw_out_tell(doc);
    pdfw_update_set_crypt_object(doc, st.root.num, st.root.gen);
    std::string text = pdfw_update_object_header(doc, st.root.num);
    text += "<< ";
    bool pages_written = pages_root == 0;
    bool metadata_written = metadata == 0;
    const pdfw::ReaderValue& dict = st.catalog;
    // A value the reading library could not read would be written as null:
    // the catalog would lose it (its /Pages, say).
    for (int i = 0; i < dict.dictLength(); ++i)
        if (dict.dictValue(i).isOther())
            pdfw_throw(PDFW_ERR_LIMIT, "the catalog holds a value that cannot be read");
    for (int i = 0; i < dict.dictLength(); ++i) {
        const std::string_view name = dict.dictKey(i);
        pdfw_update_put_name(text, name);
        if (name == "Pages" && pages_root != 0) {
            text += pdfw_sprintf(doc, "%ld 0 R ", pages_root);
            pages_written = true;
        } else if (name == "Metadata" && metadata != 0) {
            text += pdfw_sprintf(doc, "%ld 0 R ", metadata);
            metadata_written = true;
        } else {
            // An entry naming nothing readers find, or an object the table
            // lists as deleted, reads as null; written so, no reader
            // rebuilds the table for it.
            pdfw_update_object_to_text(st.reader, doc, dict.dictValue(i), text,
                                       PDFW_COPY_UNFOUND_AS_NULL);
        }
    }
    if (!pages_written)
        text += pdfw_sprintf(doc, "/Pages %ld 0 R ", pages_root);
    if (!metadata_written)
        text += pdfw_sprintf(doc, "/Metadata %ld 0 R ", metadata);
    text += ">> endobj ";
    pdfw_out_puts(doc, text);
    return offset;
}

void pdfw_update_set_page_tree_writer(PdfwDoc* doc, PdfwUpdatePageTreeWriter writer)
{
    state_of(doc).page_tree_writer = std::move(writer);
}

void pdfw_update_set_write_hook(PdfwDoc* doc, PdfwAppendWriteHook hook)
{
    state_of(doc).write_hook = std::move(hook);
}

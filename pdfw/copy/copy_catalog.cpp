// Copying a source's catalog entries and its document information.
#include "pdfw/pdfw_copy.h"
#include "pdfw/core/output.h"
#include "pdfw/core/format.h"
#include "pdfw/core/document_info.h"

#include "pdfw/copy/copy_state.h"
#include "pdfw/update/object_text.h"
#include "pdfw/reader/reader_doc.h"

#include <algorithm>
#include <cstring>

namespace {

using pdfw::ReaderDoc;

// Catalog entries copied only when their flag is set; /Pages never is.
struct FlaggedEntry {
    const char* key;
    unsigned flag;
};
constexpr FlaggedEntry kFlaggedEntries[] = {
    {"Outlines", PDFW_COPY_OUTLINES},
    {"Threads", PDFW_COPY_THREADS},
    {"AcroForm", PDFW_COPY_FORMS},
    {"Metadata", PDFW_COPY_METADATA},
    {"ViewerPreferences", PDFW_COPY_VIEWER_PREFS},
    {"StructTreeRoot", PDFW_COPY_STRUCTURE},
};

// Decides whether a catalog entry goes into the copy. For example, with flags holding only
// PDFW_COPY_OUTLINES, "Outlines" gives true, "AcroForm" gives false, "Lang" gives true and "Pages"
// gives false.
bool copied(std::string_view key, unsigned flags)
{
    // /Pages is left out because pdfw_copy_write_catalog inserts the new file's own page-tree root
    // in its place.
    if (key == "Pages")
        return false;
    for (const FlaggedEntry& e : kFlaggedEntries)
        if (key == e.key)
            return (flags & e.flag) != 0;
    // A key missing from the table is copied whatever the flags are.
    return true;
}

// Builds the catalog object text under a newly allocated id but does not write it. The text is
// kept in the copy state until pdfw_copy_write_catalog adds /Pages and outputs it.
int copy_catalog(PdfwDoc* doc, const ReaderDoc& reader)
{
    pdfw_copy_check_new_file(doc, "pdfw_copy_catalog");
    PdfwCopySource& source = pdfw_copy_current(doc);
    const pdfw::ReaderValue& catalog = reader.catalog();
    if (!catalog.isDict())
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "catalog cannot be read");
    const unsigned flags = pdfw_copy_state(doc).flags;
    return pdfw_copy_guarded(doc, [&] {
        PdfwCopyWalk walk(doc, reader, source);
        const int32_t id = pdfw_obj_alloc_id(doc);
        // Strings put into the text below are encrypted for the catalog's own object number, so
        // this call must come before any value is walked.
        pdfw_update_set_crypt_object(doc, id + doc->object_base, 0);
        std::string text = pdfw_sprintf(doc, "%ld 0 obj << ", int64_t{id} + doc->object_base);
        const std::vector<bool> overridden = pdfw_update_overridden_entries(catalog);
        for (int i = 0; i < catalog.dictLength(); ++i) {
            const std::string_view key = catalog.dictKey(i);
            // Entries marked as overridden are skipped, so each key is written once and only the
            // entry readers take is kept.
            if (!copied(key, flags) || pdfw_update_overridden(overridden, i))
                continue;
            pdfw_update_put_name(text, key);
            walk.put(text, catalog.dictValue(i));
        }
        text += ">> endobj ";
        walk.drain();
        // A later call replaces any catalog text that has not been written yet.
        pdfw_copy_state(doc).catalog_text = std::move(text);
        return 1;
    });
}

// Gives nullopt when the key is absent or its value is not a string; a found string keeps its
// bytes unchanged.
std::optional<std::string> info_string(const pdfw::ReaderValue& info, std::string_view key)
{
    const pdfw::ReaderObject value = info.dictLookup(std::string(key).c_str());
    if (!value.isString())
        return std::nullopt;
    return std::string(value.stringBytes());
}

// Marks the value as UTF-16 only when it starts with the byte-order mark FE FF. For example,
// "\xFE\xFF\x00A" is UTF-16, while "AB" and any one-byte string are not.
PdfwInfoValue info_value(const std::string& bytes)
{
    const bool utf16 = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF;
    return PdfwInfoValue{bytes, utf16};
}

struct InfoSlot {
    const char* key;
    // A pointer to a member of PdfwDoc, so that one loop serves all six text keys.
    std::optional<PdfwInfoValue> PdfwDoc::*slot;
};
constexpr InfoSlot kInfoSlots[] = {
    {"Title", &PdfwDoc::info_title},     {"Author", &PdfwDoc::info_author},
    {"Subject", &PdfwDoc::info_subject}, {"Keywords", &PdfwDoc::info_keywords},
    {"Creator", &PdfwDoc::info_creator}, {"Producer", &PdfwDoc::info_producer},
};

// A string of the source fills the writer's own value of its key when that
// is not set yet; true when the key has such a value (set before or now).
bool fill_own_value(PdfwDoc* doc, std::string_view key, const pdfw::ReaderValue& info)
{
    for (const InfoSlot& s : kInfoSlots) {
        if (key != s.key)
            continue;
        std::optional<PdfwInfoValue>& slot = doc->*s.slot;
        if (!slot)
            if (std::optional<std::string> bytes = info_string(info, key))
                slot = info_value(*bytes);
        return slot.has_value();
    }
    // The creation date is kept as raw bytes, with no UTF-16 mark check.
    if (key == "CreationDate") {
        if (!doc->info_creation_date)
            doc->info_creation_date = info_string(info, key);
        return doc->info_creation_date.has_value();
    }
    // Any other key, such as ModDate, gives false, which leaves copy_info free to carry it as
    // stored.
    return false;
}

// Values are read from info as readers take them, while the entries to carry come from the stored
// dictionary. Carried entries become text in st.info_entries, and pdfw_copy_info_entries appends
// that text later.
int copy_info(PdfwDoc* doc, const ReaderDoc& reader)
{
    pdfw_copy_check_new_file(doc, "pdfw_copy_info");
    const pdfw::ReaderValue& info = reader.info();
    const pdfw::ReaderValue& stored = reader.storedInfo();
    // A source without a readable information dictionary copies nothing and still succeeds.
    if (!info.isDict() || !stored.isDict())
        return 1;
    PdfwCopyState& st = pdfw_copy_state(doc);
    // The other entries go with their values as stored, and what these name.
    std::vector<int> carried;
    const std::vector<bool> overridden = pdfw_update_overridden_entries(stored);
    for (int i = 0; i < stored.dictLength(); ++i) {
        const std::string_view key = stored.dictKey(i);
        // The conditions are checked in order, so fill_own_value runs for every entry that is not
        // overridden and fills the writer's values before pdfw_info_writes_key is asked.
        if (pdfw_update_overridden(overridden, i) || fill_own_value(doc, key, info) ||
            pdfw_info_writes_key(doc, key))
            continue;
        const auto known = [key](const auto& entry) { return entry.first == key; };
        // A key already carried by an earlier call is not carried again, so the first source to
        // carry it wins.
        if (std::none_of(st.info_entries.begin(), st.info_entries.end(), known))
            carried.push_back(i);
    }
    if (carried.empty())
        return 1;
    // When no source is selected, one is registered under the file's name; with force_new 0, an
    // existing source of that name is reused.
    if (st.current == 0) {
        const int index = pdfw_copy_register_source(doc, reader.fileName().c_str(), 0);
        if (index < 1 || pdfw_copy_set_source(doc, index) != 1)
            pdfw_report_error(doc, PDFW_ERR_LIMIT, "no copy source");
    }
    PdfwCopySource& source = pdfw_copy_current(doc);
    return pdfw_copy_guarded(doc, [&] {
        PdfwCopyWalk walk(doc, reader, source);
        // Strings are encrypted for the information object, numbered now.
        if (doc->info_id == 0)
            doc->info_id = pdfw_obj_alloc_id(doc);
        pdfw_update_set_crypt_object(doc, doc->info_id + doc->object_base, 0);
        for (int i : carried) {
            std::string text;
            pdfw_update_put_name(text, stored.dictKey(i));
            walk.put(text, stored.dictValue(i));
            // The key is kept next to its text so that pdfw_copy_info_entries can drop the entry
            // if the writer comes to write that key itself.
            st.info_entries.emplace_back(std::string(stored.dictKey(i)), std::move(text));
        }
        walk.drain();
        return 1;
    });
}

}  // namespace

int pdfw_copy_catalog(PdfwDoc* doc, const pdfw::ReaderDoc* reader)
{
    return pdfw_guard(doc, -1, 0, [&] {
        if (reader == nullptr || !reader->isOk())
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "no source document");
        return copy_catalog(doc, *reader);
    });
}

int pdfw_copy_info(PdfwDoc* doc, const pdfw::ReaderDoc* reader)
{
    return pdfw_guard(doc, -1, 0, [&] {
        if (reader == nullptr || !reader->isOk())
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "no source document");
        return copy_info(doc, *reader);
    });
}

// Only values that are set in from are copied, so unset ones leave to's values as they were. An
// invalid from gives 0 before any guard runs.
int pdfw_copy_info_values(PdfwDoc* to, PdfwDoc* from)
{
    if (!pdfw_valid(from))
        return 0;
    return pdfw_guard(to, -1, 0, [&] {
        pdfw_copy_check_new_file(to, "pdfw_copy_info_values");
        for (const InfoSlot& s : kInfoSlots)
            if (from->*s.slot)
                to->*s.slot = from->*s.slot;
        if (from->info_creation_date)
            to->info_creation_date = from->info_creation_date;
        return 1;
    });
}

void pdfw_copy_info_entries(PdfwDoc* doc, std::string& entries)
{
    if (!doc->copy)
        return;
    // Entries whose key the writer now writes itself are left out.
    for (const auto& [key, text] : doc->copy->info_entries)
        if (!pdfw_info_writes_key(doc, key))
            entries += text;
}

// A copied catalog: its own text with /Pages inserted after the first "<<".
bool pdfw_copy_write_catalog(PdfwDoc* doc, int32_t pages_root)
{
    // False means no catalog was copied, or it was already written.
    if (!doc->copy || !doc->copy->catalog_text)
        return false;
    // The text is moved out and the slot reset, so a copied catalog is written at most once.
    const std::string text = std::move(*doc->copy->catalog_text);
    doc->copy->catalog_text.reset();
    const size_t open = text.find("<<");
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    // The text begins with the object number written by copy_catalog. More than nine digits are
    // refused so that stoll and the range check below stay within int32.
    if (open == std::string::npos || digits == 0 || digits > 9)
        pdfw_throw(PDFW_ERR_INTERNAL, "copied catalog");
    const int64_t number = std::stoll(text.substr(0, digits));
    const int64_t id = number - doc->object_base;
    // Example: for "12 0 obj << ... >> endobj " with object_base 0, digits is 2, number is 12 and
    // id is 12, which must lie within 1 and obj_count.
    if (id < 1 || id > doc->obj_count)
        pdfw_throw(PDFW_ERR_INTERNAL, "copied catalog number");
    doc->catalog_id = static_cast<int32_t>(id);
    // The offset is recorded before any byte of the object is output.
    doc->obj_offsets[static_cast<size_t>(id)] = pdfw_out_tell(doc);
    pdfw_out_puts(doc, std::string_view(text).substr(0, open + 2));
    // Example: with pages_root 3 and base 0, the output is "12 0 obj <<", then " /Pages 3 0 R ",
    // then the rest of the text.
    pdfw_out_printf(doc, " /Pages %ld 0 R ", pages_root + int64_t{doc->object_base});
    pdfw_out_puts(doc, std::string_view(text).substr(open + 2));
    return true;
}

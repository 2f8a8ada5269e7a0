// The information object of an update through the reading library: the
// file's own dictionary with the values the caller set, raw bytes kept.
#include "pdfw/pdfw_unicode.h"
#include "pdfw/update/object_text.h"
#include "pdfw/core/output.h"
#include "pdfw/core/document_info.h"
#include "pdfw/core/format.h"
#include "pdfw/core/strings.h"
#include "pdfw/update/reader_update.h"

#include <array>
#include <ctime>
#include <cstring>

namespace {

// Its order matches slot() and info_seed, so index 5 is Producer, the only slot that gets a
// default.
const char* const kSlotKeys[] = {"Title", "Author", "Subject", "Keywords", "Creator", "Producer"};

// The index must be below 6; it maps to the document's Info fields in the kSlotKeys order.
const std::optional<PdfwInfoValue>& slot(const PdfwDoc* doc, size_t i)
{
    const std::optional<PdfwInfoValue>* slots[] = {&doc->info_title,   &doc->info_author,
                                                   &doc->info_subject, &doc->info_keywords,
                                                   &doc->info_creator, &doc->info_producer};
    return *slots[i];
}

// Two absent values are equal; present values compare only their bytes.
bool same(const std::optional<PdfwInfoValue>& a, const std::optional<PdfwInfoValue>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || a->bytes == b->bytes;
}

// UTF-8 to UTF-16BE with its FE FF mark; absent when the bytes are not
// well-formed UTF-8.
std::optional<std::string> utf16_from_utf8(std::string_view s)
{
    // For example, "é" (U+00E9) becomes FE FF 00 E9. Characters above U+FFFF take two 16-bit
    // units.
    std::string out = "\xFE\xFF";
    for (size_t i = 0; i < s.size();) {
        std::optional<uint32_t> next = pdfw_utf8_next(s, i);
        if (!next)
            return std::nullopt;
        std::array<uint16_t, 2> units{};
        for (size_t k = 0, n = pdfw_utf16_encode(*next, units); k < n; ++k) {
            out += static_cast<char>(units[k] >> 8);
            out += static_cast<char>(units[k] & 0xFF);
        }
    }
    return out;
}

// The bytes written for a value: as read from the file when unchanged, a
// new 8-bit text with non-ASCII characters as UTF-16BE.
std::string value_bytes(const PdfwInfoValue& v, bool from_file)
{
    // Unchanged values keep their bytes as read from the file, and values already marked UTF-16
    // are written as they are.
    if (from_file || v.utf16)
        return v.bytes;
    bool ascii = true;
    for (char c : v.bytes)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii)
        return v.bytes;
    std::optional<std::string> wide = utf16_from_utf8(v.bytes);
    // Malformed UTF-8 falls back to the raw bytes.
    return wide ? *wide : v.bytes;
}

void put_value(PdfwDoc* doc, std::string& text, std::string_view key, std::string_view bytes)
{
    pdfw_update_put_name(text, key);
    pdfw_update_put_string(doc, text, bytes);
}

}  // namespace

// Reports true when any of the six slots or the creation date differs from what was read at open.
// Outside an update it reports false.
bool pdfw_update_info_changed(const PdfwDoc* doc)
{
    if (!doc->update)
        return false;
    const PdfwUpdateState& st = *doc->update;
    for (size_t i = 0; i < 6; ++i)
        if (!same(slot(doc, i), st.info_seed[i]))
            return true;
    return doc->info_creation_date != st.creation_seed;
}

int64_t pdfw_update_write_info(PdfwDoc* doc)
{
    PdfwUpdateState& st = *doc->update;
    int32_t number = pdfw_append_state(doc).info;
    // An object the update rewrote for another use keeps that text.
    if (number > 0 && pdfw_append_rewritten(doc, number))
        number = 0;
    // The generation is read only for the file's own object; a new object always gets 0.
    int32_t generation = number > 0 ? pdfw_input_generation(doc, number) : 0;
    int64_t offset = pdfw_out_tell(doc);
    // Without a usable file object, a new id is allocated and its offset stored in obj_offsets, so
    // the cross-reference lists it among the new objects.
    if (number <= 0) {
        st.info_new_id = pdfw_obj_alloc_id(doc);
        doc->obj_offsets[static_cast<size_t>(st.info_new_id)] = offset;
        number = st.info_new_id + doc->object_base;
        generation = 0;
        pdfw_append_state(doc).info = number;
        doc->info_id = number;
        doc->info_id_is_number = true;
        offset = 0;  // listed with the new objects
    }
    // Set before any string of this object is written.
    pdfw_update_set_crypt_object(doc, number, generation);
    std::string text = pdfw_sprintf(doc, "%ld %d obj << ", int64_t{number}, generation);
    bool written[6] = {};
    bool creation_written = false;
    if (st.info_dict.isDict()) {
        const pdfw::ReaderValue& dict = st.info_dict;
        // The file's keys are kept in their order. ModDate is dropped here because it is always
        // written last, and foreign keys of a typed dictionary are left out.
        for (int i = 0; i < dict.dictLength(); ++i) {
            const std::string_view key = dict.dictKey(i);
            if (key == "ModDate")
                continue;
            if (st.info_typed && pdfw_append_info_foreign_key(key))
                continue;
            if (key == "CreationDate") {
                // Only the first occurrence of a repeated key is written. When the caller has no
                // creation date, the key is dropped and not added again below.
                if (!creation_written && doc->info_creation_date)
                    put_value(doc, text, key, *doc->info_creation_date);
                creation_written = true;
                continue;
            }
            size_t s = 0;
            while (s < 6 && key != kSlotKeys[s])
                ++s;
            if (s < 6) {
                if (!written[s] && slot(doc, s))
                    put_value(doc, text, key,
                              value_bytes(*slot(doc, s), same(slot(doc, s), st.info_seed[s])));
                // Marked even when the slot is absent, so a cleared value is not re-added. It also
                // means the default Producer appears only when the file had no Producer key.
                written[s] = true;
                continue;
            }
            pdfw_update_put_name(text, key);
            pdfw_update_object_to_text(st.reader, doc, dict.dictValue(i), text);
        }
    }
    for (size_t s = 0; s < 6; ++s) {
        if (written[s])
            continue;
        if (slot(doc, s)) {
            put_value(doc, text, kSlotKeys[s],
                      value_bytes(*slot(doc, s), same(slot(doc, s), st.info_seed[s])));
        } else if (s == 5) {
            put_value(doc, text, "Producer", kPdfwDefaultProducer);
        }
    }
    // The close time, when set, is used so the dates match the rest of the close; otherwise the
    // current time.
    const std::string now =
        pdfw_info_date_text(st.close_time != 0 ? st.close_time : std::time(nullptr));
    if (!creation_written)
        put_value(doc, text, "CreationDate",
                  doc->info_creation_date ? *doc->info_creation_date : now);
    put_value(doc, text, "ModDate", now);
    text += ">> endobj ";
    pdfw_out_puts(doc, text);
    // Returns the file object's offset, or 0 for a new object.
    return offset;
}

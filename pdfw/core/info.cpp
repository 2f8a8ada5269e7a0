// The document information dictionary and its dates.
#include "pdfw/core/context.h"
#include "pdfw/core/output.h"
#include "pdfw/core/document_info.h"
#include "pdfw/core/format.h"
#include "pdfw/core/strings.h"

#include <cstring>
#include <ctime>

namespace {

std::span<const uint8_t> bytes_of(const std::string& s)
{
    // A view of the string's bytes, valid only while the string stays alive and unchanged.
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

void feed_digest(PdfwDoc* doc, std::span<const uint8_t> bytes, bool with_nul)
{
    // Appends written value bytes to id_digest, with a trailing 0 when asked; so "ab" and then
    // "c", both with a NUL, add a, b, 0, c, 0.
    doc->id_digest.insert(doc->id_digest.end(), bytes.begin(), bytes.end());
    if (with_nul)
        doc->id_digest.push_back(0);
}

// The id under which the Info object's strings are encrypted.
int32_t info_crypt_id(const PdfwDoc* doc)
{
    // When info_id holds an absolute object number, object_base is taken off because
    // pdfw_crypt_string adds it back; e.g. number 12 with base 10 gives id 2, which is encrypted
    // as object 12.
    return doc->info_id_is_number ? doc->info_id - doc->object_base : doc->info_id;
}

// One template serves both const and non-const documents. Only the six text keys have slots, so
// CreationDate, ModDate and unknown keys give null.
template <class Doc>
auto info_slot(Doc* doc, std::string_view key) -> decltype(&doc->info_title)
{
    if (key == "Title")
        return &doc->info_title;
    if (key == "Author")
        return &doc->info_author;
    if (key == "Subject")
        return &doc->info_subject;
    if (key == "Keywords")
        return &doc->info_keywords;
    if (key == "Creator")
        return &doc->info_creator;
    if (key == "Producer")
        return &doc->info_producer;
    return nullptr;
}

}  // namespace

void pdfw_info_reset(PdfwDoc* doc)
{
    doc->info_keywords.reset();
    doc->info_subject.reset();
    doc->info_title.reset();
    doc->info_creator.reset();
    doc->info_author.reset();
    doc->info_producer.reset();
    doc->info_creation_date.reset();
    doc->info_mod_date.reset();
    doc->info_id = 0;
    doc->info_id_is_number = false;
    doc->info_generation = 0;
    doc->info_dates_now = false;
}

// Producer and the two dates count as written even when unset, because the dictionary writer
// always emits them and Producer falls back to the default. Other keys count only when a value is
// stored.
bool pdfw_info_writes_key(const PdfwDoc* doc, std::string_view key)
{
    if (key == "Producer" || key == "CreationDate" || key == "ModDate")
        return true;
    const std::optional<PdfwInfoValue>* slot = info_slot(doc, key);
    return slot != nullptr && slot->has_value();
}

int pdfw_set_info(PdfwDoc* doc, const char* key, const char* value, size_t length)
{
    return pdfw_guard(doc, -1, 0, [&] {
        pdfw_scope_check(doc, PDFW_STATE_DOCUMENT | PDFW_STATE_PAGE, "pdfw_set_info");
        if (key == nullptr)
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "no key");
        if (value == nullptr && length != 0)
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%s", key);
        const std::string_view name(key);
        // CreationDate is kept as raw text and written later by pdfw_info_write_dates. A null
        // value with length 0 clears it, so the current time is used instead.
        if (name == "CreationDate") {
            if (value == nullptr)
                doc->info_creation_date.reset();
            else
                doc->info_creation_date = std::string(value, length);
            return 1;
        }
        std::optional<PdfwInfoValue>* slot = info_slot(doc, name);
        if (slot == nullptr)
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%s", key);
        if (value == nullptr) {
            slot->reset();
            return 1;
        }
        PdfwInfoValue v;
        v.bytes.assign(value, length);
        // A leading FE FF byte pair marks the value as UTF-16 text, e.g. bytes FE FF 00 41 of
        // length 4. A value shorter than 2 bytes is never taken as UTF-16.
        v.utf16 = length >= 2 && static_cast<unsigned char>(value[0]) == 0xFE &&
            static_cast<unsigned char>(value[1]) == 0xFF;
        *slot = std::move(v);
        return 1;
    });
}

void pdfw_info_write_value(PdfwDoc* doc, std::string_view key,
                           const std::optional<PdfwInfoValue>& value)
{
    if (!value)
        return;
    std::string text(key);
    const auto bytes = bytes_of(value->bytes);
    // Encrypted values are written as hex and add nothing to id_digest. Unencrypted UTF-16 values
    // go out as hex and other values as escaped literals, and both are digested.
    if (doc->crypt) {
        const std::vector<uint8_t> sealed =
            pdfw_crypt_string(doc, info_crypt_id(doc), doc->info_generation, bytes);
        text += '<' + pdfw_hex_text(sealed, !value->utf16) + "> ";
    } else if (value->utf16) {
        text += '<' + pdfw_hex_text(bytes, false) + "> ";
        feed_digest(doc, bytes, false);
    } else {
        text += pdfw_literal_text(bytes) + ' ';
        feed_digest(doc, bytes, true);
    }
    pdfw_out_puts(doc, text);
}

// Builds D:YYYYMMDDHHmmSS followed by the local zone offset. E.g. 19800 seconds east gives
// +05'30', since 19800 / 3600 is 5 and the remaining 1800 / 60 is 30.
std::string pdfw_info_date_text(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    std::string text = "D:";
    pdfw_format_int(text, local.tm_year + 1900, 4, '0', 10);
    for (int unit : {local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec})
        pdfw_format_int(text, unit, 2, '0', 10);
    // The real offset from universal time, e.g. +01'00' or -05'30'.
    long offset = local.tm_gmtoff;
    text += offset < 0 ? '-' : '+';
    if (offset < 0)
        offset = -offset;
    pdfw_format_int(text, offset / 3600, 2, '0', 10);
    text += '\'';
    pdfw_format_int(text, (offset % 3600) / 60, 2, '0', 10);
    text += '\'';
    return text;
}

void pdfw_info_write_dates(PdfwDoc* doc, const std::optional<std::string>& stored, int which)
{
    // With no stored text, the current time is formatted, so each call reads the clock anew.
    const std::string date = stored ? *stored : pdfw_info_date_text(std::time(nullptr));
    std::string text = which == 0 ? "/CreationDate " : "/ModDate ";
    if (doc->crypt) {
        text += '<' +
            pdfw_hex_text(pdfw_crypt_string(doc, info_crypt_id(doc), doc->info_generation,
                                            bytes_of(date)),
                          true) +
            "> ";
    } else {
        // A stored text may come from another file: it is escaped like any string.
        text += pdfw_literal_text(bytes_of(date)) + ' ';
    }
    pdfw_out_puts(doc, text);
}

namespace {

void write_info_body(PdfwDoc* doc, std::string_view kept)
{
    pdfw_out_puts(doc, " <<");
    // Entries carried from another document come before the writer's own, separated from them by
    // one space.
    if (!kept.empty()) {
        pdfw_out_puts(doc, kept);
        pdfw_out_putc(doc, ' ');
    }
    pdfw_info_write_value(doc, "/Title ", doc->info_title);
    pdfw_info_write_value(doc, "/Author ", doc->info_author);
    pdfw_info_write_value(doc, "/Subject ", doc->info_subject);
    pdfw_info_write_value(doc, "/Keywords ", doc->info_keywords);
    pdfw_info_write_value(doc, "/Creator ", doc->info_creator);
    // Producer is always written: the stored value, or else the default producer as non-UTF-16
    // text.
    if (doc->info_producer) {
        pdfw_info_write_value(doc, "/Producer ", doc->info_producer);
    } else {
        pdfw_info_write_value(doc, "/Producer ",
                              PdfwInfoValue{std::string(kPdfwDefaultProducer), false});
    }
}

}  // namespace

void pdfw_info_write_dictionary(PdfwDoc* doc, std::string_view kept)
{
    write_info_body(doc, kept);
    // With info_dates_now, both dates use the current time. Otherwise a stored CreationDate is
    // kept, and ModDate is always the current time.
    if (doc->info_dates_now) {
        pdfw_info_write_dates(doc, std::nullopt, 0);
        pdfw_info_write_dates(doc, std::nullopt, 1);
    } else {
        pdfw_info_write_dates(doc, doc->info_creation_date, 0);
        pdfw_info_write_dates(doc, std::nullopt, 1);
    }
    pdfw_out_puts(doc, ">> endobj ");
}

void pdfw_info_write(PdfwDoc* doc)
{
    // An info_id of 0 makes pdfw_obj_begin allocate a new id, which is kept in info_id.
    doc->info_id = pdfw_obj_begin(doc, doc->info_id);
    std::string carried;
    pdfw_call_layer(doc, &PdfwLayerHooks::copy_info_entries, carried);
    pdfw_info_write_dictionary(doc, carried);
}

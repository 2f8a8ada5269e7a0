/*
 * Maps a document's encoding slot numbers either onto the three shared built-in encodings, built
 * once from the static tables, or onto the document's list of loaded encodings, where slot n holds
 * entry n minus 3. Loaded encodings are only appended, so a slot never changes once given out, and
 * the lookups can stop at the first empty slot. Unicode values of a loaded encoding are made from
 * its glyph names on first request. An encoding file gives either glyph names or Unicode values,
 * which are turned into glyph-list names.
 */
#include "pdfw/fonts/encoding_slots.h"
#include "pdfw/core/format.h"

#include <array>

#include "pdfw/core/config_file.h"
#include "pdfw/core/whole_file.h"
#include "pdfw/fonts/encodings.h"
#include "pdfw/fonts/font_state.h"
#include "pdfw/fonts/glyph_list.h"

namespace {

// Called only with slots 0 to 2, for which pdfw_builtin_encoding returns a record; the static data
// is copied into owned strings and vectors.
PdfwEncoding make_builtin(int slot)
{
    const PdfwBuiltinEncoding* b = pdfw_builtin_encoding(slot);
    PdfwEncoding e;
    e.api_name = b->api_name;
    e.pdf_name = b->pdf_name;
    e.unicode.assign(b->unicode->begin(), b->unicode->end());
    e.glyph_names.reserve(256);
    for (std::string_view name : *b->glyph_names)
        e.glyph_names.emplace_back(name);
    return e;
}

const std::array<PdfwEncoding, kPdfwBuiltinEncodingCount>& builtins()
{
    // Function-local static: built on the first call and then shared by every document.
    static const std::array<PdfwEncoding, kPdfwBuiltinEncodingCount> table{
        make_builtin(0), make_builtin(1), make_builtin(2)};
    return table;
}

}  // namespace

const PdfwEncoding* pdfw_encoding_get(const PdfwDoc* doc, int slot)
{
    if (slot < 0 || slot >= kPdfwEncodingSlots)
        return nullptr;
    if (slot < kPdfwBuiltinEncodingCount)
        return &builtins()[static_cast<size_t>(slot)];
    // Example: slot 5 is loaded entry 2; slot 3 with no loaded encodings is past the end and gives
    // null.
    const auto loaded = static_cast<size_t>(slot - kPdfwBuiltinEncodingCount);
    return loaded < pdfw_font_state(doc).encodings.size() ? &pdfw_font_state(doc).encodings[loaded]
                                                          : nullptr;
}

int pdfw_encoding_find(const PdfwDoc* doc, std::string_view api_name)
{
    for (int slot = 0; slot < kPdfwEncodingSlots; ++slot) {
        const PdfwEncoding* e = pdfw_encoding_get(doc, slot);
        // Loaded slots are filled in order with no gaps, so the first empty slot ends the used
        // range.
        if (e == nullptr)
            break;
        if (e->api_name == api_name)
            return slot;
    }
    return -1;
}

int pdfw_encoding_add(PdfwDoc* doc, PdfwEncoding encoding)
{
    // Unicode may be left empty to be built later by pdfw_encoding_unicode; otherwise it must hold
    // 256 values like the glyph names.
    if (encoding.glyph_names.size() != 256 ||
        (!encoding.unicode.empty() && encoding.unicode.size() != 256))
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%s", encoding.api_name);
    // The new slot is the loaded count plus 3: with two loaded the next is slot 5; with 125
    // loaded, used is 128 and the limit is hit.
    const size_t used = pdfw_font_state(doc).encodings.size() + kPdfwBuiltinEncodingCount;
    if (used >= static_cast<size_t>(kPdfwEncodingSlots))
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "encoding slots");
    pdfw_font_state(doc).encodings.push_back(std::move(encoding));
    return static_cast<int>(used);
}

const std::vector<std::uint16_t>& pdfw_encoding_unicode(PdfwDoc* doc, int slot)
{
    const PdfwEncoding* e = pdfw_encoding_get(doc, slot);
    if (e == nullptr)
        pdfw_report_error(doc, PDFW_ERR_INTERNAL, "encoding slot %d", slot);
    // Built-in slots always carry Unicode from the static tables, so only a loaded slot can be
    // empty; it is filled through the mutable table because e is const.
    if (e->unicode.empty() && slot >= kPdfwBuiltinEncodingCount) {
        PdfwEncoding& loaded =
            pdfw_font_state(doc).encodings[static_cast<size_t>(slot - kPdfwBuiltinEncodingCount)];
        loaded.unicode.assign(256, 0);
        for (size_t code = 0; code < 256; ++code)
            loaded.unicode[code] =
                static_cast<std::uint16_t>(pdfw_glyph_name_to_unicode(loaded.glyph_names[code]));
    }
    // e points at the entry just filled, so the reference shows the built values.
    return e->unicode;
}

std::string_view pdfw_encoding_glyph(const PdfwEncoding& encoding, std::uint8_t code)
{
    return code < encoding.glyph_names.size() ? std::string_view(encoding.glyph_names[code])
                                              : std::string_view();
}

PdfwGlyphNames pdfw_encoding_glyph_view(const PdfwEncoding& encoding)
{
    // Value-initialised, so codes beyond the encoding's names stay empty views; all views live
    // only as long as encoding is unchanged.
    PdfwGlyphNames names{};
    for (size_t code = 0; code < names.size() && code < encoding.glyph_names.size(); ++code)
        names[code] = encoding.glyph_names[code];
    return names;
}

namespace {

// The encoding of a file's text, or a failure message.
std::string encoding_from_text(std::string_view text, const std::string& file_name, PdfwEncoding& e)
{
    // Success is an empty string; a parse failure gives the parser's nonzero result followed by
    // the file name.
    PdfwEncodingFile parsed;
    if (const int bad = pdfw_parse_encoding_text(text, parsed); bad != 0)
        return std::to_string(bad) + " " + file_name;
    e.glyph_names.assign(parsed.glyph_names.begin(), parsed.glyph_names.end());
    // Glyph-name form: the parsed names are kept and unicode stays empty until requested.
    if (!parsed.unicode_form)
        return {};
    e.unicode.assign(parsed.unicode.begin(), parsed.unicode.end());
    // Unicode form: each nonzero value replaces the parsed glyph name at its code with the glyph
    // list's name; codes with 0 keep the parsed name.
    for (size_t code = 0; code < 256; ++code) {
        if (parsed.unicode[code] == 0)
            continue;
        const std::string_view glyph = pdfw_unicode_to_glyph_name(parsed.unicode[code]);
        if (glyph.empty())
            return file_name + ": no glyph name for U+" + std::to_string(parsed.unicode[code]);
        e.glyph_names[code].assign(glyph);
    }
    return {};
}

}  // namespace

int pdfw_load_encoding_file(PdfwDoc* doc, const std::string& file_name, std::string_view name)
{
    // Checked before the file is read, so nothing is read when all 128 slots are taken; the note
    // does not end the request.
    if (pdfw_font_state(doc).encodings.size() + kPdfwBuiltinEncodingCount >=
        static_cast<size_t>(kPdfwEncodingSlots)) {
        pdfw_note_error(doc, PdfwError{PDFW_ERR_LIMIT, "encoding slots", false});
        return -3;
    }
    std::string text;
    std::string failure;
    PdfwEncoding e;
    e.api_name.assign(name);
    // Any result other than 1 is a read failure, reported by the file name alone.
    if (pdfw_read_whole_file(file_name, kPdfwConfigFileMax, text) != 1) {
        failure = file_name;
    } else {
        failure = encoding_from_text(text, file_name, e);
    }
    if (!failure.empty()) {
        // A bad encoding file fails the request only.
        pdfw_note_error(doc, PdfwError{PDFW_ERR_LIMIT, failure, false});
        return -3;
    }
    return pdfw_encoding_add(doc, std::move(e));
}

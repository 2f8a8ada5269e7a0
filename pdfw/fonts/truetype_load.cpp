// Font records from sfnt fonts: metrics in 1/1000 em, the encoding the font
// can serve, the 256 widths, and the font bytes kept for embedding.
#include "pdfw/fonts/truetype_load.h"
#include "pdfw/core/format.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "pdfw/core/whole_file.h"
#include "pdfw/fonts/encoding_slots.h"
#include "pdfw/fonts/encodings.h"
#include "pdfw/fonts/host_fonts.h"

namespace {

// Encoding keys are slot numbers; -1 stands for the font's own built-in encoding.
constexpr int32_t kWinAnsiSlot = 0;
constexpr int32_t kMacRomanSlot = 1;

// Keeps the font bytes together with the parsed record, because the record's table offsets refer
// to those bytes.
struct Sfnt {
    PdfwFontDataPtr data;
    std::shared_ptr<const PdfwHostFont> font;
};

// Settles the encoding key of a font file request; false when the font
// cannot serve it (reported).
bool settle_key(const PdfwHostFont& f, std::string_view name, int32_t& key, bool& symbolic,
                PdfwFontReports& reports)
{
    // `change` adds a report but lets loading go on with the new key; `refuse` adds a report and
    // fails. Without a key (-1), a Windows symbol cmap keeps -1 and marks the font symbolic, a
    // Unicode Windows cmap gives WinAnsi, and a Macintosh cmap alone gives MacRoman. With no cmap
    // the key stays -1.
    const bool w = f.cmap.has_value();
    const bool w_symbol = w && f.cmap->encoding_id == 0;
    const bool m = f.mac_cmap.has_value();
    auto change = [&](int32_t to, const char* why) {
        reports.push_back({PDFW_ERR_LIMIT, std::string(name), why});
        key = to;
    };
    auto refuse = [&](const char* why) {
        reports.push_back({PDFW_ERR_SEQUENCE, std::string(name), why});
        return false;
    };
    if (key == -1) {
        if (w_symbol) {
            symbolic = true;
        } else if (w) {
            change(kWinAnsiSlot, "built-in encoding read as winansi");
        } else if (m) {
            change(kMacRomanSlot, "built-in encoding read as macroman");
        }
        return true;
    }
    // MacRoman needs the Macintosh subtable, and every other key needs the Windows subtable.
    if (key == kMacRomanSlot)
        return m ? true : refuse("no Macintosh cmap for macroman");
    if (!w)
        return refuse("no Windows cmap for the encoding");
    // A symbol cmap cannot serve WinAnsi codes, so the request falls back to the font's own
    // encoding.
    if (key == kWinAnsiSlot && w_symbol) {
        symbolic = true;
        change(-1, "symbol font kept in its own encoding");
    }
    return true;
}

void fill_metrics(PdfwFont& rec, const PdfwHostFont& f)
{
    // The stem width is (weight / 65)² + 50, truncated. Weight 400 gives 6.154² + 50 ≈ 87.9, which
    // becomes 87, and weight 700 gives 165.
    const double weight = f.os2.weight_class / 65.0;
    rec.std_vw = static_cast<int32_t>(weight * weight + 50);
    rec.italic_angle = f.post.italic_angle;
    rec.fixed_pitch = f.post.is_fixed_pitch != 0 ? 1 : 0;
    rec.font_bbox = {static_cast<float>(pdfw_sfnt_scale(f, f.head.x_min)),
                     static_cast<float>(pdfw_sfnt_scale(f, f.head.y_min)),
                     static_cast<float>(pdfw_sfnt_scale(f, f.head.x_max)),
                     static_cast<float>(pdfw_sfnt_scale(f, f.head.y_max))};
    rec.underline_position = pdfw_sfnt_scale(f, f.post.underline_position);
    rec.underline_thickness = pdfw_sfnt_scale(f, f.post.underline_thickness);
    // A zero cap height, as read from an OS/2 table before version 2, becomes 666. A zero x height
    // stays 0.
    rec.cap_height = f.os2.cap_height == 0 ? 666 : pdfw_sfnt_scale(f, f.os2.cap_height);
    rec.x_height = pdfw_sfnt_scale(f, f.os2.x_height);
    rec.ascender = pdfw_sfnt_scale(f, f.os2.typo_ascender);
    rec.descender = pdfw_sfnt_scale(f, f.os2.typo_descender);
}

void fill_widths(PdfwDoc* doc, PdfwFont& rec, const PdfwHostFont& f, bool symbolic)
{
    if (rec.encoding_key == kMacRomanSlot) {
        for (size_t k = 0; k < 256; ++k)
            rec.widths[k] = pdfw_sfnt_width(f, pdfw_sfnt_mac_glyph(f, static_cast<uint8_t>(k)));
        return;
    }
    if (symbolic || rec.encoding_key < 0) {
        // A symbol font's codes are looked up in the cmap page of its first character. With
        // first_char_index 0xF020, for example, code 0x41 looks up U+F041. An unmapped code gets
        // the width of glyph 0.
        const uint32_t base = f.os2.first_char_index & 0xFF00u;
        for (size_t k = 0; k < 256; ++k)
            rec.widths[k] = pdfw_sfnt_width(f, pdfw_sfnt_glyph_for(f, base + k));
        return;
    }
    // Codes beyond the encoding's table are looked up as code point 0.
    const std::vector<uint16_t>& unicode = pdfw_encoding_unicode(doc, rec.encoding_key);
    for (size_t k = 0; k < 256; ++k)
        rec.widths[k] =
            pdfw_sfnt_width(f, pdfw_sfnt_glyph_for(f, k < unicode.size() ? unicode[k] : 0));
}

// Fills `rec` from a parsed font: 1, or 0 with the reason in `reports`.
int fill_record(PdfwDoc* doc, PdfwFont& rec, std::string_view name, int32_t key, int embed,
                const Sfnt& sfnt, bool symbolic, PdfwFontReports& reports)
{
    const PdfwHostFont& f = *sfnt.font;
    // The licence is checked only when `embed` is 1.
    if (embed == 1 && !pdfw_sfnt_embeddable(f)) {
        reports.push_back(
            {PDFW_ERR_SEQUENCE, std::string(name), "the font's licence does not allow embedding"});
        return 0;
    }
    rec.font_type = f.has_cff ? kPdfwFontOpenTypeCff : kPdfwFontTrueType;
    rec.cff_offset = f.cff_offset;
    rec.cff_length = f.cff_length;
    rec.cid_keyed_cff = f.cff_cid_keyed;
    rec.encoding_key = key;
    if (symbolic)
        rec.descriptor_flags |= kPdfwFlagSymbolic;
    rec.name.assign(name);
    // The PostScript name is name id 6, or the full name (id 4) when id 6 is empty.
    rec.postscript_name = !f.names[6].empty() ? f.names[6] : f.names[4];
    fill_metrics(rec, f);
    // The encoding name depends only on the Windows cmap: Unicode gives AdobeStandardEncoding,
    // while a symbol cmap or none gives FontSpecific.
    rec.encoding_name =
        f.cmap && f.cmap->encoding_id == 1 ? "AdobeStandardEncoding" : "FontSpecific";
    fill_widths(doc, rec, f, symbolic);
    // The record shares ownership of the bytes, so cff_offset and cff_length stay valid as long as
    // the record exists.
    rec.font_file = sfnt.data;
    pdfw_font_compute_flags(rec);
    return 1;
}

bool read_file_font(const std::string& file_name, Sfnt& out, PdfwFontReports& reports)
{
    std::string bytes;
    // A result of 1 means the file was read; 0 means it could not be opened. Any other result, or
    // an empty file, is reported as unreadable.
    const int read = pdfw_read_whole_file(file_name, kPdfwSfntMaxFile, bytes);
    if (read != 1 || bytes.empty()) {
        reports.push_back(
            {PDFW_ERR_SEQUENCE, file_name, read == 0 ? "cannot be opened" : "cannot be read"});
        return false;
    }
    auto data =
        std::make_shared<const PdfwFontBlock>(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    auto font = std::make_shared<PdfwHostFont>();
    std::string error;
    // Only a single sfnt passes this check, so a "ttcf" collection file is refused here.
    if (!pdfw_sfnt_signature_ok(data->bytes())) {
        error = "not a TrueType or OpenType font";
    } else {
        // Failure shows as a non-empty `error`, which `pdfw_sfnt_read` sets when it rejects the
        // font.
        pdfw_sfnt_read(data->bytes(), *font, error);
    }
    if (!error.empty()) {
        reports.push_back({PDFW_ERR_SEQUENCE, file_name, error});
        return false;
    }
    out.data = std::move(data);
    out.font = std::move(font);
    return true;
}

}  // namespace

int pdfw_font_load_truetype(PdfwDoc* doc, PdfwFont& rec, std::string_view name, int32_t key,
                            const std::string* file_name, int embed, PdfwFontReports& reports)
{
    // The record is reset first, and reset again on any failure, so a partly filled record is
    // never returned.
    pdfw_font_record_defaults(rec);
    Sfnt sfnt;
    if (file_name != nullptr) {
        if (!read_file_font(*file_name, sfnt, reports))
            return 0;
    } else {
        std::string error;
        PdfwHostFacePtr face = pdfw_host_face_open(name, error);
        // A face that cannot be opened returns 0 without adding a report.
        if (!face)
            return 0;
        sfnt = {face->data, face->font};
        // Only an installed face sets `host` and the charset fields; a font file leaves them at
        // their defaults.
        rec.host = face->font;
        rec.charset = face->charset;
        rec.cjk = pdfw_host_charset_is_cjk(face->charset) ? 1 : 0;
    }
    bool symbolic = false;
    if (!settle_key(*sfnt.font, name, key, symbolic, reports) ||
        !fill_record(doc, rec, name, key, embed, sfnt, symbolic, reports)) {
        pdfw_font_record_defaults(rec);
        return 0;
    }
    return 1;
}

int pdfw_font_load_host(PdfwDoc* doc, PdfwFont& rec, std::string_view face_name, int embed,
                        PdfwFontReports& reports)
{
    pdfw_font_record_defaults(rec);
    std::string error;
    PdfwHostFacePtr face = pdfw_host_face_open(face_name, error);
    // An installed face is used only with a Windows cmap. Its subtable decides the key directly:
    // symbol gives -1, otherwise WinAnsi, so `settle_key` is not needed.
    if (!face || !face->font->cmap)
        return 0;
    const bool symbolic = face->font->cmap->encoding_id == 0;
    rec.host = face->font;
    rec.charset = face->charset;
    rec.cjk = pdfw_host_charset_is_cjk(face->charset) ? 1 : 0;
    if (!fill_record(doc, rec, face_name, symbolic ? -1 : kWinAnsiSlot, embed,
                     {face->data, face->font}, symbolic, reports)) {
        pdfw_font_record_defaults(rec);
        return 0;
    }
    return 1;
}

bool pdfw_font_file_is_sfnt(const std::string& file_name)
{
    // Only the 12-byte sfnt header is read. A shorter file, or one that cannot be opened, returns
    // false.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(file_name.c_str(), "rb"),
                                                         &std::fclose);
    if (!file)
        return false;
    std::array<uint8_t, 12> head{};
    return std::fread(head.data(), 1, head.size(), file.get()) == head.size() &&
        pdfw_sfnt_signature_ok(head);
}

// CID font objects of installed faces: CJK faces over the predefined CMap
// of their character set (not embedded), and Identity-H fonts with an
// embedded subset, widths from the face and a ToUnicode map. TrueType faces
// give CIDFontType2 fonts, faces with CFF outlines CIDFontType0 fonts.
#include "pdfw/fonts/cid_font_write.h"
#include "pdfw/core/output.h"
#include "pdfw/core/data_source.h"
#include "pdfw/core/format.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "pdfw/fonts/cff_subset.h"
#include "pdfw/fonts/cid_text.h"
#include "pdfw/fonts/font_parts.h"
#include "pdfw/fonts/font_state.h"
#include "pdfw/fonts/truetype_subset.h"
#include "pdfw/pdfw_unicode.h"

namespace {

// Most entries written inside one beginbfchar or beginbfrange block; longer lists are split, e.g.
// 250 single entries become blocks of 100, 100 and 50.
constexpr size_t kCMapBlock = 100;  // entries per bfchar or bfrange block

// Single-byte codes first..last of a CMap, shown as CIDs from `cid` on.
struct ByteRange {
    // Consecutive single-byte codes map to consecutive CIDs, so code first + k is CID cid + k.
    uint8_t first, last;
    uint16_t cid;
};

// One row per supported character set: charset is compared with the font's charset, cmap is
// written as the Type0 /Encoding, ordering goes into /CIDSystemInfo, and codespace is copied
// verbatim into the font's ToUnicode map.
struct CharsetCMap {
    uint8_t charset;
    std::string_view cmap;
    std::string_view ordering;
    std::array<ByteRange, 2> ascii;  // the ASCII codes of the CMap; last 0: none
    std::string_view codespace;      // the CMap's code space, as a CMap writes it
};
// Only these four character sets are handled; pdfw_font_write_host_cjk looks a font up here by
// charset. The GBK row splits its ASCII codes into two ranges because code 0x20 starts at a CID
// apart from the codes after it.
constexpr CharsetCMap kCharsetCMaps[] = {
    {128,
     "90ms-RKSJ-H",
     "Japan1",
     {{{0x20, 0x7D, 231}, {0, 0, 0}}},
     "4 begincodespacerange <00> <80> <8140> <9FFC> <A0> <DF> <E040> <FCFC> endcodespacerange\n"},
    {129,
     "KSCms-UHC-H",
     "Korea1",
     {{{0x20, 0x7E, 1}, {0, 0, 0}}},
     "2 begincodespacerange <00> <80> <8141> <FEFE> endcodespacerange\n"},
    {134,
     "GBK-EUC-H",
     "GB1",
     {{{0x20, 0x20, 7716}, {0x21, 0x7E, 814}}},
     "2 begincodespacerange <00> <80> <8140> <FEFE> endcodespacerange\n"},
    {136,
     "ETen-B5-H",
     "CNS1",
     {{{0x20, 0x7E, 13648}, {0, 0, 0}}},
     "2 begincodespacerange <00> <80> <A140> <FEFE> endcodespacerange\n"},
};

// Turns an id from pdfw_obj_alloc_id or rec.object_id into the number written in an indirect
// reference by adding the document's object_base.
int64_t ref(const PdfwDoc* doc, int32_t id) { return int64_t{id} + doc->object_base; }

std::span<const uint8_t> bytes_of(std::string_view s)
{
    // The span views the string's own bytes without copying, so it must not be used after the
    // string is gone.
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string_view base_name(const PdfwFont& rec)
{
    // The PostScript name is preferred; an empty one falls back to the record's name.
    return rec.postscript_name.empty() ? std::string_view(rec.name)
                                       : std::string_view(rec.postscript_name);
}

void put_system_info(PdfwDoc* doc, int32_t id, std::string_view ordering, int supplement)
{
    // When pdfw_crypt_mode is nonzero the registry and ordering go out as hex strings, passing the
    // id of the CIDFont object that holds them with generation 0; otherwise they are plain literal
    // strings.
    if (pdfw_crypt_mode(doc) != 0) {
        pdfw_out_puts(doc, "/CIDSystemInfo<</Registry<");
        pdfw_put_hex_string(doc, id, 0, bytes_of("Adobe"));
        pdfw_out_puts(doc, ">/Ordering<");
        pdfw_put_hex_string(doc, id, 0, bytes_of(ordering));
        pdfw_out_printf(doc, ">/Supplement %d>> ", supplement);
    } else {
        pdfw_out_printf(doc, "/CIDSystemInfo<</Registry(Adobe)/Ordering(%s)/Supplement %d>> ",
                        ordering, supplement);
    }
}

// Writes the FontDescriptor as object id. A negative font_file leaves out the font file entry,
// which the non-embedded CJK path relies on by passing -1; font_file_key names the entry,
// /FontFile2 unless the caller passes another.
void put_descriptor(PdfwDoc* doc, const PdfwFont& rec, int32_t id, std::string_view name,
                    uint32_t flags, int32_t font_file,
                    std::string_view font_file_key = "/FontFile2")
{
    pdfw_obj_begin(doc, id);
    pdfw_out_puts(doc, " <</Type /FontDescriptor /FontName /");
    pdfw_put_name(doc, name);
    pdfw_out_printf(doc, " /Flags %ld ", static_cast<int64_t>(flags));
    // The box and the italic angle are truncated toward zero, e.g. -143.7 becomes -143 and 857.9
    // becomes 857.
    pdfw_out_printf(doc, "/FontBBox[%d %d %d %d] ", static_cast<int>(std::trunc(rec.font_bbox[0])),
                    static_cast<int>(std::trunc(rec.font_bbox[1])),
                    static_cast<int>(std::trunc(rec.font_bbox[2])),
                    static_cast<int>(std::trunc(rec.font_bbox[3])));
    pdfw_out_printf(doc, "/ItalicAngle %d /StemV %d ",
                    static_cast<int>(std::trunc(rec.italic_angle)), rec.std_vw);
    // StemH and XHeight are optional and written only when the face gives a positive value.
    if (rec.std_hw > 0)
        pdfw_out_printf(doc, "/StemH %d ", rec.std_hw);
    if (rec.x_height > 0)
        pdfw_out_printf(doc, "/XHeight %d ", rec.x_height);
    pdfw_out_printf(doc, "/CapHeight %d /Ascent %d /Descent %d ", rec.cap_height, rec.ascender,
                    rec.descender);
    if (font_file >= 0)
        pdfw_out_printf(doc, "%s %ld 0 R ", font_file_key, ref(doc, font_file));
    pdfw_out_puts(doc, ">> endobj ");
}

// The Type0 font of an Identity-H CID font: its descendant and ToUnicode map.
void put_identity_type0(PdfwDoc* doc, const PdfwFont& rec, const std::string& base_font,
                        int32_t descendant, int32_t to_unicode)
{
    // Written under rec.object_id, the object the rest of the document refers to as the font; with
    // Identity-H each two-byte code shown is a CID.
    pdfw_obj_begin(doc, rec.object_id);
    pdfw_out_puts(doc, " <</Type /Font /Subtype /Type0 /BaseFont /");
    pdfw_put_name(doc, base_font);
    pdfw_out_printf(doc,
                    " /DescendantFonts[%ld 0 R] /Encoding /Identity-H /ToUnicode %ld 0 R "
                    ">> endobj ",
                    ref(doc, descendant), ref(doc, to_unicode));
}

std::string hex4(uint32_t v)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s(4, '0');
    // Fills digits from the last position back, taking the low nibble each time, so 0x3042 gives
    // "3042" and 0xA gives "000A"; bits above the low 16 are dropped.
    for (int i = 3; i >= 0; --i) {
        s[static_cast<size_t>(i)] = kDigits[v & 0xF];
        v >>= 4;
    }
    return s;
}

std::string utf16_hex(uint32_t c)
{
    std::array<uint16_t, 2> units;
    std::string hex;
    // A character in the Basic Multilingual Plane gives one unit (four digits), any other a
    // surrogate pair (eight digits), e.g. U+1F600 gives "D83DDE00".
    for (size_t i = 0, n = pdfw_utf16_encode(c, units); i < n; ++i)
        hex += hex4(units[i]);
    return hex;
}

// The codes shown with their characters (the .notdef entry left out), in
// code order.
std::vector<std::pair<uint32_t, uint32_t>> code_chars(const PdfwFont& rec)
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    // Index 0 is the .notdef slot and is skipped; the loop stops at the shorter vector so each
    // pair comes from one index.
    for (size_t i = 1; i < rec.cid_unicode.size() && i < rec.cid_codes.size(); ++i)
        out.emplace_back(rec.cid_codes[i], rec.cid_unicode[i]);
    // Sorting by code puts the entries in the order the bfchar and bfrange lists are written.
    std::sort(out.begin(), out.end());
    return out;
}

// Runs of CIDs whose characters follow one another (within one block of
// 256 in both), written as bfrange entries; single CIDs as bfchar entries.
struct Run {
    // Each later CID in the run maps to first_char plus its offset from first_cid.
    uint32_t first_cid, last_cid, first_char;
};

std::vector<Run> unicode_runs(const PdfwFont& rec)
{
    std::vector<Run> runs;
    for (const auto& [cid, c] : code_chars(rec)) {
        // Entries without a character have nothing to map to and are left out.
        if (c == 0)
            continue;
        if (!runs.empty()) {
            Run& r = runs.back();
            // A CID extends the last run only when it directly follows it, its character keeps the
            // same offset, the character fits in one UTF-16 unit, and neither CID nor character
            // leaves the 256-block of the run's start. E.g. CIDs 5, 6, 7 with U+0041..U+0043
            // become one run {5, 7, 0x41}, but CID 0x100 after 0xFF starts a new run.
            const bool next = r.last_cid + 1 == cid && r.first_char + (cid - r.first_cid) == c &&
                c < 0x10000 && (cid >> 8) == (r.first_cid >> 8) && (c >> 8) == (r.first_char >> 8);
            if (next) {
                r.last_cid = cid;
                continue;
            }
        }
        runs.push_back({cid, cid, c});
    }
    return runs;
}

std::string tounicode_body(const PdfwFont& rec, std::string_view name)
{
    std::string body = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def "
                       "/CMapName /";
    // The CMap name is the font name plus "-UCS", passed through pdfw_name_text.
    body += pdfw_name_text(std::string(name) + "-UCS");
    // The code space is two bytes wide because the Identity-H codes pdfw_font_show_bytes writes
    // are always two-byte CIDs.
    body += " def /CMapType 2 def 1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
    std::vector<Run> singles, ranges;
    for (const Run& r : unicode_runs(rec))
        (r.first_cid == r.last_cid ? singles : ranges).push_back(r);
    for (size_t from = 0; from < singles.size(); from += kCMapBlock) {
        const size_t n = std::min(kCMapBlock, singles.size() - from);
        body += std::to_string(n) + " beginbfchar\n";
        for (size_t i = from; i < from + n; ++i)
            body +=
                "<" + hex4(singles[i].first_cid) + "> <" + utf16_hex(singles[i].first_char) + ">\n";
        body += "endbfchar\n";
    }
    for (size_t from = 0; from < ranges.size(); from += kCMapBlock) {
        const size_t n = std::min(kCMapBlock, ranges.size() - from);
        body += std::to_string(n) + " beginbfrange\n";
        for (size_t i = from; i < from + n; ++i)
            body += "<" + hex4(ranges[i].first_cid) + "> <" + hex4(ranges[i].last_cid) + "> <" +
                utf16_hex(ranges[i].first_char) + ">\n";
        body += "endbfrange\n";
    }
    body += "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    return body;
}

// The ToUnicode map of a font over a predefined CMap: the codes shown
// (one or two bytes, in the CMap's code space) and their characters.
std::string code_page_tounicode_body(const PdfwFont& rec, const CharsetCMap& set,
                                     std::string_view name)
{
    std::string body = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def "
                       "/CMapName /";
    body += pdfw_name_text(std::string(name) + "-UCS");
    body += " def /CMapType 2 def ";
    // The code space comes from the table row, so both the one-byte and the two-byte codes of the
    // CMap are valid in this map.
    body += set.codespace;
    // code_page_chars is a map keyed by code, so entries come out in ascending code order with one
    // character per code.
    std::vector<std::pair<uint16_t, uint32_t>> entries(rec.code_page_chars.begin(),
                                                       rec.code_page_chars.end());
    for (size_t from = 0; from < entries.size(); from += kCMapBlock) {
        const size_t n = std::min(kCMapBlock, entries.size() - from);
        body += std::to_string(n) + " beginbfchar\n";
        for (size_t i = from; i < from + n; ++i) {
            const std::string code = hex4(entries[i].first);
            // Codes below 0x100 are single bytes and lose their leading "00": 0x41 is written
            // <41>, while 0x8140 stays <8140>.
            body += "<" + (entries[i].first < 0x100 ? code.substr(2) : code) + "> <" +
                utf16_hex(entries[i].second) + ">\n";
        }
        body += "endbfchar\n";
    }
    body += "endcmap CMapName currentdict /CMap defineresource pop end end\n";
    return body;
}

// "/W[0[w0 w1 ...]]": the width of every CID from the face's metrics.
std::string widths_array(const PdfwFont& rec, const std::vector<uint16_t>& glyphs)
{
    // Position cid of glyphs holds the glyph shown as that CID, so one run from CID 0 lists every
    // width in order; this matches new_code, which gives a TrueType glyph the CID equal to its
    // index in rec.cid_glyphs.
    std::string text = "/W[0[";
    for (size_t cid = 0; cid < glyphs.size(); ++cid) {
        if (cid != 0)
            text += ' ';
        text += std::to_string(pdfw_sfnt_width(*rec.host, glyphs[cid]));
    }
    text += "]] ";
    return text;
}

// "/W[c[w ...] ...]": the width of every code shown, in runs of codes that
// follow one another.
std::string code_widths_array(const PdfwFont& rec)
{
    // Pairs each code with its glyph's width; for CFF faces the codes are CIDs of the font
    // program, not indices, so they can have gaps.
    std::vector<std::pair<uint32_t, int32_t>> widths;
    for (size_t i = 0; i < rec.cid_glyphs.size() && i < rec.cid_codes.size(); ++i)
        widths.emplace_back(rec.cid_codes[i], pdfw_sfnt_width(*rec.host, rec.cid_glyphs[i]));
    std::sort(widths.begin(), widths.end());
    // After sorting, a repeated code keeps only its first pair, the one with the smaller width.
    widths.erase(std::unique(widths.begin(), widths.end(),
                             [](const auto& a, const auto& b) { return a.first == b.first; }),
                 widths.end());
    std::string text = "/W[";
    for (size_t i = 0; i < widths.size(); ++i) {
        // A code that is not one above the previous starts a new inner array: codes 0, 1, 2, 10
        // give "/W[0[w0 w1 w2]10[w10]] ".
        const bool starts = i == 0 || widths[i - 1].first + 1 != widths[i].first;
        if (starts)
            text += (i == 0 ? "" : "]") + std::to_string(widths[i].first) + "[";
        else
            text += ' ';
        text += std::to_string(widths[i].second);
    }
    // With no codes the result is "/W[] "; otherwise the last inner array and the outer array are
    // closed together.
    text += widths.empty() ? "] " : "]] ";
    return text;
}

std::string_view descendant_subtype(const PdfwFont& rec)
{
    // Used for the non-embedded CJK descendant; the embedded paths write their subtype directly.
    return rec.font_type == kPdfwFontOpenTypeCff ? "/CIDFontType0" : "/CIDFontType2";
}

// An Identity-H font of a face with CFF outlines: a CIDFontType0 over a
// subset made by HarfBuzz, as FontFile3 (the bare CFF of a CID-keyed font
// program, the OpenType subset of a name-keyed one, whose glyph ids are
// kept so that they stay the CIDs shown).
void write_host_cid_cff(PdfwDoc* doc, const PdfwFont& rec)
{
    // The subsetter receives every glyph shown plus glyph 0, sorted and without duplicates.
    std::vector<uint16_t> glyphs(rec.cid_glyphs);
    glyphs.push_back(0);
    std::sort(glyphs.begin(), glyphs.end());
    glyphs.erase(std::unique(glyphs.begin(), glyphs.end()), glyphs.end());
    const bool cid_keyed = rec.host->cff_cid_keyed;
    PdfwCffSubset subset;
    std::string error;
    // The last flag is set for name-keyed programs, whose subset is an OpenType font with glyph
    // ids kept; a missing font file or a failed subset is reported with the subsetter's message,
    // or "no font data" when it gives none.
    if (!rec.font_file ||
        !pdfw_cff_subset(rec.font_file->bytes(), rec.host->collection_index, glyphs, !cid_keyed,
                         subset, error))
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "%s: %s", rec.name,
                          error.empty() ? std::string("no font data") : error);
    const std::string name =
        pdfw_subset_tag(base_name(rec), glyphs) + "+" + std::string(base_name(rec));
    // All four ids are taken before writing, so the Type0 font, written first, can refer to
    // objects written after it.
    const int32_t descendant = pdfw_obj_alloc_id(doc);
    const int32_t descriptor = pdfw_obj_alloc_id(doc);
    const int32_t font_file = pdfw_obj_alloc_id(doc);
    const int32_t to_unicode = pdfw_obj_alloc_id(doc);

    // Here the Type0 BaseFont is the CIDFont's tagged name with "-Identity-H" added.
    put_identity_type0(doc, rec, name + "-Identity-H", descendant, to_unicode);

    pdfw_obj_begin(doc, descendant);
    pdfw_out_puts(doc, " <</Type /Font /Subtype /CIDFontType0 /BaseFont /");
    pdfw_put_name(doc, name);
    pdfw_out_printf(doc, " /FontDescriptor %ld 0 R ", ref(doc, descriptor));
    put_system_info(doc, descendant, "Identity", 0);
    // /DW 1000 covers any CID missing from /W.
    pdfw_out_puts(doc, "/DW 1000 ");
    // Widths are keyed by rec.cid_codes because for CFF faces those codes, not vector indices, are
    // the CIDs shown.
    pdfw_out_puts(doc, code_widths_array(rec));
    pdfw_out_puts(doc, ">> endobj ");

    put_descriptor(doc, rec, descriptor, name, kPdfwFlagSymbolic, font_file, "/FontFile3");
    // A CID-keyed program is embedded as its bare CFF data, a name-keyed one as the OpenType
    // subset, each with its own stream entries.
    if (cid_keyed) {
        pdfw_font_write_stream(doc, font_file, subset.cff, PdfwFontStreamEntries::cid_type0c);
    } else {
        pdfw_font_write_stream(doc, font_file, subset.font, PdfwFontStreamEntries::opentype);
    }
    // The ToUnicode map is named after the tagged name without the "-Identity-H" suffix.
    const std::string body = tounicode_body(rec, name);
    pdfw_font_write_stream(doc, to_unicode, bytes_of(body), PdfwFontStreamEntries::none);
    pdfw_font_flush_if_asked(doc);
}

}  // namespace

void pdfw_font_write_host_cjk(PdfwDoc* doc, size_t index)
{
    // index picks the record from the document's font state and must be a valid position in its
    // fonts.
    const PdfwFont& rec = pdfw_font_state(doc).fonts[index];
    const CharsetCMap* set = nullptr;
    // Finds the row whose charset equals the font's; a charset outside the four rows is reported
    // as an internal error.
    for (const CharsetCMap& c : kCharsetCMaps)
        if (c.charset == rec.charset)
            set = &c;
    if (set == nullptr)
        pdfw_report_error(doc, PDFW_ERR_INTERNAL, "%s: character set %d", rec.name,
                          int{rec.charset});
    const std::string_view name = base_name(rec);
    const int32_t descriptor = pdfw_obj_alloc_id(doc);
    const int32_t descendant = pdfw_obj_alloc_id(doc);
    // What was shown extracts as it was given, Latin letters included
    // (through the collection alone they would come out full-width).
    const int32_t to_unicode = rec.code_page_chars.empty() ? -1 : pdfw_obj_alloc_id(doc);

    // The Type0 font goes out under rec.object_id with the predefined CMap as its /Encoding, so
    // the bytes shown are read in that CMap's code space.
    pdfw_obj_begin(doc, rec.object_id);
    pdfw_out_puts(doc, " <</Type /Font /Subtype /Type0 /BaseFont /");
    // A CIDFontType0's Type0 font is named after the CIDFont and the CMap.
    pdfw_put_name(doc,
                  rec.font_type == kPdfwFontOpenTypeCff
                      ? std::string(name) + "-" + std::string(set->cmap)
                      : std::string(name));
    // When to_unicode is -1 because nothing was recorded in code_page_chars, neither the
    // /ToUnicode entry nor its stream is written.
    pdfw_out_printf(doc, " /DescendantFonts[%ld 0 R] /Encoding /%s ", ref(doc, descendant),
                    set->cmap);
    if (to_unicode >= 0)
        pdfw_out_printf(doc, "/ToUnicode %ld 0 R ", ref(doc, to_unicode));
    pdfw_out_puts(doc, ">> endobj ");

    pdfw_obj_begin(doc, descendant);
    pdfw_out_printf(doc, " <</Type /Font /Subtype %s /BaseFont /", descendant_subtype(rec));
    pdfw_put_name(doc, name);
    pdfw_out_printf(doc, " /WinCharSet %d/FontDescriptor %ld 0 R ", int{rec.charset},
                    ref(doc, descriptor));
    // Supplement 2 is written for every ordering.
    put_system_info(doc, descendant, set->ordering, 2);
    // The CMap's ASCII codes are spaced as the face's own Latin glyphs.
    std::string widths = "/W[";
    // Each used ASCII range becomes one /W run starting at its first CID, with the face's width
    // for the glyph it maps each byte value to; for 90ms-RKSJ-H that is "231[" followed by the
    // widths for 0x20 through 0x7D. A row whose last is 0 is unused.
    for (const ByteRange& r : set->ascii) {
        if (r.last == 0)
            continue;
        widths += std::to_string(r.cid) + "[";
        for (unsigned b = r.first; b <= r.last; ++b)
            widths += (b == r.first ? "" : " ") +
                std::to_string(pdfw_sfnt_width(*rec.host, pdfw_sfnt_glyph_for(*rec.host, b)));
        widths += "]";
    }
    pdfw_out_puts(doc, widths + "] >> endobj ");
    // Passing -1 leaves out any font file, since the face is not embedded; the flags come from the
    // record.
    put_descriptor(doc, rec, descriptor, name, rec.descriptor_flags, -1);
    if (to_unicode >= 0)
        pdfw_font_write_stream(doc, to_unicode, bytes_of(code_page_tounicode_body(rec, *set, name)),
                               PdfwFontStreamEntries::none);
    pdfw_font_flush_if_asked(doc);
}

void pdfw_font_write_host_cid(PdfwDoc* doc, size_t index)
{
    const PdfwFont& rec = pdfw_font_state(doc).fonts[index];
    // Faces with CFF outlines go to write_host_cid_cff; the rest of this function handles TrueType
    // faces.
    if (rec.font_type == kPdfwFontOpenTypeCff) {
        write_host_cid_cff(doc, rec);
        return;
    }
    std::vector<uint16_t> glyphs = rec.cid_glyphs;
    std::vector<uint32_t> chars = rec.cid_unicode;
    // With nothing shown, the subset still gets glyph 0 with character 0 so it is not empty.
    if (glyphs.empty()) {
        glyphs.push_back(0);
        chars.push_back(0);
    }
    PdfwSubset subset;
    std::string error;
    // A missing font file or a failed subset is reported with the subsetter's message, or "no font
    // data" when it gives none.
    if (!rec.font_file ||
        !pdfw_truetype_subset(*rec.host, rec.font_file->bytes(), glyphs, chars, subset, error))
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "%s: %s", rec.name,
                          error.empty() ? std::string("no font data") : error);
    // Unlike the CFF path, the tag is computed from subset.glyphs, the list the subsetter returns.
    const std::string name =
        pdfw_subset_tag(base_name(rec), subset.glyphs) + "+" + std::string(base_name(rec));
    const int32_t descendant = pdfw_obj_alloc_id(doc);
    const int32_t descriptor = pdfw_obj_alloc_id(doc);
    const int32_t font_file = pdfw_obj_alloc_id(doc);
    const int32_t to_unicode = pdfw_obj_alloc_id(doc);

    // Unlike the CFF path, the Type0 BaseFont is the tagged name with no suffix.
    put_identity_type0(doc, rec, name, descendant, to_unicode);

    pdfw_obj_begin(doc, descendant);
    pdfw_out_puts(doc, " <</Type /Font /Subtype /CIDFontType2 /BaseFont /");
    pdfw_put_name(doc, name);
    pdfw_out_printf(doc, " /FontDescriptor %ld 0 R ", ref(doc, descriptor));
    put_system_info(doc, descendant, "Identity", 0);
    // /CIDToGIDMap /Identity makes each CID the glyph id to use in the embedded program.
    pdfw_out_puts(doc, "/CIDToGIDMap /Identity /DW 1000 ");
    // Widths come from the face's own glyphs in CID order, the order in which pdfw_font_show_bytes
    // assigned the CIDs.
    pdfw_out_puts(doc, widths_array(rec, glyphs));
    pdfw_out_puts(doc, ">> endobj ");

    put_descriptor(doc, rec, descriptor, name, kPdfwFlagSymbolic, font_file);
    pdfw_font_write_stream(doc, font_file, subset.bytes, PdfwFontStreamEntries::length1);
    const std::string body = tounicode_body(rec, name);
    pdfw_font_write_stream(doc, to_unicode, bytes_of(body), PdfwFontStreamEntries::none);
    pdfw_font_flush_if_asked(doc);
}

// CID font objects of installed TrueType faces: CJK faces over the
// predefined CMap of their character set (not embedded), and Identity-H
// fonts with an embedded subset, widths from the face and a ToUnicode map.
#include "pdfw/fonts/cid_font_write.h"

#include <array>
#include <cmath>

#include "pdfw/fonts/cid_text.h"
#include "pdfw/fonts/font_parts.h"
#include "pdfw/fonts/font_state.h"
#include "pdfw/fonts/truetype_subset.h"
#include "pdfw/pdfw_unicode.h"

namespace {

constexpr size_t kCMapBlock = 100;  // entries per bfchar or bfrange block

// Single-byte codes first..last of a CMap, shown as CIDs from `cid` on.
struct ByteRange {
    uint8_t first, last;
    uint16_t cid;
};

struct CharsetCMap {
    uint8_t charset;
    std::string_view cmap;
    std::string_view ordering;
    std::array<ByteRange, 2> ascii;  // the ASCII codes of the CMap; last 0: none
};
constexpr CharsetCMap kCharsetCMaps[] = {
    {128, "90ms-RKSJ-H", "Japan1", {{{0x20, 0x7D, 231}, {0, 0, 0}}}},
    {129, "KSCms-UHC-H", "Korea1", {{{0x20, 0x7E, 1}, {0, 0, 0}}}},
    {134, "GBK-EUC-H", "GB1", {{{0x20, 0x20, 7716}, {0x21, 0x7E, 814}}}},
    {136, "ETen-B5-H", "CNS1", {{{0x20, 0x7E, 13648}, {0, 0, 0}}}},
};

int64_t ref(const PdfwDoc* doc, int32_t id) { return int64_t{id} + doc->object_base; }

std::span<const uint8_t> bytes_of(std::string_view s)
{
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string_view base_name(const PdfwFont& rec)
{
    return rec.postscript_name.empty() ? std::string_view(rec.name)
                                       : std::string_view(rec.postscript_name);
}

void put_system_info(PdfwDoc* doc, int32_t id, std::string_view ordering, int supplement)
{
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

void put_descriptor(PdfwDoc* doc, const PdfwFont& rec, int32_t id, std::string_view name,
                    uint32_t flags, int32_t font_file)
{
    pdfw_obj_begin(doc, id);
    pdfw_out_puts(doc, " <</Type /FontDescriptor /FontName /");
    pdfw_put_name(doc, name);
    pdfw_out_printf(doc, " /Flags %ld ", static_cast<int64_t>(flags));
    pdfw_out_printf(doc, "/FontBBox[%d %d %d %d] ", static_cast<int>(std::trunc(rec.font_bbox[0])),
                    static_cast<int>(std::trunc(rec.font_bbox[1])),
                    static_cast<int>(std::trunc(rec.font_bbox[2])),
                    static_cast<int>(std::trunc(rec.font_bbox[3])));
    pdfw_out_printf(doc, "/ItalicAngle %d /StemV %d ",
                    static_cast<int>(std::trunc(rec.italic_angle)), rec.std_vw);
    if (rec.std_hw > 0)
        pdfw_out_printf(doc, "/StemH %d ", rec.std_hw);
    if (rec.x_height > 0)
        pdfw_out_printf(doc, "/XHeight %d ", rec.x_height);
    pdfw_out_printf(doc, "/CapHeight %d /Ascent %d /Descent %d ", rec.cap_height, rec.ascender,
                    rec.descender);
    if (font_file >= 0)
        pdfw_out_printf(doc, "/FontFile2 %ld 0 R ", ref(doc, font_file));
    pdfw_out_puts(doc, ">> endobj ");
}

std::string hex4(uint32_t v)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s(4, '0');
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
    for (size_t i = 0, n = pdfw_utf16_encode(c, units); i < n; ++i)
        hex += hex4(units[i]);
    return hex;
}

// Runs of CIDs whose characters follow one another (within one block of
// 256 in both), written as bfrange entries; single CIDs as bfchar entries.
struct Run {
    uint32_t first_cid, last_cid, first_char;
};

std::vector<Run> unicode_runs(const PdfwFont& rec)
{
    std::vector<Run> runs;
    for (size_t cid = 1; cid < rec.cid_unicode.size(); ++cid) {
        const uint32_t c = rec.cid_unicode[cid];
        if (c == 0)
            continue;
        if (!runs.empty()) {
            Run& r = runs.back();
            const bool next = r.last_cid + 1 == cid && r.first_char + (cid - r.first_cid) == c &&
                c < 0x10000 && (cid >> 8) == (r.first_cid >> 8) && (c >> 8) == (r.first_char >> 8);
            if (next) {
                r.last_cid = static_cast<uint32_t>(cid);
                continue;
            }
        }
        runs.push_back({static_cast<uint32_t>(cid), static_cast<uint32_t>(cid), c});
    }
    return runs;
}

std::string tounicode_body(const PdfwFont& rec, std::string_view name)
{
    std::string body = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def "
                       "/CMapName /";
    body += pdfw_name_text(std::string(name) + "-UCS");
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

// "/W[0[w0 w1 ...]]": the width of every CID from the face's metrics.
std::string widths_array(const PdfwFont& rec, const std::vector<uint16_t>& glyphs)
{
    std::string text = "/W[0[";
    for (size_t cid = 0; cid < glyphs.size(); ++cid) {
        if (cid != 0)
            text += ' ';
        text += std::to_string(pdfw_sfnt_width(*rec.host, glyphs[cid]));
    }
    text += "]] ";
    return text;
}

}  // namespace

void pdfw_font_write_host_cjk(PdfwDoc* doc, size_t index)
{
    const PdfwFont& rec = pdfw_font_state(doc).fonts[index];
    const CharsetCMap* set = nullptr;
    for (const CharsetCMap& c : kCharsetCMaps)
        if (c.charset == rec.charset)
            set = &c;
    if (set == nullptr)
        pdfw_report_error(doc, PDFW_ERR_INTERNAL, "%s: character set %d", rec.name,
                          int{rec.charset});
    const std::string_view name = base_name(rec);
    const int32_t descriptor = pdfw_obj_alloc_id(doc);
    const int32_t descendant = pdfw_obj_alloc_id(doc);

    pdfw_obj_begin(doc, rec.object_id);
    pdfw_out_puts(doc, " <</Type /Font /Subtype /Type0 /BaseFont /");
    pdfw_put_name(doc, name);
    pdfw_out_printf(doc, " /DescendantFonts[%ld 0 R] /Encoding /%s >> endobj ",
                    ref(doc, descendant), set->cmap);

    pdfw_obj_begin(doc, descendant);
    pdfw_out_puts(doc, " <</Type /Font /Subtype /CIDFontType2 /BaseFont /");
    pdfw_put_name(doc, name);
    pdfw_out_printf(doc, " /WinCharSet %d/FontDescriptor %ld 0 R ", int{rec.charset},
                    ref(doc, descriptor));
    put_system_info(doc, descendant, set->ordering, 2);
    // The CMap's ASCII codes are spaced as the face's own Latin glyphs.
    std::string widths = "/W[";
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
    put_descriptor(doc, rec, descriptor, name, rec.descriptor_flags, -1);
    pdfw_font_flush_if_asked(doc);
}

void pdfw_font_write_host_cid(PdfwDoc* doc, size_t index)
{
    const PdfwFont& rec = pdfw_font_state(doc).fonts[index];
    std::vector<uint16_t> glyphs = rec.cid_glyphs;
    std::vector<uint32_t> chars = rec.cid_unicode;
    if (glyphs.empty()) {
        glyphs.push_back(0);
        chars.push_back(0);
    }
    PdfwSubset subset;
    std::string error;
    if (!rec.font_file ||
        !pdfw_truetype_subset(*rec.host, rec.font_file->bytes(), glyphs, chars, subset, error))
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "%s: %s", rec.name,
                          error.empty() ? std::string("no font data") : error);
    const std::string name =
        pdfw_subset_tag(base_name(rec), subset.glyphs) + "+" + std::string(base_name(rec));
    const int32_t descendant = pdfw_obj_alloc_id(doc);
    const int32_t descriptor = pdfw_obj_alloc_id(doc);
    const int32_t font_file = pdfw_obj_alloc_id(doc);
    const int32_t to_unicode = pdfw_obj_alloc_id(doc);

    pdfw_obj_begin(doc, rec.object_id);
    pdfw_out_puts(doc, " <</Type /Font /Subtype /Type0 /BaseFont /");
    pdfw_put_name(doc, name);
    pdfw_out_printf(doc,
                    " /DescendantFonts[%ld 0 R] /Encoding /Identity-H /ToUnicode %ld 0 R "
                    ">> endobj ",
                    ref(doc, descendant), ref(doc, to_unicode));

    pdfw_obj_begin(doc, descendant);
    pdfw_out_puts(doc, " <</Type /Font /Subtype /CIDFontType2 /BaseFont /");
    pdfw_put_name(doc, name);
    pdfw_out_printf(doc, " /FontDescriptor %ld 0 R ", ref(doc, descriptor));
    put_system_info(doc, descendant, "Identity", 0);
    pdfw_out_puts(doc, "/CIDToGIDMap /Identity /DW 1000 ");
    pdfw_out_puts(doc, widths_array(rec, glyphs));
    pdfw_out_puts(doc, ">> endobj ");

    put_descriptor(doc, rec, descriptor, name, kPdfwFlagSymbolic, font_file);
    pdfw_font_write_stream(doc, font_file, subset.bytes, PdfwFontStreamEntries::length1);
    const std::string body = tounicode_body(rec, name);
    pdfw_font_write_stream(doc, to_unicode, bytes_of(body), PdfwFontStreamEntries::none);
    pdfw_font_flush_if_asked(doc);
}

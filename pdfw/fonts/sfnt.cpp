// The sfnt table reader: directory, cmap (formats 0, 4, 6), head, hhea,
// maxp, hmtx, name, post, OS/2, loca and the kind of CFF outlines.
#include "pdfw/fonts/sfnt.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "pdfw/fonts/cff_probe.h"
#include "pdfw/pdfw_unicode.h"

namespace {

// Thrown by every reader below and caught only in pdfw_sfnt_read and pdfw_sfnt_read_cmap, which
// turn it into an error string and false.
struct SfntError {
    std::string what;
};

[[noreturn]] void fail(std::string what) { throw SfntError{std::move(what)}; }

// Big-endian reads within a window of the font data.
class Reader {
public:
    Reader(std::span<const uint8_t> data, std::string_view what) : data_(data), what_(what) { }
    // A position equal to the size is allowed, so a reader may stand at the end, where any further
    // read fails in need.
    void seek(uint64_t pos)
    {
        if (pos > data_.size())
            fail(std::string(what_) + ": offset past the end");
        pos_ = static_cast<size_t>(pos);
    }
    size_t tell() const { return pos_; }
    size_t left() const { return data_.size() - pos_; }
    // n is 64-bit, so a length read from the font cannot wrap before it is compared with what is
    // left.
    void need(uint64_t n) const
    {
        if (n > left())
            fail(std::string(what_) + ": read past the end");
    }
    uint8_t u8()
    {
        need(1);
        return data_[pos_++];
    }
    uint16_t u16()
    {
        need(2);
        const auto v = static_cast<uint16_t>(data_[pos_] << 8 | data_[pos_ + 1]);
        pos_ += 2;
        return v;
    }
    int16_t s16() { return static_cast<int16_t>(u16()); }
    // hi is read into its own variable first so the two halves are read in order; within one
    // expression their order would be unspecified.
    uint32_t u32()
    {
        const uint32_t hi = u16();
        return hi << 16 | u16();
    }
    std::span<const uint8_t> bytes(uint64_t n)
    {
        need(n);
        auto s = data_.subspan(pos_, static_cast<size_t>(n));
        pos_ += static_cast<size_t>(n);
        return s;
    }

private:
    std::span<const uint8_t> data_;
    std::string_view what_;
    size_t pos_ = 0;
};

// Looks a table up in the directory; a missing required table throws, an optional one gives an
// empty span. The range was already bounds-checked in read_directory.
std::span<const uint8_t> table_bytes(const PdfwHostFont& font, std::span<const uint8_t> data,
                                     std::string_view tag, bool required)
{
    const int i = pdfw_sfnt_find_table(font, tag);
    if (i < 0) {
        if (required)
            fail(std::string("no ") + std::string(tag) + " table");
        return {};
    }
    const PdfwSfntTable& t = font.tables[static_cast<size_t>(i)];
    return data.subspan(t.offset, t.length);
}

void read_directory(std::span<const uint8_t> data, PdfwHostFont& font)
{
    Reader r(data, "table directory");
    // Reads at directory_offset so that a collection member's own directory is used.
    r.seek(font.directory_offset);
    font.sfnt_version = r.u32();
    font.num_tables = r.u16();
    font.search_range = r.u16();
    font.entry_selector = r.u16();
    font.range_shift = r.u16();
    if (font.num_tables == 0 || font.num_tables > kPdfwSfntMaxTables)
        fail("table count");
    for (uint16_t i = 0; i < font.num_tables; ++i) {
        PdfwSfntTable t;
        for (size_t k = 0; k < 4; ++k)
            t.tag[k] = static_cast<char>(r.u8());
        t.checksum = r.u32();
        t.offset = r.u32();
        t.length = r.u32();
        // Each table must lie wholly inside the data; the 64-bit sum keeps offset + length from
        // wrapping.
        if (uint64_t{t.offset} + t.length > data.size())
            fail(std::string(t.tag.data()) + " table outside the file");
        font.tables.push_back(t);
    }
}

// Reads a format 4 subtable starting at the reader's position; r must have been positioned on it
// by the caller.
PdfwCmap4 read_cmap4(Reader& r, uint16_t encoding_id)
{
    PdfwCmap4 c;
    c.encoding_id = encoding_id;
    const size_t start = r.tell();
    c.format = r.u16();
    if (c.format != 4)
        fail("Windows cmap subtable is not format 4");
    c.length = r.u16();
    c.language = r.u16();
    c.seg_count_x2 = r.u16();
    c.search_range = r.u16();
    c.entry_selector = r.u16();
    c.range_shift = r.u16();
    const size_t segs = c.seg_count_x2 / 2u;
    if (segs == 0 || c.seg_count_x2 % 2 != 0)
        fail("cmap segment count");
    // The fixed part is 16 bytes (14 of header plus the 2-byte pad) and each segment takes 8 (four
    // 16-bit arrays); the rest is glyph ids. Example: length 40 with 2 segments leaves 8 bytes,
    // i.e. 4 glyph ids.
    const int64_t glyph_bytes = int64_t{c.length} - 16 - 8 * static_cast<int64_t>(segs);
    if (glyph_bytes < 0)
        fail("cmap format 4 length");
    // Checks once that the whole subtable length is present before any array is read.
    r.need(static_cast<uint64_t>(c.length) - (r.tell() - start));
    auto array = [&](std::vector<uint16_t>& v) {
        v.resize(segs);
        for (uint16_t& x : v)
            x = r.u16();
    };
    array(c.end_code);
    // The last segment must end at 0xFFFF, so lower_bound in pdfw_sfnt_glyph_for always finds a
    // segment for any 16-bit code.
    if (c.end_code.back() != 0xFFFF)
        fail("cmap last end code is not 0xFFFF");
    r.u16();  // reserved pad
    array(c.start_code);
    array(c.id_delta);
    array(c.id_range_offset);
    c.glyph_ids.resize(static_cast<size_t>(glyph_bytes / 2));
    for (uint16_t& g : c.glyph_ids)
        g = r.u16();
    return c;
}

// Format 0 holds 256 byte glyph ids; any other format is read as format 6, which read_cmap alone
// lets through, with 16-bit ids kept to their low byte.
PdfwCmapByteTable read_cmap_bytes(Reader& r)
{
    PdfwCmapByteTable t;
    t.format = r.u16();
    t.length = r.u16();
    t.language = r.u16();
    if (t.format == 0) {
        t.entry_count = 256;
        auto glyphs = r.bytes(256);
        std::copy(glyphs.begin(), glyphs.end(), t.glyphs.begin());
        return t;
    }
    t.first_code = r.u16();
    t.entry_count = r.u16();
    // first_code plus the count must stay within 256 so the writes into glyphs stay inside the
    // 256-entry table.
    if (uint32_t{t.first_code} + t.entry_count > 256)
        fail("cmap format 6 codes beyond 255");
    for (uint16_t i = 0; i < t.entry_count; ++i)
        t.glyphs[t.first_code + i] = static_cast<uint8_t>(r.u16() & 0xFF);
    return t;
}

void read_cmap(std::span<const uint8_t> table, PdfwHostFont& font)
{
    Reader r(table, "cmap");
    r.u16();
    const uint16_t count = r.u16();
    for (uint16_t i = 0; i < count; ++i) {
        // Encoding records start after the 4-byte header and take 8 bytes each; seeking by index
        // keeps the position right even though reading the subtable moves another reader.
        r.seek(4 + uint64_t{i} * 8);
        const uint16_t platform = r.u16();
        const uint16_t encoding = r.u16();
        const uint32_t offset = r.u32();
        Reader sub(table, "cmap subtable");
        // Both Windows encodings 0 (symbol) and 1 (Unicode BMP) are read as format 4; a font with
        // both is rejected.
        if (platform == 3 && (encoding == 0 || encoding == 1)) {
            if (font.cmap)
                fail("two Windows cmap subtables");
            sub.seek(offset);
            font.cmap = read_cmap4(sub, encoding);
        } else if (platform == 1 && encoding == 0 && !font.mac_cmap) {
            sub.seek(offset);
            const uint16_t format = sub.u16();
            if (format != 0 && format != 6)
                continue;
            sub.seek(offset);
            font.mac_cmap = read_cmap_bytes(sub);
        }
    }
    if (!font.cmap && !font.mac_cmap)
        fail("no Windows or Macintosh cmap subtable");
}

void read_head(std::span<const uint8_t> table, PdfwSfntHead& h)
{
    Reader r(table, "head");
    h.version = r.u32();
    h.font_revision = r.u32();
    h.checksum_adjustment = r.u32();
    h.magic_number = r.u32();
    h.flags = r.u16();
    h.units_per_em = r.u16();
    for (uint32_t& v : h.created)
        v = r.u32();
    for (uint32_t& v : h.modified)
        v = r.u32();
    h.x_min = r.s16();
    h.y_min = r.s16();
    h.x_max = r.s16();
    h.y_max = r.s16();
    h.mac_style = r.u16();
    h.lowest_rec_ppem = r.u16();
    h.font_direction_hint = r.s16();
    h.index_to_loc_format = r.s16();
    h.glyph_data_format = r.s16();
    // unitsPerEm must lie in the library's accepted range; this also keeps the divisions in
    // pdfw_sfnt_width and pdfw_sfnt_scale away from zero.
    if (h.units_per_em < kPdfwUnitsPerEmMin || h.units_per_em > kPdfwUnitsPerEmMax)
        fail("unitsPerEm out of range");
}

void read_hhea(std::span<const uint8_t> table, PdfwSfntHhea& h)
{
    Reader r(table, "hhea");
    h.version = r.u32();
    h.ascender = r.s16();
    h.descender = r.s16();
    h.line_gap = r.s16();
    h.advance_width_max = r.u16();
    h.min_left_side_bearing = r.s16();
    h.min_right_side_bearing = r.s16();
    h.x_max_extent = r.s16();
    h.caret_slope_rise = r.s16();
    h.caret_slope_run = r.s16();
    for (int16_t& v : h.reserved)
        v = r.s16();
    h.metric_data_format = r.s16();
    h.number_of_hmetrics = r.u16();
}

void read_maxp(std::span<const uint8_t> table, PdfwSfntMaxp& m)
{
    Reader r(table, "maxp");
    m.version = r.u32();
    m.num_glyphs = r.u16();
    if (m.num_glyphs == 0)
        fail("no glyphs");
    // Version 0.5 maxp (CFF fonts) stops after numGlyphs; only version 1.0 and later carry the
    // remaining fields.
    if (m.version >= 0x10000)
        for (uint16_t& v : m.rest)
            v = r.u16();
}

void read_hmtx(std::span<const uint8_t> table, PdfwHostFont& font)
{
    const uint16_t metrics = font.hhea.number_of_hmetrics;
    const uint16_t glyphs = font.maxp.num_glyphs;
    // Needs hhea and maxp already read: there must be 1..numGlyphs full metrics, and bearings are
    // sized to the glyph count.
    if (metrics == 0 || metrics > glyphs)
        fail("numberOfHMetrics out of range");
    Reader r(table, "hmtx");
    font.hmtx.advances.resize(metrics);
    font.hmtx.left_bearings.resize(glyphs);
    for (uint16_t i = 0; i < metrics; ++i) {
        font.hmtx.advances[i] = r.u16();
        font.hmtx.left_bearings[i] = r.s16();
    }
    // Fonts often omit the trailing bearings; those missing stay 0.
    for (uint16_t i = metrics; i < glyphs && r.left() >= 2; ++i)
        font.hmtx.left_bearings[i] = r.s16();
}

// A Windows name string (UTF-16BE) as UTF-8; unpaired surrogates and NULs
// dropped.
std::string utf16_to_utf8(std::span<const uint8_t> s)
{
    const std::string_view units(reinterpret_cast<const char*>(s.data()), s.size());
    std::string out;
    for (size_t at = 0; at + 1 < units.size();) {
        const std::optional<uint32_t> c = pdfw_utf16_next(units, at);
        if (!c) {
            // An unpaired surrogate is skipped one 16-bit unit at a time; a trailing odd byte is
            // never read because the loop needs two bytes.
            at += 2;
            continue;
        }
        std::array<char, 4> bytes;
        if (*c != 0)
            out.append(bytes.data(), pdfw_utf8_encode(*c, bytes));
    }
    return out;
}

void read_name(std::span<const uint8_t> table, PdfwHostFont& font)
{
    Reader r(table, "name");
    const uint16_t format = r.u16();
    if (format > 1)
        fail("name table format");
    const uint16_t count = r.u16();
    const uint16_t strings = r.u16();
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t platform = r.u16();
        r.u16();  // encoding
        const uint16_t language = r.u16();
        const uint16_t id = r.u16();
        const uint16_t length = r.u16();
        const uint16_t offset = r.u16();
        // Only name ids 0 to 6 are kept, and the first record with a non-empty string for an id
        // wins, whichever platform it came from.
        if (id > 6 || length == 0 || !font.names[id].empty())
            continue;
        // Windows names are taken only in US English (language 0x409); Macintosh names are taken
        // in any language and kept as raw bytes.
        const bool windows = platform == 3 && language == 0x409;
        if (platform != 1 && !windows)
            continue;
        if (windows && length % 2 != 0)
            fail("odd Windows name length");
        Reader s(table, "name string");
        // String offsets are counted from the storage area whose start the header gives, not from
        // the record.
        s.seek(uint64_t{strings} + offset);
        const std::span<const uint8_t> bytes = s.bytes(length);
        std::string text = windows ? utf16_to_utf8(bytes) : std::string(bytes.begin(), bytes.end());
        // Anything from the first NUL on is cut, so an embedded NUL shortens the stored name.
        text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
        font.names[id] = std::move(text);
    }
    if (font.names[4].empty())
        fail("no full name (name id 4)");
}

void read_post(std::span<const uint8_t> table, PdfwSfntPost& p)
{
    Reader r(table, "post");
    p.version = r.u32();
    // The angle is a signed 16.16 fixed-point value, e.g. 0xFFF40000 reads as -786432 / 65536 =
    // -12.0 degrees.
    p.italic_angle = static_cast<float>(static_cast<int32_t>(r.u32()) / 65536.0);
    p.underline_position = r.s16();
    p.underline_thickness = r.s16();
    p.is_fixed_pitch = r.u32();
    p.min_mem_type42 = r.u32();
    p.max_mem_type42 = r.u32();
    p.min_mem_type1 = r.u32();
    p.max_mem_type1 = r.u32();
}

void read_os2(std::span<const uint8_t> table, PdfwSfntOs2& o)
{
    Reader r(table, "OS/2");
    o.version = r.u16();
    o.x_avg_char_width = r.s16();
    o.weight_class = r.u16();
    o.width_class = r.u16();
    o.fs_type = r.u16();
    for (int16_t& v : o.script_fields)
        v = r.s16();
    o.family_class = r.s16();
    auto panose = r.bytes(10);
    std::copy(panose.begin(), panose.end(), o.panose.begin());
    for (uint32_t& v : o.unicode_range)
        v = r.u32();
    for (char& c : o.vendor_id)
        c = static_cast<char>(r.u8());
    o.fs_selection = r.u16();
    o.first_char_index = r.u16();
    o.last_char_index = r.u16();
    o.typo_ascender = r.s16();
    o.typo_descender = r.s16();
    o.typo_line_gap = r.s16();
    o.win_ascent = r.u16();
    o.win_descent = r.u16();
    // The code-page ranges exist from version 1 and the x-height to max-context fields from
    // version 2; for older tables those fields keep their defaults.
    if (o.version >= 1) {
        o.code_page_range[0] = r.u32();
        o.code_page_range[1] = r.u32();
    }
    if (o.version >= 2) {
        o.x_height = r.s16();
        o.cap_height = r.s16();
        o.default_char = r.u16();
        o.break_char = r.u16();
        o.max_context = r.u16();
    }
}

void read_loca(std::span<const uint8_t> data, PdfwHostFont& font)
{
    const std::span<const uint8_t> loca = table_bytes(font, data, "loca", true);
    const std::span<const uint8_t> glyf = table_bytes(font, data, "glyf", true);
    const bool long_offsets = font.head.index_to_loc_format != 0;
    Reader r(loca, "loca");
    font.loca.resize(size_t{font.maxp.num_glyphs} + 1);
    uint32_t previous = 0;
    for (uint32_t& v : font.loca) {
        // Short offsets are stored halved, so they are doubled. Each of the numGlyphs + 1 offsets
        // must not fall below the previous one or past glyf, so the span of glyph g (loca[g] to
        // loca[g+1]) lies inside glyf.
        v = long_offsets ? r.u32() : uint32_t{r.u16()} * 2;
        if (v < previous || v > glyf.size())
            fail("loca offsets out of order or past glyf");
        previous = v;
    }
}

}  // namespace

bool pdfw_sfnt_read(std::span<const uint8_t> data, PdfwHostFont& font, std::string& error,
                    uint32_t directory_offset, uint32_t collection_index)
{
    // The face name is the only field kept across the reset, so a reused record carries no tables
    // or cmaps from an earlier font.
    std::string face = std::move(font.face_name);
    font = PdfwHostFont{};
    font.face_name = std::move(face);
    font.directory_offset = directory_offset;
    font.collection_index = collection_index;
    try {
        // The directory comes first because every table_bytes call below relies on it, and hhea
        // and maxp must precede hmtx, which sizes its arrays from them.
        read_directory(data, font);
        read_cmap(table_bytes(font, data, "cmap", true), font);
        read_head(table_bytes(font, data, "head", true), font.head);
        read_hhea(table_bytes(font, data, "hhea", true), font.hhea);
        read_maxp(table_bytes(font, data, "maxp", true), font.maxp);
        read_hmtx(table_bytes(font, data, "hmtx", true), font);
        read_name(table_bytes(font, data, "name", true), font);
        read_post(table_bytes(font, data, "post", true), font.post);
        read_os2(table_bytes(font, data, "OS/2", true), font.os2);
        font.has_os2 = true;
        // A font with CFF outlines has no glyf or loca to check; its CFF table is probed instead
        // to learn whether glyphs are keyed by CID.
        const int cff = pdfw_sfnt_find_table(font, "CFF ");
        if (cff >= 0) {
            const PdfwSfntTable& t = font.tables[static_cast<size_t>(cff)];
            font.has_cff = true;
            font.cff_offset = t.offset;
            font.cff_length = t.length;
            const int keyed = pdfw_cff_glyph_cids(data.subspan(t.offset, t.length), font.cff_cids);
            if (keyed < 0)
                fail("CFF table is damaged");
            font.cff_cid_keyed = keyed == 1;
        } else {
            read_loca(data, font);
        }
    } catch (const SfntError& e) {
        error = e.what;
        return false;
    }
    return true;
}

bool pdfw_sfnt_read_cmap(std::span<const uint8_t> table, PdfwHostFont& font, std::string& error)
{
    // Both cmaps are cleared first, because read_cmap treats an existing Windows cmap as a second
    // subtable and skips the Macintosh one once it is set.
    font.cmap.reset();
    font.mac_cmap.reset();
    try {
        read_cmap(table, font);
    } catch (const SfntError& e) {
        error = e.what;
        return false;
    }
    return true;
}

int pdfw_sfnt_find_table(const PdfwHostFont& font, std::string_view tag)
{
    for (size_t i = 0; i < font.tables.size(); ++i)
        if (std::string_view(font.tables[i].tag.data(), 4) == tag)
            return static_cast<int>(i);
    return -1;
}

std::span<const uint8_t> pdfw_sfnt_table(const PdfwHostFont& font, std::span<const uint8_t> data,
                                         std::string_view tag)
{
    const int i = pdfw_sfnt_find_table(font, tag);
    if (i < 0)
        return {};
    const PdfwSfntTable& t = font.tables[static_cast<size_t>(i)];
    // Unlike the parser's table_bytes, this checks the range itself, because the font record and
    // the data passed may not belong together.
    if (uint64_t{t.offset} + t.length > data.size())
        return {};
    return data.subspan(t.offset, t.length);
}

namespace {

// A glyph id the font has, else 0.
uint16_t in_font(const PdfwHostFont& font, uint16_t glyph)
{
    return glyph < font.maxp.num_glyphs ? glyph : 0;
}

}  // namespace

uint16_t pdfw_sfnt_glyph_for(const PdfwHostFont& font, uint32_t code_point)
{
    if (!font.cmap || code_point > 0xFFFF)
        return 0;
    const PdfwCmap4& c = *font.cmap;
    const auto x = static_cast<uint16_t>(code_point);
    // The end codes are ascending, so lower_bound finds the first segment ending at or after x; x
    // still has to be at or above that segment's start.
    const auto it = std::lower_bound(c.end_code.begin(), c.end_code.end(), x);
    if (it == c.end_code.end())
        return 0;
    const auto i = static_cast<size_t>(it - c.end_code.begin());
    if (x < c.start_code[i])
        return 0;
    if (c.id_range_offset[i] == 0)
        return in_font(font, static_cast<uint16_t>(x + c.id_delta[i]));
    // idRangeOffset is a byte offset counted from its own slot, which lies segCount entries before
    // the glyph id array. So offset/2 + (x - start) + i - segCount indexes glyph_ids: with 2
    // segments, i = 0, offset 4 and x at the start, the index is 2 + 0 + 0 - 2 = 0.
    const int64_t index = c.id_range_offset[i] / 2 + int64_t{x} - c.start_code[i] +
        static_cast<int64_t>(i) - static_cast<int64_t>(c.end_code.size());
    if (index < 0 || static_cast<uint64_t>(index) >= c.glyph_ids.size())
        return 0;
    const uint16_t g = c.glyph_ids[static_cast<size_t>(index)];
    return g == 0 ? 0 : in_font(font, static_cast<uint16_t>(g + c.id_delta[i]));
}

uint16_t pdfw_sfnt_mac_glyph(const PdfwHostFont& font, uint8_t code)
{
    return font.mac_cmap ? font.mac_cmap->glyphs[code] : 0;
}

uint16_t pdfw_sfnt_advance(const PdfwHostFont& font, uint32_t glyph)
{
    const std::vector<uint16_t>& a = font.hmtx.advances;
    if (a.empty())
        return 0;
    // Glyphs beyond the last full metric share its advance, as hmtx stores a trailing run of equal
    // widths only once.
    return glyph < a.size() ? a[glyph] : a.back();
}

int32_t pdfw_sfnt_width(const PdfwHostFont& font, uint32_t glyph)
{
    if (font.head.units_per_em == 0)
        return 0;
    // Scales to 1000 units per em, truncating: advance 1229 at 2048 units gives 600.
    return static_cast<int32_t>(int64_t{pdfw_sfnt_advance(font, glyph)} * 1000 /
                                font.head.units_per_em);
}

int32_t pdfw_sfnt_scale(const PdfwHostFont& font, int32_t value)
{
    if (font.head.units_per_em == 0)
        return 0;
    const double v = value * 1000.0 / font.head.units_per_em;
    // Rounds halves away from zero: -205 at 2048 units is -100.098, giving ceil(-100.598) = -100.
    return static_cast<int32_t>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

bool pdfw_sfnt_embeddable(const PdfwHostFont& font)
{
    const uint16_t fs = font.os2.fs_type;
    // A low fsType nibble of 2 (restricted licence) or bit 0x200 (bitmap embedding only) bars
    // embedding the outlines; any other value allows it.
    return (fs & 0xF) != 2 && (fs & 0x200) == 0;
}

bool pdfw_sfnt_signature_ok(std::span<const uint8_t> data)
{
    if (data.size() < 12)
        return false;
    // The first 4 bytes must be 0x00010000 for TrueType outlines or "OTTO" for CFF; 12 bytes is
    // the size of the directory header that follows.
    const bool truetype = data[0] == 0 && data[1] == 1 && data[2] == 0 && data[3] == 0;
    const bool cff = data[0] == 'O' && data[1] == 'T' && data[2] == 'T' && data[3] == 'O';
    return truetype || cff;
}

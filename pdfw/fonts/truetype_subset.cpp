// The TrueType subsetter: glyph closure over composite outlines, renumbered
// outlines and metrics, a Unicode cmap, and the sfnt assembled in memory.
#include "pdfw/fonts/truetype_subset.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace {

// Carries the reason for a failed subset. Helpers throw it through `fail`, and only
// pdfw_truetype_subset catches it, turning it into a false return with `error` set.
struct SubsetError {
    std::string what;
};

// Never returns. Any helper, however deep, can abandon the whole build without passing status
// codes back up.
[[noreturn]] void fail(std::string what) { throw SubsetError{std::move(what)}; }

// Composite glyph flags.
constexpr uint16_t kArgsAreWords = 0x0001;
// Each transform flag adds one, two or four 16-bit values after a component's arguments.
// component_offsets tests them in this order, so only the first one set counts.
constexpr uint16_t kHaveScale = 0x0008;
constexpr uint16_t kMoreComponents = 0x0020;
constexpr uint16_t kHaveXYScale = 0x0040;
constexpr uint16_t kHaveTwoByTwo = 0x0080;

// Reads a big-endian value, so bytes 01 02 give 0x0102. A read that would pass the end throws
// rather than reading out of range.
uint16_t get_u16(std::span<const uint8_t> b, size_t at)
{
    if (at + 2 > b.size())
        fail("glyph outline cut short");
    return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

// Appends big-endian, high byte first, which is the byte order of every sfnt field written here.
void put_u16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void put_u32(std::vector<uint8_t>& out, uint32_t v)
{
    put_u16(out, static_cast<uint16_t>(v >> 16));
    put_u16(out, static_cast<uint16_t>(v));
}

// Overwrites two bytes already in `out` without a bounds check. Callers only patch positions they
// have already written.
void set_u16(std::vector<uint8_t>& out, size_t at, uint16_t v)
{
    out[at] = static_cast<uint8_t>(v >> 8);
    out[at + 1] = static_cast<uint8_t>(v);
}

void set_u32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    set_u16(out, at, static_cast<uint16_t>(v >> 16));
    set_u16(out, at + 2, static_cast<uint16_t>(v));
}

// Zero-pads to the next multiple of 4, so a size of 10 becomes 12. Both glyph starts and table
// starts depend on this.
void pad4(std::vector<uint8_t>& out)
{
    while (out.size() % 4 != 0)
        out.push_back(0);
}

// The offsets of the component glyph ids in a composite outline; empty for
// a simple or empty outline.
std::vector<size_t> component_offsets(std::span<const uint8_t> outline)
{
    std::vector<size_t> at;
    // A negative numberOfContours marks a composite. An empty outline, where two loca entries are
    // equal, has no header and no components.
    if (outline.empty() || static_cast<int16_t>(get_u16(outline, 0)) >= 0)
        return at;
    // Skips the 10-byte glyph header, which holds the contour count and the bounding box.
    size_t pos = 10;
    for (;;) {
        const uint16_t flags = get_u16(outline, pos);
        // Reads the component glyph id only to bounds-check it before its offset is recorded.
        get_u16(outline, pos + 2);
        at.push_back(pos + 2);
        // The 4 bytes are the flags and the glyph id, then two arguments of 2 bytes each (words)
        // or 1 byte each. For example, flags 0x0009 advance by 4+4 plus 2 for the scale, 10 in
        // all.
        pos += 4 + ((flags & kArgsAreWords) ? 4 : 2);
        if (flags & kHaveScale) {
            pos += 2;
        } else if (flags & kHaveXYScale) {
            pos += 4;
        } else if (flags & kHaveTwoByTwo) {
            pos += 8;
        }
        // The transform bytes are skipped without being read, so this check catches a component
        // that runs past the outline.
        if (pos > outline.size())
            fail("composite glyph cut short");
        if (!(flags & kMoreComponents))
            break;
        // A component count beyond the subset glyph limit fails here instead of looping on.
        if (at.size() > kPdfwSubsetMaxGlyphs)
            fail("composite glyph with too many components");
    }
    return at;
}

// Builds the subset glyph numbering: order_ lists font glyph ids by subset id, and index_ maps
// each font id back to the first subset id it got.
class Builder {
public:
    Builder(const PdfwHostFont& font, std::span<const uint8_t> data) : font_(font), data_(data)
    {
        // Outlines are later taken as slices of this span, so `font` and `data` must outlive the
        // Builder.
        glyf_ = pdfw_sfnt_table(font, data, "glyf");
    }

    // A listed glyph takes the next subset glyph even when listed before; a
    // component is added once.
    void add(uint16_t glyph, bool listed)
    {
        if (glyph >= font_.maxp.num_glyphs)
            fail("glyph id past the font's glyph count");
        // A component already present is skipped, but a listed glyph is appended again even if it
        // is present.
        if (index_.count(glyph) && !listed)
            return;
        // Checked before the push, so there are at most 0xFFFF glyphs and every new id 0..0xFFFE
        // fits in 16 bits.
        if (order_.size() >= kPdfwSubsetMaxGlyphs)
            fail("too many glyphs for one subset");
        // emplace does not overwrite, so a repeated glyph keeps its first id. For glyphs {0,5,5},
        // order is {0,5,5} and new_id(5) is 1.
        index_.emplace(glyph, static_cast<uint16_t>(order_.size()));  // keeps the first
        order_.push_back(glyph);
    }

    // Adds the components of every composite glyph, and theirs in turn.
    void close_over_components()
    {
        // Iterates by index because add appends during the loop. Components added here are visited
        // later too, which closes over nested composites. A glyph that refers to itself is skipped
        // because it is already indexed.
        for (size_t i = 0; i < order_.size(); ++i) {
            const std::span<const uint8_t> o = outline(order_[i]);
            for (size_t at : component_offsets(o))
                add(get_u16(o, at), false);
        }
    }

    std::span<const uint8_t> outline(uint16_t glyph) const
    {
        // Entries `glyph` and `glyph`+1 of the decoded loca bound the outline. build checks that
        // there are num_glyphs+1 entries, and add checks the glyph id, so both reads stay in
        // range.
        const uint32_t from = font_.loca[glyph];
        const uint32_t to = font_.loca[size_t{glyph} + 1];
        return glyf_.subspan(from, to - from);
    }

    const std::vector<uint16_t>& order() const { return order_; }
    // `at` throws std::out_of_range for a glyph that never got a subset id. pdfw_truetype_subset
    // catches that.
    uint16_t new_id(uint16_t glyph) const { return index_.at(glyph); }

private:
    const PdfwHostFont& font_;
    std::span<const uint8_t> data_;
    std::span<const uint8_t> glyf_;
    std::vector<uint16_t> order_;
    // Font glyph id to subset glyph id, holding only the first id a repeated glyph received.
    std::unordered_map<uint16_t, uint16_t> index_;
};

std::vector<uint8_t> raw_table(const PdfwHostFont& font, std::span<const uint8_t> data,
                               std::string_view tag)
{
    const std::span<const uint8_t> t = pdfw_sfnt_table(font, data, tag);
    return {t.begin(), t.end()};
}

// Keeps only the first `length` bytes of the table's fixed header, so fields past it are dropped.
// A table shorter than that fails.
std::vector<uint8_t> fixed_table(const PdfwHostFont& font, std::span<const uint8_t> data,
                                 std::string_view tag, size_t length)
{
    std::vector<uint8_t> t = raw_table(font, data, tag);
    if (t.size() < length)
        fail(std::string(tag) + " table too short");
    t.resize(length);
    return t;
}

// The largest power of 2 not above `count` (at least 1), and its exponent.
std::pair<uint16_t, uint16_t> binary_search_terms(uint16_t count)
{
    // count 13 gives power 8 and log 3. count 0 or 1 gives power 1 and log 0.
    uint16_t power = 1, log = 0;
    while (power * 2 <= count) {
        power = static_cast<uint16_t>(power * 2);
        ++log;
    }
    return {power, log};
}

// A format-4 subtable mapping each character to its subset glyph.
std::vector<uint8_t> cmap_table(const std::map<uint16_t, uint16_t>& chars)
{
    struct Segment {
        uint16_t start, end, delta;
    };
    std::vector<Segment> segs;
    // std::map yields codes in ascending order. Consecutive codes whose glyph minus code is the
    // same extend one segment, so 0x41→3 and 0x42→4 share delta 0xFFC2 and form one segment.
    for (const auto& [code, glyph] : chars) {
        const auto delta = static_cast<uint16_t>(glyph - code);
        if (!segs.empty() && segs.back().end + 1 == code && segs.back().delta == delta) {
            segs.back().end = code;
        } else {
            segs.push_back({code, code, delta});
        }
    }
    // A format-4 table must end with a segment at 0xFFFF. Its delta of 1 wraps that code to glyph
    // 0.
    if (segs.empty() || segs.back().end != 0xFFFF)
        segs.push_back({0xFFFF, 0xFFFF, 1});
    const auto count = static_cast<uint16_t>(segs.size());
    const auto [power, log] = binary_search_terms(count);
    std::vector<uint8_t> sub;
    put_u16(sub, 4);
    // The length is 14 bytes of header fields, a 2-byte reserved pad and four arrays of 2·count
    // bytes each.
    put_u16(sub, static_cast<uint16_t>(16 + 8 * count));
    put_u16(sub, 0);
    put_u16(sub, static_cast<uint16_t>(2 * count));
    put_u16(sub, static_cast<uint16_t>(2 * power));
    put_u16(sub, log);
    // For 3 segments, power is 2, so searchRange is 4, entrySelector is 1 and rangeShift is 2.
    put_u16(sub, static_cast<uint16_t>(2 * count - 2 * power));
    for (const Segment& s : segs)
        put_u16(sub, s.end);
    put_u16(sub, 0);
    for (const Segment& s : segs)
        put_u16(sub, s.start);
    for (const Segment& s : segs)
        put_u16(sub, s.delta);
    // Every idRangeOffset is zero, so each glyph is found as code plus delta, modulo 65536.
    for (size_t i = 0; i < segs.size(); ++i)
        put_u16(sub, 0);
    std::vector<uint8_t> table;
    // The cmap header holds version 0 and one encoding record: platform 3, encoding 1 (Windows
    // Unicode BMP). The subtable starts at offset 12, after the 4-byte header and the 8-byte
    // record.
    put_u16(table, 0);
    put_u16(table, 1);
    put_u16(table, 3);
    put_u16(table, 1);
    put_u32(table, 12);
    table.insert(table.end(), sub.begin(), sub.end());
    return table;
}

// Sums big-endian 32-bit words, wrapping modulo 2^32, with a short tail zero-filled. For example,
// 00 00 00 01 02 sums to 1 + 0x02000000.
uint32_t checksum(std::span<const uint8_t> t)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < t.size(); i += 4) {
        uint32_t word = 0;
        for (size_t k = 0; k < 4; ++k)
            word = word << 8 | (i + k < t.size() ? t[i + k] : 0u);
        sum += word;
    }
    return sum;
}

std::vector<uint8_t> assemble(uint32_t version, std::map<std::string, std::vector<uint8_t>>& tables)
{
    const auto count = static_cast<uint16_t>(tables.size());
    const auto [power, log] = binary_search_terms(count);
    std::vector<uint8_t> out;
    put_u32(out, version);
    put_u16(out, count);
    put_u16(out, static_cast<uint16_t>(16 * power));
    put_u16(out, log);
    put_u16(out, static_cast<uint16_t>(16 * count - 16 * power));
    // Table data starts after the 12-byte header and one 16-byte record per table.
    uint64_t offset = 12 + 16 * uint64_t{count};
    for (const auto& [tag, bytes] : tables) {  // std::map: sorted by tag bytes
        for (char c : tag)
            out.push_back(static_cast<uint8_t>(c));
        put_u32(out, checksum(bytes));
        put_u32(out, static_cast<uint32_t>(offset));
        put_u32(out, static_cast<uint32_t>(bytes.size()));
        // Offsets advance by the padded length, to match pad4 below, while the directory records
        // the true length.
        offset += (bytes.size() + 3) / 4 * 4;
        if (offset > 0xFFFFFFFFu)
            fail("subset larger than 4 GB");
    }
    size_t head_at = 0;
    for (const auto& [tag, bytes] : tables) {
        if (tag == "head")
            head_at = out.size();
        out.insert(out.end(), bytes.begin(), bytes.end());
        pad4(out);
    }
    // Must run after every byte is in place. build zeroed head's checkSumAdjustment, so the sum
    // here excludes it. The adjustment then makes the whole font sum to 0xB1B0AFBA.
    set_u32(out, head_at + 8, 0xB1B0AFBAu - checksum(out));
    return out;
}

std::vector<uint8_t> build(const PdfwHostFont& font, std::span<const uint8_t> data,
                           std::span<const uint16_t> glyphs, std::span<const uint32_t> unicode,
                           std::vector<uint16_t>& order)
{
    if (font.has_cff)
        fail("CFF outlines are not subset as TrueType");
    // Without num_glyphs+1 loca entries, outline() could read past the table.
    if (font.loca.size() != size_t{font.maxp.num_glyphs} + 1)
        fail("no glyph locations");
    if (glyphs.empty() || glyphs[0] != 0)
        fail("the first glyph of a subset is .notdef");
    Builder b(font, data);
    // Listed glyphs go first, in the given order, so subset glyph i is glyphs[i]. Components
    // follow after them.
    for (uint16_t g : glyphs)
        b.add(g, true);
    b.close_over_components();
    order = b.order();
    const auto n = static_cast<uint16_t>(order.size());

    std::map<std::string, std::vector<uint8_t>> tables;
    std::vector<uint8_t> glyf;
    std::vector<uint8_t> loca;
    // Long loca offsets, which fit glyph data up to 4 GB. head's indexToLocFormat is set to 1
    // below to match.
    for (uint16_t g : order) {
        put_u32(loca, static_cast<uint32_t>(glyf.size()));
        const std::span<const uint8_t> o = b.outline(g);
        const size_t at = glyf.size();
        glyf.insert(glyf.end(), o.begin(), o.end());
        for (size_t c : component_offsets(o))
            set_u16(glyf, at + c, b.new_id(get_u16(o, c)));
        pad4(glyf);
        if (glyf.size() > 0xFFFFFFFFu)
            fail("glyph data larger than 4 GB");
    }
    // The final entry closes the last glyph, giving n+1 entries.
    put_u32(loca, static_cast<uint32_t>(glyf.size()));
    tables["glyf"] = std::move(glyf);
    tables["loca"] = std::move(loca);

    std::vector<uint8_t> hmtx;
    // Every glyph gets a full advance and left-bearing pair, and numberOfHMetrics is set to n
    // below, so no bare bearing array follows. A bearing the font lacks becomes 0.
    for (uint16_t g : order) {
        put_u16(hmtx, pdfw_sfnt_advance(font, g));
        put_u16(hmtx,
                static_cast<uint16_t>(
                    g < font.hmtx.left_bearings.size() ? font.hmtx.left_bearings[g] : 0));
    }
    tables["hmtx"] = std::move(hmtx);

    std::vector<uint8_t> head = fixed_table(font, data, "head", 54);
    // checkSumAdjustment is zeroed here, and assemble fills it in.
    set_u32(head, 8, 0);
    // Offset 50 is indexToLocFormat, and 1 means long offsets.
    set_u16(head, 50, 1);
    tables["head"] = std::move(head);
    std::vector<uint8_t> hhea = fixed_table(font, data, "hhea", 36);
    // Offset 34 is numberOfHMetrics.
    set_u16(hhea, 34, n);
    tables["hhea"] = std::move(hhea);
    std::vector<uint8_t> maxp =
        fixed_table(font, data, "maxp", font.maxp.version >= 0x10000 ? 32 : 6);
    set_u16(maxp, 4, n);
    tables["maxp"] = std::move(maxp);
    std::vector<uint8_t> post = fixed_table(font, data, "post", 32);
    // Version 3.0 keeps the 32-byte header but no glyph names, which would have referred to the
    // old glyph ids.
    set_u32(post, 0, 0x00030000);
    tables["post"] = std::move(post);

    std::map<uint16_t, uint16_t> chars;
    // Maps each character to index i, the subset id of listed glyph i. Zero, codes from 0xFFFF up,
    // and .notdef entries are skipped. emplace keeps the first glyph of a repeated character, so
    // unicode {0,0x41,0x41} gives 'A'→1.
    for (size_t i = 0; i < unicode.size() && i < glyphs.size(); ++i)
        if (unicode[i] != 0 && unicode[i] < 0xFFFF && glyphs[i] != 0)
            chars.emplace(static_cast<uint16_t>(unicode[i]), static_cast<uint16_t>(i));
    tables["cmap"] = cmap_table(chars);

    // Tables that need no renumbering are copied unchanged when the font has them, including the
    // hinting tables cvt, fpgm and prep.
    for (std::string_view tag : {"OS/2", "cvt ", "fpgm", "prep", "name"})
        if (pdfw_sfnt_find_table(font, tag) >= 0)
            tables[std::string(tag)] = raw_table(font, data, tag);
    return assemble(font.sfnt_version, tables);
}

}  // namespace

// On failure `out` is reset to empty, so a caller never sees a partial subset. Exceptions other
// than the two caught here propagate.
bool pdfw_truetype_subset(const PdfwHostFont& font, std::span<const uint8_t> data,
                          std::span<const uint16_t> glyphs, std::span<const uint32_t> unicode,
                          PdfwSubset& out, std::string& error)
{
    try {
        out.bytes = build(font, data, glyphs, unicode, out.glyphs);
    } catch (const SubsetError& e) {
        out = PdfwSubset{};
        error = e.what;
        return false;
    } catch (const std::out_of_range&) {
        out = PdfwSubset{};
        error = "glyph outside the subset";
        return false;
    }
    return true;
}

std::string pdfw_subset_tag(std::string_view font_name, std::span<const uint16_t> glyphs)
{
    // 64-bit FNV-1a over the name bytes, then each glyph id high byte first. The same name and
    // glyph list always give the same tag.
    uint64_t h = 0xcbf29ce484222325u;  // FNV-1a
    auto mix = [&h](uint8_t byte) {
        h ^= byte;
        h *= 0x100000001b3u;
    };
    for (char c : font_name)
        mix(static_cast<uint8_t>(c));
    for (uint16_t g : glyphs) {
        mix(static_cast<uint8_t>(g >> 8));
        mix(static_cast<uint8_t>(g));
    }
    std::string tag(6, 'A');
    for (char& c : tag) {
        // Takes six base-26 digits from the hash, lowest first, so only h modulo 26^6 decides the
        // tag.
        c = static_cast<char>('A' + h % 26);
        h /= 26;
    }
    return tag;
}

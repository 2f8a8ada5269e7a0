// CFF header, INDEX, top DICT and charset walking, enough to tell
// name-keyed fonts from CID-keyed ones and to read the CIDs of the glyphs.
#include "pdfw/fonts/cff_probe.h"

#include <optional>

namespace {

// Half-open byte range [begin, end) within the CFF data.
struct Span {
    size_t begin = 0, end = 0;
};

// Big-endian unsigned value of 1 to 4 bytes: the bytes 01 02 03 with size 3 give 0x010203.
std::optional<uint32_t> offset_at(std::span<const uint8_t> d, size_t pos, uint8_t size)
{
    if (pos + size > d.size())
        return std::nullopt;
    uint32_t v = 0;
    for (uint8_t i = 0; i < size; ++i)
        v = v << 8 | d[pos + i];
    return v;
}

std::optional<uint16_t> u16_at(std::span<const uint8_t> d, size_t pos)
{
    // The check compares the remaining length, so pos + 2 cannot overflow.
    if (pos > d.size() || d.size() - pos < 2)
        return std::nullopt;
    return static_cast<uint16_t>(d[pos] << 8 | d[pos + 1]);
}

// The INDEX at `pos`: its first element (none when empty) and where the
// INDEX ends.
std::optional<std::pair<std::optional<Span>, size_t>> read_index(std::span<const uint8_t> d,
                                                                 size_t pos)
{
    if (pos + 2 > d.size())
        return std::nullopt;
    const uint32_t count = static_cast<uint32_t>(d[pos] << 8 | d[pos + 1]);
    // An empty INDEX is only its two count bytes.
    if (count == 0)
        return std::pair{std::optional<Span>{}, pos + 2};
    if (pos + 3 > d.size())
        return std::nullopt;
    const uint8_t size = d[pos + 2];
    if (size < 1 || size > 4)
        return std::nullopt;
    const size_t offsets = pos + 3;
    // Offsets count from 1, so data_start is the byte before the data. With count 2 and offset
    // size 1 at pos 0, the offsets sit at bytes 3..5 and data_start is 5, so an offset of 1 starts
    // at byte 6.
    const size_t data_start = offsets + (size_t{count} + 1) * size - 1;  // offsets count from 1
    const auto first = offset_at(d, offsets, size);
    const auto second = offset_at(d, offsets + size, size);
    // The offset at index `count` marks the end of the last element, and so of the INDEX.
    const auto last = offset_at(d, offsets + size_t{count} * size, size);
    // Only the first, second and last offsets are read and checked for order.
    if (!first || !second || !last || *first < 1 || *second < *first || *last < *second)
        return std::nullopt;
    if (data_start + *last > d.size())
        return std::nullopt;
    return std::pair{std::optional<Span>{Span{data_start + *first, data_start + *second}},
                     data_start + *last};
}

// What the top DICT says of the font: whether it is CID-keyed (operator
// 12 30, ROS), and the offsets of its charset (operator 15) and of its
// CharStrings INDEX (operator 17), each the last operand before them.
struct TopDict {
    bool ros = false;
    std::optional<int64_t> charset;
    std::optional<int64_t> charstrings;
};

// Only the last operand is remembered. Each operator takes it and then clears it, so an operator
// with no integer operand before it records nothing.
std::optional<TopDict> read_top_dict(std::span<const uint8_t> d, Span s)
{
    TopDict top;
    std::optional<int64_t> operand;  // the last one
    size_t i = s.begin;
    while (i < s.end) {
        const uint8_t b = d[i];
        // Two-byte operator 12 x. The pair 12 30 is ROS.
        if (b == 12) {
            if (i + 1 >= s.end)
                return std::nullopt;
            if (d[i + 1] == 30)
                top.ros = true;
            operand.reset();
            i += 2;
        } else if (b <= 21) {
            if (b == 15)
                top.charset = operand;
            if (b == 17)
                top.charstrings = operand;
            operand.reset();
            i += 1;
        } else if (b == 28) {
            if (i + 3 > s.end)
                return std::nullopt;
            operand = static_cast<int16_t>(d[i + 1] << 8 | d[i + 2]);
            i += 3;
        } else if (b == 29) {
            if (i + 5 > s.end)
                return std::nullopt;
            operand = static_cast<int32_t>(uint32_t{d[i + 1]} << 24 | uint32_t{d[i + 2]} << 16 |
                                           uint32_t{d[i + 3]} << 8 | d[i + 4]);
            i += 5;
        } else if (b == 30) {
            ++i;
            // A real is packed in nibbles and ends at the byte that holds a 0xF nibble; the
            // trailing ++i steps past that byte.
            while (i < s.end && (d[i] & 0x0F) != 0x0F && (d[i] >> 4) != 0x0F)
                ++i;
            ++i;
            operand = 0;  // a real: never an offset
        } else if (b >= 32 && b <= 246) {
            // Single-byte integers cover -107..107.
            operand = int64_t{b} - 139;
            i += 1;
        } else if (b >= 247 && b <= 254) {
            if (i + 2 > s.end)
                return std::nullopt;
            // Bytes 247..250 give +108..+1131 and bytes 251..254 give -108..-1131: b = 247 with
            // next byte 0 is 108, and b = 251 with 0 is -108.
            const int64_t v = (int64_t{b} - (b <= 250 ? 247 : 251)) * 256 + d[i + 1] + 108;
            operand = b <= 250 ? v : -v;
            i += 2;
        } else {
            // Bytes 22..27, 31 and 255 make the DICT unreadable.
            return std::nullopt;
        }
    }
    return top;
}

std::optional<TopDict> first_top_dict(std::span<const uint8_t> cff)
{
    // Major version must be 1. Byte 2 is the header size, where the name INDEX starts.
    if (cff.size() < 4 || cff[0] != 1)
        return std::nullopt;
    const auto names = read_index(cff, cff[2]);
    if (!names)
        return std::nullopt;
    // The top DICT INDEX follows the name INDEX, and its first element is the first font's top
    // DICT.
    const auto top = read_index(cff, names->second);
    if (!top || !top->first)
        return std::nullopt;
    return read_top_dict(cff, *top->first);
}

// The charset of `count` glyphs at `at`: false when it is damaged.
bool read_charset(std::span<const uint8_t> d, size_t at, size_t count, std::vector<uint16_t>& cids)
{
    // Zero-filled, so glyph 0 stays CID 0 and the walk starts at glyph 1.
    cids.assign(count, 0);
    if (at >= d.size())
        return false;
    const uint8_t format = d[at];
    size_t pos = at + 1;
    size_t glyph = 1;
    if (format == 0) {
        // Format 0 holds one 16-bit CID per glyph.
        for (; glyph < count; ++glyph, pos += 2) {
            const auto cid = u16_at(d, pos);
            if (!cid)
                return false;
            cids[glyph] = *cid;
        }
        return true;
    }
    if (format != 1 && format != 2)
        return false;
    while (glyph < count) {
        const auto first = u16_at(d, pos);
        // A range's count of further CIDs is 1 byte in format 1 and 2 bytes in format 2.
        const std::optional<uint16_t> left = format == 1
            ? (pos + 2 < d.size() ? std::optional<uint16_t>(d[pos + 2]) : std::nullopt)
            : u16_at(d, pos + 2);
        if (!first || !left || uint32_t{*first} + *left > 0xFFFF)
            return false;
        pos += format == 1 ? 3 : 4;
        // Each range covers left + 1 glyphs and is cut at `count`. The format-1 range first = 100,
        // left = 2 gives glyphs 1..3 the CIDs 100, 101 and 102.
        for (uint32_t k = 0; k <= *left && glyph < count; ++k, ++glyph)
            cids[glyph] = static_cast<uint16_t>(*first + k);
    }
    return true;
}

}  // namespace

int pdfw_cff_glyph_cids(std::span<const uint8_t> cff, std::vector<uint16_t>& cids)
{
    cids.clear();
    const auto top = first_top_dict(cff);
    if (!top)
        return -1;
    if (!top->ros)
        return 0;
    // The CharStrings offset must be positive and inside the data. That INDEX's count is the glyph
    // count.
    if (!top->charstrings || *top->charstrings <= 0 ||
        static_cast<uint64_t>(*top->charstrings) >= cff.size())
        return -1;
    const auto at = static_cast<size_t>(*top->charstrings);
    const auto count = u16_at(cff, at);
    // read_index also checks that the whole INDEX fits in the data.
    if (!count || *count == 0 || !read_index(cff, at))
        return -1;
    // An absent charset operator means charset 0.
    const int64_t charset = top->charset.value_or(0);
    if (charset < 0)
        return -1;
    if (charset <= 2) {
        // A predefined charset names glyphs, not CIDs: CID and glyph id agree.
        cids.resize(*count);
        for (size_t g = 0; g < cids.size(); ++g)
            cids[g] = static_cast<uint16_t>(g);
        return 1;
    }
    if (!read_charset(cff, static_cast<size_t>(charset), *count, cids)) {
        cids.clear();
        return -1;
    }
    return 1;
}

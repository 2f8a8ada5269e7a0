// CFF header, INDEX and top DICT walking, enough to tell name-keyed fonts
// from CID-keyed ones.
#include "pdfw/fonts/cff_probe.h"

#include <optional>

namespace {

struct Span {
    size_t begin = 0, end = 0;
};

std::optional<uint32_t> offset_at(std::span<const uint8_t> d, size_t pos, uint8_t size)
{
    if (pos + size > d.size())
        return std::nullopt;
    uint32_t v = 0;
    for (uint8_t i = 0; i < size; ++i)
        v = v << 8 | d[pos + i];
    return v;
}

// The INDEX at `pos`: its first element (none when empty) and where the
// INDEX ends.
std::optional<std::pair<std::optional<Span>, size_t>> read_index(std::span<const uint8_t> d,
                                                                 size_t pos)
{
    if (pos + 2 > d.size())
        return std::nullopt;
    const uint32_t count = static_cast<uint32_t>(d[pos] << 8 | d[pos + 1]);
    if (count == 0)
        return std::pair{std::optional<Span>{}, pos + 2};
    if (pos + 3 > d.size())
        return std::nullopt;
    const uint8_t size = d[pos + 2];
    if (size < 1 || size > 4)
        return std::nullopt;
    const size_t offsets = pos + 3;
    const size_t data_start = offsets + (size_t{count} + 1) * size - 1;  // offsets count from 1
    const auto first = offset_at(d, offsets, size);
    const auto second = offset_at(d, offsets + size, size);
    const auto last = offset_at(d, offsets + size_t{count} * size, size);
    if (!first || !second || !last || *first < 1 || *second < *first || *last < *second)
        return std::nullopt;
    if (data_start + *last > d.size())
        return std::nullopt;
    return std::pair{std::optional<Span>{Span{data_start + *first, data_start + *second}},
                     data_start + *last};
}

// Whether the DICT in d[s] uses operator 12 30 (ROS); nullopt when damaged.
std::optional<bool> dict_has_ros(std::span<const uint8_t> d, Span s)
{
    size_t i = s.begin;
    while (i < s.end) {
        const uint8_t b = d[i];
        if (b == 12) {
            if (i + 1 >= s.end)
                return std::nullopt;
            if (d[i + 1] == 30)
                return true;
            i += 2;
        } else if (b <= 21) {
            i += 1;
        } else if (b == 28) {
            i += 3;
        } else if (b == 29) {
            i += 5;
        } else if (b == 30) {
            ++i;
            while (i < s.end && (d[i] & 0x0F) != 0x0F && (d[i] >> 4) != 0x0F)
                ++i;
            ++i;
        } else if (b >= 32 && b <= 246) {
            i += 1;
        } else if (b >= 247 && b <= 254) {
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return false;
}

}  // namespace

int pdfw_cff_is_cid_keyed(std::span<const uint8_t> cff)
{
    if (cff.size() < 4 || cff[0] != 1)
        return -1;
    const auto names = read_index(cff, cff[2]);
    if (!names)
        return -1;
    const auto top = read_index(cff, names->second);
    if (!top || !top->first)
        return -1;
    const auto ros = dict_has_ros(cff, *top->first);
    if (!ros)
        return -1;
    return *ros ? 1 : 0;
}

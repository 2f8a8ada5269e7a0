/*
 * Looks glyph names up in two sorted tables from the included data file by binary search. A name
 * leads to a run of code points in kGlyphCodePoints, and a value leads back to one name. The
 * single-value lookup answers 0 for a run longer than one, while the span lookup returns the whole
 * run. Both name lookups go through find_name, which needs the name table sorted in byte order.
 */
#include "pdfw/fonts/glyph_list.h"

#include <algorithm>

namespace {

struct GlyphByName {
    std::string_view name;
    std::uint16_t first;  // index into kGlyphCodePoints
    // Length of the name's run in kGlyphCodePoints, starting at first; more than 1 for a name that
    // stands for a sequence.
    std::uint8_t count;
};

struct GlyphByValue {
    std::uint32_t value;
    std::string_view name;
};

#include "pdfw/fonts/glyph_list_data.inc"

const GlyphByName* find_name(std::string_view name)
{
    // string_view compares bytes as unsigned char: the order the table uses.
    const auto* end = std::end(kGlyphByName);
    const auto* it =
        std::lower_bound(std::begin(kGlyphByName), end, name,
                         [](const GlyphByName& e, std::string_view n) { return e.name < n; });
    // lower_bound gives the first entry not less than the name, which is only its insertion point
    // for an unknown name, so the exact compare is what turns a miss into null.
    return it != end && it->name == name ? it : nullptr;
}

}  // namespace

std::uint32_t pdfw_glyph_name_to_unicode(std::string_view name)
{
    const GlyphByName* e = find_name(name);
    return e && e->count == 1 ? kGlyphCodePoints[e->first] : 0;
}

std::span<const std::uint32_t> pdfw_glyph_name_to_unicodes(std::string_view name)
{
    const GlyphByName* e = find_name(name);
    if (!e)
        return {};
    return std::span<const std::uint32_t>(kGlyphCodePoints).subspan(e->first, e->count);
}

std::string_view pdfw_unicode_to_glyph_name(std::uint32_t value)
{
    const auto* end = std::end(kGlyphByValue);
    const auto* it =
        std::lower_bound(std::begin(kGlyphByValue), end, value,
                         [](const GlyphByValue& e, std::uint32_t v) { return e.value < v; });
    // The value table is sorted by value; a value with no name lands on a larger one and gives an
    // empty view.
    return it != end && it->value == value ? it->name : std::string_view();
}

std::size_t pdfw_glyph_list_name_count() { return std::size(kGlyphByName); }
std::size_t pdfw_glyph_list_value_count() { return std::size(kGlyphByValue); }

// The Adobe Glyph List: glyph names to Unicode values and back.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// The Unicode value of a glyph name; 0 for an unknown name and for names
// that stand for a sequence of several code points.
std::uint32_t pdfw_glyph_name_to_unicode(std::string_view name);

// Every code point of a glyph name (one for most names, several for
// sequences); empty for an unknown name.
std::span<const std::uint32_t> pdfw_glyph_name_to_unicodes(std::string_view name);

// The glyph name of a Unicode value; empty when the list has none.
std::string_view pdfw_unicode_to_glyph_name(std::uint32_t value);

// Sizes of the two tables (names; values with a name).
std::size_t pdfw_glyph_list_name_count();
std::size_t pdfw_glyph_list_value_count();

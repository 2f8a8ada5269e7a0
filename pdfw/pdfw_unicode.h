// UTF-8 and UTF-16, one character at a time: the library's one decoder and
// encoder of each, for the library and for the stamping layer. A decoder
// takes the well-formed sequence at a position and leaves what stands in
// place of a malformed one to its caller. None of them throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The code point of the UTF-8 sequence at text[at], `at` moved past it;
// absent when the bytes there are not well-formed UTF-8 (`at` unchanged): a
// byte that begins no sequence, a sequence cut short or broken by a byte
// that does not continue it, an overlong form, a surrogate, a value above
// U+10FFFF.
std::optional<uint32_t> pdfw_utf8_next(std::string_view text, size_t& at);

// The length of the sequence that `lead` begins by its high bits alone: 2
// for 110xxxxx, 3 for 1110xxxx, 4 for 11110xxx, else 1 (ASCII, a
// continuation byte, F8 to FF).
size_t pdfw_utf8_lead_length(unsigned char lead);

// Whether `b` continues a sequence (10xxxxxx).
bool pdfw_utf8_is_continuation(unsigned char b);

// The UTF-8 bytes of the code point `c` (below 0x110000) in `out`; their
// number, 1 to 4.
size_t pdfw_utf8_encode(uint32_t c, std::span<char, 4> out);

// The code point of the UTF-16 code units at bytes[at], two bytes each,
// big-endian unless `little_endian`, `at` moved past them: a high surrogate
// followed by a low one gives one character. Absent when fewer than two
// bytes are left or the unit is a surrogate without its partner (`at`
// unchanged; the unit is two bytes long).
std::optional<uint32_t> pdfw_utf16_next(std::string_view bytes, size_t& at,
                                        bool little_endian = false);

// The UTF-16 code units of the code point `c` in `out`: one, or a surrogate
// pair for a character beyond U+FFFF; their number.
size_t pdfw_utf16_encode(uint32_t c, std::span<uint16_t, 2> out);

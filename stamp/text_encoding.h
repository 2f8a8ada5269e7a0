// Conversions of UTF-8 texts for the writer: 8-bit text for core fonts and
// PDF text strings for document information.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Decodes UTF-8 into code points; a malformed or cut sequence gives
// U+FFFD for its first byte and decoding goes on with the next byte.
std::u32string stamp_utf8_decode(std::string_view text);

// The text in WinAnsi (the encoding of core fonts asked for as "host"): a
// character that the encoding cannot show, and any control character,
// becomes '?'. One byte per character; the text is never cut short.
std::string stamp_to_winansi(std::string_view utf8);

// Whether WinAnsi shows every character of the text (control characters and
// malformed sequences aside, which become '?' in any font).
bool stamp_winansi_shows_all(std::string_view utf8);

// The text as UTF-16BE after FE FF, for a font that takes Unicode text:
// control characters, malformed sequences and characters for which `shows`
// is false become '?'.
std::string stamp_to_utf16_text(std::string_view utf8, const std::function<bool(char32_t)>& shows);

// A PDF text string: pure ASCII stays as it is, anything else becomes
// FE FF followed by UTF-16BE (characters beyond the BMP as surrogate pairs).
std::string stamp_to_pdf_text_string(std::string_view utf8);

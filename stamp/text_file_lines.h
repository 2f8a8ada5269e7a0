// Reading a plain-text file into the lines a text-file element shows: 8-bit
// lines for simple fonts, UTF-8 lines for the CID fonts of installed faces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stamp/stamp.h"

// The lines of a text file; a line holding only "\f" is a page break.
using StampTextFileLines = std::vector<std::string>;

// Text files above this size are refused.
inline constexpr std::size_t kStampTextFileMaxBytes = std::size_t{16} << 20;

// 2 for a UTF-8 mark (EF BB BF) at the start, 3 for UTF-16LE (FF FE), 4 for
// UTF-16BE (FE FF), else 1 (8-bit text).
int DetectTextEncoding(std::span<const unsigned char> buffer);

// The text (after its byte-order mark) in the 8-bit encoding of the fonts,
// Windows-1252, through iconv. Bad sequences and characters that encoding
// lacks become '?'. An empty string when iconv is missing the encodings.
std::string Utf8ToAnsi(std::string_view text);
std::string Utf16LeToAnsi(std::string_view text);
std::string Utf16BeToAnsi(std::string_view text);

// Spaces per tab: above 16 taken as 16, below 1 as 4.
int stamp_tab_width(std::int32_t tab_width);

// Takes the next line from `cursor` into `line` (replaced): CR LF, a lone CR
// or a lone LF end it and are consumed; a tab gives `tab_width` spaces; a
// NUL ends the text. A form feed is dropped without `form_feeds`; with them
// it ends a non-empty line (left for the next call) and at the start of a
// line is taken as the line "\f". An empty line becomes " ". Returns the
// line's length, 0 at the end of the text.
std::size_t ReadTextLine(std::string_view& cursor, std::string& line, int tab_width,
                         bool form_feeds);

// The lines of 8-bit, UTF-8 or UTF-16 text (by its mark) read as `element`
// asks: tab width, and form feeds as page breaks only when `paginate` is 1
// and `fit_height` is 0. Replaces `lines`.
void stamp_split_text_file(std::string_view bytes, const StampTextFileElement& element,
                           StampTextFileLines& lines);

// The text of a file's bytes as UTF-8, without its mark: UTF-8 and UTF-16
// by their marks, or taken for them as stamp_split_text_file does; other
// text is 8-bit, read as WinAnsi fonts show it (Windows-1252, its
// undefined bytes as bullets). Malformed UTF-8 becomes U+FFFD, unpaired
// surrogates '?'.
std::string stamp_text_file_utf8(std::string_view bytes);

// The UTF-8 lines of `text` (from stamp_text_file_utf8), split as
// stamp_split_text_file splits. Replaces `lines`.
void stamp_split_text_file_utf8(std::string_view text, const StampTextFileElement& element,
                                StampTextFileLines& lines);

// Reads `element.text_file` whole into `bytes`. 1; 0 when it cannot be
// read, is larger than kStampTextFileMaxBytes or memory is short.
int ReadTextFile(const StampTextFileElement& element, std::string& bytes);

// Adobe Font Metrics (AFM) reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pdfw/fonts/font_metrics.h"

inline constexpr std::size_t kPdfwAfmMaxToken = 4095;  // longest token or line
inline constexpr std::size_t kPdfwAfmMaxFile = 64u << 20;
inline constexpr double kPdfwAfmNumberLimit = 16777216.0;  // largest magnitude read
inline constexpr int kPdfwAfmKeywordCount = 45;

// A read position in the bytes of an AFM file. `error` is set when the input
// is malformed (a token or line that is too long, a bad number); reading then
// stops.
struct PdfwAfmReader {
    std::string_view data;
    std::size_t pos = 0;
    std::string error;
};

// Results of the two parts.
enum : int {
    kPdfwAfmEndFont = 1,       // "EndFontMetrics"
    kPdfwAfmPartDone = 0,      // "StartCharMetrics" / "EndCharMetrics"
    kPdfwAfmPartUnknown = -1,  // done, but an unknown keyword was met (or count mismatch)
    kPdfwAfmEof = -2,
    kPdfwAfmMalformed = -3,
};

// The next token; false at end of file or when the reader has an error.
bool pdfw_afm_token(PdfwAfmReader& r, std::string& token);

// The rest of the current line, blanks and tabs before it skipped; false
// when the reader has an error.
bool pdfw_afm_line_rest(PdfwAfmReader& r, std::string& line);

// Keyword index 0..44 in the keyword table's order, 45 when unknown.
int pdfw_afm_keyword(std::string_view token);

// The global part, up to "StartCharMetrics" or "EndFontMetrics".
int pdfw_afm_parse_globals(PdfwAfmReader& r, PdfwFontMetrics& rec);

// The character metrics, `count` characters, up to "EndCharMetrics".
int pdfw_afm_parse_char_metrics(PdfwAfmReader& r, PdfwFontMetrics& rec, std::int32_t count);

// A whole AFM file into `rec` (reset to the defaults first): 1, or 0 with
// what was wrong in `detail` (when given).
int pdfw_afm_parse(std::string_view data, PdfwFontMetrics& rec, std::string* detail = nullptr);

// The record's 256 widths from its character metrics: by the codes of the
// file when `slot_names` is null (built-in encoding), else by glyph name.
void pdfw_afm_set_widths(PdfwFontMetrics& rec, const PdfwGlyphNames* slot_names);

// Loads an AFM font from the file's bytes: parse, name check (a different
// FontName is a code-11 warning; a file without FontName takes `font_name`),
// encoding key, widths (`slot_names` are the glyph names of encoding slot
// `encoding_key`, null for key -1), descriptor flags. 1, or 0 with a code-3
// report; on failure the record is reset to the defaults.
int pdfw_font_load_afm_data(PdfwFontMetrics& rec, std::string_view font_name,
                            std::int32_t encoding_key, const PdfwGlyphNames* slot_names,
                            std::string_view data, std::string_view file_name,
                            PdfwFontReports& reports);

// The same from a file: 0 without a report when the file cannot be opened.
int pdfw_font_load_afm(PdfwFontMetrics& rec, std::string_view font_name, std::int32_t encoding_key,
                       const PdfwGlyphNames* slot_names, const std::string& file_name,
                       PdfwFontReports& reports);

// Windows printer font metrics (PFM) reader for Type 1 fonts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pdfw/fonts/font_metrics.h"

inline constexpr std::size_t kPdfwPfmMaxFile = 4u << 20;

// Offsets of the fields read (little-endian).
inline constexpr std::size_t kPdfwPfmVersion = 0;          // 16 bits
inline constexpr std::size_t kPdfwPfmAscent = 74;          // 16 bits
inline constexpr std::size_t kPdfwPfmItalic = 80;          // 8 bits
inline constexpr std::size_t kPdfwPfmWeight = 83;          // 16 bits
inline constexpr std::size_t kPdfwPfmCharSet = 85;         // 8 bits
inline constexpr std::size_t kPdfwPfmPitchAndFamily = 90;  // 8 bits
inline constexpr std::size_t kPdfwPfmMaxWidth = 93;        // 16 bits
inline constexpr std::size_t kPdfwPfmFirstChar = 95;       // 8 bits
inline constexpr std::size_t kPdfwPfmLastChar = 96;        // 8 bits
inline constexpr std::size_t kPdfwPfmExtentTable = 123;    // 32 bits
inline constexpr std::size_t kPdfwPfmDriverInfo = 139;     // 32 bits
inline constexpr std::size_t kPdfwPfmCapHeight = 161;      // signed 16 bits
inline constexpr std::size_t kPdfwPfmXHeight = 163;
inline constexpr std::size_t kPdfwPfmLowerCaseDescent = 167;
inline constexpr std::size_t kPdfwPfmSlant = 169;
inline constexpr std::size_t kPdfwPfmUnderlineOffset = 179;
inline constexpr std::size_t kPdfwPfmUnderlineWidth = 181;
inline constexpr std::size_t kPdfwPfmDeviceName = 199;  // "PostScript"

// Parses the bytes of a PFM file into `rec` (reset to the defaults first):
// name, encoding key (0 or -1) and name, descriptor metrics, 256 widths.
// 1, or 0 with what was wrong in `detail` (when given).
int pdfw_pfm_parse(std::span<const std::uint8_t> data, PdfwFontMetrics& rec,
                   std::string* detail = nullptr);

// Loads a PFM font from the file's bytes: parse (failure: a code-3 report,
// the record reset, 0), warnings (code 11) when the requested key differs
// from the file's or the requested name from the file's, descriptor flags;
// the record keeps the file's key. A file without a name takes `font_name`.
int pdfw_font_load_pfm_data(PdfwFontMetrics& rec, std::string_view font_name,
                            std::int32_t encoding_key, std::span<const std::uint8_t> data,
                            std::string_view file_name, PdfwFontReports& reports);

// The same from a file: 0 without a report when the file cannot be opened.
int pdfw_font_load_pfm(PdfwFontMetrics& rec, std::string_view font_name, std::int32_t encoding_key,
                       const std::string& file_name, PdfwFontReports& reports);

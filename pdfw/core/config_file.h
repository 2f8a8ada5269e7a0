// The text formats of the resource file and of encoding files: logical lines
// (comments cut, trailing blanks removed, backslash continuation), resource
// blocks and the two forms of an encoding file. Both parsers work on the
// file's text in memory so that they can be checked without files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct PdfwDoc;

// Longest physical line; a longer one is read in pieces of this size.
inline constexpr size_t kPdfwConfigLineMax = 1023;
// Longest glyph name of an encoding file.
inline constexpr size_t kPdfwGlyphNameMax = 111;
// Largest resource or encoding file read.
inline constexpr size_t kPdfwConfigFileMax = 16u << 20;

// A text being read line by line.
struct PdfwConfigText {
    std::string_view text;
    size_t pos = 0;
    int line_number = 0;  // physical lines read so far
};

// The next physical line (without its LF), at most kPdfwConfigLineMax
// bytes; false at the end of the text.
bool pdfw_read_raw_line(PdfwConfigText& in, std::string& line);

// Cuts `line` at its first "%" not preceded by a backslash and removes
// trailing tabs, LFs, CRs and blanks.
void pdfw_strip_comment(std::string& line);

// The next logical line: stripped, empty lines skipped, lines ending with a
// backslash joined with the next one. False at the end of the text.
bool pdfw_read_config_line(PdfwConfigText& in, std::string& line);

// Adds the entries of a resource file's text (pdfw_add_resource).
void pdfw_parse_resource_text(PdfwDoc* doc, std::string_view text);

// The environment variable naming the resource file, and the file read
// when neither it nor the document names one.
inline constexpr const char* kPdfwResourceFileVariable = "PDFW_RESOURCE_FILE";
inline constexpr const char* kPdfwDefaultResourceFile = "pdfw.upr";

// An encoding file as read: glyph names by code, and in the Unicode form the
// Unicode values by code (the caller names them through the glyph list).
struct PdfwEncodingFile {
    bool unicode_form = false;
    std::array<uint16_t, 256> unicode{};
    std::array<std::string, 256> glyph_names;
};

// Parses an encoding file's text: 0 when sound, else the number of the
// first bad line (a line matching neither pattern of its form, a code
// outside 0..255, a Unicode value above 0xFFFF, a glyph name longer than
// kPdfwGlyphNameMax).
int pdfw_parse_encoding_text(std::string_view text, PdfwEncodingFile& out);

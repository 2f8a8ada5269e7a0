// Text in installed faces written as CID fonts: the characters a text
// stands for, the codes shown, and widths from the face's metrics.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pdfw/fonts/font.h"

enum class PdfwCidKind {
    none,        // a simple font
    predefined,  // a CJK face, not embedded, over the predefined CMap of its character set
    identity,    // an embedded subset, Identity-H, with a ToUnicode map
};

PdfwCidKind pdfw_font_cid_kind(const PdfwFont& rec);

// The characters of a text shown in a CID font: UTF-16BE after FE FF, else
// bytes in the code page of the face's character set (GBK, Shift-JIS, UHC,
// Big5), or WinAnsi for other faces. Undecodable bytes give U+FFFD.
std::u32string pdfw_font_text_chars(const PdfwFont& rec, std::string_view bytes);

// The bytes a show operator writes: two-byte CIDs for Identity-H (glyphs of
// a TrueType face shown for the first time get the next CIDs, those of a
// face with CFF outlines their CIDs in its font program), the text in the
// character set's code page for a predefined CMap (characters it lacks
// become '?').
std::string pdfw_font_show_bytes(PdfwFont& rec, std::string_view bytes);

// A text's advance in 1/1000 em from the face's horizontal metrics, its
// number of codes and of single-byte spaces (the codes word spacing applies
// to).
struct PdfwTextMeasure {
    int64_t units = 0;
    size_t codes = 0;
    size_t spaces = 0;
};
PdfwTextMeasure pdfw_font_measure(const PdfwFont& rec, std::string_view bytes);

// Whether the face maps the character to a glyph.
bool pdfw_font_maps_char(const PdfwFont& rec, uint32_t code_point);

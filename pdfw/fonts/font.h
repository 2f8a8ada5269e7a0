// A font record of a document's font table. The metric fields come from the
// loaders (core fonts, AFM, PFM, CJK); the document side adds how the font is
// used and written. A font is addressed by its table index, which never
// changes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdfw/fonts/font_metrics.h"
#include "pdfw/fonts/sfnt.h"

// A Type 1 font program as embedded: the clear-text, binary and trailer
// sections back to back, and the length of each.
struct PdfwType1Program {
    std::vector<std::uint8_t> bytes;
    std::int64_t length1 = 0;
    std::int64_t length2 = 0;
    std::int64_t length3 = 0;
};

struct PdfwFont : PdfwFontMetrics {
    std::int32_t used_on_page = 0;  // selected on the current page since its resources were written
    std::int32_t embed = 0;         // the font program goes into the file
    std::string outline_file;       // file of the font program; empty: none
    std::int32_t object_id = 0;     // id of the font dictionary object
    // The encoding key the font was asked for; it differs from encoding_key
    // when the loader settled on another one. Later requests match either.
    std::int32_t request_key = -3;  // -3: none
    // The embedded Type 1 program, read and checked when the font is loaded so
    // that writing it at the end cannot fail halfway.
    PdfwType1Program type1_program;
    // TrueType and OpenType fonts: the whole sfnt (read and checked when the
    // font is loaded), and where its "CFF " table lies.
    PdfwFontDataPtr font_file;
    std::uint32_t cff_offset = 0;
    std::uint32_t cff_length = 0;
    bool cid_keyed_cff = false;  // CFF outlines of a CID-keyed font: never a simple font's program
    // Installed fonts: the parsed tables, the face's character set and
    // whether that set is a CJK one.
    std::shared_ptr<const PdfwHostFont> host;
    std::uint8_t charset = 0;
    std::int32_t cjk = 0;
    // Made by pdfw_findfont_unicode or pdfw_findfont_host_unicode: an
    // embedded Identity-H font whatever the face's character set.
    bool unicode_text = false;
    // Identity-H fonts: the glyphs shown, in the order first shown. Entry i
    // is glyph cid_glyphs[i] of the face, showing character cid_unicode[i],
    // shown as the code (the CID) cid_codes[i]; entry 0 is .notdef, code 0.
    // A TrueType face's entry i is CID i. A face with CFF outlines shows a
    // glyph as the CID its font program gives it (the glyph id when the
    // program is name-keyed). A character the face lacks gets a code of its
    // own on glyph 0, so that it still extracts: the next CID for TrueType,
    // one past the font program's CIDs for CFF (none when no code is left).
    std::vector<std::uint16_t> cid_glyphs;
    std::vector<std::uint32_t> cid_unicode;
    std::vector<std::uint16_t> cid_codes;
    std::unordered_map<std::uint16_t, std::uint16_t> cid_of_glyph;  // glyph -> code
    std::unordered_map<std::uint32_t, std::uint16_t> cid_of_missing;
    std::uint32_t cid_spare_code = 0;  // CFF: the next code for a missing character, 0 until set
    // Fonts over a predefined CMap: the codes shown (one byte below 0x100,
    // else two) and their characters, for the ToUnicode map.
    std::map<std::uint16_t, std::uint32_t> code_page_chars;
};

// Resets `rec` to a fresh record (metrics defaults, nothing used or embedded).
inline void pdfw_font_record_defaults(PdfwFont& rec) { rec = PdfwFont{}; }

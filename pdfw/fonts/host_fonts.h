// Installed fonts by face name, found through fontconfig.
//
// A face is found only when an installed sfnt font (TrueType, or OpenType
// with CFF outlines) has exactly that family name (in any language), full
// name or PostScript name, ignoring case and blanks; another face is never
// put in its place. Among the faces of a family the upright regular one is
// taken. A member of a collection is handed on as a standalone sfnt.
//
// Everything is cached for the process: fontconfig is asked once for the
// list of installed fonts, each file is mapped once, and each face is read
// once; later requests for a face cost neither a query nor a file read.
// The calls are safe from several threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "pdfw/fonts/sfnt.h"

// The longest face name accepted is one byte shorter than this.
inline constexpr size_t kPdfwFaceNameLimit = 32;

// An installed face, ready to be used by any document.
struct PdfwHostFace {
    std::string path;                          // the font file
    uint32_t index = 0;                        // member of a collection, else 0
    PdfwFontDataPtr data;                      // the face as a standalone sfnt
    std::shared_ptr<const PdfwHostFont> font;  // its parsed tables
    uint8_t charset = 0;                       // Windows character set of the face
};
using PdfwHostFacePtr = std::shared_ptr<const PdfwHostFace>;

// The installed face `face_name`, or null with `error` saying why (no such
// face, a name of kPdfwFaceNameLimit bytes or more, a file that is not a
// sound sfnt).
PdfwHostFacePtr pdfw_host_face_open(std::string_view face_name, std::string& error);

// The installed face (TrueType or CFF outlines), whose licence allows
// embedding, that maps the most of `chars` to glyphs, one with TrueType
// outlines before one with CFF outlines that maps as many; null when none
// maps any. `name` receives a name that pdfw_host_face_open finds it by.
// Answers are cached per set of characters.
PdfwHostFacePtr pdfw_host_face_covering(const std::u32string& chars, std::string& name);

// The Windows character set of a face: 2 (symbol) for a symbol cmap or
// OS/2 code-page bit 31; else the first CJK set the face supports (by its
// OS/2 code-page bits, or by its cmap when it has none), in the order the
// locale prefers (`locale` as in LANG: "zh_TW..." puts Big5 first, "ja..."
// Shift-JIS, "ko..." Hangul, any other GB2312); else 0 (ANSI).
uint8_t pdfw_host_charset(const PdfwHostFont& font, std::string_view locale);

// Whether a character set is a CJK one: 128, 129, 134 or 136.
bool pdfw_host_charset_is_cjk(uint8_t charset);

// A face name as compared: lower case, blanks removed.
std::string pdfw_host_face_key(std::string_view face_name);

// Counters of the work the cache saves.
struct PdfwHostFontStats {
    uint64_t font_list_queries = 0;  // fontconfig font-list queries
    uint64_t files_mapped = 0;       // font files mapped
    uint64_t faces_read = 0;         // faces whose tables were read
};
PdfwHostFontStats pdfw_host_font_stats();

// Forgets every cached face and file and reloads fontconfig's configuration
// (for fonts installed while the process runs).
void pdfw_host_fonts_reset();

// Font lookup: the document's font table, loading a font once per name and
// encoding from the first source that knows it.
#include "pdfw/fonts/font_manager.h"
#include "pdfw/core/resources.h"
#include "pdfw/core/format.h"

#include "pdfw/fonts/afm.h"
#include "pdfw/fonts/cid_text.h"
#include "pdfw/fonts/cjk_fonts.h"
#include "pdfw/fonts/core_fonts.h"
#include "pdfw/fonts/encoding_slots.h"
#include "pdfw/fonts/host_fonts.h"
#include "pdfw/fonts/pfm.h"
#include "pdfw/fonts/truetype_load.h"
#include "pdfw/fonts/type1_embed.h"
#include "pdfw/pdfw_unicode.h"

#include <algorithm>
#include <optional>

namespace {

constexpr int kFindFontScope =
    PDFW_STATE_DOCUMENT | PDFW_STATE_PAGE | PDFW_STATE_PATTERN | PDFW_STATE_TEMPLATE;

// Passes a loader's reports on: code-11 warnings are recorded and loading
// goes on; any other report ends the request.
void pass_reports(PdfwDoc* doc, const PdfwFontReports& reports)
{
    for (const PdfwFontReport& r : reports) {
        if (r.code == PDFW_ERR_LIMIT) {
            pdfw_note_error(doc, PdfwError{r.code, r.message + ": " + r.detail, false});
        } else {
            pdfw_report_error(doc, r.code, "%s: %s", r.message, r.detail);
        }
    }
}

// The glyph names of the encoding a metric loader sets the widths by; null
// for the font's own encoding.
const PdfwGlyphNames* slot_names(PdfwDoc* doc, int32_t key, PdfwGlyphNames& scratch)
{
    if (key < 0)
        return nullptr;
    const PdfwEncoding* e = pdfw_encoding_get(doc, key);
    if (e == nullptr)
        pdfw_report_error(doc, PDFW_ERR_INTERNAL, "encoding slot %d", key);
    scratch = pdfw_encoding_glyph_view(*e);
    return &scratch;
}

// The encoding key of a request: a slot, -1 for the built-in encoding, or
// the index of a CJK record already settled (`cjk_index`).
struct KeyResult {
    int32_t key = -1;
    int cjk_index = -1;
    bool failed = false;
};

KeyResult settle_encoding(PdfwDoc* doc, std::string_view name, std::string_view encoding, int embed)
{
    KeyResult r;
    if (encoding == "builtin")
        return r;
    if (encoding == "host")
        encoding = "winansi";
    const int slot = pdfw_encoding_find(doc, encoding);
    if (slot >= 0) {
        r.key = slot;
        return r;
    }
    if (pdfw_cmap_find(encoding) != nullptr) {
        // CID fonts over predefined CMaps are never embedded.
        if (embed == 1) {
            r.failed = true;
            return r;
        }
        r.cjk_index = pdfw_font_find_cjk(doc, name, encoding);
        if (r.cjk_index >= 0)
            return r;
    }
    const std::string* file = pdfw_find_resource(doc, "Encoding", encoding, true);
    if (file == nullptr) {
        if (pdfw_font_state(doc).font_warning)
            pdfw_report_error(doc, PDFW_ERR_SEQUENCE, "%s", encoding);
        r.failed = true;
        return r;
    }
    const int loaded = pdfw_load_encoding_file(doc, *file, encoding);
    if (loaded < 0) {
        r.failed = true;
        return r;
    }
    r.key = loaded;
    return r;
}

// Tries the sources for `name` in `key`: 1 loaded into `rec`. The first
// round looks only at resources already defined and at installed fonts; the
// second lets the lookups read the resource file.
int load_from_sources(PdfwDoc* doc, PdfwFont& rec, std::string_view name, int32_t key, int embed)
{
    if (pdfw_font_load_core(rec, name, key))
        return 1;
    PdfwGlyphNames scratch{};
    const PdfwGlyphNames* names = slot_names(doc, key, scratch);
    for (bool read_file : {false, true}) {
        PdfwFontReports reports;
        if (const std::string* afm = pdfw_find_resource(doc, "FontAFM", name, read_file)) {
            const int ok = pdfw_font_load_afm(rec, name, key, names, *afm, reports);
            pass_reports(doc, reports);
            if (ok)
                return 1;
        }
        reports.clear();
        if (const std::string* pfm = pdfw_find_resource(doc, "FontPFM", name, read_file)) {
            const int ok = pdfw_font_load_pfm(rec, name, key, *pfm, reports);
            pass_reports(doc, reports);
            if (ok)
                return 1;
        }
        reports.clear();
        if (!read_file) {
            const int ok = pdfw_font_load_truetype(doc, rec, name, key, nullptr, embed, reports);
            pass_reports(doc, reports);
            if (ok)
                return 1;
            reports.clear();
        }
        if (const std::string* outline = pdfw_find_resource(doc, "FontOutline", name, read_file)) {
            // A Type 1 outline goes with AFM or PFM metrics; only sfnt files load here.
            if (pdfw_font_file_is_sfnt(*outline)) {
                const int ok =
                    pdfw_font_load_truetype(doc, rec, name, key, outline, embed, reports);
                pass_reports(doc, reports);
                if (ok)
                    return 1;
            }
        }
    }
    return 0;
}

// An embedded font file whose CFF outlines are CID-keyed is written without
// its program (an installed face becomes a CID font instead): the record is
// kept, not embedded, and a warning recorded.
int settle_embedding(PdfwDoc* doc, const PdfwFont& rec, int embed)
{
    if (embed == 1 && rec.font_type == kPdfwFontOpenTypeCff && rec.cid_keyed_cff && !rec.host) {
        pdfw_note_error(doc,
                        PdfwError{PDFW_ERR_LIMIT,
                                  rec.name + ": CID-keyed CFF outlines are not embedded", false});
        return 0;
    }
    return embed;
}

// Reads and checks the font program of an embedded font: false when the
// font has none. A program that cannot be read or is not a sound PFA or PFB
// file is reported (code 11) before anything of the font is written.
bool attach_program(PdfwDoc* doc, PdfwFont& rec, std::string_view name)
{
    const std::string* outline = pdfw_find_resource(doc, "FontOutline", name, true);
    if (outline == nullptr)
        return false;
    std::string detail;
    if (pdfw_fontfile_load(*outline, rec.type1_program, detail) != 1)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "%s: %s", *outline, detail);
    rec.outline_file = *outline;
    return true;
}

// The face `face` found as `face_name`, as a font for Unicode text: the
// record already made for it, or a new embedded Identity-H record; -1 when
// the face cannot be loaded or embedded.
int unicode_font(PdfwDoc* doc, const PdfwHostFace& face, std::string_view face_name)
{
    auto& fonts = pdfw_font_state(doc).fonts;
    for (size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i].unicode_text && fonts[i].host == face.font)
            return static_cast<int>(i);
    PdfwFont rec;
    PdfwFontReports reports;
    const int ok = pdfw_font_load_host(doc, rec, face_name, 1, reports);
    pass_reports(doc, reports);
    if (!ok)
        return -1;
    rec.outline_file.clear();
    rec.unicode_text = true;
    rec.embed = 1;
    pdfw_font_table_grow(doc);
    rec.object_id = pdfw_obj_alloc_id(doc);
    fonts.push_back(std::move(rec));
    return static_cast<int>(fonts.size() - 1);
}

// pdfw_findfont_host's lookup after its checks.
// The name a font loads by: cut to the longest font name, a multiple-master
// instance by its base font; none when such an instance is to be embedded.
std::optional<std::string> load_name(std::string_view name, int embed)
{
    std::string working(name.substr(0, kPdfwFontNameMax));
    const size_t mm = working.find("MM_");
    if (mm != std::string::npos) {
        if (embed == 1)
            return std::nullopt;
        working.resize(mm + 2);
    }
    return working;
}

int find_host_font(PdfwDoc* doc, std::string_view name, int embed)
{
    for (size_t i = 0; i < pdfw_font_state(doc).fonts.size(); ++i)
        if (pdfw_font_state(doc).fonts[i].name == name &&
            !pdfw_font_state(doc).fonts[i].unicode_text)
            return static_cast<int>(i);
    const std::optional<std::string> loaded = load_name(name, embed);
    if (!loaded)
        return -1;
    const std::string& working = *loaded;
    PdfwFont rec;
    PdfwFontReports reports;
    const int ok = pdfw_font_load_host(doc, rec, working, embed, reports);
    pass_reports(doc, reports);
    if (!ok)
        return -1;
    rec.name = std::string(name);
    rec.outline_file.clear();
    pdfw_font_table_grow(doc);
    rec.object_id = pdfw_obj_alloc_id(doc);
    rec.embed = settle_embedding(doc, rec, embed);
    pdfw_font_state(doc).fonts.push_back(std::move(rec));
    return static_cast<int>(pdfw_font_state(doc).fonts.size() - 1);
}

int find_font(PdfwDoc* doc, std::string_view name, std::string_view encoding, int embed)
{
    const KeyResult settled = settle_encoding(doc, name, encoding, embed);
    if (settled.failed)
        return -1;
    if (settled.cjk_index >= 0)
        return doc->compatibility == 12 ? -1 : settled.cjk_index;
    const int32_t key = settled.key;

    auto& font_state = pdfw_font_state(doc);
    for (size_t i = 0; i < font_state.fonts.size(); ++i) {
        const PdfwFont& f = font_state.fonts[i];
        if (f.name == name && (f.encoding_key == key || f.request_key == key) && !f.unicode_text)
            return static_cast<int>(i);
    }

    const std::optional<std::string> loaded = load_name(name, embed);
    if (!loaded)
        return -1;
    std::string working = *loaded;

    PdfwFont rec;
    pdfw_font_record_defaults(rec);
    if (!load_from_sources(doc, rec, working, key, embed)) {
        if (font_state.font_warning)
            pdfw_report_error(doc, PDFW_ERR_SEQUENCE, "%s", name);
        return -1;
    }
    // A multiple-master instance, loaded by its base font, keeps its own name.
    if (working.size() < std::min(name.size(), kPdfwFontNameMax))
        rec.name = std::string(name);

    rec.outline_file.clear();
    if (embed == 1) {
        if (rec.font_type < kPdfwFontType1 || rec.font_type > kPdfwFontMultipleMaster)
            return -1;
        const bool sfnt =
            rec.font_type == kPdfwFontTrueType || rec.font_type == kPdfwFontOpenTypeCff;
        if (sfnt ? !rec.font_file : !attach_program(doc, rec, working))
            return -1;
    }
    pdfw_font_table_grow(doc);
    rec.object_id = pdfw_obj_alloc_id(doc);
    rec.embed = settle_embedding(doc, rec, embed);
    rec.request_key = key;
    font_state.fonts.push_back(std::move(rec));
    return static_cast<int>(font_state.fonts.size() - 1);
}

}  // namespace

void pdfw_font_table_grow(PdfwDoc* doc)
{
    auto& font_state = pdfw_font_state(doc);
    if (font_state.fonts.size() < font_state.fonts.capacity())
        return;
    font_state.fonts.reserve(font_state.fonts.capacity() < kPdfwFontTableCapacity
                                 ? kPdfwFontTableCapacity
                                 : font_state.fonts.capacity() * 2);
}

void pdfw_font_layer_hooks(PdfwLayerHooks& layers)
{
    layers.font_table_init = pdfw_font_table_init;
    layers.font_table_free = pdfw_font_table_free;
    layers.font_write_resources = pdfw_font_write_resources;
    layers.font_write_all = pdfw_font_write_all;
}

void pdfw_font_table_init(PdfwDoc* doc)
{
    auto& font_state = pdfw_font_state(doc);
    font_state.fonts = PdfwTable<PdfwFont>(PdfwDocAllocator<PdfwFont>(doc));
    font_state.fonts.reserve(kPdfwFontTableCapacity);
    font_state.encodings = PdfwTable<PdfwEncoding>(PdfwDocAllocator<PdfwEncoding>(doc));
}

void pdfw_font_table_free(PdfwDoc* doc)
{
    pdfw_font_state(doc).fonts = PdfwTable<PdfwFont>(PdfwDocAllocator<PdfwFont>(doc));
    pdfw_font_state(doc).encodings = PdfwTable<PdfwEncoding>(PdfwDocAllocator<PdfwEncoding>(doc));
}

int pdfw_font_find_cjk(PdfwDoc* doc, std::string_view font_name, std::string_view cmap_name)
{
    auto& font_state = pdfw_font_state(doc);
    for (size_t i = 0; i < font_state.fonts.size(); ++i) {
        const PdfwFont& f = font_state.fonts[i];
        if (f.encoding_key == -2 && f.name == font_name && f.encoding_name == cmap_name)
            return static_cast<int>(i);
    }
    PdfwFont rec;
    pdfw_font_record_defaults(rec);
    PdfwFontReports reports;
    if (!pdfw_font_load_cjk(rec, font_name, cmap_name, doc->compatibility, reports)) {
        // A CMap that does not fit the font is the caller's mistake: it is
        // recorded, and the request goes on with the other encoding sources.
        for (const PdfwFontReport& r : reports)
            pdfw_note_error(doc, PdfwError{PDFW_ERR_ARGUMENT, r.message + ": " + r.detail, false});
        return -1;
    }
    pdfw_font_table_grow(doc);
    rec.name = std::string(font_name);
    rec.encoding_name = std::string(cmap_name);
    rec.encoding_key = -2;
    rec.embed = 0;
    rec.object_id = pdfw_obj_alloc_id(doc);
    font_state.fonts.push_back(std::move(rec));
    return static_cast<int>(font_state.fonts.size() - 1);
}

int pdfw_findfont(PdfwDoc* doc, const char* name, const char* encoding, int embed)
{
    return pdfw_guard(doc, -1, -1, [&] {
        pdfw_scope_check(doc, kFindFontScope, "pdfw_findfont");
        if (name == nullptr || *name == 0 || encoding == nullptr || *encoding == 0 || embed < 0 ||
            embed > 1)
            return -1;
        return find_font(doc, name, encoding, embed);
    });
}

int pdfw_findfont_host(PdfwDoc* doc, const char* face, int embed)
{
    return pdfw_guard(doc, -1, -1, [&]() -> int {
        pdfw_scope_check(doc, kFindFontScope, "pdfw_findfont_host");
        if (face == nullptr || *face == 0 || embed < 0 || embed > 1)
            return -1;
        return find_host_font(doc, face, embed);
    });
}

int pdfw_findfont_host_unicode(PdfwDoc* doc, const char* face)
{
    return pdfw_guard(doc, -1, -1, [&]() -> int {
        pdfw_scope_check(doc, kFindFontScope, "pdfw_findfont_host_unicode");
        if (face == nullptr || *face == 0)
            return -1;
        std::string error;
        const PdfwHostFacePtr found = pdfw_host_face_open(face, error);
        // A symbol face maps no Unicode text: it stays a simple font.
        if (!found || !found->font->cmap || found->font->cmap->encoding_id == 0)
            return -1;
        if (pdfw_sfnt_embeddable(*found->font))
            return unicode_font(doc, *found, face);
        // A CJK face whose licence forbids embedding: the font over the
        // predefined CMap of its character set.
        if (!pdfw_host_charset_is_cjk(found->charset))
            return -1;
        return find_host_font(doc, face, 0);
    });
}

int pdfw_host_face_is_cjk(PdfwDoc* doc, const char* face)
{
    return pdfw_guard(doc, -1, -1, [&]() -> int {
        if (face == nullptr || *face == 0)
            return -1;
        std::string error;
        const PdfwHostFacePtr found = pdfw_host_face_open(face, error);
        if (!found)
            return -1;
        return pdfw_host_charset_is_cjk(found->charset) ? 1 : 0;
    });
}

int pdfw_findfont_unicode(PdfwDoc* doc, const char* text)
{
    return pdfw_guard(doc, -1, -1, [&]() -> int {
        pdfw_scope_check(doc, kFindFontScope, "pdfw_findfont_unicode");
        if (text == nullptr)
            return -1;
        const std::string_view utf8(text);
        std::u32string chars;
        for (size_t at = 0; at < utf8.size();) {
            const std::optional<uint32_t> c = pdfw_utf8_next(utf8, at);
            if (!c) {
                ++at;
            } else if (*c >= 0x20) {
                chars += static_cast<char32_t>(*c);
            }
        }
        if (chars.empty())
            return -1;
        std::string face_name;
        const PdfwHostFacePtr face = pdfw_host_face_covering(chars, face_name);
        if (!face)
            return -1;
        return unicode_font(doc, *face, face_name);
    });
}

int pdfw_font_shows_unicode(PdfwDoc* doc, int font)
{
    return pdfw_guard(doc, 0, 0, [&]() -> int {
        const auto& fonts = pdfw_font_state(doc).fonts;
        if (font < 0 || static_cast<size_t>(font) >= fonts.size())
            return 0;
        return pdfw_font_cid_kind(fonts[static_cast<size_t>(font)]) != PdfwCidKind::none ? 1 : 0;
    });
}

int pdfw_font_has_char(PdfwDoc* doc, int font, uint32_t code_point)
{
    return pdfw_guard(doc, 0, 0, [&]() -> int {
        const auto& fonts = pdfw_font_state(doc).fonts;
        if (font < 0 || static_cast<size_t>(font) >= fonts.size())
            return 0;
        return pdfw_font_maps_char(fonts[static_cast<size_t>(font)], code_point) ? 1 : 0;
    });
}

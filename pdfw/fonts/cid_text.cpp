/*
 * Turns the bytes given to a show operator into characters, into the codes written to the content
 * stream, and into advances for installed TrueType and CFF faces. pdfw_font_cid_kind picks how a
 * font is shown. pdfw_font_text_chars decodes text as UTF-16BE, as the charset's code page through
 * iconv, or through a builtin single-byte encoding. For Identity-H, pdfw_font_show_bytes gives
 * each new glyph a CID and appends it to rec.cid_glyphs, cid_unicode and cid_codes, which stay
 * index-aligned and which the CID font writer reads for widths, subset and ToUnicode map;
 * cid_of_glyph and cid_of_missing keep a glyph or character from getting two CIDs. For a
 * predefined CMap it records the code-page codes shown in rec.code_page_chars.
 */
#include "pdfw/fonts/cid_text.h"

#include <iconv.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "pdfw/fonts/encodings.h"
#include "pdfw/pdfw_unicode.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Maps the four supported charset values to iconv code page names; any other charset has none.
const char* code_page(uint8_t charset)
{
    switch (charset) {
    case 128:
        return "CP932";
    case 129:
        return "CP949";
    case 134:
        return "GBK";
    case 136:
        return "BIG5";
    default:
        return nullptr;
    }
}

struct IconvCloser {
    // Lets unique_ptr close the iconv descriptor when an Iconv goes out of scope.
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using Iconv = std::unique_ptr<void, IconvCloser>;

Iconv open_iconv(const char* to, const char* from)
{
    iconv_t cd = iconv_open(to, from);
    // iconv_open reports failure with (iconv_t)-1, turned here into an empty handle.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    return Iconv(cd);
}

// Converts one unit at a time so that a bad byte costs one U+FFFD.
std::u32string decode_code_page(const char* page, std::string_view bytes)
{
    std::u32string out;
    Iconv cd = open_iconv("UTF-32LE", page);
    if (!cd) {
        // Without a converter every byte becomes U+FFFD.
        out.assign(bytes.size(), kReplacement);
        return out;
    }
    char* in = const_cast<char*>(bytes.data());
    size_t left = bytes.size();
    while (left > 0) {
        uint8_t unit[4] = {};
        char* o = reinterpret_cast<char*>(unit);
        size_t room = sizeof unit;
        size_t take = 1;
        size_t done = static_cast<size_t>(-1);
        // Tries one byte, then two; an attempt counts only if all its input was consumed. The loop
        // increments take once more after a success, so take - 1 is the number of bytes used: a
        // two-byte code fails at take 1, succeeds at take 2 and leaves take at 3.
        for (; take <= 2 && take <= left && done == static_cast<size_t>(-1); ++take) {
            char* p = in;
            size_t n = take;
            o = reinterpret_cast<char*>(unit);
            room = sizeof unit;
            // Resets the converter's state before each attempt so a failed one-byte try does not
            // carry over.
            iconv(static_cast<iconv_t>(cd.get()), nullptr, nullptr, nullptr, nullptr);
            done = iconv(static_cast<iconv_t>(cd.get()), &p, &n, &o, &room);
            if (done != static_cast<size_t>(-1) && n != 0)
                done = static_cast<size_t>(-1);
        }
        // A success must fill all four output bytes, exactly one UTF-32 character; otherwise one
        // byte becomes U+FFFD and decoding resumes at the next byte.
        if (done == static_cast<size_t>(-1) || room != 0) {
            out += kReplacement;
            ++in;
            --left;
            continue;
        }
        const size_t used = take - 1;
        out += static_cast<char32_t>(unit[0] | unit[1] << 8 | unit[2] << 16 | unit[3] << 24);
        in += used;
        left -= used;
    }
    return out;
}

// The characters in the code page, '?' for those it lacks; the code of
// each character encoded is recorded in `shown` with the character.
std::string encode_code_page(const char* page, const std::u32string& chars,
                             std::map<uint16_t, uint32_t>& shown)
{
    std::string out;
    Iconv cd = open_iconv(page, "UTF-32LE");
    for (char32_t c : chars) {
        uint8_t unit[4] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                           static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 24)};
        char buf[8];
        char* in = reinterpret_cast<char*>(unit);
        size_t n = sizeof unit;
        char* o = buf;
        size_t room = sizeof buf;
        // U+FFFD, a missing converter and a character iconv rejects all become '?'.
        if (c != kReplacement && cd &&
            iconv(static_cast<iconv_t>(cd.get()), &in, &n, &o, &room) != static_cast<size_t>(-1)) {
            const auto length = static_cast<size_t>(o - buf);
            out.append(buf, length);
            // Only one- or two-byte results are recorded; emplace keeps the first character seen
            // for a code, and character 0 is never recorded.
            if (length == 1 || length == 2) {
                uint16_t code = static_cast<uint8_t>(buf[0]);
                if (length == 2)
                    code = static_cast<uint16_t>(code << 8 | static_cast<uint8_t>(buf[1]));
                if (c != 0)
                    shown.emplace(code, c);
            }
        } else {
            out += '?';
        }
    }
    return out;
}

// The text after its FE FF mark; an unpaired surrogate gives U+FFFD.
std::u32string decode_utf16be(std::string_view bytes)
{
    std::u32string out;
    // Starts past the two mark bytes; a trailing odd byte is ignored.
    for (size_t at = 2; at + 1 < bytes.size();) {
        const std::optional<uint32_t> c = pdfw_utf16_next(bytes, at);
        if (!c) {
            out += kReplacement;
            at += 2;
            continue;
        }
        out += static_cast<char32_t>(*c);
    }
    return out;
}

bool is_utf16(std::string_view bytes)
{
    return bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFE &&
        static_cast<uint8_t>(bytes[1]) == 0xFF;
}

uint16_t glyph_of(const PdfwFont& rec, uint32_t c) { return pdfw_sfnt_glyph_for(*rec.host, c); }

// The code of a glyph shown for the first time (`g` 0: a character the face
// lacks); none when no code is left.
std::optional<uint16_t> new_code(PdfwFont& rec, uint16_t g)
{
    const PdfwHostFont& face = *rec.host;
    // For TrueType the next CID is the current count of rec.cid_glyphs, so a glyph's CID equals
    // its index; once the count reaches 0xFFFF no code is given.
    if (rec.font_type != kPdfwFontOpenTypeCff) {
        if (rec.cid_glyphs.size() >= 0xFFFF)
            return std::nullopt;
        return static_cast<uint16_t>(rec.cid_glyphs.size());
    }
    if (g != 0) {
        // Name-keyed CFF uses the glyph id as CID; CID-keyed CFF uses the CID the program gives
        // the glyph, none if it is outside the table or 0.
        if (!face.cff_cid_keyed)
            return g;
        if (g >= face.cff_cids.size() || face.cff_cids[g] == 0)
            return std::nullopt;
        return face.cff_cids[g];
    }
    // Characters the face lacks get spare codes above every glyph id and every CID of the program,
    // the start computed once: with 500 glyphs and a largest CID of 620 the first spare is 621,
    // then 622 and on.
    if (rec.cid_spare_code == 0) {
        uint32_t last = face.maxp.num_glyphs > 0 ? face.maxp.num_glyphs - 1u : 0u;
        for (uint16_t cid : face.cff_cids)
            last = std::max<uint32_t>(last, cid);
        rec.cid_spare_code = last + 1;
    }
    if (rec.cid_spare_code > 0xFFFF)
        return std::nullopt;
    return static_cast<uint16_t>(rec.cid_spare_code++);
}

}  // namespace

PdfwCidKind pdfw_font_cid_kind(const PdfwFont& rec)
{
    // Only TrueType or CFF faces with a host face can be CID fonts.
    if (!rec.host || (rec.font_type != kPdfwFontTrueType && rec.font_type != kPdfwFontOpenTypeCff))
        return PdfwCidKind::none;
    // CID-keyed CFF outlines cannot be a simple font's program.
    const bool embedded = rec.embed == 1 && (rec.cjk || rec.cid_keyed_cff);
    // Unicode text, or embedding a CJK or CID-keyed CFF face, needs Identity-H; a CJK face
    // otherwise uses its predefined CMap.
    if (rec.unicode_text || embedded)
        return PdfwCidKind::identity;
    return rec.cjk ? PdfwCidKind::predefined : PdfwCidKind::none;
}

std::u32string pdfw_font_text_chars(const PdfwFont& rec, std::string_view bytes)
{
    if (is_utf16(bytes))
        return decode_utf16be(bytes);
    // Code-page decoding applies only to CJK faces with one of the four charsets.
    if (const char* page = code_page(rec.charset); page != nullptr && rec.cjk)
        return decode_code_page(page, bytes);
    std::u32string out;
    for (char b : bytes) {
        const uint16_t u = pdfw_builtin_encoding_unicode(0, static_cast<uint8_t>(b));
        // A byte the builtin encoding lacks gives U+FFFD, but byte 0 stays NUL.
        out += u != 0 ? char32_t{u} : (b == 0 ? U'\0' : kReplacement);
    }
    return out;
}

std::string pdfw_font_show_bytes(PdfwFont& rec, std::string_view bytes)
{
    const PdfwCidKind kind = pdfw_font_cid_kind(rec);
    if (kind == PdfwCidKind::predefined) {
        const char* page = code_page(rec.charset);
        // Text already in the code page passes through unchanged; it is decoded and re-encoded
        // only to record its codes for the ToUnicode map.
        if (!is_utf16(bytes)) {
            encode_code_page(page, decode_code_page(page, bytes), rec.code_page_chars);
            return std::string(bytes);
        }
        return encode_code_page(page, decode_utf16be(bytes), rec.code_page_chars);
    }
    // Seeds slot 0 with glyph 0, character 0 and CID 0 so .notdef holds index 0 before any glyph
    // is added.
    if (rec.cid_glyphs.empty()) {
        rec.cid_glyphs.push_back(0);
        rec.cid_unicode.push_back(0);
        rec.cid_codes.push_back(0);
        rec.cid_of_glyph.emplace(0, 0);
    }
    std::string out;
    for (char32_t c : pdfw_font_text_chars(rec, bytes)) {
        const uint16_t g = glyph_of(rec, c);
        uint16_t cid = 0;
        if (c != 0) {
            auto& cids = rec.cid_of_glyph;
            auto& missing = rec.cid_of_missing;
            // Glyphs the face has are looked up by glyph id, missing ones by character, so each
            // missing character keeps its own CID and its own ToUnicode entry.
            const auto it = g != 0 ? cids.find(g) : cids.end();
            const auto it_missing = g == 0 ? missing.find(c) : missing.end();
            if (g != 0 && it != cids.end()) {
                cid = it->second;
            } else if (g == 0 && it_missing != missing.end()) {
                cid = it_missing->second;
            } else if (const std::optional<uint16_t> code = new_code(rec, g)) {
                cid = *code;
                rec.cid_glyphs.push_back(g);
                rec.cid_unicode.push_back(c);
                rec.cid_codes.push_back(cid);
                if (g != 0) {
                    cids.emplace(g, cid);
                } else {
                    missing.emplace(c, cid);
                }
            }
        }
        // Each CID goes out as two bytes, high byte first.
        out += static_cast<char>(cid >> 8);
        out += static_cast<char>(cid & 0xFF);
    }
    return out;
}

PdfwTextMeasure pdfw_font_measure(const PdfwFont& rec, std::string_view bytes)
{
    PdfwTextMeasure m;
    const std::u32string chars = pdfw_font_text_chars(rec, bytes);
    // Spaces are counted only for a predefined CMap, where a space is the single-byte code 32;
    // Identity-H codes are two bytes.
    const bool single_byte_spaces = pdfw_font_cid_kind(rec) == PdfwCidKind::predefined;
    for (char32_t c : chars) {
        m.units += pdfw_sfnt_width(*rec.host, glyph_of(rec, c));
        ++m.codes;
        if (single_byte_spaces && c == U' ')
            ++m.spaces;
    }
    return m;
}

bool pdfw_font_maps_char(const PdfwFont& rec, uint32_t code_point)
{
    // A record with no host face maps no character.
    return rec.host && glyph_of(rec, code_point) != 0;
}

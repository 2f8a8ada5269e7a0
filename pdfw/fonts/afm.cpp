/*
 * Parses Adobe Font Metrics text into a PdfwFontMetrics record and builds its 256-entry width
 * table from the parsed characters. One PdfwAfmReader cursor is shared by the tokenizer and both
 * part parsers, and the first error stored in it stops every later read. pdfw_afm_parse runs the
 * global part, reads the character count, parses the character metrics, then skims kerning and
 * composite sections until "EndFontMetrics". pdfw_font_load_afm_data wraps that parse with the
 * name checks, the encoding key, the widths and the descriptor flags, and on failure adds a report
 * and resets the record. pdfw_font_load_afm reads the file's bytes first.
 */
#include "pdfw/fonts/afm.h"

#include <array>
#include <charconv>
#include <cmath>
#include <unordered_map>

#include "pdfw/core/whole_file.h"

namespace {

// Must stay in the same order as the Keyword enum: pdfw_afm_keyword returns the position in this
// table and the parsers compare it with enum values.
constexpr std::array<std::string_view, kPdfwAfmKeywordCount> kKeywords = {
    "Ascender",
    "B",
    "C",
    "CC",
    "CapHeight",
    "CharWidth",
    "Characters",
    "CharacterSet",
    "Comment",
    "Descender",
    "EncodingScheme",
    "EndCharMetrics",
    "EndComposites",
    "EndFontMetrics",
    "EndKernData",
    "EndKernPairs",
    "EndTrackKern",
    "FamilyName",
    "FontBBox",
    "FontName",
    "FullName",
    "IsFixedPitch",
    "ItalicAngle",
    "KP",
    "KPX",
    "L",
    "N",
    "Notice",
    "PCC",
    "StartCharMetrics",
    "StartComposites",
    "StartFontMetrics",
    "StartKernData",
    "StartKernPairs",
    "StartTrackKern",
    "StdHW",
    "StdVW",
    "TrackKern",
    "UnderlinePosition",
    "UnderlineThickness",
    "Version",
    "W",
    "WX",
    "Weight",
    "XHeight",
};

// kUnknown is 45, one past the last table entry, which is what pdfw_afm_keyword returns for an
// unmatched token.
enum Keyword {
    kAscender,
    kB,
    kC,
    kCC,
    kCapHeight,
    kCharWidth,
    kCharacters,
    kCharacterSet,
    kComment,
    kDescender,
    kEncodingScheme,
    kEndCharMetrics,
    kEndComposites,
    kEndFontMetrics,
    kEndKernData,
    kEndKernPairs,
    kEndTrackKern,
    kFamilyName,
    kFontBBox,
    kFontName,
    kFullName,
    kIsFixedPitch,
    kItalicAngle,
    kKP,
    kKPX,
    kL,
    kN,
    kNotice,
    kPCC,
    kStartCharMetrics,
    kStartComposites,
    kStartFontMetrics,
    kStartKernData,
    kStartKernPairs,
    kStartTrackKern,
    kStdHW,
    kStdVW,
    kTrackKern,
    kUnderlinePosition,
    kUnderlineThickness,
    kVersion,
    kW,
    kWX,
    kWeight,
    kXHeight,
    kUnknown,
};

// Skipped before a token starts. A comma is only skipped here, so "a,b" stays one token.
bool is_separator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';';
}
// A colon ends a token but is not a separator, so pdfw_afm_token can treat it specially.
bool ends_token(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ':' || c == ';';
}

// Keeps only the first error, tagged with the byte position the reader had reached. It always
// returns false so callers can return its result directly.
bool fail(PdfwAfmReader& r, std::string_view what)
{
    if (r.error.empty())
        r.error = std::string(what) + " at byte " + std::to_string(r.pos);
    return false;
}

// The longest decimal prefix of a token, as a real within the number limit.
bool parse_number(std::string_view tok, double& out)
{
    // std::from_chars rejects a leading '+', so it is dropped here: "+250" reads as 250.
    if (!tok.empty() && tok.front() == '+')
        tok.remove_prefix(1);
    double value = 0;
    const auto res =
        std::from_chars(tok.data(), tok.data() + tok.size(), value, std::chars_format::general);
    // Trailing characters are not checked: "12pt" gives 12. Infinities, NaN and magnitudes above
    // 16777216 are rejected, so "1e9" fails.
    if (res.ec != std::errc() || !std::isfinite(value) || std::fabs(value) > kPdfwAfmNumberLimit)
        return false;
    out = value;
    return true;
}

// Reads the next token as a number. -2 at end of file, -3 when malformed.
int next_number(PdfwAfmReader& r, double& out)
{
    std::string tok;
    // The token reader returning false with no error stored means the data ran out.
    if (!pdfw_afm_token(r, tok))
        return r.error.empty() ? kPdfwAfmEof : kPdfwAfmMalformed;
    if (!parse_number(tok, out)) {
        // Only the first 32 characters of the bad token go into the message.
        fail(r, "bad number \"" + tok.substr(0, 32) + "\"");
        return kPdfwAfmMalformed;
    }
    return 0;
}

int next_int(PdfwAfmReader& r, std::int32_t& out)
{
    double value = 0;
    const int res = next_number(r, value);
    if (res == 0)
        out = static_cast<std::int32_t>(std::trunc(value));
    return res;
}

int next_token(PdfwAfmReader& r, std::string& tok)
{
    if (pdfw_afm_token(r, tok))
        return 0;
    return r.error.empty() ? kPdfwAfmEof : kPdfwAfmMalformed;
}

// Only a too-long line fails. At the end of the data this yields an empty line and 0.
int skip_line(PdfwAfmReader& r, std::string& scratch)
{
    return pdfw_afm_line_rest(r, scratch) ? 0 : kPdfwAfmMalformed;
}

// StdVW used when the file gives none, picked by an exact match on the Weight line. Any other
// text, including an empty one, gives 109.
std::int32_t stdvw_for_weight(std::string_view weight)
{
    if (weight == "Light")
        return 71;
    if (weight == "SemiBold")
        return 135;
    if (weight == "Bold")
        return 165;
    if (weight == "ExtraBold")
        return 201;
    if (weight == "Black")
        return 241;
    return 109;
}

// Reads over the tokens of a kerning or composite section up to one of its
// end keywords. 0 at the end of the section, 1 at "EndFontMetrics", else the
// failure.
int skip_section(PdfwAfmReader& r, int end1, int end2)
{
    std::string tok;
    if (int res = next_token(r, tok))
        return res;  // the count
    // Entries between the start and end keywords are discarded token by token, and only the end
    // keywords are acted on.
    for (;;) {
        if (int res = next_token(r, tok))
            return res;
        const int key = pdfw_afm_keyword(tok);
        if (key == kEndFontMetrics)
            return 1;
        // For composites both arguments are "EndComposites".
        if (key == end1 || key == end2)
            return 0;
    }
}

}  // namespace

// A colon at the start of a token is returned as the token ":". A colon right after a token is
// consumed with it, so "Comment:" yields "Comment".
bool pdfw_afm_token(PdfwAfmReader& r, std::string& token)
{
    token.clear();
    // A stored error makes every later read fail at once.
    if (!r.error.empty())
        return false;
    const std::string_view d = r.data;
    while (r.pos < d.size() && is_separator(d[r.pos]))
        ++r.pos;
    if (r.pos >= d.size())
        return false;
    if (d[r.pos] == ':') {
        ++r.pos;
        token = ":";
        return true;
    }
    const std::size_t start = r.pos;
    while (r.pos < d.size() && !ends_token(d[r.pos]))
        ++r.pos;
    // The position is left past the oversized token when the error is stored.
    if (r.pos - start > kPdfwAfmMaxToken)
        return fail(r, "token too long");
    token.assign(d.substr(start, r.pos - start));
    if (r.pos < d.size() && d[r.pos] == ':')
        ++r.pos;
    return true;
}

// The line end is not consumed; the next token read skips it as a separator.
bool pdfw_afm_line_rest(PdfwAfmReader& r, std::string& line)
{
    line.clear();
    if (!r.error.empty())
        return false;
    const std::string_view d = r.data;
    while (r.pos < d.size() && (d[r.pos] == ' ' || d[r.pos] == '\t'))
        ++r.pos;
    const std::size_t start = r.pos;
    while (r.pos < d.size() && d[r.pos] != '\r' && d[r.pos] != '\n')
        ++r.pos;
    if (r.pos - start > kPdfwAfmMaxToken)
        return fail(r, "line too long");
    line.assign(d.substr(start, r.pos - start));
    return true;
}

// Linear, exact and case-sensitive comparison over the 45 keywords.
int pdfw_afm_keyword(std::string_view token)
{
    for (int i = 0; i < kPdfwAfmKeywordCount; ++i)
        if (kKeywords[i] == token)
            return i;
    return kUnknown;
}

// Reads keyword and value pairs until "StartCharMetrics", "EndFontMetrics", the end of the data or
// an error. An unknown keyword only sets a flag, so its value tokens are then looked up as
// keywords themselves.
int pdfw_afm_parse_globals(PdfwAfmReader& r, PdfwFontMetrics& rec)
{
    std::string tok, weight;
    bool unknown = false;
    // Runs on every exit. StdVW is filled from the Weight line only while std_vw is still 0.
    auto end = [&](int result) {
        if (rec.std_vw == 0)
            rec.std_vw = stdvw_for_weight(weight);
        return result;
    };
    for (;;) {
        if (int res = next_token(r, tok))
            return end(res);
        int res = 0;
        double real = 0;
        switch (pdfw_afm_keyword(tok)) {
        case kAscender:
            res = next_int(r, rec.ascender);
            break;
        case kCapHeight:
            res = next_int(r, rec.cap_height);
            break;
        case kDescender:
            res = next_int(r, rec.descender);
            break;
        case kXHeight:
            res = next_int(r, rec.x_height);
            break;
        case kStdHW:
            res = next_int(r, rec.std_hw);
            break;
        case kStdVW:
            res = next_int(r, rec.std_vw);
            break;
        case kUnderlinePosition:
            res = next_int(r, rec.underline_position);
            break;
        case kUnderlineThickness:
            res = next_int(r, rec.underline_thickness);
            break;
        // Two operands are read and dropped; the keyword alone marks the font as fixed pitch.
        case kCharWidth:
            if (!(res = next_token(r, tok)))
                res = next_token(r, tok);
            rec.fixed_pitch = 1;
            break;
        case kCharacters:
        case kCharacterSet:
        case kStartFontMetrics:
            res = next_token(r, tok);
            break;
        case kComment:
        case kFullName:
        case kNotice:
        case kVersion:
            res = skip_line(r, tok);
            break;
        case kEncodingScheme:
            // "StandardEncoding" is stored as "AdobeStandardEncoding"; any other name is kept as
            // read.
            if (!(res = next_token(r, tok)))
                rec.encoding_name = tok == "StandardEncoding" ? "AdobeStandardEncoding" : tok;
            break;
        case kFamilyName:
            // The size test requires text before the suffix: "Foo MM" counts as a multiple master,
            // while " MM" alone does not.
            if (!(res = skip_line(r, tok)) && tok.size() > 3 && tok.ends_with(" MM"))
                rec.font_type = kPdfwFontMultipleMaster;
            break;
        case kFontBBox:
            // A failed value stops the loop, and entries already read stay set.
            for (float& v : rec.font_bbox) {
                if ((res = next_number(r, real)))
                    break;
                v = static_cast<float>(real);
            }
            break;
        case kFontName:
            if (!(res = next_token(r, tok)))
                rec.name = tok;
            break;
        case kIsFixedPitch:
            // Any value other than exactly "false" counts as fixed pitch.
            if (!(res = next_token(r, tok)))
                rec.fixed_pitch = tok == "false" ? 0 : 1;
            break;
        case kItalicAngle:
            if (!(res = next_number(r, real)))
                rec.italic_angle = static_cast<float>(real);
            break;
        case kWeight:
            // Kept for the end lambda, which chooses the default StdVW from it.
            res = skip_line(r, weight);
            break;
        case kStartCharMetrics:
            // The character count after the keyword is left for the caller to read.
            return end(unknown ? kPdfwAfmPartUnknown : kPdfwAfmPartDone);
        case kEndFontMetrics:
            return end(kPdfwAfmEndFont);
        default:
            unknown = true;
            break;
        }
        if (res)
            return end(res);
    }
}

int pdfw_afm_parse_char_metrics(PdfwAfmReader& r, PdfwFontMetrics& rec, std::int32_t count)
{
    auto& chars = rec.char_metrics;
    chars.clear();
    // Index into chars of the record that "C" last started.
    std::int64_t current = -1;  // no "C" yet
    std::int32_t seen = 0;
    bool unknown = false;
    std::string tok, tok2;
    // The record values go to; before the first "C" the first record, which
    // exists only when the count allows one.
    auto target = [&]() -> PdfwAfmCharMetric* {
        if (current >= 0)
            return &chars[static_cast<std::size_t>(current)];
        if (count <= 0)
            return nullptr;
        if (chars.empty())
            chars.emplace_back();
        return &chars[0];
    };
    for (;;) {
        if (int res = next_token(r, tok))
            return res;
        int res = 0;
        switch (pdfw_afm_keyword(tok)) {
        case kC: {
            // A "C" beyond the declared count stops the part. The caller treats this as a failure.
            if (seen >= count)
                return kPdfwAfmPartUnknown;
            ++seen;
            // A record made by target() before the first "C" is taken over by it. So "WX 250 ; C
            // 32 ; N space" yields one record with code 32, width 250 and name "space".
            if (current < 0 && !chars.empty()) {
                current = 0;
            } else {
                chars.emplace_back();
                current = static_cast<std::int64_t>(chars.size()) - 1;
            }
            res = next_int(r, chars[static_cast<std::size_t>(current)].code);
            break;
        }
        case kWX: {
            std::int32_t wx = 0;
            if (!(res = next_int(r, wx)))
                if (auto* ch = target())
                    ch->wx = wx;
            break;
        }
        case kW: {
            std::int32_t wx = 0, wy = 0;
            if (!(res = next_int(r, wx)) && !(res = next_int(r, wy)))
                if (auto* ch = target())
                    ch->wx = wx, ch->wy = wy;
            break;
        }
        case kN:
            if (!(res = next_token(r, tok)))
                if (auto* ch = target())
                    ch->glyph_name = tok;
            break;
        case kB: {
            // Read into a temporary so that a bad value leaves the record's box unchanged.
            std::array<std::int32_t, 4> box{};
            for (auto& v : box)
                if ((res = next_int(r, v)))
                    break;
            if (!res)
                if (auto* ch = target())
                    for (int i = 0; i < 4; ++i)
                        ch->bbox[i] = static_cast<float>(box[i]);
            break;
        }
        case kL:
            // The two names are stored as a pair on the current record.
            if (!(res = next_token(r, tok)) && !(res = next_token(r, tok2)))
                if (auto* ch = target())
                    ch->ligatures.push_back({tok, tok2});
            break;
        case kComment:
            res = skip_line(r, tok);
            break;
        case kEndCharMetrics:
            // Anything other than no unknown keyword and exactly `count` "C" entries gives -1,
            // which pdfw_afm_parse rejects.
            return !unknown && seen == count ? kPdfwAfmPartDone : kPdfwAfmPartUnknown;
        case kEndFontMetrics:
            return kPdfwAfmEndFont;
        default:
            unknown = true;
            break;
        }
        if (res)
            return res;
    }
}

int pdfw_afm_parse(std::string_view data, PdfwFontMetrics& rec, std::string* detail)
{
    // The record is reset first, so no values from a previous load survive.
    pdfw_font_metrics_defaults(rec);
    PdfwAfmReader r{data, 0, {}};
    // Prefers the reader's error, which carries a byte position, over the generic message.
    auto failed = [&](std::string_view what) {
        if (detail)
            *detail = r.error.empty() ? std::string(what) : r.error;
        return 0;
    };
    // A file without EncodingScheme gets "FontSpecific".
    auto finish = [&] {
        if (rec.encoding_name.empty())
            rec.encoding_name = "FontSpecific";
        return 1;
    };

    int res = pdfw_afm_parse_globals(r, rec);
    if (res == kPdfwAfmEndFont)
        return finish();
    // An unknown keyword in the header (-1) is tolerated; only the end of the data or malformed
    // input fails here.
    if (res == kPdfwAfmEof || res == kPdfwAfmMalformed)
        return failed("unexpected end of file in the header");

    // Read as a real and then truncated by the cast, so "3.9" gives 3. The number limit keeps it
    // within int32.
    double count = 0;
    if ((res = next_number(r, count)))
        return failed("no character count");
    if (count < 0)
        return failed("negative character count");
    // Set before the part is parsed. It stays false only when the header ended at
    // "EndFontMetrics".
    rec.has_char_metrics = true;
    res = pdfw_afm_parse_char_metrics(r, rec, static_cast<std::int32_t>(count));
    if (res < 0)
        return failed("bad character metrics");
    if (res == kPdfwAfmEndFont)
        return finish();

    std::string tok;
    for (;;) {
        // Tokens other than the three section starts and "EndFontMetrics" are skipped one at a
        // time.
        if (!pdfw_afm_token(r, tok))
            return failed("unexpected end of file after the character metrics");
        int key = pdfw_afm_keyword(tok);
        if (key == kEndFontMetrics)
            return finish();
        if (key == kStartTrackKern)
            res = skip_section(r, kEndTrackKern, kEndKernData);
        else if (key == kStartKernPairs)
            res = skip_section(r, kEndKernPairs, kEndKernData);
        else if (key == kStartComposites)
            res = skip_section(r, kEndComposites, kEndComposites);
        else
            continue;
        // "EndFontMetrics" met inside a section also completes the parse.
        if (res == 1)
            return finish();
        if (res < 0)
            return failed("unexpected end of file in a kerning or composite section");
    }
}

void pdfw_afm_set_widths(PdfwFontMetrics& rec, const PdfwGlyphNames* slot_names)
{
    // The width of the first character named "space" fills unmapped slots. Without such a
    // character the fill is 250.
    std::int32_t fallback = 250;
    for (const auto& ch : rec.char_metrics)
        if (ch.glyph_name == "space") {
            fallback = ch.wx;
            break;
        }
    rec.widths.fill(fallback);
    // Uses the file's own codes. Codes outside 0..255, such as -1, are ignored, and a later
    // duplicate code overwrites an earlier one.
    if (!slot_names) {
        for (const auto& ch : rec.char_metrics)
            if (ch.code >= 0 && ch.code <= 255)
                rec.widths[static_cast<std::size_t>(ch.code)] = ch.wx;
        return;
    }
    // First character of each name, as a linear search in file order finds it.
    std::unordered_map<std::string_view, std::int32_t> first;
    first.reserve(rec.char_metrics.size());
    for (const auto& ch : rec.char_metrics)
        if (!ch.glyph_name.empty())
            first.try_emplace(ch.glyph_name, ch.wx);
    for (std::size_t code = 0; code < 256; ++code) {
        const std::string_view name = (*slot_names)[code];
        // Slots with no name, or whose name has no character, keep the fallback width.
        if (name.empty())
            continue;
        if (auto it = first.find(name); it != first.end())
            rec.widths[code] = it->second;
    }
}

int pdfw_font_load_afm_data(PdfwFontMetrics& rec, std::string_view font_name,
                            std::int32_t encoding_key, const PdfwGlyphNames* slot_names,
                            std::string_view data, std::string_view file_name,
                            PdfwFontReports& reports)
{
    auto fail_load = [&](int code, std::string detail) {
        reports.push_back({code, std::string(file_name), std::move(detail)});
        pdfw_font_metrics_defaults(rec);
        return 0;
    };
    // The key must be -1 or higher, and a key of 0 or more needs glyph names. Anything else is a
    // code-9 report.
    if (encoding_key < -1 || (encoding_key >= 0 && !slot_names))
        return fail_load(9, "encoding key without glyph names");
    std::string detail;
    if (!pdfw_afm_parse(data, rec, &detail))
        return fail_load(3, detail);
    if (!rec.has_char_metrics)
        return fail_load(3, "no character metrics");
    if (rec.name.empty()) {
        if (font_name.empty())
            return fail_load(3, "no FontName");
        // Code 11 is only a warning: the load goes on with the requested name.
        reports.push_back({11, std::string(file_name), "no FontName; the requested name is used"});
        rec.name = font_name;
    } else if (!font_name.empty() && rec.name != font_name) {
        reports.push_back({11, std::string(file_name), "FontName differs from the requested name"});
    }
    rec.encoding_key = encoding_key;
    // Key -1 uses the file's codes even when glyph names are passed.
    pdfw_afm_set_widths(rec, encoding_key == -1 ? nullptr : slot_names);
    pdfw_font_compute_flags(rec);
    return 1;
}

int pdfw_font_load_afm(PdfwFontMetrics& rec, std::string_view font_name, std::int32_t encoding_key,
                       const PdfwGlyphNames* slot_names, const std::string& file_name,
                       PdfwFontReports& reports)
{
    std::string data;
    const int read = pdfw_read_whole_file(file_name, kPdfwAfmMaxFile, data);
    // A zero result returns 0 with no report and leaves the record untouched.
    if (read == 0)
        return 0;
    if (read < 0) {
        reports.push_back({3, file_name, "file cannot be read or is too large"});
        pdfw_font_metrics_defaults(rec);
        return 0;
    }
    return pdfw_font_load_afm_data(rec, font_name, encoding_key, slot_names, data, file_name,
                                   reports);
}

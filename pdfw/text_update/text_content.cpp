// The own content of a page of a file updated at text level, read from the
// file into the content scan: each stream's data as its /Length gives it
// (up to its "endstream" when the length does not end there), decrypted
// with its object's key in an encrypted file, and inflated when it is Flate.
#include "pdfw/crypt/crypt_stage.h"
#include "pdfw/crypt/rc4.h"
#include "pdfw/crypt/security.h"
#include "pdfw/core/format.h"
#include "pdfw/core/inflate.h"
#include "pdfw/text_update/text_level.h"

namespace {

// How a stream's data is read: as it stands, inflated, or not at all.
enum class ContentFilter { none, flate, other };

bool is_blank(char c) { return pdfw_char_is(static_cast<unsigned char>(c), PDFW_CHAR_WHITE); }

bool names_flate(std::string_view value) { return value == "/FlateDecode" || value == "/Fl"; }

std::string_view value_text(std::string_view text, const PdfwDictEntry& e)
{
    return text.substr(e.value_begin, e.value_end - e.value_begin);
}

// The filter of the stream dictionary at `dict` as readers apply it: none,
// Flate alone without parameters, or another.
ContentFilter filter_of(std::string_view text, size_t dict)
{
    PdfwDictEntry e;
    const int filter = pdfw_dict_lookup(text, dict, "/Filter", e);
    if (filter < 0)
        return ContentFilter::other;
    ContentFilter kind = ContentFilter::none;
    if (filter == 1 && e.kind == PDFW_VALUE_NAME) {
        kind = names_flate(value_text(text, e)) ? ContentFilter::flate : ContentFilter::other;
    } else if (filter == 1 && e.kind == PDFW_VALUE_ARRAY) {
        PdfwDictEntry item;
        size_t at = e.value_begin + 1;
        for (int count = 0; pdfw_value_locate(text, at, item) == 1; at = item.value_end) {
            if (++count > 1 || item.kind != PDFW_VALUE_NAME || !names_flate(value_text(text, item)))
                return ContentFilter::other;
            kind = ContentFilter::flate;
        }
    } else if (filter == 1 && e.kind == PDFW_VALUE_REF) {
        return ContentFilter::other;
    }
    // Any other value (a string, a number, a keyword, a dictionary) is no
    // filter readers know: they read the data as it stands.
    if (kind != ContentFilter::flate)
        return kind;
    // Parameters (a predictor) other than null or an array of nulls are not
    // read here.
    PdfwDictEntry parms;
    const int found = pdfw_dict_lookup(text, dict, "/DecodeParms", parms);
    if (found == 0 || (found == 1 && value_text(text, parms) == "null"))
        return kind;
    if (found < 0 || parms.kind != PDFW_VALUE_ARRAY)
        return ContentFilter::other;
    PdfwDictEntry item;
    for (size_t at = parms.value_begin + 1; pdfw_value_locate(text, at, item) == 1;
         at = item.value_end)
        if (value_text(text, item) != "null")
            return ContentFilter::other;
    return kind;
}

// The stream's /Length, given as it stands or by reference; -1 when it
// gives none.
int64_t length_of(PdfwDoc* doc, std::string_view text, size_t dict)
{
    PdfwDictEntry e;
    if (pdfw_dict_lookup(text, dict, "/Length", e) != 1)
        return -1;
    std::string held;
    std::string_view body = text;
    if (e.kind == PDFW_VALUE_REF) {
        if (e.ref_number <= 0 || e.ref_number > kPdfwMaxInputObject ||
            !pdfw_text_level_fetch(doc, static_cast<int32_t>(e.ref_number), held) ||
            pdfw_value_locate(held, 0, e) != 1)
            return -1;
        body = held;
    }
    double length = 0;
    if (e.kind != PDFW_VALUE_OTHER || !pdfw_text_number(body, e.value_begin, length) || length < 0)
        return -1;
    return static_cast<int64_t>(length);
}

// Where the data of the stream object `text` begins and ends: after the
// line end that follows "stream", for its length when "endstream" follows
// there, else up to the first "endstream" (a line end before it left out).
// False for a length that runs past that "endstream": readers then read on
// into what follows the object.
bool stream_data(PdfwDoc* doc, std::string_view text, size_t& begin, size_t& end,
                 ContentFilter& filter)
{
    PdfwDictEntry v;
    if (pdfw_value_locate(text, 0, v) != 1 || v.kind != PDFW_VALUE_DICT)
        return false;
    size_t at = v.value_end;
    while (at < text.size() && is_blank(text[at]))
        ++at;
    if (text.compare(at, 6, "stream") != 0)
        return false;
    at = text.find_first_of("\r\n", at + 6);
    if (at == std::string_view::npos)
        return false;
    begin = at + (text.compare(at, 2, "\r\n") == 0 ? 2 : 1);
    filter = filter_of(text, v.value_begin);
    const int64_t length = length_of(doc, text, v.value_begin);
    if (length >= 0 && static_cast<uint64_t>(length) <= text.size() - begin) {
        end = begin + static_cast<size_t>(length);
        size_t after = end;
        while (after < text.size() && is_blank(text[after]))
            ++after;
        if (text.compare(after, 9, "endstream") == 0)
            return true;
    }
    end = text.find("endstream", begin);
    if (end == std::string_view::npos ||
        (length >= 0 && static_cast<uint64_t>(length) > end - begin))
        return false;
    if (end > begin && text[end - 1] == '\n')
        --end;
    if (end > begin && text[end - 1] == '\r')
        --end;
    return true;
}

}  // namespace

std::optional<PdfwContentScan>
pdfw_text_level_scan_content(PdfwDoc* doc, std::span<const int32_t> streams, int page)
{
    const PdfwTextLevelState& st = pdfw_text_level_state(doc);
    PdfwContentScanner scanner;
    std::string text;
    for (const int32_t n : streams) {
        size_t begin = 0;
        size_t end = 0;
        ContentFilter filter = ContentFilter::none;
        if (!pdfw_text_level_fetch(doc, n, text) || !stream_data(doc, text, begin, end, filter))
            pdfw_report_error(doc, PDFW_ERR_LIMIT, "page %d: its content cannot be read", page);
        if (filter == ContentFilter::other)
            return std::nullopt;
        auto* data = reinterpret_cast<uint8_t*>(text.data() + begin);
        if (const PdfwSecurity* sec = pdfw_crypt_security(doc); sec != nullptr) {
            PdfwRc4 rc4{};
            security_object_rc4(*sec, n, st.generations[static_cast<size_t>(n)], &rc4);
            pdfw_rc4_crypt(&rc4, end - begin, data, data);
        }
        const std::string_view bytes(text.data() + begin, end - begin);
        if (filter == ContentFilter::none)
            scanner.feed(bytes);
        else if (pdfw_inflate({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()},
                              [&scanner](std::string_view piece) { scanner.feed(piece); }) ==
                 PdfwInflateEnd::damaged)
            pdfw_report_error(doc, PDFW_ERR_LIMIT, "page %d: its content stream is damaged", page);
        scanner.end_stream();
    }
    return scanner.finish();
}

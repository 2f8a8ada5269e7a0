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
#include "pdfw/lex/color_space.h"
#include "pdfw/lex/lexer.h"

#include <memory>

namespace {

// How a stream's data is read: as it stands, inflated, or not at all; or
// not known, where the stream's dictionary gives /Filter, /DecodeParms or
// /Length twice among so many entries that readers differ on which counts.
enum class ContentFilter { none, flate, other, unknown };

bool is_blank(char c) { return pdfw_char_is(static_cast<unsigned char>(c), PDFW_CHAR_WHITE); }

bool names_flate(std::string_view value) { return value == "/FlateDecode" || value == "/Fl"; }

std::string_view value_text(std::string_view text, const PdfwDictEntry& e)
{
    return text.substr(e.value_begin, e.value_end - e.value_begin);
}

// The filter of the stream dictionary at `dict` as readers apply it: none,
// Flate alone without parameters, another, or not known.
ContentFilter filter_of(std::string_view text, size_t dict)
{
    PdfwDictEntry e;
    PdfwDictEntry length;
    const int filter = pdfw_dict_lookup(text, dict, "/Filter", e);
    if (filter < 0 || pdfw_dict_lookup(text, dict, "/Length", length) < 0)
        return ContentFilter::unknown;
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
    if (found < 0)
        return ContentFilter::unknown;
    if (parms.kind != PDFW_VALUE_ARRAY)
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

// A value of an object text as the colour-space rule views it, references
// fetched.
class TextSpace {
public:
    // The value at `pos` of `text`; a reference is fetched.
    TextSpace(PdfwDoc* doc, std::shared_ptr<const std::string> text, size_t pos)
        : doc_(doc), text_(std::move(text))
    {
        if (pdfw_value_locate(*text_, pos, at_) != 1)
            return;
        if (at_.kind == PDFW_VALUE_REF) {
            auto held = std::make_shared<std::string>();
            if (at_.ref_number <= 0 || at_.ref_number > kPdfwMaxInputObject ||
                !pdfw_text_level_fetch(doc, static_cast<int32_t>(at_.ref_number), *held) ||
                pdfw_value_locate(*held, 0, at_) != 1) {
                kind_ = PdfwSpaceKind::null;
                return;
            }
            text_ = std::move(held);
            if (at_.kind == PDFW_VALUE_REF) {
                kind_ = PdfwSpaceKind::unknown;
                return;
            }
        }
        read_kind();
    }
    static TextSpace null(PdfwDoc* doc) { return TextSpace(doc, PdfwSpaceKind::null); }

    PdfwSpaceKind kind() const { return kind_; }
    std::string_view name() const { return name_; }
    int64_t integer() const { return integer_; }
    int length() const
    {
        int count = 0;
        PdfwDictEntry e;
        for (size_t at = at_.value_begin + 1; pdfw_value_locate(*text_, at, e) == 1;
             at = e.value_end)
            ++count;
        return count;
    }
    TextSpace item(int i) const
    {
        PdfwDictEntry e;
        int count = 0;
        for (size_t at = at_.value_begin + 1; pdfw_value_locate(*text_, at, e) == 1;
             at = e.value_end)
            if (count++ == i)
                return TextSpace(doc_, text_, e.value_begin);
        return null(doc_);
    }
    TextSpace entry(const char* key) const
    {
        PdfwDictEntry e;
        const int found = pdfw_dict_lookup(*text_, at_.value_begin, std::string("/") + key, e);
        if (found == 1)
            return TextSpace(doc_, text_, e.value_begin);
        return TextSpace(doc_, found == 0 ? PdfwSpaceKind::null : PdfwSpaceKind::unknown);
    }
    int64_t string_length() const
    {
        // AES strings are longer in the file than to readers.
        const PdfwSecurity* sec = pdfw_crypt_security(doc_);
        std::string bytes;
        size_t end = 0;
        if ((sec != nullptr && sec->crypt_mode == 3) ||
            !pdfw_text_string(*text_, at_.value_begin, bytes, end))
            return -1;
        return static_cast<int64_t>(bytes.size());
    }

private:
    TextSpace(PdfwDoc* doc, PdfwSpaceKind kind) : doc_(doc), kind_(kind) { }

    void read_kind()
    {
        const std::string_view text = *text_;
        const std::string_view value =
            text.substr(at_.value_begin, at_.value_end - at_.value_begin);
        switch (at_.kind) {
        case PDFW_VALUE_NAME:
            kind_ = PdfwSpaceKind::name;
            name_ = pdfw_lex_name_bytes(value);
            return;
        case PDFW_VALUE_ARRAY:
            kind_ = PdfwSpaceKind::array;
            return;
        case PDFW_VALUE_DICT: {
            // A stream when its dictionary is followed by "stream".
            size_t after = at_.value_end;
            while (after < text.size() && is_blank(text[after]))
                ++after;
            kind_ =
                text.compare(after, 6, "stream") == 0 ? PdfwSpaceKind::stream : PdfwSpaceKind::dict;
            return;
        }
        default:
            break;
        }
        kind_ = PdfwSpaceKind::other;
        if (value == "null") {
            kind_ = PdfwSpaceKind::null;
        } else if (!value.empty() && (value[0] == '(' || value[0] == '<')) {
            kind_ = PdfwSpaceKind::string;
        } else if (double number = 0; pdfw_text_number(text, at_.value_begin, number)) {
            // An integer as readers read it: no ".", within 32 bits.
            const bool whole = value.find('.') == std::string_view::npos;
            if (whole && number >= -2147483648.0 && number <= 2147483647.0) {
                kind_ = PdfwSpaceKind::integer;
                integer_ = static_cast<int64_t>(number);
            } else {
                kind_ = PdfwSpaceKind::real;
            }
        }
    }

    PdfwDoc* doc_;
    std::shared_ptr<const std::string> text_;
    PdfwDictEntry at_;
    PdfwSpaceKind kind_ = PdfwSpaceKind::null;
    std::string name_;
    int64_t integer_ = 0;
};

// A name's bytes as written in a key: those that are no regular characters
// escaped.
std::string escaped_name(std::string_view name)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '#' || c <= ' ' || c >= 0x7f || pdfw_char_is(c, PDFW_CHAR_DELIMITER)) {
            key += '#';
            key += kHex[c >> 4];
            key += kHex[c & 15];
        } else {
            key += ch;
        }
    }
    return key;
}

// The colour spaces a page's resources name, read when an inline image
// first asks.
struct TextColorSpaces {
    PdfwDoc* doc;
    std::string_view page;            // the page's text, held by the caller
    std::optional<TextSpace> spaces;  // the /ColorSpace dictionary
};

int text_space_components(void* context, std::string_view name)
{
    auto& c = *static_cast<TextColorSpaces*>(context);
    if (!c.spaces) {
        size_t dict = 0;
        if (pdfw_dict_locate(c.page, 0, dict) != 1)
            return kPdfwSpaceUnknown;
        const TextSpace page(c.doc, std::make_shared<const std::string>(c.page), dict);
        const TextSpace resources = page.entry("Resources");
        c.spaces =
            resources.kind() == PdfwSpaceKind::dict ? resources.entry("ColorSpace") : resources;
    }
    const TextSpace& spaces = *c.spaces;
    if (spaces.kind() == PdfwSpaceKind::unknown)
        return kPdfwSpaceUnknown;
    const auto lookup = [&c, &spaces](const char* key) {
        return spaces.kind() == PdfwSpaceKind::dict ? spaces.entry(key) : TextSpace::null(c.doc);
    };
    if (spaces.kind() != PdfwSpaceKind::dict)
        return pdfw_color_space_components(name, TextSpace::null(c.doc), lookup);
    return pdfw_color_space_components(name, spaces.entry(escaped_name(name).c_str()), lookup);
}

}  // namespace

std::optional<PdfwContentScan> pdfw_text_level_scan_content(PdfwDoc* doc,
                                                            std::span<const int32_t> streams,
                                                            std::string_view page_text, int page)
{
    const PdfwTextLevelState& st = pdfw_text_level_state(doc);
    TextColorSpaces spaces{doc, page_text, std::nullopt};
    PdfwContentScanner scanner;
    scanner.set_color_spaces({text_space_components, &spaces});
    std::string text;
    for (const int32_t n : streams) {
        size_t begin = 0;
        size_t end = 0;
        ContentFilter filter = ContentFilter::none;
        if (!pdfw_text_level_fetch(doc, n, text) || !stream_data(doc, text, begin, end, filter))
            pdfw_report_error(doc, PDFW_ERR_LIMIT, "page %d: its content cannot be read", page);
        if (filter == ContentFilter::unknown)
            pdfw_report_error(doc, PDFW_ERR_LIMIT,
                              "page %d: a content stream gives a key twice among many entries",
                              page);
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

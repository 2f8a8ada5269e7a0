// Objects of a read file as PDF text.
#include "pdfw/update/object_text.h"

#include "pdfw/core/context.h"
#include "pdfw/core/format.h"
#include "pdfw/core/strings.h"
#include "pdfw/reader/reader_doc.h"
#include "pdfw/reader/reader_text.h"
#include "pdfw/lex/scan.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace {

constexpr size_t kStep = 32768;

// Settings shared by one conversion: copy_mode picks how references, Pages keys and indirect
// arrays are written, and length_index is the 1-based position of the stream dictionary's length
// entry, with values below 1 meaning none.
struct Conversion {
    const pdfw::ReaderDoc* reader;
    PdfwDoc* doc;
    int copy_mode;
    int length_index;
    const PdfwRenumber* renumber;
};

// Only ASCII digits and letters count as plain, so bytes such as '-', '.' or '_' are written as
// #xx escapes too.
bool is_plain_name_byte(unsigned char b)
{
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

void put_int(std::string& out, int64_t v)
{
    // 24 bytes hold any int64_t in decimal, which is at most 20 characters with the sign.
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
    out += ' ';
}

// References are written with the numbers of another file.
bool renumbers(const Conversion& c)
{
    // This is true for either renumbering mode, or for any copy_mode above 1, and only when a
    // renumber is given and tests true.
    return (c.copy_mode == PDFW_COPY_RENUMBER || c.copy_mode == PDFW_COPY_RENUMBER_NO_PAGES ||
            c.copy_mode > 1) &&
        c.renumber != nullptr && *c.renumber;
}

pdfw::ReaderRef renumbered(const Conversion& c, pdfw::ReaderRef ref)
{
    if (!renumbers(c))
        return ref;
    // When copy_mode is above 1, the object numbered copy_mode - 1 keeps its own reference: with
    // copy_mode 5, "4 0 R" stays as it is.
    if (c.copy_mode > 1 && ref.num == c.copy_mode - 1)
        return ref;
    return (*c.renumber)(ref);
}

// This is declared ahead because convert_dict_entries and convert call each other for nested
// values.
void convert(const Conversion& c, const pdfw::ReaderValue& obj, std::string& out, int depth);

// The file's table lists object num gen as deleted: its entry is free with
// a later generation. Readers that rebuild the table may still find its
// old text.
bool listed_deleted(const pdfw::ReaderDoc& reader, pdfw::ReaderRef ref)
{
    const auto entry = reader.xrefEntry(ref.num);
    return entry && entry->kind == pdfw::XrefEntryKind::Free && entry->generation > ref.gen;
}

void convert_dict_entries(const Conversion& c, const pdfw::ReaderValue& dict, std::string& out,
                          int depth, bool stream_dict)
{
    out += "<< ";
    const int n = dict.dictLength();
    // Entries marked here are earlier copies of a key that comes again later, so only the last
    // copy of each key is written.
    const std::vector<bool> overridden = pdfw_update_overridden_entries(dict);
    // A copy writes only the entry other readers take: the reading
    // library's must be known.
    if (renumbers(c) && pdfw_update_overrides_unknown(dict, overridden))
        pdfw_report_error(c.doc, PDFW_ERR_LIMIT,
                          "a dictionary gives a key twice among many entries");
    for (int i = 0; i < n; ++i) {
        const std::string_view key = dict.dictKey(i);
        // In the no-pages renumbering mode, a plain dictionary drops its Pages entry, while stream
        // dictionaries keep theirs.
        if (!stream_dict && c.copy_mode == PDFW_COPY_RENUMBER_NO_PAGES && key == "Pages")
            continue;
        if (pdfw_update_overridden(overridden, i))
            continue;
        pdfw_update_put_name(out, key);
        const pdfw::ReaderValue value = dict.dictValue(i);
        // A stream's integer length entry is rounded up with slack: 100 becomes (6 + 2) * 16 =
        // 128, and negative values are kept as they are.
        if (stream_dict && c.length_index >= 1 && i + 1 == c.length_index && value.isInt()) {
            const int64_t v = value.intValue();
            put_int(out, v < 0 ? v : (v / 16 + 2) * 16);
            continue;
        }
        // In the array-resolving mode, a reference to an array is replaced by the array's own
        // text; references to anything else stay references.
        if (!stream_dict && c.copy_mode == PDFW_COPY_RESOLVE_ARRAYS && value.isRef() &&
            c.reader != nullptr) {
            const pdfw::ReaderObject target = c.reader->fetch(value.ref().num, value.ref().gen);
            if (target.isArray()) {
                convert(c, target, out, depth + 1);
                continue;
            }
        }
        convert(c, value, out, depth + 1);
    }
    out += ">> ";
}

void convert(const Conversion& c, const pdfw::ReaderValue& obj, std::string& out, int depth)
{
    using pdfw::ReaderKind;
    if (depth > kPdfwObjectTextDepth)
        pdfw_report_error(c.doc, PDFW_ERR_LIMIT, "objects nested too deeply");
    // 64 bytes are reserved before each value, so most short values append without the buffer
    // growing.
    pdfw_update_buffer_reserve(out, 64);
    switch (obj.kind()) {
    case ReaderKind::Bool:
        out += obj.boolValue() ? "true " : "false ";
        break;
    case ReaderKind::Int:
    case ReaderKind::Int64:
        put_int(out, obj.intValue());
        break;
    case ReaderKind::Real:
        pdfw_update_put_real(out, obj.realValue());
        break;
    case ReaderKind::String:
        pdfw_update_put_string(c.doc, out, obj.stringBytes());
        break;
    case ReaderKind::Name:
        pdfw_update_put_name(out, obj.name());
        break;
    case ReaderKind::Null:
        out += "null ";
        break;
    case ReaderKind::Array: {
        out += "[ ";
        const int n = obj.arrayLength();
        for (int i = 0; i < n; ++i)
            convert(c, obj.arrayItem(i), out, depth + 1);
        out += "] ";
        break;
    }
    case ReaderKind::Dict:
        convert_dict_entries(c, obj, out, depth, false);
        break;
    case ReaderKind::Stream:
        convert_dict_entries(c, obj, out, depth, true);
        break;
    case ReaderKind::Ref: {
        // When renumbering, the mapped reference is written without the lookups below; a mapped
        // number of 0 or less is still caught by the null check.
        const pdfw::ReaderRef ref = renumbered(c, obj.ref());
        // A reference written as it stands must name what readers find.
        if (c.reader != nullptr && !renumbers(c)) {
            // In this mode, a reference the table lists as deleted, or one that readers find
            // nothing for, becomes null instead of a dangling "n g R".
            if (c.copy_mode == PDFW_COPY_UNFOUND_AS_NULL &&
                (listed_deleted(*c.reader, ref) ||
                 c.reader->readersFindNothing(ref.num, ref.gen))) {
                out += "null ";
                break;
            }
            c.reader->noteReference(ref.num, ref.gen);
        }
        // Object 0 and negative numbers cannot be referenced, so these are written as null to keep
        // the value in place.
        if (ref.num <= 0 || ref.gen < 0) {
            out += "null ";
            break;
        }
        put_int(out, ref.num);
        put_int(out, ref.gen);
        out += "R ";
        break;
    }
    // Command, error, end of file, none (the library's reading of "0 0 R"
    // and of negative references): a value all the same, or the keys and
    // elements after it would shift.
    case ReaderKind::Other:
        out += "null ";
        break;
    }
}

}  // namespace

// The result stays empty when no key repeats; otherwise it has one flag per entry. For keys A, B,
// A only entry 0 is marked, because the later A wins.
std::vector<bool> pdfw_update_overridden_entries(const pdfw::ReaderValue& dict)
{
    // Short dictionaries are compared pair by pair, longer ones through a set.
    constexpr int kPairwise = 32;
    const int n = dict.dictLength();
    std::vector<bool> overridden;
    const auto mark = [&](int i) {
        overridden.resize(static_cast<size_t>(n));
        overridden[static_cast<size_t>(i)] = true;
    };
    // Up to 32 entries, each key is compared with those after it, and the inner loop stops at the
    // first match since one mark is enough.
    if (n <= kPairwise) {
        for (int i = 0; i + 1 < n; ++i)
            for (int j = i + 1; j < n; ++j)
                if (dict.dictKey(i) == dict.dictKey(j)) {
                    mark(i);
                    break;
                }
        return overridden;
    }
    std::unordered_set<std::string_view> later;
    // Walking from the end inserts the last copy of each key first, so every earlier copy fails to
    // insert and is marked.
    for (int i = n - 1; i >= 0; --i)
        if (!later.insert(dict.dictKey(i)).second)
            mark(i);
    return overridden;
}

bool pdfw_update_overrides_unknown(const pdfw::ReaderValue& dict,
                                   const std::vector<bool>& overridden)
{
    // Duplicates matter here only once the dictionary has at least kPdfwSortedDictEntries entries.
    return !overridden.empty() && static_cast<size_t>(dict.dictLength()) >= kPdfwSortedDictEntries;
}

void pdfw_update_buffer_reserve(std::string& buffer, size_t more)
{
    if (buffer.capacity() - buffer.size() >= more)
        return;
    // Growth comes in 32768-byte steps with one step spare. For a size and capacity of 40000
    // needing 64 more, capacity starts at 65536, which already covers 40064, and 98304 is
    // reserved.
    size_t capacity = (buffer.size() / kStep + 1) * kStep;
    while (capacity < buffer.size() + more)
        capacity += kStep;
    buffer.reserve(capacity + kStep);
}

// The string encryption in pdfw_update_put_string uses this number and generation, so they must be
// set before converting the strings of that object.
void pdfw_update_set_crypt_object(PdfwDoc* doc, int32_t number, int32_t generation)
{
    doc->output.crypt_number = number;
    doc->output.crypt_generation = generation;
}

void pdfw_update_object_to_text(const pdfw::ReaderDoc* reader, PdfwDoc* doc,
                                const pdfw::ReaderValue& object, std::string& buffer, int copy_mode,
                                int length_index, const PdfwRenumber* renumber)
{
    const Conversion c{reader, doc, copy_mode, length_index, renumber};
    convert(c, object, buffer, 0);
}

void pdfw_update_put_name(std::string& buffer, std::string_view name)
{
    static constexpr char kHex[] = "0123456789abcdef";
    pdfw_update_buffer_reserve(buffer, name.size() * 3 + 2);
    buffer += '/';
    // Runs of plain bytes go in whole, the others escaped one by one.
    size_t i = 0;
    // For example, the name "A B" is written as "/A#20B ".
    while (i < name.size()) {
        size_t run = i;
        while (run < name.size() && is_plain_name_byte(static_cast<unsigned char>(name[run])))
            ++run;
        buffer.append(name.substr(i, run - i));
        if (run == name.size())
            break;
        const auto b = static_cast<unsigned char>(name[run]);
        buffer += '#';
        buffer += kHex[b >> 4];
        buffer += kHex[b & 15];
        i = run + 1;
    }
    buffer += ' ';
}

void pdfw_update_put_string(PdfwDoc* doc, std::string& buffer, std::string_view bytes)
{
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()),
                                        bytes.size());
    // In an encrypted document every string is encrypted and written as hex; otherwise strings
    // with a NUL byte are written as hex and all others as literal strings.
    if (doc != nullptr && doc->crypt) {
        const std::vector<uint8_t> sealed = doc->crypt->encrypt_string(
            doc, doc->output.crypt_number, doc->output.crypt_generation, data);
        pdfw_update_buffer_reserve(buffer, sealed.size() * 2 + 3);
        buffer += '<' + pdfw_hex_text(sealed, false) + "> ";
        return;
    }
    if (bytes.find('\0') != std::string_view::npos) {
        pdfw_update_buffer_reserve(buffer, bytes.size() * 2 + 3);
        buffer += '<' + pdfw_hex_text(data, false) + "> ";
        return;
    }
    pdfw_update_buffer_reserve(buffer, bytes.size() * 2 + 3);
    buffer += pdfw_literal_text(data);
    buffer += ' ';
}

void pdfw_update_put_real(std::string& buffer, double value)
{
    char buf[400];
    std::string_view text = "0.0";
    if (std::isfinite(value)) {
        // Fixed notation with 12 decimals; the 400-byte buffer fits the largest finite double in
        // this form. Non-finite values or a failed conversion give "0.0".
        const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 12);
        if (res.ec == std::errc())
            text = std::string_view(buf, static_cast<size_t>(res.ptr - buf));
    }
    // Trailing zeros go, one digit after the point stays.
    const size_t point = text.find('.');
    if (point != std::string_view::npos) {
        size_t end = text.size();
        // For example, 2 becomes "2.000000000000" and is trimmed to "2.0", while 1.25 becomes
        // "1.25".
        while (end > point + 2 && text[end - 1] == '0')
            --end;
        text = text.substr(0, end);
    }
    // Negative zero, and tiny negatives such as -1e-13 that round to it, are written as "0.0".
    if (text == "-0.0")
        text = "0.0";
    buffer += text;
    buffer += ' ';
}

std::optional<std::string> pdfw_update_dict_text(PdfwDoc* doc, const pdfw::ReaderValue& dict,
                                                 const char* key)
{
    (void)doc;
    if (!dict.isDict())
        return std::nullopt;
    // The result is nullopt when the value is not a dictionary or the key does not hold a string;
    // otherwise the string bytes pass through readerText.
    const pdfw::ReaderObject value = dict.dictLookup(key);
    if (!value.isString())
        return std::nullopt;
    return pdfw::readerText(value.stringBytes());
}

std::optional<std::string> pdfw_update_dict_string(PdfwDoc* doc, const pdfw::ReaderValue& dict,
                                                   const char* key)
{
    (void)doc;
    if (!dict.isDict())
        return std::nullopt;
    const pdfw::ReaderObject value = dict.dictLookup(key);
    if (!value.isString())
        return std::nullopt;
    const std::string_view bytes = value.stringBytes();
    // Strings without NUL bytes come back unchanged; others get their length in front as four
    // little-endian bytes, so "a\0b" becomes 03 00 00 00 followed by the three bytes.
    if (bytes.find('\0') == std::string_view::npos)
        return std::string(bytes);
    const auto n = static_cast<uint32_t>(bytes.size());
    std::string out;
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((n >> shift) & 0xFF);
    out += bytes;
    return out;
}

namespace {

// Position of the first `token` before "endobj", or npos.
size_t find_token(std::string_view text, std::string_view token)
{
    // An empty token is never found, so inserting after it or removing it does nothing and returns
    // 0.
    if (token.empty())
        return std::string_view::npos;
    PdfwTextCursor cur{text, 0};
    if (!pdfw_raw_find_keyword(cur, token))
        return std::string_view::npos;
    return cur.pos;
}

}  // namespace

int pdfw_text_insert_after(PdfwDoc* doc, std::string& text, std::string_view token,
                           std::string_view insertion)
{
    (void)doc;
    // The insertion goes right after the token, followed by a space, and 1 reports that it was
    // placed.
    const size_t at = find_token(text, token);
    if (at == std::string_view::npos)
        return 0;
    std::string piece(insertion);
    piece += ' ';
    text.insert(at + token.size(), piece);
    return 1;
}

int pdfw_text_remove(PdfwDoc* doc, std::string& text, std::string_view token)
{
    (void)doc;
    const size_t at = find_token(text, token);
    if (at == std::string_view::npos)
        return 0;
    // Only the token's own bytes go; the whitespace around it stays, so the text still splits into
    // the same neighbouring tokens.
    text.erase(at, token.size());
    return 1;
}

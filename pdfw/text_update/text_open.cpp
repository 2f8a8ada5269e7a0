// Opening an existing file for a text-level update: the header, the chain
// of classic cross-reference sections and trailers, the encryption
// dictionary, the information strings, the catalog and the page root.
#include "pdfw/crypt/crypt_stage.h"
#include "pdfw/crypt/security.h"
#include "pdfw/lex/object_numbers.h"
#include "pdfw/lex/value_close.h"
#include "pdfw/text_update/text_level.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace {

// A failure of the opening with its result code.
struct OpenRefused {
    int code = -1;
};

[[noreturn]] void refuse(int code = -1) { throw OpenRefused{code}; }

constexpr size_t kHeaderBytes = 16;
constexpr size_t kTailBytes = 1024;
// Most cross-reference sections followed along /Prev.
constexpr size_t kMaxSections = 4096;
// Bytes of a cross-reference section read at first; a section that does
// not fit is read again at twice the size, or at the size its subsection
// counts ask for when more, up to the file's end.
constexpr size_t kFirstSectionRead = 4096;
constexpr size_t kEntryMinBytes = 18;
constexpr size_t kEntryBytes = 20;
// Bytes at the header the linearization dictionary stands within.
constexpr size_t kLinearizationBytes = 1024;
// Largest offset (ten digits) and generation of a cross-reference entry;
// a free entry's generation may take all five digits (some writers give
// entry 0 generation 65536), readers take it as it stands.
constexpr int64_t kMaxEntryOffset = 9999999999;
constexpr int64_t kMaxEntryGeneration = 65535;
constexpr int64_t kMaxFreeGeneration = 99999;

bool is_blank(char c) { return pdfw_char_is(static_cast<unsigned char>(c), PDFW_CHAR_WHITE); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

size_t skip_blanks(std::string_view text, size_t pos)
{
    while (pos < text.size()) {
        if (is_blank(text[pos])) {
            ++pos;
        } else if (text[pos] == '%') {
            while (pos < text.size() && text[pos] != '\r' && text[pos] != '\n')
                ++pos;
        } else {
            break;
        }
    }
    return pos;
}

// A run of digits at `pos` as a number (saturating at INT64_MAX / 10).
bool read_digits(std::string_view text, size_t& pos, int64_t& value, size_t& digits)
{
    value = 0;
    digits = 0;
    while (pos < text.size() && is_digit(text[pos])) {
        if (value < INT64_MAX / 10)
            value = value * 10 + (text[pos] - '0');
        ++pos;
        ++digits;
    }
    return digits > 0;
}

// Readers take the keywords of a section only as written: "trailer", not
// "Trailer".
bool starts_with(std::string_view text, size_t pos, std::string_view word)
{
    return text.substr(std::min(pos, text.size())).starts_with(word);
}

bool starts_with_nocase(std::string_view text, size_t pos, std::string_view word)
{
    return pos + word.size() <= text.size() &&
        pdfw_strnicmp(text.substr(pos, word.size()), word, word.size()) == 0;
}

// The position of the accepted header among the first bytes.
int64_t check_header(int fd)
{
    const std::string head = pdfw_append_read_at(fd, 0, kHeaderBytes);
    if (head.empty())
        refuse(-3);
    const std::string_view text(head);
    const size_t percent = text.find('%');
    if (percent == std::string_view::npos || percent + 8 > text.size())
        refuse(-3);
    const std::string_view version = text.substr(percent, 8);
    const bool one =
        pdfw_strnicmp(version, "%PDF-1.", 7) == 0 && version[7] >= '1' && version[7] <= '7';
    if (!one && pdfw_strnicmp(version, "%PDF-2.0", 8) != 0)
        refuse(-3);
    return static_cast<int64_t>(percent);
}

// The value of `key` in the trailer dictionary at `dict`, or an empty entry.
// A key the dictionary holds twice is refused: readers differ on which of
// the two counts.
bool lookup(std::string_view text, size_t dict, std::string_view key, PdfwDictEntry& e)
{
    const int found = pdfw_dict_lookup(text, dict, key, e);
    if (found < 0 || e.count > 1)
        refuse();
    return found == 1;
}

int64_t integer_value(std::string_view text, const PdfwDictEntry& e)
{
    size_t pos = e.value_begin;
    int64_t v = 0;
    size_t digits = 0;
    if (!read_digits(text, pos, v, digits))
        refuse();
    return v;
}

int32_t reference_value(const PdfwDictEntry& e)
{
    if (e.kind != PDFW_VALUE_REF || e.ref_number <= 0 || e.ref_number > kPdfwMaxInputObject)
        refuse();
    return static_cast<int32_t>(e.ref_number);
}

struct ChainResult {
    int64_t size = -1;  // /Size of the newest trailer
    int32_t root = 0, info = 0, encrypt = 0;
    int64_t info_generation = 0;  // as the trailer's /Info names it
    bool have_id = false;
    int32_t highest = 0;  // highest object number listed
    // Bytes the section being read takes as far as its subsection counts
    // tell, with room for the trailer.
    size_t section_bytes = 0;
};

// One /ID element at `pos`, kept as it stands.
bool read_id_element(std::string_view text, size_t& pos, PdfwIdElement& out)
{
    pos = skip_blanks(text, pos);
    size_t end = 0;
    if (!pdfw_text_string(text, pos, out.bytes, end))
        return false;
    out.literal = text[pos] == '(';
    out.text = std::string(text.substr(pos + 1, end - pos - 2));
    pos = end;
    return true;
}

void read_id(PdfwTextLevelState& st, std::string_view text, const PdfwDictEntry& e)
{
    if (e.kind != PDFW_VALUE_ARRAY)
        return;
    size_t pos = e.value_begin + 1;
    PdfwIdElement first;
    PdfwIdElement second;
    if (!read_id_element(text, pos, first) || !read_id_element(text, pos, second))
        return;
    st.ids = {std::move(first), std::move(second)};
}

// Records the entries of one section; the newest section read first wins.
void read_entries(PdfwTextLevelState& st, std::string_view text, size_t& pos, ChainResult& r)
{
    for (;;) {
        pos = skip_blanks(text, pos);
        if (starts_with(text, pos, "trailer"))
            return;
        int64_t first = 0;
        int64_t count = 0;
        size_t digits = 0;
        if (!read_digits(text, pos, first, digits))
            refuse();
        pos = skip_blanks(text, pos);
        const size_t count_start = pos;
        if (!read_digits(text, pos, count, digits))
            refuse();
        if (digits > 10) {
            // The count runs into the first entry's offset.
            pos = count_start;
            read_digits(text.substr(0, count_start + digits - 10), pos, count, digits);
        }
        const auto listed = static_cast<size_t>(std::min(count, st.file_length));
        r.section_bytes = std::max(r.section_bytes, pos + listed * kEntryBytes + kFirstSectionRead);
        const int64_t room = static_cast<int64_t>((text.size() - pos) / kEntryMinBytes) + 1;
        // Numbers beyond what the file may claim are damage.
        if (first < 0 || count < 0 || count > room || first + count - 1 > kPdfwMaxInputObject ||
            !pdfw_object_numbers_fit(first + count, st.file_length))
            refuse();
        if (first + count > static_cast<int64_t>(st.offsets.size())) {
            st.offsets.resize(static_cast<size_t>(first + count), -1);
            st.generations.resize(static_cast<size_t>(first + count), 0);
        }
        for (int64_t k = 0; k < count; ++k) {
            int64_t offset = 0;
            int64_t generation = 0;
            pos = skip_blanks(text, pos);
            if (!read_digits(text, pos, offset, digits))
                refuse();
            pos = skip_blanks(text, pos);
            if (!read_digits(text, pos, generation, digits))
                refuse();
            pos = skip_blanks(text, pos);
            if (pos >= text.size() || (text[pos] != 'n' && text[pos] != 'f'))
                refuse();
            const bool used = text[pos] == 'n';
            ++pos;
            // Numbers no entry holds, or an object in use outside the file,
            // make readers drop the table and rebuild it from a scan of the
            // file, which may not find what is appended.
            if (offset > kMaxEntryOffset ||
                generation > (used ? kMaxEntryGeneration : kMaxFreeGeneration) ||
                (used && (offset <= 0 || offset >= st.file_length)))
                refuse();
            const auto n = static_cast<size_t>(first + k);
            if (st.offsets[n] != -1)
                continue;
            if (used) {
                st.offsets[n] = static_cast<int32_t>(offset);
                st.generations[n] = static_cast<uint16_t>(generation);
                r.highest = std::max(r.highest, static_cast<int32_t>(n));
            } else {
                st.offsets[n] = -2;
            }
        }
    }
}

// Parses the section in `text`; returns the /Prev offset, or -1 when none.
int64_t parse_section(PdfwTextLevelState& st, std::string_view text, bool newest, ChainResult& r)
{
    size_t pos = skip_blanks(text, 0);
    if (!starts_with(text, pos, "xref")) {
        // A cross-reference stream (an object header) is not read here.
        size_t p = pos;
        int64_t v = 0;
        size_t digits = 0;
        if (newest && read_digits(text, p, v, digits))
            refuse(-3);
        refuse();
    }
    pos += 4;
    read_entries(st, text, pos, r);
    pos += 7;
    size_t dict = 0;
    if (pdfw_dict_locate(text, pos, dict) != 1)
        refuse();
    PdfwDictEntry e;
    if (pdfw_dict_lookup(text, dict, "/Size", e) < 0)
        refuse();
    // Objects in streams would be missed: such files are not read here.
    if (lookup(text, dict, "/XRefStm", e))
        refuse(-3);
    if (lookup(text, dict, "/Size", e) && r.size < 0)
        r.size = integer_value(text, e);
    if (lookup(text, dict, "/Root", e) && r.root == 0)
        r.root = reference_value(e);
    if (lookup(text, dict, "/Info", e) && r.info == 0) {
        r.info = reference_value(e);
        r.info_generation = e.ref_generation;
    }
    if (lookup(text, dict, "/Encrypt", e) && r.encrypt == 0)
        r.encrypt = reference_value(e);
    if (!r.have_id && lookup(text, dict, "/ID", e)) {
        r.have_id = true;
        read_id(st, text, e);
    }
    if (!lookup(text, dict, "/Prev", e))
        return -1;
    return integer_value(text, e);
}

// Reads the section at `offset`, as much of the file as it takes; returns
// the /Prev offset, or -1 when none. A short block first, then twice as
// long or as long as the subsections read so far ask for, while the section
// goes on: reading the most a section may take at each of thousands of
// sections would read the file over and over. A parse that
// fails on a block cut short starts again on a longer one (what it recorded
// stays the same: entries are recorded whole, the trailer's values once its
// dictionary is whole).
int64_t read_section(PdfwTextLevelState& st, int64_t offset, bool newest, ChainResult& r)
{
    for (size_t size = kFirstSectionRead;; size = std::max(size * 2, r.section_bytes)) {
        r.section_bytes = 0;
        const std::string block = pdfw_text_level_read(st, st.header_offset + offset, size);
        try {
            return parse_section(st, block, newest, r);
        } catch (const OpenRefused& e) {
            // A section cut off by the read is read again, longer.
            if (e.code == -3 || block.size() < size)
                throw;
        }
    }
}

int64_t find_startxref(PdfwTextLevelState& st)
{
    const int64_t from = std::max<int64_t>(0, st.file_length - static_cast<int64_t>(kTailBytes));
    const std::string tail = pdfw_text_level_read(st, from, kTailBytes);
    for (size_t i = tail.size(); i-- > 0;) {
        if (!starts_with_nocase(tail, i, "startxref"))
            continue;
        size_t pos = skip_blanks(tail, i + 9);
        int64_t v = 0;
        size_t digits = 0;
        if (!read_digits(tail, pos, v, digits))
            refuse();
        return v;
    }
    refuse();
}

// Where the file's offsets count from, bytes standing before its header:
// from the header when its last section is found that way (as readers
// count), else from the file's start.
void choose_header_offset(PdfwTextLevelState& st, int64_t header, int64_t last)
{
    st.header_offset = 0;
    if (header == 0)
        return;
    const std::string at = pdfw_text_level_read(st, header + last, 64);
    const size_t pos = skip_blanks(at, 0);
    if (starts_with_nocase(at, pos, "xref"))
        st.header_offset = header;
}

// Where the file's table lists object n.
std::optional<PdfwListedObject> listed_object(const PdfwDoc* doc, int32_t n)
{
    if (!doc->text_level || n <= 0)
        return std::nullopt;
    const PdfwTextLevelState& st = *doc->text_level;
    const auto i = static_cast<size_t>(n);
    if (i >= st.offsets.size() || st.offsets[i] < 0)
        return std::nullopt;
    return PdfwListedObject{st.offsets[i], st.generations[i]};
}

ChainResult read_chain(PdfwDoc* doc, PdfwTextLevelState& st, int64_t header)
{
    ChainResult r;
    const int64_t last = find_startxref(st);
    choose_header_offset(st, header, last);
    pdfw_append_state(doc).target.header_offset = st.header_offset;
    std::unordered_set<int64_t> visited;
    int64_t offset = last;
    while (offset >= 0) {
        if (offset >= st.file_length - st.header_offset || !visited.insert(offset).second ||
            visited.size() > kMaxSections)
            refuse();
        offset = read_section(st, offset, visited.size() == 1, r);
    }
    if (r.root == 0 || !pdfw_object_numbers_fit(r.size, st.file_length))
        refuse();
    const int64_t size_base = r.size > 0 ? r.size - 1 : 0;
    const int64_t base = std::max<int64_t>(size_base, r.highest);
    if (base > kPdfwMaxInputObject)
        refuse();
    doc->object_base = static_cast<int32_t>(base);
    pdfw_append_state(doc).target.prev_offset = last;
    st.offsets.resize(static_cast<size_t>(base) + 1, -2);
    st.generations.resize(static_cast<size_t>(base) + 1, 0);
    pdfw_append_state(doc).listed = listed_object;
    return r;
}

// The value of `key` in the dictionary of an object text, as a string.
bool string_entry(std::string_view text, size_t dict, std::string_view key, std::string& bytes)
{
    PdfwDictEntry e;
    size_t end = 0;
    return pdfw_dict_lookup(text, dict, key, e) == 1 &&
        pdfw_text_string(text, e.value_begin, bytes, end);
}

bool number_entry(std::string_view text, size_t dict, std::string_view key, double& v)
{
    PdfwDictEntry e;
    return pdfw_dict_lookup(text, dict, key, e) == 1 && e.kind == PDFW_VALUE_OTHER &&
        pdfw_text_number(text, e.value_begin, v);
}

size_t object_dict(std::string_view text)
{
    size_t dict = 0;
    if (pdfw_dict_locate(text, 0, dict) != 1)
        refuse();
    return dict;
}

// The Standard security handler with RC4 (revisions 2 and 3) and an empty
// password.
void read_encryption(PdfwDoc* doc, PdfwTextLevelState& st, int32_t number)
{
    std::string text;
    if (!pdfw_text_level_fetch(doc, number, text))
        refuse();
    const size_t dict = object_dict(text);
    PdfwDictEntry e;
    if (pdfw_dict_lookup(text, dict, "/CF", e) != 0 ||
        pdfw_dict_lookup(text, dict, "/Filter", e) != 1 ||
        text.compare(e.value_begin, e.value_end - e.value_begin, "/Standard") != 0)
        refuse();
    double p = 0;
    double v = 1;
    double r = 2;
    double length = 40;
    if (!number_entry(text, dict, "/P", p))
        refuse();
    number_entry(text, dict, "/V", v);
    number_entry(text, dict, "/R", r);
    number_entry(text, dict, "/Length", length);
    std::string o;
    std::string u;
    if (!string_entry(text, dict, "/O", o) || !string_entry(text, dict, "/U", u) || o.size() < 32 ||
        u.size() < 32)
        refuse();
    if (!((v == 1 && r == 2) || (v == 2 && r == 3)) || st.ids.empty())
        refuse();
    const int key_bytes = r == 2 ? 5 : static_cast<int>(length) / 8;
    if (key_bytes < 5 || key_bytes > 16 || static_cast<int>(length) % 8 != 0)
        refuse();
    std::unique_ptr<PdfwSecurityStage> stage = PdfwSecurityStage::make(doc);
    PdfwSecurity& sec = stage->security;
    sec.crypt_mode = 1;
    sec.revision = static_cast<int32_t>(r);
    sec.key_length = key_bytes;
    sec.permissions = static_cast<int32_t>(p);
    std::copy_n(o.begin(), 32, sec.owner_key.begin());
    std::copy_n(u.begin(), 32, sec.user_key.begin());
    sec.file_id.assign(st.ids[0].bytes.begin(), st.ids[0].bytes.end());
    sec.file_id2.assign(st.ids[1].bytes.begin(), st.ids[1].bytes.end());
    sec.encrypt_object = number;
    if (security_check_password(sec) != 1)
        refuse();
    doc->crypt = std::move(stage);
    st.encrypt_number = number;
}

// The string of entry `key` of the information object `number`, given as it
// stands or by reference (then encrypted for the object named), decrypted.
std::optional<PdfwInfoValue> info_value(PdfwDoc* doc, std::string_view text, size_t dict,
                                        std::string_view key, int32_t number, int32_t generation)
{
    PdfwDictEntry e;
    if (pdfw_dict_lookup(text, dict, key, e) != 1)
        return std::nullopt;
    std::string held;
    std::string_view body = text;
    size_t at = e.value_begin;
    if (e.kind == PDFW_VALUE_REF) {
        const PdfwTextLevelState& st = pdfw_text_level_state(doc);
        const auto n = static_cast<uint64_t>(e.ref_number);
        PdfwDictEntry v;
        if (e.ref_number <= 0 || n >= st.generations.size() ||
            e.ref_generation != st.generations[n] ||
            !pdfw_text_level_fetch(doc, static_cast<int32_t>(n), held) ||
            pdfw_value_locate(held, 0, v) != 1)
            return std::nullopt;
        body = held;
        at = v.value_begin;
        number = static_cast<int32_t>(n);
        generation = st.generations[n];
    }
    std::string bytes;
    size_t end = 0;
    if (!pdfw_text_string(body, at, bytes, end))
        return std::nullopt;
    if (const PdfwSecurity* sec = pdfw_crypt_security(doc); sec != nullptr) {
        PdfwRc4 rc4{};
        security_object_rc4(*sec, number, generation, &rc4);
        auto* data = reinterpret_cast<uint8_t*>(bytes.data());
        pdfw_rc4_crypt(&rc4, bytes.size(), data, data);
    }
    PdfwInfoValue v;
    v.utf16 = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF;
    v.bytes = std::move(bytes);
    return v;
}

// What the trailer's /Info object is (its text in `text`, its dictionary at
// `dict`, one that reads as a dictionary).
PdfwInfoCandidate info_candidate(const PdfwTextLevelState& st, const ChainResult& r,
                                 std::string_view text, size_t dict)
{
    PdfwInfoCandidate info;
    PdfwDictEntry e;
    const int found = pdfw_dict_lookup(text, dict, "/Type", e);
    size_t after = e.dict_end + 2;
    while (after < text.size() && is_blank(text[after]))
        ++after;
    info.dictionary = !starts_with_nocase(text, after, "stream");
    info.typed = found == 1;
    for (std::string_view key : kPdfwInfoForeignKeys)
        info.typed = info.typed || pdfw_dict_lookup(text, dict, '/' + std::string(key), e) == 1;
    info.listed_generation = r.info_generation == st.generations[static_cast<size_t>(r.info)];
    info.is_root = r.info == r.root;
    info.is_encrypt = r.info == r.encrypt;
    info.is_page = std::any_of(st.pages.begin(), st.pages.end(),
                               [&r](const PdfwTextPage& p) { return p.number == r.info; });
    return info;
}

// The information of the trailer's /Info object, when it is a plain
// information dictionary; otherwise the close writes a new one. A
// dictionary that does not read as one (a token where a key stands, which
// readers pass over) is refused: readers show its entries, and a new object
// would lose them.
void read_info(PdfwDoc* doc, PdfwTextLevelState& st, const ChainResult& r)
{
    const int32_t number = r.info;
    std::string text;
    if (!pdfw_text_level_fetch(doc, number, text))
        return;
    size_t dict = 0;
    if (pdfw_dict_locate(text, 0, dict) != 1)
        return;
    PdfwDictEntry e;
    if (pdfw_dict_lookup(text, dict, "/Type", e) < 0)
        refuse();
    const PdfwInfoCandidate info = info_candidate(st, r, text, dict);
    if (!pdfw_append_info_readable(info))
        return;
    // The close writes its other entries again, as they stand.
    if (!pdfw_text_level_info_entries(text, dict, false))
        refuse();
    const int32_t generation = st.generations[static_cast<size_t>(number)];
    doc->info_title = info_value(doc, text, dict, "/Title", number, generation);
    doc->info_author = info_value(doc, text, dict, "/Author", number, generation);
    doc->info_subject = info_value(doc, text, dict, "/Subject", number, generation);
    doc->info_keywords = info_value(doc, text, dict, "/Keywords", number, generation);
    doc->info_creator = info_value(doc, text, dict, "/Creator", number, generation);
    doc->info_producer = info_value(doc, text, dict, "/Producer", number, generation);
    if (auto date = info_value(doc, text, dict, "/CreationDate", number, generation))
        doc->info_creation_date = std::move(date->bytes);
    if (auto date = info_value(doc, text, dict, "/ModDate", number, generation))
        doc->info_mod_date = std::move(date->bytes);
    if (!pdfw_append_info_reusable(info)) {
        // A new object keeps the other entries readers show; strings as they
        // stand are encrypted for this object, not for the new one.
        std::optional<std::string> kept = pdfw_text_level_info_entries(text, dict, true);
        if (!kept || (!kept->empty() && pdfw_crypt_security(doc) != nullptr))
            refuse();
        st.new_info_entries = std::move(*kept);
        return;
    }
    pdfw_append_state(doc).info = number;
    doc->info_id = number;
    doc->info_id_is_number = true;
    doc->info_generation = generation;
}

void read_catalog(PdfwDoc* doc, PdfwTextLevelState& st, int32_t root)
{
    if (!pdfw_text_level_fetch(doc, root, st.catalog_text))
        refuse();
    const std::string_view text(st.catalog_text);
    PdfwDictEntry e;
    if (pdfw_dict_lookup(text, object_dict(text), "/Pages", e) != 1)
        refuse();
    st.page_root = reference_value(e);
    // Readers take a reference to another generation as null.
    if (static_cast<size_t>(st.page_root) >= st.generations.size() ||
        e.ref_generation != st.generations[static_cast<size_t>(st.page_root)])
        refuse();
    std::string page_root_text;
    if (!pdfw_text_level_fetch(doc, st.page_root, page_root_text))
        refuse();
    pdfw_append_state(doc).root = root;
    doc->catalog_id = root;
}

// The first page and the page count of a linearized file, from the
// dictionary of its first object. One that does not read is refused.
void read_linearization(PdfwTextLevelState& st, int64_t header)
{
    const std::string head = pdfw_text_level_read(st, header, kLinearizationBytes);
    const std::string_view text(head);
    size_t dict = 0;
    PdfwDictEntry e;
    const int found =
        pdfw_dict_locate(text, 0, dict) == 1 ? pdfw_dict_lookup(text, dict, "/Linearized", e) : -1;
    if (found == 0 || (found < 0 && text.find("/Linearized") == std::string_view::npos))
        return;
    double first = 0;
    double pages = 0;
    if (found < 0 || !number_entry(text, dict, "/O", first) ||
        !number_entry(text, dict, "/N", pages) || !(first >= 1 && first <= kPdfwMaxInputObject) ||
        !(pages >= 1 && pages <= static_cast<double>(st.file_length)))
        refuse();
    st.linearized_first = static_cast<int32_t>(first);
    st.linearized_pages = static_cast<int64_t>(pages);
}

// Every object the table lists, read in one pass: readers that find
// another header at its offset rebuild the table when they read it, and
// an object whose value they read on to the end of the file (a dictionary
// or array that never closes) would take in what is appended.
void check_listed_objects(PdfwTextLevelState& st)
{
    constexpr size_t kFirstRead = 1024;
    // Longer values are read again, longer; the objects of a sound file do
    // not overlap, so values read on past others many times over are
    // damage enough to stop at.
    int64_t budget = 8 * st.file_length + 65536;
    // A value that closes before the next object starts is read no further.
    std::vector<std::pair<int64_t, int32_t>> listed;  // offset, number
    for (size_t n = 1; n < st.offsets.size(); ++n)
        if (st.offsets[n] >= 0)
            listed.emplace_back(st.header_offset + st.offsets[n], static_cast<int32_t>(n));
    if (!std::is_sorted(listed.begin(), listed.end()))
        std::sort(listed.begin(), listed.end());
    std::vector<int64_t> offsets(listed.size());
    std::transform(listed.begin(), listed.end(), offsets.begin(),
                   [](const auto& entry) { return entry.first; });
    const auto read = [&](int64_t at, std::span<char> out) -> int64_t {
        return static_cast<int64_t>(pdfw_append_read_into(st.read_fd, at, out));
    };
    pdfw_lex_visit_objects(offsets, st.file_length, read, [&](size_t i, std::string_view text) {
        if (!pdfw_text_level_header_fits(st, listed[i].second, text))
            refuse();
        if (pdfw_lex_value_close(text).closes)
            return;
        const int64_t at = offsets[i];
        for (size_t size = kFirstRead;; size *= 2) {
            const std::string longer = pdfw_text_level_read(st, at, size);
            if (pdfw_lex_value_close(longer).closes)
                break;
            budget -= static_cast<int64_t>(longer.size());
            if (budget < 0 || longer.size() < size ||
                at + static_cast<int64_t>(size) >= st.file_length)
                refuse();
        }
    });
}

void read_file(PdfwDoc* doc, PdfwTextLevelState& st, int64_t header)
{
    read_linearization(st, header);
    const ChainResult r = read_chain(doc, st, header);
    check_listed_objects(st);
    if (r.encrypt != 0)
        read_encryption(doc, st, r.encrypt);
    read_catalog(doc, st, r.root);
    pdfw_text_level_collect_pages(doc);
    // Decided before anything is written: the pages readers rebuild the
    // table to show would hide what the close appends.
    if (st.pages.empty() || !st.tree_whole || st.readers_rebuild)
        refuse();
    if (r.info > 0 && r.info <= doc->object_base)
        read_info(doc, st, r);
}

bool ends_with_line_end(PdfwTextLevelState& st)
{
    const std::string last = pdfw_text_level_read(st, st.file_length - 1, 1);
    return last.size() == 1 && (last[0] == '\n' || last[0] == '\r');
}

}  // namespace

int pdfw_text_level_open(PdfwDoc* doc, const char* name, int mode)
{
    if (name == nullptr || name[0] == 0)
        return -1;
    auto state = std::unique_ptr<PdfwTextLevelState, void (*)(PdfwTextLevelState*)>(
        new PdfwTextLevelState, pdfw_text_level_free);
    PdfwTextLevelState& st = *state;
    int64_t header = 0;
    try {
        st.read_fd = ::open(name, O_RDONLY | O_CLOEXEC);
        if (st.read_fd < 0)
            return -1;
        struct stat info { };
        if (::fstat(st.read_fd, &info) != 0 || !S_ISREG(info.st_mode))
            return -1;
        header = check_header(st.read_fd);
        if (info.st_size <= 0 || info.st_size > kPdfwTextLevelMaxFile)
            return -1;
        // Appending needs write permission; the file's permissions stay as they are.
        st.append_fd = ::open(name, O_WRONLY | O_APPEND | O_CLOEXEC);
        if (st.append_fd < 0)
            return -1;
        st.file_length = info.st_size;
    } catch (const OpenRefused& e) {
        return e.code;
    }

    st.mode = mode;
    pdfw_begin_document(doc);
    doc->text_level = std::move(state);
    pdfw_append_state(doc).fetch = pdfw_text_level_fetch_object;
    try {
        doc->out_name = std::string(name);
        pdfw_append_state(doc).target.fd = st.append_fd;
        pdfw_append_state(doc).target.read_fd = st.read_fd;
        pdfw_append_state(doc).target.length = st.file_length;
        read_file(doc, st, header);
        pdfw_append_begin(doc, pdfw_append_state(doc).target, ends_with_line_end(st));
        return 1;
    } catch (const OpenRefused& e) {
        doc->output.used = 0;
        pdfw_cleanup(doc);
        return e.code;
    } catch (...) {
        doc->output.used = 0;
        pdfw_cleanup(doc);
        return -1;
    }
}

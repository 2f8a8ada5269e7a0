// Text-level scanner: cursor primitives over file blocks and texts.
#include "pdfw/lex/scan.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Room beyond a block for digits put back by the digit-run rule.
constexpr std::size_t kBlockSlack = 16;
// How many trailing digits of a long run pdfw_raw_read_offset holds back and puts in front of the
// cursor again for the next read.
constexpr std::size_t kRunTail = 10;
constexpr std::string_view kEndobj = "endobj";
// The first read of an object fetched whole.
constexpr std::size_t kShortFetch = 8192;

bool is_digit(int c) { return pdfw_char_is(c, PDFW_CHAR_DIGIT); }

// ASCII-only lowering, independent of the locale: only 'A'..'Z' change, so bytes of 128 and above
// compare as they are.
int lower(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Case-insensitive prefix test of `word` at `pos`, wholly within `bytes`.
bool matches_at(std::string_view bytes, std::size_t pos, std::string_view word)
{
    // Written as a subtraction so that pos + word.size() can never overflow; a pos past the end,
    // or too few bytes left for the word, is no match.
    if (pos > bytes.size() || bytes.size() - pos < word.size())
        return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (lower(static_cast<unsigned char>(bytes[pos + i])) !=
            lower(static_cast<unsigned char>(word[i])))
            return false;
    }
    return true;
}

// Where the first "endobj" (any case) at or after `from` begins; npos when
// none. Found by its last letter, rare in object texts, with memchr.
std::size_t find_endobj(std::string_view bytes, std::size_t from)
{
    // Offset of the 'j' inside "endobj"; each candidate is found by its 'j' and then checked five
    // bytes back.
    const std::size_t last = kEndobj.size() - 1;
    // Starting at from + 5 keeps every candidate's 'e' at or after `from`, so q - last below never
    // falls before `from`.
    for (std::size_t at = from + last; at < bytes.size();) {
        const char* begin = bytes.data() + at;
        const char* end = bytes.data() + bytes.size();
        const auto* lower_j = static_cast<const char*>(std::memchr(begin, 'j', end - begin));
        const char* stop = lower_j != nullptr ? lower_j : end;
        // The upper-case search is bounded by the first lower-case 'j', so whichever case comes
        // first is taken: in "xJyj" the 'J' is tried first.
        const auto* upper_j = static_cast<const char*>(std::memchr(begin, 'J', stop - begin));
        const char* j = upper_j != nullptr ? upper_j : lower_j;
        if (j == nullptr)
            break;
        const auto q = static_cast<std::size_t>(j - bytes.data());
        // A 'j' that is not the end of "endobj" is passed over; the search goes on one byte after
        // it.
        if (matches_at(bytes, q - last, kEndobj))
            return q - last;
        at = q + 1;
    }
    return std::string_view::npos;
}

const char* source_data(const PdfwScanSource& s)
{
    // A file source holds its bytes in `block`; a text source has no hooks and reads the view
    // directly.
    return s.hooks ? s.block.data() : s.text.data();
}

void ensure_block(PdfwScanSource& s, std::size_t size)
{
    if (s.block.size() < size)
        s.block.resize(size);
}

// Reads up to `size` bytes into the start of the block, looping over short
// reads. Bytes read.
std::size_t read_into_block(PdfwScanSource& s, std::size_t size)
{
    const PdfwScanHooks* h = s.hooks;
    // Without a read hook nothing is read; the size check keeps size + kBlockSlack from
    // overflowing.
    if (!h || !h->read || size > std::numeric_limits<std::size_t>::max() - kBlockSlack)
        return 0;
    // The block is sized with slack beyond the bytes read, so that unread can later put digits
    // back in front of the cursor without moving the buffer.
    ensure_block(s, size + kBlockSlack);
    std::size_t got = 0;
    while (got < size) {
        std::int64_t n = h->read(h->user, s.block.data() + got, size - got);
        if (n < 0) {
            s.read_error = true;
            break;
        }
        if (n == 0)
            break;
        // Clamped to what was asked, so a hook that reports more bytes than requested cannot push
        // `got` past `size`.
        got += static_cast<std::size_t>(
            std::min<std::int64_t>(n, static_cast<std::int64_t>(size - got)));
    }
    return got;
}

// The refill rule: the next block from the file into the start of the
// buffer. True when bytes were read. A text source is never refilled.
bool refill(PdfwScanSource& s)
{
    if (!s.hooks)
        return false;
    // Count and cursor are cleared before any early return, so a failed refill leaves an empty
    // block and ready() reports the end of the input.
    s.count = 0;
    s.cursor = 0;
    // A read error is sticky: once set, every later refill reads nothing until seek_and_read
    // clears it.
    if (s.read_error)
        return false;
    // A file_pos of -1 reads on from wherever the file stands; a known offset is sought first, as
    // the hooks' position may have been moved by other reads.
    if (s.file_pos >= 0) {
        if (!s.hooks->seek || s.hooks->seek(s.hooks->user, s.file_pos) != 0) {
            s.read_error = true;
            return false;
        }
    }
    std::size_t n = read_into_block(s, s.block_size);
    s.count = n;
    // The next refill then starts right after the bytes just read.
    if (s.file_pos >= 0)
        s.file_pos += static_cast<std::int64_t>(n);
    return n > 0;
}

// True when a byte stands under the cursor, refilling first when needed.
bool ready(PdfwScanSource& s) { return s.cursor < s.count || refill(s); }

unsigned char current(const PdfwScanSource& s)
{
    return static_cast<unsigned char>(source_data(s)[s.cursor]);
}

// Moves one byte on; refills at once when the valid bytes are used up.
bool advance(PdfwScanSource& s)
{
    if (s.cursor < s.count)
        ++s.cursor;
    return ready(s);
}

// Puts `n` bytes back in front of the cursor (the digit-run rule). Bytes
// still in the block are overwritten with themselves; bytes lost to a refill
// are put back at the block's start.
void unread(PdfwScanSource& s, const char* bytes, std::size_t n)
{
    // The common case: all n digits are still in the block just before the cursor, so moving the
    // cursor back is enough.
    if (s.cursor >= n) {
        // For a file block the bytes are rewritten in place; a text view is only a view, and its
        // bytes there are already these digits.
        if (s.hooks)
            std::memcpy(s.block.data() + s.cursor - n, bytes, n);
        s.cursor -= n;
        return;
    }
    if (!s.hooks)  // a text is never refilled, so its digits are all in place
        return;
    // The bytes after the cursor that are not yet consumed; they stay behind the restored digits.
    std::size_t keep = s.count - s.cursor;
    ensure_block(s, n + keep);
    // The unread bytes are shifted up by n to make room in front; memmove, as source and
    // destination may overlap.
    std::memmove(s.block.data() + n, s.block.data() + s.cursor, keep);
    std::memcpy(s.block.data(), bytes, n);
    s.count = n + keep;
    s.cursor = 0;
}

bool ends_token(int c)
{
    // A NUL, a blank or one of the delimiters ends a token.
    return pdfw_char_is(c, PdfwCharClass(PDFW_CHAR_WHITE | PDFW_CHAR_SCAN_STOP));
}

bool seek_and_read(PdfwScanSource& s, std::int64_t offset, std::size_t max_bytes)
{
    s.count = 0;
    s.cursor = 0;
    const PdfwScanHooks* h = s.hooks;
    // A negative offset is how recorded_offset reports an object without one; nothing is read and
    // the block is left empty.
    if (offset < 0 || !h->seek || h->seek(h->user, offset) != 0)
        return false;
    // A successful seek starts a fresh read, so an earlier read error no longer ends the input.
    s.read_error = false;
    std::size_t n = read_into_block(s, max_bytes);
    s.count = n;
    // Later refills of the same source continue right after this block in the file.
    s.file_pos = offset + static_cast<std::int64_t>(n);
    return n > 0;
}

std::int64_t recorded_offset(const PdfwScanHooks* h, std::int64_t number)
{
    // -1 stands for every missing-hook or negative-number case, which seek_and_read then rejects.
    if (!h || !h->object_offset || number < 0)
        return -1;
    return h->object_offset(h->user, number);
}

bool text_ready(const PdfwTextCursor& c) { return c.pos < c.text.size(); }

unsigned char text_current(const PdfwTextCursor& c)
{
    return static_cast<unsigned char>(c.text[c.pos]);
}

// Reads an unsigned decimal integer at `pos` of `text`; false when no digit.
bool parse_uint(std::string_view text, std::size_t& pos, std::int64_t& value)
{
    // Read into locals: `pos` and `value` may share memory as far as the
    // compiler can tell, which would keep both in memory per digit.
    std::size_t at = pos;
    // At least one digit is required; a leading blank or sign gives false with pos unchanged.
    if (at >= text.size() || !is_digit(static_cast<unsigned char>(text[at])))
        return false;
    std::int64_t v = 0;
    while (at < text.size() && is_digit(static_cast<unsigned char>(text[at])))
        v = pdfw_lex_push_digit(v, static_cast<unsigned char>(text[at++]));
    // Written back only on success, so a failed parse leaves the caller's position as it was.
    pos = at;
    value = v;
    return true;
}

void skip_blanks(std::string_view text, std::size_t& pos)
{
    while (pos < text.size() &&
           pdfw_char_is(static_cast<unsigned char>(text[pos]), PDFW_CHAR_WHITE))
        ++pos;
}

// Skips to the first digit, then reads the whole part of a number; digits
// after a '.' are passed over. Serves the file and the text cursor alike.
template <class Ready, class Current, class Advance>
std::int64_t read_int(Ready at_byte, Current byte, Advance step)
{
    // Everything before the first digit is passed over, including '-' and '.', so "-.5" reads as
    // 5.
    while (at_byte() && !is_digit(byte()))
        step();
    std::int64_t value = 0;
    bool fraction = false;
    while (at_byte()) {
        int c = byte();
        // Once a '.' is seen, later digits and further '.' bytes are consumed but not added:
        // "612.75" gives 612 with the cursor after the 5.
        if (c == '.')
            fraction = true;
        else if (!is_digit(c))
            break;
        else if (!fraction)
            value = pdfw_lex_push_digit(value, c);
        step();
    }
    return value;
}

}  // namespace

// --- Sources ----------------------------------------------------------------

PdfwScanSource pdfw_scan_file(const PdfwScanHooks* hooks, std::size_t block_size)
{
    PdfwScanSource s;
    s.hooks = hooks;
    // A block size of 0 falls back to PDFW_SCAN_BLOCK.
    s.block_size = block_size ? block_size : PDFW_SCAN_BLOCK;
    return s;
}

PdfwScanSource pdfw_scan_text(std::string_view text)
{
    PdfwScanSource s;
    s.text = text;
    // The whole text is valid at once; with no hooks the source never refills.
    s.count = text.size();
    return s;
}

std::string_view pdfw_scan_bytes(const PdfwScanSource& src)
{
    return {source_data(src), src.count};
}

int pdfw_raw_peek(PdfwScanSource& src) { return ready(src) ? current(src) : -1; }

// --- File-backed operations -------------------------------------------------

std::int64_t pdfw_raw_read_int(PdfwScanSource& src)
{
    return read_int([&] { return ready(src); }, [&] { return current(src); },
                    [&] { advance(src); });
}

std::int64_t pdfw_raw_read_offset(PdfwScanSource& src)
{
    // Non-digits are skipped through refills, so a number may start in a later block.
    while (ready(src) && !is_digit(current(src)))
        advance(src);
    char tail[kRunTail];  // the last digits of the run, oldest first
    std::size_t tail_len = 0;
    std::int64_t lead = 0;  // value of the run without its last 10 digits
    bool long_run = false;
    while (ready(src) && is_digit(current(src))) {
        // When the tail holds ten digits, its oldest one is shifted into `lead`, so the tail
        // always keeps the most recent ten.
        if (tail_len == kRunTail) {
            lead = pdfw_lex_push_digit(lead, tail[0]);
            std::memmove(tail, tail + 1, kRunTail - 1);
            tail_len = kRunTail - 1;
            long_run = true;
        }
        tail[tail_len++] = static_cast<char>(current(src));
        advance(src);
    }
    // With ten digits or fewer, nothing went into `lead` and the tail holds the whole number.
    if (!long_run) {
        std::int64_t value = 0;
        for (std::size_t i = 0; i < tail_len; ++i)
            value = pdfw_lex_push_digit(value, tail[i]);
        return value;
    }
    // Example: for "12345678901234" lead is 1234 and "5678901234" is put back, so the next call
    // reads 5678901234 from the same bytes.
    unread(src, tail, kRunTail);
    return lead;
}

int pdfw_raw_next_char(PdfwScanSource& src)
{
    if (!ready(src))
        return 0;
    // A byte was there and is now passed over; the result says whether another one follows it.
    return advance(src) ? 1 : 0;
}

char pdfw_raw_skip_space(PdfwScanSource& src)
{
    while (ready(src)) {
        int c = current(src);
        // Unlike pdfw_raw_skip_space_mem, NUL bytes are skipped here as well as blanks.
        if (c != 0 && !pdfw_raw_is_space(c))
            return static_cast<char>(c);
        advance(src);
    }
    return 0;
}

char pdfw_raw_skip_token_file(PdfwScanSource& src)
{
    while (ready(src)) {
        int c = current(src);
        if (ends_token(c))
            return static_cast<char>(c);
        advance(src);
    }
    return 0;
}

int pdfw_raw_skip_to_char(PdfwScanSource& src, char c)
{
    while (ready(src)) {
        const char* d = source_data(src);
        // The rest of the valid bytes is searched in one memchr call instead of byte by byte.
        const void* hit = std::memchr(d + src.cursor, c, src.count - src.cursor);
        if (hit) {
            src.cursor = static_cast<std::size_t>(static_cast<const char*>(hit) - d);
            return 1;
        }
        // A block without `c` is marked as used up, so ready() refills and the search goes on in
        // the next block.
        src.cursor = src.count;
    }
    return 0;
}

int pdfw_raw_skip_to_either(PdfwScanSource& src, char a, char b)
{
    while (ready(src)) {
        unsigned char c = current(src);
        if (c == static_cast<unsigned char>(a))
            return 0;
        if (c == static_cast<unsigned char>(b))
            return 1;
        advance(src);
    }
    return -1;
}

int pdfw_raw_find_in_block(PdfwScanSource& src, std::string_view text, std::string_view stop)
{
    std::string_view bytes = pdfw_scan_bytes(src);
    // Bounded by the valid bytes and never refilling, so a word that is split across a refill is
    // not found.
    while (src.cursor < src.count) {
        // The stop word is tested first, so where both would match at the same position the result
        // is -2.
        if (!stop.empty() && matches_at(bytes, src.cursor, stop))
            return -2;
        if (matches_at(bytes, src.cursor, text))
            return 0;
        ++src.cursor;
    }
    // Reached only when the loop ran out; the cursor then stands at the end of the valid bytes.
    src.cursor = src.count;
    return -1;
}

int pdfw_raw_seek_object(PdfwScanSource& src, std::int64_t number)
{
    if (!src.hooks)
        return 0;
    return seek_and_read(src, recorded_offset(src.hooks, number), src.block_size) ? 1 : 0;
}

int pdfw_raw_read_object_block(PdfwScanSource& src, std::int64_t number, std::size_t max_bytes)
{
    if (!src.hooks)
        return 0;
    // Object 0 stands for the start of the file instead of a recorded offset.
    std::int64_t offset = number == 0 ? 0 : recorded_offset(src.hooks, number);
    return seek_and_read(src, offset, max_bytes) ? 1 : 0;
}

int pdfw_raw_copy_object_block(const PdfwScanSource& src, std::string& slot)
{
    std::string_view bytes = pdfw_scan_bytes(src);
    // A cursor past the valid bytes is clamped, so the copy is then empty.
    std::size_t start = std::min(src.cursor, bytes.size());
    if (const std::size_t p = find_endobj(bytes, start); p != std::string_view::npos) {
        // The copy runs through the last letter of "endobj".
        slot.assign(bytes.substr(start, p - start + kEndobj.size()));
        return 1;
    }
    slot.assign(bytes.substr(start));
    return 0;
}

// --- In-memory operations -----------------------------------------------------

std::int64_t pdfw_raw_read_int_mem(PdfwTextCursor& cur)
{
    return read_int([&] { return text_ready(cur); }, [&] { return text_current(cur); },
                    [&] { ++cur.pos; });
}

int pdfw_raw_next_char_mem(PdfwTextCursor& cur)
{
    if (!text_ready(cur))
        return 0;
    ++cur.pos;
    return 1;
}

char pdfw_raw_skip_space_mem(PdfwTextCursor& cur)
{
    while (text_ready(cur) && pdfw_raw_is_space(text_current(cur)))
        ++cur.pos;
    return text_ready(cur) ? static_cast<char>(text_current(cur)) : 0;
}

char pdfw_raw_skip_token(PdfwTextCursor& cur)
{
    while (text_ready(cur) && !ends_token(text_current(cur)))
        ++cur.pos;
    return text_ready(cur) ? static_cast<char>(text_current(cur)) : 0;
}

int pdfw_raw_find_keyword(PdfwTextCursor& cur, std::string_view keyword)
{
    // The position is kept local while searching: the cursor may share
    // memory with the bytes read, as far as the compiler can tell.
    const std::string_view text = cur.text;
    // The keyword's first letter is lowered for the filter below; an empty keyword gives -1, which
    // turns the filter off and matches at the cursor at once.
    const int first = keyword.empty() ? -1 : lower(static_cast<unsigned char>(keyword[0]));
    int found = 0;
    std::size_t pos = std::min(cur.pos, text.size());
    for (; pos < text.size(); ++pos) {
        const int c = lower(static_cast<unsigned char>(text[pos]));
        // Positions whose byte can begin neither "endobj" nor the keyword are skipped without
        // calling matches_at.
        if (c != 'e' && c != first && first >= 0)
            continue;
        // "endobj" is tested first, so it ends the search even where the keyword would also match.
        if (matches_at(text, pos, kEndobj))
            break;
        if (matches_at(text, pos, keyword)) {
            found = 1;
            break;
        }
    }
    // The cursor is left on the match, on "endobj", or at the end of the text.
    cur.pos = pos;
    return found;
}

int pdfw_raw_find_text(PdfwTextCursor& cur, std::string_view text)
{
    // A position past the end is clamped, so the loop does not run and the result is 0.
    cur.pos = std::min(cur.pos, cur.text.size());
    for (; cur.pos < cur.text.size(); ++cur.pos) {
        if (matches_at(cur.text, cur.pos, text))
            return 1;
    }
    return 0;
}

int pdfw_raw_find_closing(std::string_view text, std::string_view open, std::string_view close,
                          std::size_t& out)
{
    if (open.empty() || close.empty())
        return 0;
    // An empty text counts as complete, with `out` set as if a closing token followed it.
    if (text.empty()) {
        out = close.size();
        return 1;
    }
    long long depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An opening token raises the depth; the index then moves onto its last byte, and the
        // close test below starts on that byte.
        if (matches_at(text, i, open)) {
            ++depth;
            i += open.size() - 1;
        }
        if (matches_at(text, i, close)) {
            // Example with "<<" and ">>": in "<<a<<b>>>>" the depth goes 1, 2, 1, 0, and `out` is
            // 10, just past the last ">>".
            if (--depth == 0) {
                out = i + close.size();
                return 1;
            }
            i += close.size() - 1;
        }
    }
    // Open brackets at the end of the text, or more closings than openings, give 0 with `out`
    // untouched.
    if (depth != 0)
        return 0;
    // A text in which the depth never came back to 0 but ended balanced reports a virtual closing
    // token just past its end.
    out = text.size() + close.size();
    return 1;
}

int pdfw_raw_copy_object(const PdfwTextCursor& cur, std::string& slot)
{
    std::size_t start = std::min(cur.pos, cur.text.size());
    if (const std::size_t p = find_endobj(cur.text, start); p != std::string_view::npos) {
        slot.assign(cur.text.substr(start, p - start + kEndobj.size()));
        return 1;
    }
    slot.assign(cur.text.substr(start));
    return 0;
}

namespace {

// Where the header of object `number` ends, and its generation.
int header_end(std::string_view text, std::int64_t number, std::size_t& end, std::int64_t& gen)
{
    std::size_t pos = 0;
    std::int64_t n = 0;
    skip_blanks(text, pos);
    // The first number must be the object's own: for object 12, "12 0 obj" passes and "13 0 obj"
    // does not.
    if (!parse_uint(text, pos, n) || n != number)
        return 0;
    std::size_t before = pos;
    skip_blanks(text, pos);
    // A blank must come between the number and the generation; without one, "120" would have been
    // read as a single number.
    if (pos == before || !parse_uint(text, pos, gen))
        return 0;
    before = pos;
    skip_blanks(text, pos);
    // "obj" is compared case-sensitively here, unlike the searches, and must follow a blank: "12
    // 0obj" fails.
    if (pos == before || text.substr(pos, 3) != "obj")
        return 0;
    pos += 3;
    // "obj" must end a token: "objx" fails, while "obj<<" and "obj" at the end of the text pass.
    if (pos < text.size() && !ends_token(static_cast<unsigned char>(text[pos])))
        return 0;
    end = pos;
    return 1;
}

}  // namespace

int pdfw_raw_check_object_header(std::string_view text, std::int64_t number)
{
    std::size_t end = 0;
    // The header's end is computed and then dropped.
    return pdfw_raw_object_header_end(text, number, end);
}

int pdfw_raw_object_header_end(std::string_view text, std::int64_t number, std::size_t& end)
{
    std::int64_t gen = 0;
    return header_end(text, number, end, gen);
}

int pdfw_raw_check_object_header_at(std::string_view text, std::int64_t number,
                                    std::int64_t generation)
{
    std::size_t end = 0;
    std::int64_t gen = 0;
    // Both the number and the generation must match.
    return header_end(text, number, end, gen) && gen == generation ? 1 : 0;
}

int pdfw_raw_fetch_object(const PdfwScanHooks* hooks, std::int64_t number, std::string& out)
{
    if (!hooks)
        return 0;
    // Most objects end within a few kilobytes: a short read first, a whole
    // block only for one that does not end there.
    for (const std::size_t size : {kShortFetch, PDFW_SCAN_BLOCK}) {
        // Each pass starts a fresh source whose block size is the size being tried, 8192 bytes
        // first and then PDFW_SCAN_BLOCK.
        PdfwScanSource src = pdfw_scan_file(hooks, size);
        if (!pdfw_raw_seek_object(src, number))
            return 0;
        std::string text;
        // The text is cut from the block's start, where the seek left the cursor, through
        // "endobj".
        if (pdfw_raw_copy_object_block(src, text)) {
            // An object found at its offset but headed with another number is rejected, without a
            // second try.
            if (!pdfw_raw_check_object_header(text, number))
                return 0;
            out = std::move(text);
            return 1;
        }
        // A read shorter than asked means the file ended inside it, so a larger read would find no
        // more bytes.
        if (src.count < size)
            return 0;
    }
    return 0;
}

int pdfw_raw_fetch_ref(const PdfwScanHooks* hooks, std::int64_t number, std::int64_t generation,
                       std::string& out)
{
    std::string text;
    // pdfw_raw_fetch_object checks only the number; the generation is checked here on the fetched
    // text.
    if (!pdfw_raw_fetch_object(hooks, number, text) ||
        !pdfw_raw_check_object_header_at(text, number, generation))
        return 0;
    out = std::move(text);
    return 1;
}

int pdfw_raw_get_value(const PdfwScanHooks* hooks, std::string_view text, std::string& out,
                       std::string_view key)
{
    PdfwTextCursor cur{text, 0};
    if (!pdfw_raw_find_keyword(cur, key))
        return 0;
    // The value is sought right after the matched bytes; as the key matches as a prefix, "/Type"
    // inside "/TypeX" leaves the cursor on "X".
    cur.pos += key.size();
    char c = pdfw_raw_skip_space_mem(cur);
    // A key with nothing but blanks after it has no value: -1.
    if (!text_ready(cur))
        return -1;
    std::string_view rest = text.substr(cur.pos);
    std::size_t end = 0;
    // A second '<' tells a dictionary from a hexadecimal string.
    if (c == '<' && rest.size() > 1 && rest[1] == '<') {
        if (!pdfw_raw_find_closing(rest, "<<", ">>", end))
            return -1;
    } else if (c == '<') {
        // A hexadecimal string runs to the first '>', which is kept in the value.
        std::size_t gt = rest.find('>');
        if (gt == std::string_view::npos)
            return -1;
        end = gt + 1;
    } else if (c == '[') {
        if (!pdfw_raw_find_closing(rest, "[", "]", end))
            return -1;
    } else {
        // A reference "n g R".
        std::size_t pos = 0;
        std::int64_t number = 0, gen = 0;
        // Anything that does not begin with a digit falls into this branch and gives -1.
        if (!parse_uint(rest, pos, number))
            return -1;
        skip_blanks(rest, pos);
        if (!parse_uint(rest, pos, gen))
            return -1;
        skip_blanks(rest, pos);
        if (pos >= rest.size() || rest[pos] != 'R')
            return -1;
        // The fetched object's whole text becomes the value; the parsed generation is not passed
        // on to the fetch.
        return pdfw_raw_fetch_object(hooks, number, out) ? 1 : -1;
    }
    // `end` already counts the closing token, so ">>", "]" or ">" is kept in the value.
    out.assign(rest.substr(0, end));
    return 1;
}

// --- Case-insensitive comparison ------------------------------------------------

int pdfw_strnicmp(std::string_view a, std::string_view b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        // A position past a text's end reads as 0, so a shorter text compares as if NUL-padded.
        int ca = i < a.size() ? lower(static_cast<unsigned char>(a[i])) : 0;
        int cb = i < b.size() ? lower(static_cast<unsigned char>(b[i])) : 0;
        if (ca != cb)
            return ca < cb ? -1 : 1;
        // Equal NULs end the comparison as equal, even inside longer texts: "a\0x" and "a\0y"
        // compare as 0.
        if (ca == 0)
            return 0;
    }
    return 0;
}

int pdfw_strcmpi(std::string_view a, std::string_view b)
{
    // The longer length is used, so a prefix compares lower: "ab" against "ABC" compares 0 with
    // 'c' and gives -1.
    return pdfw_strnicmp(a, b, std::max(a.size(), b.size()));
}

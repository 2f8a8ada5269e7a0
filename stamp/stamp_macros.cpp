/*
 * Expands backslash macros in stamp text into an output string that stops at a byte limit.
 * pdfw_stamp_expand_macros wraps the caller's string in a Sink and runs Expand. Expand copies
 * plain bytes and hands each backslash letter to a formatter (Decimal, Blanked, PageNumber,
 * Counter, InfoField), which writes into the same Sink. Expansion stops as soon as the Sink is
 * full, and Sink::Finish then trims any UTF-8 sequence the limit cut. The clock is read at most
 * once per expansion, and only when a date or time macro needs it.
 */
#include "stamp/stamp_macros.h"

#include <algorithm>
#include <ctime>
#include <new>

#include "pdfw/pdfw_unicode.h"

namespace {

// Output that stops at a byte limit.
class Sink {
public:
    // Holds a reference to the caller's string, so bytes land there directly; the limit counts the
    // whole string's size.
    Sink(std::string& out, std::size_t limit) : out_(out), limit_(limit) { }

    bool full() const { return full_; }

    void Put(std::string_view s)
    {
        if (full_)
            return;
        // Room left before the limit. Example: with limit 10 and 7 bytes written, Put("abcd")
        // appends "abc" and marks the sink full.
        const std::size_t room = limit_ - out_.size();
        if (s.size() <= room) {
            out_.append(s);
            // An exact fit also sets full_, so Expand stops and Finish runs. An empty piece with
            // no room left does not set it.
            if (s.size() == room && room > 0)
                full_ = true;
            return;
        }
        out_.append(s.substr(0, room));
        full_ = true;
    }
    void Put(char c) { Put(std::string_view(&c, 1)); }

    // Drops a UTF-8 sequence that the limit cut in two.
    void Finish()
    {
        // Only a full sink can have cut a piece, so output that never filled is left whole.
        if (!full_)
            return;
        const std::size_t n = out_.size();
        // Walks back at most four bytes, the longest UTF-8 sequence, to the last lead byte. If
        // that lead announces more bytes than remain from it, the partial sequence is dropped.
        // Example: output ending E2 82 finds E2 at back 2; its length 3 is more than 2, so both
        // bytes go.
        for (std::size_t back = 1; back <= 4 && back <= n; ++back) {
            const auto b = static_cast<unsigned char>(out_[n - back]);
            if (pdfw_utf8_is_continuation(b))
                continue;
            if (pdfw_utf8_lead_length(b) > back)
                out_.resize(n - back);
            return;
        }
    }

private:
    std::string& out_;
    std::size_t limit_;
    bool full_ = false;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal value of the digits at `i`, cut to the limit; `i` moves past
// all of them. 0 when no digit follows.
std::int64_t ReadDigits(std::string_view s, std::size_t& i)
{
    std::int64_t v = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
        // Clamping at each step keeps v * 10 within int64. Example: "12345678901" stops at
        // 999999999, while i still moves past all eleven digits.
        v = std::min<std::int64_t>(v * 10 + (s[i] - '0'), kStampMacroNumberLimit);
    }
    return v;
}

// A field's value as atoi reads it (sign, then digits), cut to the limit.
std::int64_t FieldValue(std::string_view field)
{
    std::size_t i = 0;
    bool negative = false;
    // Takes one optional sign. "-3" gives -3, and "x5" gives 0 because no digit follows at the
    // start.
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        negative = field[i] == '-';
        ++i;
    }
    const std::int64_t v = ReadDigits(field, i);
    return negative ? -v : v;
}

// v in decimal, zero-padded to at least `width` characters (a sign counts as
// one of them), like "%0*d".
std::string Decimal(std::int64_t v, std::size_t width = 0)
{
    const bool negative = v < 0;
    // The negation is done in unsigned arithmetic, so the magnitude of the most negative int64
    // still fits.
    std::uint64_t m = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    std::string digits;
    do {
        digits.push_back(static_cast<char>('0' + m % 10));
        m /= 10;
    } while (m != 0);
    // Digits are built in reverse, and zeros are appended before the sign so that after reversing
    // they sit between the sign and the digits. Example: Decimal(-4, 3) builds "4", pads to "40",
    // adds '-' and reverses to "-04".
    const std::size_t used = digits.size() + (negative ? 1 : 0);
    if (width > used)
        digits.append(width - used, '0');
    if (negative)
        digits.push_back('-');
    std::reverse(digits.begin(), digits.end());
    return digits;
}

// v right-aligned in `width` characters, blanks before it, like "%4d".
std::string Blanked(std::int64_t v, std::size_t width)
{
    std::string s = Decimal(v);
    // Example: year 999 gives " 999", while a longer value such as 12345 is kept whole.
    if (s.size() < width)
        s.insert(0, width - s.size(), ' ');
    return s;
}

// Whitespace, NUL, '/' and angle or square brackets end a counter's field scan, so only a run that
// stops at ']' is a valid counter.
bool EndsCounterRun(char c)
{
    switch (c) {
    case '\0':
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
        return true;
    default:
        return false;
    }
}

// The bracketed counter after "\b" or "\B"; `i` is just after the letter.
// "[s]" gives base + s - 1 padded to the length of s; a run that does not end
// at "]" gives nothing and the source goes on at the bracket.
void Counter(std::string_view src, std::size_t& i, std::int64_t base, Sink& sink)
{
    if (i >= src.size())
        return;  // the text ends after the letter
    // Skips the character after the letter, normally '[', by its UTF-8 length, and never past the
    // end of the text.
    const std::size_t start =
        std::min(src.size(), i + pdfw_utf8_lead_length(static_cast<unsigned char>(src[i])));
    std::size_t k = start;
    while (k < src.size() && !EndsCounterRun(src[k]))
        ++k;
    // Without a closing ']', nothing is written and i stays at the bracket, so Expand copies the
    // bracket as plain text; the macro letter itself is dropped.
    if (k >= src.size() || src[k] != ']')
        return;
    const std::string_view field = src.substr(start, k - start);
    std::int64_t s = FieldValue(field);
    // A field of zero, a negative value or no digits counts as 1, which gives the base itself.
    if (s <= 0)
        s = 1;
    // Example: "\b[003]" on page 5 gives s = 3 and 5 + 3 - 1 = 7, padded to the field's three
    // characters: "007". Widths above 32 are cut to 32.
    sink.Put(Decimal(base + s - 1, std::min(field.size(), kStampMacroWidthLimit)));
    i = k + 1;
}

// "\P" and its forms; `i` is just after the P.
void PageNumber(std::string_view src, std::size_t& i, std::int64_t page, Sink& sink)
{
    const auto sign_at = [&](std::size_t j) {
        return j < src.size() && (src[j] == '+' || src[j] == '-');
    };
    // Signed form: on page 5, "\P+2" gives "7" and "\P-2" gives "3". Missing digits give an offset
    // of 0.
    if (sign_at(i)) {
        const bool minus = src[i] == '-';
        ++i;
        const std::int64_t n = ReadDigits(src, i);
        sink.Put(Decimal(minus ? page - n : page + n));
        return;
    }
    // The width form needs a digit 1-9 directly followed by a sign: "\P3-1" on page 5 gives "004".
    // A digit without a sign falls through to the unsigned form.
    if (i < src.size() && src[i] >= '1' && src[i] <= '9' && sign_at(i + 1)) {
        const std::size_t width = static_cast<std::size_t>(src[i] - '0');
        const bool minus = src[i + 1] == '-';
        i += 2;
        const std::int64_t n = ReadDigits(src, i);
        sink.Put(Decimal(minus ? page - n : page + n, width));
        return;
    }
    // The unsigned form adds any digits that follow: "\P" gives the page itself, and "\P12" on
    // page 5 gives "17".
    sink.Put(Decimal(page + ReadDigits(src, i)));
}

// An unset field writes the macro back as backslash and letter; a field that is set but empty
// writes nothing.
void InfoField(const std::optional<std::string>& value, char letter, Sink& sink)
{
    if (value) {
        sink.Put(*value);
    } else {
        sink.Put('\\');
        sink.Put(letter);
    }
}

void Expand(const StampMacroContext& ctx, std::string_view src, Sink& sink)
{
    // Copy of the given time. When it is unset, the time lambda fills it from the clock on first
    // use, so every date and time macro in one text shows the same instant.
    std::optional<StampLocalTime> now = ctx.local_time;
    const auto time = [&]() -> const StampLocalTime& {
        if (!now)
            now = stamp_local_time_now();
        return *now;
    };
    const std::string_view name = ctx.file_name;
    // Finds the last separator of either kind. \f takes what follows it and \F what precedes it;
    // without a separator, \f gives the whole name and \F nothing.
    const std::size_t cut = name.find_last_of("\\/");
    std::size_t i = 0;
    while (i < src.size() && !sink.full()) {
        const char c = src[i++];
        // A plain byte, or a backslash that ends the text, is copied as it is.
        if (c != '\\' || i >= src.size()) {
            sink.Put(c);
            continue;
        }
        const char x = src[i++];
        switch (x) {
        case 't': {
            const auto& t = time();
            sink.Put(Decimal(t.hour, 2) + ":" + Decimal(t.minute, 2) + ":" + Decimal(t.second, 2));
            break;
        }
        case 'd': {
            const auto& t = time();
            sink.Put(Decimal(t.month, 2) + "-" + Decimal(t.day, 2) + "-" + Blanked(t.year, 4));
            break;
        }
        case 'D': {
            const auto& t = time();
            sink.Put(Decimal(t.day, 2) + "-" + Decimal(t.month, 2) + "-" + Blanked(t.year, 4));
            break;
        }
        case 'p':
            sink.Put(Decimal(ctx.page_number));
            break;
        case 'c':
            sink.Put(Decimal(ctx.page_count));
            break;
        case 'P':
            PageNumber(src, i, ctx.page_number, sink);
            break;
        case 'T':
            InfoField(ctx.title, x, sink);
            break;
        case 'A':
            InfoField(ctx.author, x, sink);
            break;
        case 'S':
            InfoField(ctx.subject, x, sink);
            break;
        case '\\':
            sink.Put('\\');
            break;
        case 'n':
            sink.Put('\n');
            break;
        case 'f':
            sink.Put(cut == std::string_view::npos ? name : name.substr(cut + 1));
            break;
        case 'F':
            sink.Put(cut == std::string_view::npos ? std::string_view() : name.substr(0, cut));
            break;
        case 'b':
            Counter(src, i, ctx.page_number, sink);
            break;
        case 'B':
            Counter(src, i, ctx.page_count, sink);
            break;
        case 'h':
            sink.Put('1');
            break;
        case 'H':
            sink.Put("XXX");
            break;
        // Unknown letters are written back with their backslash.
        default:
            sink.Put('\\');
            sink.Put(x);
            break;
        }
    }
    sink.Finish();
}

}  // namespace

StampLocalTime stamp_local_time_now()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    StampLocalTime t;
    // If the conversion fails, the defaults 1970-01-01 00:00:00 are returned.
    if (!localtime_r(&now, &tm))
        return t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    return t;
}

std::size_t stamp_macro_output_limit(std::size_t source_length) { return source_length + 10239; }

int pdfw_stamp_expand_macros(const StampMacroContext& context, std::string_view source,
                             std::size_t limit, std::string& out)
{
    // Cleared first, so the Sink's limit counts only this expansion.
    out.clear();
    try {
        Sink sink(out, limit);
        Expand(context, source, sink);
    } catch (const std::bad_alloc&) {
        out.clear();
        out.shrink_to_fit();
        return -1;
    }
    return 1;
}

std::string_view pdfw_stamp_textrendering_key() { return "textrendering"; }

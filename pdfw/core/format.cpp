// The writer's own number formatter: never depends on the process locale.
#include "pdfw/core/context.h"
#include "pdfw/core/output.h"
#include "pdfw/core/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr int64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

std::string fixed_text(double value, int digits)
{
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, digits);
    if (res.ec != std::errc())
        return "?";
    return std::string(buf, res.ptr);
}

const PdfwFmtArg& next_arg(std::span<const PdfwFmtArg> args, size_t& index)
{
    if (index >= args.size())
        pdfw_throw(PDFW_ERR_INTERNAL, "format argument missing");
    return args[index++];
}

int64_t int_arg(const PdfwFmtArg& a)
{
    if (a.kind != PdfwFmtArg::Int && a.kind != PdfwFmtArg::Char)
        pdfw_throw(PDFW_ERR_INTERNAL, "format argument is not an integer");
    return a.i;
}

}  // namespace

namespace {

// Longest texts of one number: a sign and 64 binary digits; a sign, five
// digits, a point and six fraction digits (or a sign and ten digits).
constexpr size_t kIntChars = 65;
constexpr size_t kRealChars = 24;
constexpr int kMaxWidth = 64;

// Writes an integer at out (at most kIntChars bytes plus the width) and
// returns the end.
char* int_chars(char* out, int64_t value, int width, char fill, int base)
{
    if (value == 0)
        return std::fill_n(out, width > 1 ? width : 1, '0');
    uint64_t magnitude;
    if (value < 0 && base == 10) {
        *out++ = '-';
        magnitude = 0 - static_cast<uint64_t>(value);
    } else if (value < 0) {
        magnitude = static_cast<uint32_t>(value);
    } else {
        magnitude = static_cast<uint64_t>(value);
    }
    char digits[64];
    const auto res = std::to_chars(digits, digits + sizeof digits, magnitude, base);
    for (char* p = digits; p != res.ptr; ++p)
        if (*p >= 'a')
            *p = static_cast<char>(*p - 'a' + 'A');
    const auto n = static_cast<int>(res.ptr - digits);
    if (width > n)
        out = std::fill_n(out, width - n, fill);
    return std::copy(digits, res.ptr, out);
}

// Writes a real at out (at most kRealChars bytes) and returns the end.
char* real_chars(PdfwDoc* doc, char* out, double x)
{
    if (!std::isfinite(x))
        pdfw_throw(PDFW_ERR_ARGUMENT, "not a number");
    // Whole numbers below 32768 are written as they are ("-0" as "0").
    if (std::fabs(x) < 32768.0) {
        const auto whole = static_cast<int32_t>(x);
        if (x == static_cast<double>(whole))
            return std::to_chars(out, out + kRealChars, whole).ptr;
    }
    if (std::fabs(x) < 0.000015) {
        *out++ = '0';
        return out;
    }
    const bool negative = x < 0;
    if (negative)
        x = -x;
    // x is positive from here on: integer casts below round down like floor.
    if (x >= 32768.0) {
        if (x > 2147483647.0)
            pdfw_throw(PDFW_ERR_ARGUMENT, fixed_text(negative ? -x : x, 6));
        if (negative)
            *out++ = '-';
        return std::to_chars(out, out + kRealChars - 1, static_cast<int64_t>(x + 0.5)).ptr;
    }
    int digits = doc != nullptr ? doc->float_digits : 4;
    if (digits < 3 || digits > 6)
        digits = 4;
    const int64_t scale = kPow10[digits];
    int64_t i = static_cast<int64_t>(x);
    const double fraction = x - static_cast<double>(i);
    int64_t f =
        fraction == 0 ? 0 : static_cast<int64_t>(fraction * static_cast<double>(scale) + 0.5);
    if (f >= scale) {
        i += 1;
        f = 0;
    }
    if (negative && (i != 0 || f != 0))
        *out++ = '-';
    out = std::to_chars(out, out + 6, i).ptr;
    if (f == 0)
        return out;
    // The fraction's digits with leading zeros, trailing zeros dropped.
    while (f % 10 == 0) {
        f /= 10;
        --digits;
    }
    *out++ = '.';
    for (int k = digits - 1; k >= 0; --k) {
        out[k] = static_cast<char>('0' + f % 10);
        f /= 10;
    }
    return out + digits;
}

// Room that a format can need with these arguments: every conversion takes
// one argument and writes at most its bound; other format bytes stand as
// they are.
size_t format_bound(std::string_view format, std::span<const PdfwFmtArg> args)
{
    size_t bound = format.size();
    for (const PdfwFmtArg& a : args) {
        if (a.kind == PdfwFmtArg::Text)
            bound += a.s.size();
        else if (a.kind == PdfwFmtArg::Real)
            bound += kRealChars;  // a real goes only to %f
        else
            bound += kIntChars + kMaxWidth;
    }
    return bound;
}

char* format_into(PdfwDoc* doc, char* out, std::string_view format,
                  std::span<const PdfwFmtArg> args)
{
    size_t next = 0;
    for (size_t p = 0; p < format.size(); ++p) {
        if (format[p] != '%') {
            const size_t run_end = std::min(format.find('%', p), format.size());
            out = std::copy(format.data() + p, format.data() + run_end, out);
            p = run_end - 1;
            continue;
        }
        if (++p >= format.size())
            pdfw_throw(PDFW_ERR_INTERNAL, "format ends after %");
        char fill = ' ';
        if (format[p] == '0') {
            fill = '0';
            ++p;
        }
        int width = 0;
        while (p < format.size() && format[p] >= '0' && format[p] <= '9') {
            width = width * 10 + (format[p] - '0');
            if (width > kMaxWidth)
                pdfw_throw(PDFW_ERR_INTERNAL, "format width");
            ++p;
        }
        bool long_flag = false;
        if (p < format.size() && format[p] == 'l') {
            long_flag = true;
            ++p;
        }
        if (p >= format.size())
            pdfw_throw(PDFW_ERR_INTERNAL, "format ends in a conversion");
        const char conv = format[p];
        if (long_flag && conv != 'd' && conv != 'X')
            pdfw_throw(PDFW_ERR_INTERNAL, std::string("conversion l") + conv);
        switch (conv) {
        case '%':
            *out++ = '%';
            break;
        case 'd':
            out = int_chars(out, int_arg(next_arg(args, next)), width, fill, 10);
            break;
        case 'X': {
            int64_t v = int_arg(next_arg(args, next));
            if (v < 0)
                v = static_cast<uint32_t>(v);
            out = int_chars(out, v, width, fill, 16);
            break;
        }
        case 'c':
            *out++ = static_cast<char>(int_arg(next_arg(args, next)));
            break;
        case 's': {
            const PdfwFmtArg& a = next_arg(args, next);
            if (a.kind != PdfwFmtArg::Text)
                pdfw_throw(PDFW_ERR_INTERNAL, "format argument is not a text");
            out = std::copy(a.s.begin(), a.s.end(), out);
            break;
        }
        case 'f': {
            const PdfwFmtArg& a = next_arg(args, next);
            out = real_chars(doc, out,
                             a.kind == PdfwFmtArg::Real ? a.r : static_cast<double>(int_arg(a)));
            break;
        }
        default:
            pdfw_throw(PDFW_ERR_INTERNAL, std::string("conversion ") + conv);
        }
    }
    return out;
}

// Grows dest by room bytes, lets write fill them from the start of the new
// part, and cuts dest to what write returned; on failure dest is as before.
template <class Write>
void append_in_place(std::string& dest, size_t room, Write&& write)
{
    const size_t start = dest.size();
    dest.resize(start + room);
    try {
        const char* end = write(dest.data() + start);
        dest.resize(static_cast<size_t>(end - dest.data()));
    } catch (...) {
        dest.resize(start);
        throw;
    }
}

}  // namespace

void pdfw_format_int(std::string& dest, int64_t value, int width, char fill, int base)
{
    const size_t room = kIntChars + static_cast<size_t>(width > 0 ? width : 0);
    append_in_place(dest, room,
                    [&](char* out) { return int_chars(out, value, width, fill, base); });
}

void pdfw_format_real(PdfwDoc* doc, std::string& dest, double x)
{
    append_in_place(dest, kRealChars, [&](char* out) { return real_chars(doc, out, x); });
}

void pdfw_format_fixed6(PdfwDoc* /*doc*/, std::string& dest, double value)
{
    if (!std::isfinite(value))
        pdfw_throw(PDFW_ERR_ARGUMENT, "not a number");
    dest += fixed_text(value, 6);
}

size_t pdfw_vsprintf(PdfwDoc* doc, std::string& dest, std::string_view format,
                     std::span<const PdfwFmtArg> args)
{
    const size_t start = dest.size();
    append_in_place(dest, format_bound(format, args),
                    [&](char* out) { return format_into(doc, out, format, args); });
    return dest.size() - start;
}

void pdfw_out_vprintf(PdfwDoc* doc, std::string_view format, std::span<const PdfwFmtArg> args)
{
    // The text is formatted whole before any of it is written.
    std::string& text = doc->output.compose_text;
    text.clear();
    pdfw_vsprintf(doc, text, format, args);
    pdfw_out_puts(doc, text);
}

void pdfw_out_numbers(PdfwDoc* doc, std::string_view prefix, std::span<const float> numbers,
                      std::string_view suffix)
{
    std::string& text = doc->output.compose_text;
    text.clear();
    append_in_place(text, prefix.size() + numbers.size() * (kRealChars + 1) + suffix.size(),
                    [&](char* out) {
                        out = std::copy(prefix.begin(), prefix.end(), out);
                        for (const float n : numbers) {
                            // 0 and 1 fill most matrices.
                            if (n == 0 || n == 1)
                                *out++ = n == 0 ? '0' : '1';
                            else
                                out = real_chars(doc, out, n);
                            *out++ = ' ';
                        }
                        return std::copy(suffix.begin(), suffix.end(), out);
                    });
    pdfw_out_puts(doc, text);
}

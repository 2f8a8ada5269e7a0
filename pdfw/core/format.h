// Locale-free formatting of numbers and texts, and errors with formatted messages.
#pragma once

#include "pdfw/core/context.h"

// An argument of the formatter; the conversion decides how it is read and a
// mismatch is an internal error (code 10).
struct PdfwFmtArg {
    enum Kind { Int, Real, Text, Char } kind = Int;
    int64_t i = 0;
    double r = 0;
    std::string_view s;
    PdfwFmtArg(int v) : kind(Int), i(v) { }
    PdfwFmtArg(long v) : kind(Int), i(v) { }
    PdfwFmtArg(long long v) : kind(Int), i(v) { }
    PdfwFmtArg(unsigned v) : kind(Int), i(v) { }
    PdfwFmtArg(unsigned long v) : kind(Int), i(static_cast<int64_t>(v)) { }
    PdfwFmtArg(char c) : kind(Char), i(static_cast<unsigned char>(c)) { }
    PdfwFmtArg(double v) : kind(Real), r(v) { }
    PdfwFmtArg(float v) : kind(Real), r(v) { }
    PdfwFmtArg(const char* v) : kind(Text), s(v ? v : "") { }
    PdfwFmtArg(std::string_view v) : kind(Text), s(v) { }
    PdfwFmtArg(const std::string& v) : kind(Text), s(v) { }
};

// Conversions: %%, [0][width][l]d, [0][width][l]X, c, s, f.
size_t pdfw_vsprintf(PdfwDoc* doc, std::string& dest, std::string_view format,
                     std::span<const PdfwFmtArg> args);
template <class... A>
std::string pdfw_sprintf(PdfwDoc* doc, std::string_view format, const A&... a)
{
    const PdfwFmtArg args[] = {PdfwFmtArg(a)..., PdfwFmtArg(0)};
    std::string out;
    pdfw_vsprintf(doc, out, format, std::span<const PdfwFmtArg>(args, sizeof...(A)));
    return out;
}
// Formats onto the end of dest.
template <class... A>
void pdfw_append_printf(PdfwDoc* doc, std::string& dest, std::string_view format, const A&... a)
{
    const PdfwFmtArg args[] = {PdfwFmtArg(a)..., PdfwFmtArg(0)};
    pdfw_vsprintf(doc, dest, format, std::span<const PdfwFmtArg>(args, sizeof...(A)));
}
// Formats into the output's scratch text and writes it.
void pdfw_out_vprintf(PdfwDoc* doc, std::string_view format, std::span<const PdfwFmtArg> args);
// Writes prefix, each number as %f followed by a blank, then suffix: the
// bytes of the format "prefix%f %f ... suffix" without parsing one.
void pdfw_out_numbers(PdfwDoc* doc, std::string_view prefix, std::span<const float> numbers,
                      std::string_view suffix);
template <class... A>
void pdfw_out_printf(PdfwDoc* doc, std::string_view format, const A&... a)
{
    const PdfwFmtArg args[] = {PdfwFmtArg(a)..., PdfwFmtArg(0)};
    pdfw_out_vprintf(doc, format, std::span<const PdfwFmtArg>(args, sizeof...(A)));
}

void pdfw_format_int(std::string& dest, int64_t value, int width, char fill, int base);
void pdfw_format_real(PdfwDoc* doc, std::string& dest, double value);
// Fixed notation with six fraction digits (page boxes, /Dur).
void pdfw_format_fixed6(PdfwDoc* doc, std::string& dest, double value);

[[noreturn]] inline void pdfw_report_error(PdfwDoc* doc, int code, std::string message)
{
    (void)doc;
    pdfw_throw(code, std::move(message));
}
template <class... A>
[[noreturn]] void pdfw_report_error(PdfwDoc* doc, int code, std::string_view format, const A&... a)
{
    pdfw_throw(code, pdfw_sprintf(doc, format, a...));
}

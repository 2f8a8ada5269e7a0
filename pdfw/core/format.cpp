// The writer's own number formatter: never depends on the process locale.
#include "pdfw/core/doc_internal.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr int64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000};

std::string fixed_text(double value, int digits) {
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, digits);
  if (res.ec != std::errc()) return "?";
  return std::string(buf, res.ptr);
}

const PdfwFmtArg& next_arg(std::span<const PdfwFmtArg> args, size_t& index) {
  if (index >= args.size()) pdfw_throw(PDFW_ERR_INTERNAL, "format argument missing");
  return args[index++];
}

int64_t int_arg(const PdfwFmtArg& a) {
  if (a.kind != PdfwFmtArg::Int && a.kind != PdfwFmtArg::Char)
    pdfw_throw(PDFW_ERR_INTERNAL, "format argument is not an integer");
  return a.i;
}

}  // namespace

void pdfw_format_int(std::string& dest, int64_t value, int width, char fill, int base) {
  if (value == 0) {
    dest.append(static_cast<size_t>(width > 1 ? width : 1), '0');
    return;
  }
  uint64_t magnitude;
  if (value < 0 && base == 10) {
    dest += '-';
    magnitude = 0 - static_cast<uint64_t>(value);
  } else if (value < 0) {
    magnitude = static_cast<uint32_t>(value);
  } else {
    magnitude = static_cast<uint64_t>(value);
  }
  char digits[64];  // a 64-bit value has at most 64 digits in base 2
  const auto res = std::to_chars(digits, digits + sizeof digits, magnitude, base);
  for (char* p = digits; p != res.ptr; ++p)
    if (*p >= 'a') *p = static_cast<char>(*p - 'a' + 'A');
  const auto n = static_cast<int>(res.ptr - digits);
  if (width > n) dest.append(static_cast<size_t>(width - n), fill);
  dest.append(digits, static_cast<size_t>(res.ptr - digits));
}

void pdfw_format_real(PdfwDoc* doc, std::string& dest, double x) {
  if (!std::isfinite(x)) pdfw_throw(PDFW_ERR_ARGUMENT, "not a number");
  if (std::fabs(x) < 0.000015) {
    dest += '0';
    return;
  }
  const bool negative = x < 0;
  if (negative) x = -x;
  // x is positive from here on: integer casts below round down like floor.
  if (x >= 32768.0) {
    if (x > 2147483647.0) pdfw_throw(PDFW_ERR_ARGUMENT, fixed_text(negative ? -x : x, 6));
    if (negative) dest += '-';
    pdfw_format_int(dest, static_cast<int64_t>(x + 0.5), 0, ' ', 10);
    return;
  }
  int digits = doc != nullptr ? doc->float_digits : 4;
  if (digits < 3 || digits > 6) digits = 4;
  const int64_t scale = kPow10[digits];
  int64_t i = static_cast<int64_t>(x);
  const double fraction = x - static_cast<double>(i);
  int64_t f = fraction == 0 ? 0 : static_cast<int64_t>(fraction * static_cast<double>(scale) + 0.5);
  if (f >= scale) {
    i += 1;
    f = 0;
  }
  // Sign, whole part and fraction go together into one append.
  char text[24];  // "-", five digits, ".", six digits
  char* end = text;
  if (negative && (i != 0 || f != 0)) *end++ = '-';
  end = std::to_chars(end, text + sizeof text, i).ptr;
  if (f != 0) {
    // The fraction's digits with leading zeros, trailing zeros dropped.
    *end++ = '.';
    for (int k = digits - 1; k >= 0; --k) {
      end[k] = static_cast<char>('0' + f % 10);
      f /= 10;
    }
    end += digits;
    while (end[-1] == '0') --end;
  }
  dest.append(text, static_cast<size_t>(end - text));
}

void pdfw_format_fixed6(PdfwDoc* /*doc*/, std::string& dest, double value) {
  if (!std::isfinite(value)) pdfw_throw(PDFW_ERR_ARGUMENT, "not a number");
  dest += fixed_text(value, 6);
}

size_t pdfw_vsprintf(PdfwDoc* doc, std::string& dest, std::string_view format,
                     std::span<const PdfwFmtArg> args) {
  const size_t start = dest.size();
  size_t next = 0;
  for (size_t p = 0; p < format.size(); ++p) {
    if (format[p] != '%') {
      const size_t run_end = std::min(format.find('%', p), format.size());
      dest.append(format.data() + p, run_end - p);
      p = run_end - 1;
      continue;
    }
    if (++p >= format.size()) pdfw_throw(PDFW_ERR_INTERNAL, "format ends after %");
    char fill = ' ';
    if (format[p] == '0') {
      fill = '0';
      ++p;
    }
    int width = 0;
    while (p < format.size() && format[p] >= '0' && format[p] <= '9') {
      width = width * 10 + (format[p] - '0');
      if (width > 64) pdfw_throw(PDFW_ERR_INTERNAL, "format width");
      ++p;
    }
    bool long_flag = false;
    if (p < format.size() && format[p] == 'l') {
      long_flag = true;
      ++p;
    }
    if (p >= format.size()) pdfw_throw(PDFW_ERR_INTERNAL, "format ends in a conversion");
    const char conv = format[p];
    if (long_flag && conv != 'd' && conv != 'X')
      pdfw_throw(PDFW_ERR_INTERNAL, std::string("conversion l") + conv);
    switch (conv) {
      case '%':
        dest += '%';
        break;
      case 'd':
        pdfw_format_int(dest, int_arg(next_arg(args, next)), width, fill, 10);
        break;
      case 'X': {
        int64_t v = int_arg(next_arg(args, next));
        if (v < 0) v = static_cast<uint32_t>(v);
        pdfw_format_int(dest, v, width, fill, 16);
        break;
      }
      case 'c':
        dest += static_cast<char>(int_arg(next_arg(args, next)));
        break;
      case 's': {
        const PdfwFmtArg& a = next_arg(args, next);
        if (a.kind != PdfwFmtArg::Text) pdfw_throw(PDFW_ERR_INTERNAL, "format argument is not a text");
        dest += a.s;
        break;
      }
      case 'f': {
        const PdfwFmtArg& a = next_arg(args, next);
        if (a.kind == PdfwFmtArg::Real)
          pdfw_format_real(doc, dest, a.r);
        else
          pdfw_format_real(doc, dest, static_cast<double>(int_arg(a)));
        break;
      }
      default:
        pdfw_throw(PDFW_ERR_INTERNAL, std::string("conversion ") + conv);
    }
  }
  return dest.size() - start;
}

void pdfw_out_vprintf(PdfwDoc* doc, std::string_view format, std::span<const PdfwFmtArg> args) {
  // The text is formatted whole before any of it is written.
  std::string& text = doc->output.format_scratch;
  text.clear();
  pdfw_vsprintf(doc, text, format, args);
  pdfw_out_puts(doc, text);
}

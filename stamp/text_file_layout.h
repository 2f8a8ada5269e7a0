// Wrapping and pagination of the lines of a text-file element.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "stamp/stamp.h"
#include "stamp/text_file_lines.h"

// Pages never grow beyond this many points.
inline constexpr std::int32_t kStampMaxPageSide = 14400;

// Widths in points of the 256 8-bit characters in the element's font and size.
using StampCharWidths = std::array<double, 256>;

// The characters of lines and their widths: bytes of 8-bit lines, from a
// table, or characters of UTF-8 lines, from a measure asked once per
// character (a malformed byte is a character of its own, measured as U+FFFD).
class StampLineWidths {
public:
    StampLineWidths(const StampCharWidths& bytes) : bytes_(bytes) { }  // NOLINT: implicit
    explicit StampLineWidths(std::function<double(char32_t)> measure) : measure_(std::move(measure))
    { }

    struct Char {
        std::size_t length = 1;  // bytes
        double width = 0;
    };
    // The character at text[at] (at < text.size()).
    Char At(std::string_view text, std::size_t at) const;
    // `at` moved back to the start of the character it lies in.
    std::size_t Start(std::string_view text, std::size_t at) const;

private:
    StampCharWidths bytes_{};
    std::function<double(char32_t)> measure_;
    mutable std::unordered_map<char32_t, double> kept_;
};

// The width of `text` truncated to whole points.
std::int64_t stamp_text_width(const StampLineWidths& widths, std::string_view text);

// The move of a cut at `cut` of `rest` to the nearer end of its word: n
// letters (A-Z, a-z) from the cut forwards, b from the cut backwards
// counting the cut character; n when n < b (the piece keeps the word), else
// -b (the piece ends before it); 0 when the cut is not on a letter.
std::ptrdiff_t NearestWordBreak(std::string_view rest, std::size_t cut);

// Cuts from `rest` the next piece that fits `page_width` with the element's
// margins into `piece` and drops it from `rest`. With `wrap` 1 the cut moves
// to the nearer end of the word; a piece keeps at least one character and
// ends between characters. 1; 0 when nothing is left. Linear in the piece's
// length.
int FitTextToWidth(const StampLineWidths& widths, const StampTextFileElement& element,
                   double page_width, std::string_view& rest, std::string& piece);

// Replaces the lines by their pieces when `grow_width` is 0 and `wrap` is
// not 0.
void WrapTextFileLines(const StampLineWidths& widths, const StampTextFileElement& element,
                       double page_width, StampTextFileLines& lines);

// With `fit_height`: the height that holds every line when the page of
// `page_height` is too low (capped at kStampMaxPageSide), else 0. Otherwise
// with `paginate`: inserts page breaks ("\f" lines) before a line that no
// longer fits, when the page holds at least one line; returns 0.
std::int64_t PaginateTextFileLines(const StampTextFileElement& element, double page_height,
                                   StampTextFileLines& lines);

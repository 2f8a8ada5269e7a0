// Line breaking and alignment of a text element, over a width callback so
// that it does not depend on the writer's fonts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Width in points of a text in the element's font and size.
using StampTextWidth = std::function<double(std::string_view)>;

inline constexpr std::size_t kStampMaxLines = 1024;
inline constexpr std::int32_t kStampDefaultFontSize = 16;
inline constexpr std::size_t kStampMaxPadSpaces = 2047;

// The lines of one element after breaking.
struct StampLineList {
    std::vector<std::string> lines;
    std::vector<std::int32_t> widths;  // whole points, truncated
    std::int32_t widest = 0;
};

// Everything that decides the lines of an element once its macros are
// expanded: the same text in the same font, size and box gives the same
// lines on every page.
struct StampLayoutKey {
    const void* doc = nullptr;  // the writer context the font id belongs to
    int font = -1;
    std::int32_t font_size = 0;
    std::int32_t max_width = 0;
    std::int32_t max_height = 0;
    std::int32_t wrap_at_space = 0;
    std::int32_t page_width = 0;
    std::int32_t alignment = 0;
    std::string text;

    bool operator==(const StampLayoutKey&) const = default;
};

// Lines laid out before, so that a watermark drawn on every page of a file
// is broken and aligned once. Holds a few layouts; the oldest goes first.
class StampLayoutCache {
public:
    const StampLineList* Find(const StampLayoutKey& key) const;
    void Keep(StampLayoutKey key, StampLineList lines);

private:
    static constexpr std::size_t kLayouts = 8;
    std::vector<std::pair<StampLayoutKey, StampLineList>> layouts_;
    std::size_t next_ = 0;
};

// The font size an element is drawn at: 16 when the size is 0 or less.
std::int32_t stamp_effective_font_size(std::int32_t font_size);

// A width as whole points: truncated, negative or NaN as 0, capped at 2^31 - 1.
std::int32_t stamp_whole_points(double width);

// Breaks `text` into at most 1024 lines. A line feed ends a line. A line
// that grows wider than `max_width` (when above 0) ends before its last
// character, or with `wrap_at_space` at its last space (the next line keeps
// that space); without a maximum width a line wider than the page width less
// 2 points ends there or at its last space, and the next line starts after
// the spaces. `max_height` above 0 allows max_height / font_size lines
// (counted at line feeds and maximum-width breaks). Every line holds at
// least one character, and a word wider than the page goes on on the next
// line. Characters are whole UTF-8 sequences.
int BreakTextIntoLines(const StampTextWidth& width, std::int32_t font_size, std::int32_t max_width,
                       std::int32_t max_height, std::int32_t wrap_at_space, std::int32_t page_width,
                       std::string_view text, StampLineList& list);

// Pads lines narrower than `box_width` with leading spaces: as many as stay
// below the difference (centred: half of it), at most 2047. Nothing is done
// unless one of the flags is set. Line widths stay those of the text.
int AlignTextLines(const StampTextWidth& width, std::int32_t box_width, bool centred, bool right,
                   StampLineList& list);

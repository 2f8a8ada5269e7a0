/*
 * Breaks a text element's string into lines and pads them for alignment, measuring only through a
 * caller-supplied width callback. Break walks the text one UTF-8 character at a time and
 * remeasures the line so far through Breaker, which stores each finished line with its truncated
 * width and tracks the widest. AlignTextLines reads those stored widths to prepend spaces.
 * StampLayoutCache keeps up to eight finished layouts by key so that equal elements are not broken
 * again.
 */
#include "stamp/text_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "pdfw/pdfw_unicode.h"

namespace {

std::size_t CharLength(std::string_view s, std::size_t i)
{
    // Lead byte E2 announces 3 bytes; if either following byte is missing or not a continuation
    // byte, the lead counts alone.
    const std::size_t n = pdfw_utf8_lead_length(static_cast<unsigned char>(s[i]));
    // A cut or malformed sequence counts byte by byte.
    for (std::size_t k = 1; k < n; ++k) {
        if (i + k >= s.size() || !pdfw_utf8_is_continuation(static_cast<unsigned char>(s[i + k])))
            return 1;
    }
    return n;
}

class Breaker {
public:
    Breaker(const StampTextWidth& width, StampLineList& list) : width_(width), list_(list) { }

    std::int32_t Measure(std::string_view s) const { return stamp_whole_points(width_(s)); }

    void Store(std::string_view line)
    {
        const std::int32_t w = Measure(line);
        list_.lines.emplace_back(line);
        list_.widths.push_back(w);
        list_.widest = std::max(list_.widest, w);
    }

    std::size_t count() const { return list_.lines.size(); }

private:
    const StampTextWidth& width_;
    StampLineList& list_;
};

// The last space of text[from, to) at an index of `start` + 1 or more.
std::optional<std::size_t> LastSpace(std::string_view text, std::size_t start, std::size_t to)
{
    // A space at `start` is never chosen, so a break always lies after `start` and each break
    // makes progress.
    for (std::size_t k = to; k > start + 1; --k) {
        if (text[k - 1] == ' ')
            return k - 1;
    }
    return std::nullopt;
}

void Break(Breaker& b, std::int32_t font_size, std::int32_t max_width, std::int32_t max_height,
           bool wrap, std::int32_t page_width, std::string_view text)
{
    // Computed in 64 bits so subtracting 2 cannot overflow.
    const std::int64_t page_limit = static_cast<std::int64_t>(page_width) - 2;
    // With a maximum height, max_height / font_size lines at most.
    const std::size_t max_lines = max_height > 0
        ? std::min(kStampMaxLines, static_cast<std::size_t>(max_height / font_size))
        : kStampMaxLines;
    const auto limited = [&] { return b.count() >= max_lines; };

    std::size_t start = 0;
    std::size_t i = 0;
    while (true) {
        if (i >= text.size()) {
            // Empty text, or text ending in a line feed, adds no further line.
            if (i > start)
                b.Store(text.substr(start, i - start));
            return;
        }
        if (text[i] == '\n') {
            // Stored even when empty: "a\n\nb" gives "a", "", "b".
            b.Store(text.substr(start, i - start));
            start = i = i + 1;
            if (limited())
                return;
            continue;
        }
        const std::size_t n = CharLength(text, i);
        // The line from `start` through this character is measured whole each time, so work grows
        // with the square of the line's length.
        const std::int32_t w = b.Measure(text.substr(start, i + n - start));
        const bool over_max = max_width > 0 && w > max_width;
        const bool over_page = !over_max && w > page_limit;
        if (!over_max && !over_page) {
            i += n;
            continue;
        }
        // The line ends before this character, or at the copy's last space.
        std::size_t end = i;
        std::size_t next = i;
        if (wrap) {
            // The bound is i + 1 so the overflowing character itself may be the space.
            if (const auto space = LastSpace(text, start, i + 1)) {
                end = *space;
                next = over_max ? *space : *space + 1;
            }
        }
        // Only when the first character alone overflows; it then takes a line of its own.
        if (end == start) {  // at least one character on every line
            end = i + n;
            next = i + n;
        }
        b.Store(text.substr(start, end - start));
        if (over_page) {
            while (next < text.size() && text[next] == ' ')
                ++next;
        }
        start = i = next;
        // Maximum-width breaks count against max_lines; page-width breaks only against the 1024
        // cap.
        if (over_max ? limited() : b.count() >= kStampMaxLines)
            return;
    }
}

}  // namespace

std::int32_t stamp_effective_font_size(std::int32_t font_size)
{
    return font_size > 0 ? font_size : kStampDefaultFontSize;
}

std::int32_t stamp_whole_points(double width)
{
    // Negative and NaN widths both fail this test.
    if (!(width > 0.0))
        return 0;
    if (width >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(width);
}

int BreakTextIntoLines(const StampTextWidth& width, std::int32_t font_size, std::int32_t max_width,
                       std::int32_t max_height, std::int32_t wrap_at_space, std::int32_t page_width,
                       std::string_view text, StampLineList& list)
{
    list = StampLineList{};
    if (!width)
        return 0;
    try {
        Breaker b(width, list);
        Break(b, stamp_effective_font_size(font_size), max_width, max_height, wrap_at_space != 0,
              page_width, text);
    } catch (...) {
        list = StampLineList{};
        return -1;
    }
    return 1;
}

int AlignTextLines(const StampTextWidth& width, std::int32_t box_width, bool centred, bool right,
                   StampLineList& list)
{
    // Left alignment needs no measuring, so it succeeds without a callback.
    if (!centred && !right)
        return 1;
    if (!width)
        return 0;
    try {
        const auto pad_width = [&](std::size_t k) {
            return stamp_whole_points(width(std::string(k, ' ')));
        };
        for (std::size_t j = 0; j < list.lines.size(); ++j) {
            // A line without a stored width counts as 0 points.
            const std::int32_t line_width = j < list.widths.size() ? list.widths[j] : 0;
            if (line_width >= box_width)
                continue;
            std::int64_t d = static_cast<std::int64_t>(box_width) - line_width;
            if (centred)
                d /= 2;
            if (d <= 0)
                continue;
            // The largest k whose padding stays below d (widths grow with k).
            std::size_t lo = 0;
            std::size_t hi = kStampMaxPadSpaces;
            while (lo < hi) {
                // Rounding mid up keeps lo advancing when hi is lo + 1. Example: 4-point spaces
                // and d 20: 4 spaces give 16 < 20, 5 give 20, so 4 are inserted.
                const std::size_t mid = lo + (hi - lo + 1) / 2;
                if (pad_width(mid) < d) {
                    lo = mid;
                } else {
                    hi = mid - 1;
                }
            }
            if (lo > 0)
                list.lines[j].insert(0, lo, ' ');
        }
    } catch (...) {
        return -1;
    }
    return 1;
}

const StampLineList* StampLayoutCache::Find(const StampLayoutKey& key) const
{
    // At most eight entries, searched in order; the first equal key wins.
    for (const auto& [kept, lines] : layouts_)
        if (kept == key)
            return &lines;
    return nullptr;
}

void StampLayoutCache::Keep(StampLayoutKey key, StampLineList lines)
{
    if (layouts_.size() < kLayouts) {
        layouts_.emplace_back(std::move(key), std::move(lines));
        return;
    }
    // Once full, slots are overwritten from 0 in the order they were filled, so the oldest goes
    // first.
    layouts_[next_] = {std::move(key), std::move(lines)};
    next_ = (next_ + 1) % kLayouts;
}

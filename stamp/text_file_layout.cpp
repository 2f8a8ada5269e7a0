/*
 * Splits and paginates the lines of a text-file element against a page size. StampLineWidths gives
 * each character's byte length and width: from a 256-entry table for 8-bit lines, or from a
 * measure callback cached per code point for UTF-8 lines. FitTextToWidth walks those characters to
 * cut one piece, WrapTextFileLines applies it to every line, and PaginateTextFileLines either
 * returns a taller page or inserts "\f" break lines. Pagination counts whatever lines it is given,
 * so wrapped pieces are counted only if wrapping ran first.
 */
#include "stamp/text_file_layout.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "pdfw/pdfw_unicode.h"

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::int64_t Whole(double v)
{
    // NaN is the only value unequal to itself and gives 0; the clamp keeps huge widths inside
    // int64 before truncation.
    if (!(v == v))
        return 0;
    return static_cast<std::int64_t>(std::clamp(v, -1e15, 1e15));
}

}  // namespace

StampLineWidths::Char StampLineWidths::At(std::string_view text, std::size_t at) const
{
    if (!measure_)
        return {1, bytes_[static_cast<unsigned char>(text[at])]};
    std::size_t next = at;
    // On a malformed byte the character is shown as U+FFFD and counts as one byte.
    const std::optional<std::uint32_t> c = pdfw_utf8_next(text, next);
    const char32_t shown = c ? static_cast<char32_t>(*c) : U'\uFFFD';
    // Each distinct code point is measured once; kept_ is mutable so this const method can fill
    // it.
    auto kept = kept_.find(shown);
    if (kept == kept_.end())
        kept = kept_.emplace(shown, measure_(shown)).first;
    return {c ? next - at : 1, kept->second};
}

std::size_t StampLineWidths::Start(std::string_view text, std::size_t at) const
{
    // Stepping back over continuation bytes lands on the lead byte; an `at` of 0 or text.size() is
    // returned unchanged.
    if (measure_)
        while (at > 0 && at < text.size() &&
               pdfw_utf8_is_continuation(static_cast<unsigned char>(text[at])))
            --at;
    return at;
}

std::int64_t stamp_text_width(const StampLineWidths& widths, std::string_view text)
{
    double sum = 0;
    for (std::size_t at = 0; at < text.size();) {
        const StampLineWidths::Char c = widths.At(text, at);
        sum += c.width;
        at += c.length;
    }
    return Whole(sum);
}

std::ptrdiff_t NearestWordBreak(std::string_view rest, std::size_t cut)
{
    if (cut >= rest.size() || !IsLetter(rest[cut]))
        return 0;
    std::ptrdiff_t forwards = 0;
    for (std::size_t i = cut; i < rest.size() && IsLetter(rest[i]); ++i)
        ++forwards;
    std::ptrdiff_t backwards = 0;
    // i starts one past the cut so the first test reads rest[cut]; the unsigned decrement stops
    // after index 0.
    for (std::size_t i = cut + 1; i-- > 0 && IsLetter(rest[i]);)
        ++backwards;
    return forwards < backwards ? forwards : -backwards;
}

int FitTextToWidth(const StampLineWidths& widths, const StampTextFileElement& e, double page_width,
                   std::string_view& rest, std::string& piece)
{
    if (rest.empty())
        return 0;
    const std::int64_t margins = static_cast<std::int64_t>(e.margin_left) + e.margin_right;
    const auto fits = [&](double width) {
        // The width is truncated to whole points before the margins are added, as stamp_text_width
        // truncates.
        return page_width >= static_cast<double>(Whole(width) + margins);
    };
    std::size_t k = 0;
    double width = 0;
    // The smallest k whose first k + 1 characters are too wide.
    while (k < rest.size()) {
        const StampLineWidths::Char c = widths.At(rest, k);
        width += c.width;
        // k stays at the first character that overflows: with 6-point characters, margins 20 and
        // page width 50, five characters give 30 + 20 = 50 and fit, the sixth gives 56, so k is 5.
        if (!fits(width))
            break;
        k += c.length;
    }
    // A forward move can make the piece wider than the page to keep its word whole. Example: rest
    // "ab cdefg", cut 5 ('e'): forwards 3, backwards 3, so -3 and the piece is "ab".
    if (k < rest.size() && e.wrap == 1) {
        // Words are of ASCII letters: only a move before the word can land
        // inside a character, the one before the word.
        const std::ptrdiff_t moved = static_cast<std::ptrdiff_t>(k) + NearestWordBreak(rest, k);
        k = widths.Start(rest, static_cast<std::size_t>(std::max<std::ptrdiff_t>(moved, 0)));
    }
    // The lower bound keeps one whole character, so each call shortens `rest` and the wrapping
    // loop ends.
    k = std::clamp<std::size_t>(k, widths.At(rest, 0).length, rest.size());
    piece.assign(rest.substr(0, k));
    rest.remove_prefix(k);
    return 1;
}

void WrapTextFileLines(const StampLineWidths& widths, const StampTextFileElement& e,
                       double page_width, StampTextFileLines& lines)
{
    if (e.grow_width != 0 || e.wrap == 0)
        return;
    StampTextFileLines pieces;
    pieces.reserve(lines.size());
    std::string piece;
    for (const std::string& line : lines) {
        std::string_view rest = line;
        while (FitTextToWidth(widths, e, page_width, rest, piece) != 0)
            pieces.push_back(piece);
    }
    lines.swap(pieces);
}

std::int64_t PaginateTextFileLines(const StampTextFileElement& e, double page_height,
                                   StampTextFileLines& lines)
{
    const std::int64_t margins = static_cast<std::int64_t>(e.margin_top) + e.margin_bottom;
    if (e.fit_height != 0) {
        // Example: margins 40, size 12, 70 lines need 880 > 792, so 880 is returned; 60 lines need
        // 760 and give 0.
        const std::int64_t need = margins +
            static_cast<std::int64_t>(e.font_size) * static_cast<std::int64_t>(lines.size());
        return static_cast<double>(need) > page_height
            ? std::min<std::int64_t>(need, kStampMaxPageSide)
            : 0;
    }
    if (e.paginate == 0)
        return 0;
    StampTextFileLines paged;
    paged.reserve(lines.size());
    std::int64_t on_page = 0;
    for (std::string& line : lines) {
        if (line == "\f") {
            on_page = 0;
            paged.push_back(std::move(line));
            continue;
        }
        if (on_page > 0 && static_cast<double>(margins + e.font_size * on_page) > page_height) {
            paged.emplace_back("\f");
            on_page = 0;
        }
        paged.push_back(std::move(line));
        ++on_page;
    }
    lines.swap(paged);
    return 0;
}

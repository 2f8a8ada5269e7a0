// The line breaker: wrapping with and without word ends, and pagination,
// over 8-bit or UTF-8 lines and character widths taken from the input.
#include <cstdint>
#include <string>

#include "pdfw/pdfw_unicode.h"
#include "stamp/text_file_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Bytes 0 to 7 hold the settings and the text starts at byte 8, so shorter inputs are skipped.
    if (size < 8)
        return 0;
    StampTextFileElement e;
    // wrap takes 0, 1 or 2. The margins and font size are signed bytes, so they can be negative or
    // zero. Top and bottom are scaled by 8, giving -1024 to 1016.
    e.wrap = data[0] % 3;
    e.margin_left = static_cast<int8_t>(data[1]);
    e.margin_right = static_cast<int8_t>(data[2]);
    e.margin_top = static_cast<int8_t>(data[3]) * 8;
    e.margin_bottom = static_cast<int8_t>(data[4]) * 8;
    e.font_size = static_cast<int8_t>(data[5]);
    e.paginate = data[6] & 1;
    e.fit_height = (data[6] >> 1) & 1;
    // The page runs from 0 to 1020 in steps of 4; for example, byte 255 gives 1020.
    const double page = data[7] * 4.0;
    StampCharWidths bytes;
    // The width of byte c is (c * 7 + data[0]) % 23, from 0 to 22, so some characters are
    // zero-wide; for example, data[0] = 0 and c = 10 give 70 % 23 = 1.
    for (size_t c = 0; c < bytes.size(); ++c)
        bytes[c] = static_cast<double>((c * 7 + data[0]) % 23);
    // Bit 2 of byte 6: UTF-8 lines, whose pieces end between characters.
    const bool utf8 = (data[6] & 4) != 0;
    const StampLineWidths widths = utf8 ? StampLineWidths([seed = data[0]](char32_t c) {
        return static_cast<double>((static_cast<uint64_t>(c) * 7 + seed) % 23);
    })
                                        : StampLineWidths(bytes);
    const auto well_formed = [](const std::string& s) {
        for (size_t at = 0; at < s.size();)
            if (!pdfw_utf8_next(s, at))
                return false;
        return true;
    };
    StampTextFileLines lines;
    std::string line;
    // Lines split on '\n' and drop it, so "a\nb" gives "a" and "b", and a trailing newline adds a
    // final empty line.
    for (size_t i = 8; i < size; ++i) {
        if (data[i] == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(static_cast<char>(data[i]));
        }
    }
    lines.push_back(line);
    std::string joined, rejoined;
    bool was_well_formed = true;
    for (const std::string& l : lines) {
        joined += l;
        was_well_formed = was_well_formed && well_formed(l);
    }
    // The checks after the call require that no line is empty when wrap is nonzero, that
    // well-formed UTF-8 input stays well-formed in UTF-8 mode, and that the joined lines equal the
    // joined input.
    WrapTextFileLines(widths, e, page, lines);
    for (const std::string& l : lines) {
        if (l.empty() && e.wrap != 0)
            __builtin_trap();
        if (utf8 && was_well_formed && !well_formed(l))
            __builtin_trap();
        rejoined += l;
    }
    if (rejoined != joined)
        __builtin_trap();
    // Whatever the margins, font size and page, the height must lie within 0 to kStampMaxPageSide.
    const std::int64_t height = PaginateTextFileLines(e, page, lines);
    if (height < 0 || height > kStampMaxPageSide)
        __builtin_trap();
    return 0;
}

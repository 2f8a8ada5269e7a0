// Stamp-text macros: a backslash and a letter, replaced by the date, time,
// page numbers, counters, document fields or parts of the file name.
//
//   \t  time "hh:mm:ss"            \d  date "mm-dd-yyyy"     \D  date "dd-mm-yyyy"
//   \p  page number                \c  page count
//   \P  page number with an offset and width: \P+n, \P-n, \Pw+n, \Pw-n (w one digit 1-9), \Pn
//   \T  \A  \S  Title, Author, Subject (the two characters themselves when unset)
//   \f  file name after the last '\' or '/'     \F  the part before it
//   \b[s] \B[s]  page number (\b) or page count (\B) + s - 1, zero-padded to the field's length
//   \h  "1"     \H  "XXX"     \\  backslash     \n  line feed
// Any other backslash sequence, and a backslash at the end, stays as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A local date and time.
struct StampLocalTime {
    std::int32_t year = 1970;
    std::int32_t month = 1;  // 1..12
    std::int32_t day = 1;    // 1..31
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
};

// The operating system's local time now.
StampLocalTime stamp_local_time_now();

// What the macros read. Texts are UTF-8.
struct StampMacroContext {
    std::int32_t page_number = 0;  // current page, from 1
    std::int32_t page_count = 0;
    std::optional<std::string> title;  // unset: the macro stays as written
    std::optional<std::string> author;
    std::optional<std::string> subject;
    std::string file_name;  // of the document being written
    // The time the date and time macros show; unset: the local time at the
    // moment of expansion.
    std::optional<StampLocalTime> local_time;
};

// Largest decimal value a macro reads from its digits; larger runs are cut
// to it (all their digits are still consumed).
inline constexpr std::int64_t kStampMacroNumberLimit = 999999999;
// Largest zero-padded width of a counter; a longer field pads to this.
inline constexpr std::size_t kStampMacroWidthLimit = 32;

// The output limit of a text element's expansion: the source length plus
// 10239 bytes.
std::size_t stamp_macro_output_limit(std::size_t source_length);

// Expands the macros of `source` into `out` (replaced), at most `limit`
// bytes; output beyond the limit is cut off, never inside a UTF-8 sequence.
// 1, or -1 when memory is short (`out` is then empty).
int pdfw_stamp_expand_macros(const StampMacroContext& context, std::string_view source,
                             std::size_t limit, std::string& out);

// The writer parameter name that switches outline text on and off.
std::string_view pdfw_stamp_textrendering_key();

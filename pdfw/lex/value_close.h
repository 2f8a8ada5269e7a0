// Where the value of an object stored at a file offset closes, read as
// readers read it, and one pass over a file's objects in offset order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

// The value after the object header at the start of `text`: whether it
// closes within the text and, when it does, where it ends. In a dictionary a
// token that is no name where a key stands is passed over, and one after a
// key is its value, whatever it is, but a stray ">", ")", "{" or "}" there
// ends the dictionary; a string that does not end runs on; a stray one
// elsewhere is passed over; "#" and a hex digit in a name take the byte
// after them. A dictionary within the value that "stream" follows is read
// on by a length: the value is taken not to close. Text that is no object
// header is not judged here: it closes at 0.
struct PdfwValueClose {
    bool closes = false;
    std::size_t end = 0;
};
PdfwValueClose pdfw_lex_value_close(std::string_view text);

// Reads bytes of a file at an offset into `out`: the number read, -1 on
// failure.
using PdfwReadAt = std::function<std::int64_t(std::int64_t offset, std::span<char> out)>;

// Hands `visit` the text of each object at `offsets` (ascending, within
// `length` bytes), read in one pass over the file in large blocks: from its
// offset up to the next larger offset, at most a block's rest. A read that
// fails hands an empty text.
void pdfw_lex_visit_objects(std::span<const std::int64_t> offsets, std::int64_t length,
                            const PdfwReadAt& read,
                            const std::function<void(std::size_t, std::string_view)>& visit);

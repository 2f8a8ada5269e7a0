// A small object as a file stores it ("n g obj", the value, "endobj"), read
// without the reading library's lexer, which takes far longer over the page
// dictionaries and resource dictionaries an overlay reads for every page.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <poppler/Object.h>

class XRef;

namespace pdfw {

// Object `num` `gen` at the start of `bytes` when its value is made only of
// dictionaries, arrays, names, integers, references, booleans and nulls in
// their plain forms: built as the library's own objects (over `xref`) just
// as its parser builds them from the same bytes. Absent for anything else
// (strings, reals, streams, comments, names with escapes, numbers with
// a plus sign or many digits, another object's head, nesting past a bound, the
// value or its "endobj" cut off), which the library reads itself. Nothing
// beyond `bytes` is read.
std::optional<Object> parseStoredObject(std::span<const std::uint8_t> bytes, int num, int gen,
                                        XRef* xref) noexcept;

}  // namespace pdfw

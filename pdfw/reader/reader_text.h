// Strings of a read file as text.
#pragma once

#include <string>
#include <string_view>

namespace pdfw {

// The bytes of a text string (UTF-16BE when they begin with FE FF,
// otherwise PDFDocEncoding) in the reading library's text encoding; code
// points the encoding lacks are left out (Latin-1 without a configuration).
std::string readerText(std::string_view bytes);

}  // namespace pdfw

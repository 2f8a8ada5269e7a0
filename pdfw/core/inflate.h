// zlib data decoded piece by piece.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

// How decoded zlib data ended: at its end mark, short of it (readers show
// what it holds), or at bytes that do not decode.
enum class PdfwInflateEnd { whole, short_of_end, damaged };

// Inflates `data`, handing each decoded piece to `sink` in order. Running
// out of memory throws std::bad_alloc.
PdfwInflateEnd pdfw_inflate(std::span<const uint8_t> data,
                            const std::function<void(std::string_view)>& sink);

// PDF strings, names and texts (strings.cpp).
#pragma once

#include "pdfw/core/context.h"

// Length of a PDF text: UTF-16BE (FE FF, ends at a NUL pair at an even
// offset) or 8-bit (ends at NUL); without terminator.
size_t pdfw_text_length(const char* text);
size_t pdfw_text_size(const char* text);     // with terminator (2 or 1)
size_t pdfw_utf16_length(const char* text);  // bytes before the NUL pair
void pdfw_put_hex_string(PdfwDoc* doc, int32_t id, int32_t generation,
                         std::span<const uint8_t> bytes);
void pdfw_put_literal(PdfwDoc* doc, std::span<const uint8_t> bytes);
void pdfw_put_literal(PdfwDoc* doc, std::string_view bytes);
void pdfw_put_string(PdfwDoc* doc, const char* text);
// With encryption on, `length` bytes already encrypted by the caller; without,
// the text's own length is used.
void pdfw_put_string_len(PdfwDoc* doc, const char* text, size_t length);
void pdfw_put_name(PdfwDoc* doc, std::string_view bytes);
std::string pdfw_literal_text(std::span<const uint8_t> bytes);
std::string pdfw_name_text(std::string_view bytes);
std::string pdfw_hex_text(std::span<const uint8_t> bytes, bool upper);

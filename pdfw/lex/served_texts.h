// Object texts served to the scanner as if they stood in a file: each text
// gets a range of positions of its own, so that the scanner's seek and read
// hooks read it through the usual refills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

struct PdfwServedTexts {
    std::unordered_map<std::int64_t, std::string> texts;  // by object number
    std::int64_t number = -1;                             // text being read
    std::size_t pos = 0;
};

// Keeps `text` as the text of object `number` (1 or more) and returns the
// position at which it starts.
std::int64_t pdfw_served_put(PdfwServedTexts& served, std::int64_t number, std::string text);
// Forgets the text of object `number`.
void pdfw_served_erase(PdfwServedTexts& served, std::int64_t number);
// Moves to a position given by pdfw_served_put (or within its text): 0, or
// -1 for a position of no kept text.
int pdfw_served_seek(PdfwServedTexts& served, std::int64_t position);
// Reads at most `size` bytes from the current position; 0 at the text's end.
std::int64_t pdfw_served_read(PdfwServedTexts& served, char* dst, std::size_t size);

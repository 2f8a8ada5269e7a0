// How many object numbers a file's cross-reference data may claim (its
// /Size, the highest number a section lists or an object header names): the
// reading library makes a table entry for every number up to the claim.
#pragma once

#include <algorithm>
#include <cstdint>

// Numbers any file may claim, however short (sparse numbering): readers'
// tables of that many entries take some 20 MB.
inline constexpr std::int64_t kPdfwSparseObjectNumbers = std::int64_t{1} << 18;

// True when a file of `length` bytes may claim `numbers` object numbers: no
// more than kPdfwSparseObjectNumbers, or than the file has bytes.
constexpr bool pdfw_object_numbers_fit(std::int64_t numbers, std::int64_t length)
{
    return numbers <= std::max(length, kPdfwSparseObjectNumbers);
}

// Object texts served to the scanner through its seek and read hooks.
#include "pdfw/lex/served_texts.h"

#include <algorithm>
#include <cstring>

namespace {

// Each served object gets its own range of positions.
constexpr int kServedShift = 32;

}  // namespace

std::int64_t pdfw_served_put(PdfwServedTexts& served, std::int64_t number, std::string text)
{
    // Storing under a number already kept replaces that object's text, so an earlier position for
    // it now reads the new text.
    served.texts[number] = std::move(text);
    // The object number fills the bits above the low 32, which hold the offset within its text:
    // object 3 starts at 3 << 32 = 12884901888, and byte 5 of it is 12884901893.
    return number << kServedShift;
}

void pdfw_served_erase(PdfwServedTexts& served, std::int64_t number) { served.texts.erase(number); }

int pdfw_served_seek(PdfwServedTexts& served, std::int64_t position)
{
    const std::int64_t number = position >> kServedShift;
    const auto it = served.texts.find(number);
    // The offset is the low 32 bits, so a text longer than 4 GiB cannot be reached past that
    // point.
    const auto pos = static_cast<std::size_t>(position & ((std::int64_t{1} << kServedShift) - 1));
    // An offset equal to the text's size is accepted; reads from there return 0.
    if (position < 0 || it == served.texts.end() || pos > it->second.size())
        return -1;
    served.number = number;
    served.pos = pos;
    return 0;
}

std::int64_t pdfw_served_read(PdfwServedTexts& served, char* dst, std::size_t size)
{
    const auto it = served.texts.find(served.number);
    // Before any successful seek, or after the current text is erased, every read returns 0.
    if (it == served.texts.end())
        return 0;
    const std::string& text = it->second;
    // The inner min keeps the subtraction from wrapping when pos lies past the text, which a
    // shorter replacement text can cause.
    const std::size_t n = std::min(size, text.size() - std::min(served.pos, text.size()));
    if (n > 0)
        std::memcpy(dst, text.data() + served.pos, n);
    served.pos += n;
    return static_cast<std::int64_t>(n);
}

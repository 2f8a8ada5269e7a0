/*
 * Turns a text string's bytes into the configured text encoding. A UTF-16BE string is split into
 * 16-bit units; any other is looked up byte by byte in the PDFDocEncoding table. Each code point
 * then passes through mapCodePoint.
 */
#include "pdfw/reader/reader_text.h"

#include <poppler/GlobalParams.h>
#include <poppler/PDFDocEncoding.h>
#include <poppler/UnicodeMap.h>

namespace pdfw {

namespace {

// Appends the bytes of code point u in the configured text encoding.
void mapCodePoint(const UnicodeMap* map, Unicode u, std::string& out)
{
    if (map != nullptr) {
        char buf[8];
        const int n = map->mapUnicode(u, buf, sizeof buf);
        // A result of 0 bytes means the encoding lacks the code point, which is then dropped.
        if (n > 0)
            out.append(buf, static_cast<std::size_t>(n));
        return;
    }
    if (u <= 0xFF)
        out += static_cast<char>(u);
}

}  // namespace

std::string readerText(std::string_view bytes)
{
    const UnicodeMap* map = globalParams ? globalParams->getTextEncoding() : nullptr;
    std::string out;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        // Units are read after the FE FF mark, and an odd last byte is ignored: FE FF 00 41 42
        // gives only U+0041.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const Unicode u = (static_cast<unsigned char>(bytes[i]) << 8) |
                static_cast<unsigned char>(bytes[i + 1]);
            mapCodePoint(map, u, out);
        }
    } else {
        for (char ch : bytes)
            mapCodePoint(map, pdfDocEncoding[static_cast<unsigned char>(ch)], out);
    }
    return out;
}

}  // namespace pdfw

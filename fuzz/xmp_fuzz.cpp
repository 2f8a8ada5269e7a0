// The XMP packet edit of an update over any bytes: it never crashes, an
// edited packet reads again as XMP holding the new texts, and the same
// texts a second time change nothing.
#include <cstdint>
#include <span>

#include "pdfw/update/update_xmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const PdfwXmpTexts texts = {std::string("Title <&> \xE6\xA0\x87"),
                                std::string("Author"),
                                std::string(),
                                std::nullopt,
                                std::string("Creator"),
                                std::string("Producer")};
    const char* date = "2026-12-14T10:00:00+00:00";
    const PdfwXmpEdit first = pdfw_xmp_edit(std::span<const uint8_t>(data, size), texts, date);
    if (!first.changed)
        return 0;
    const std::span<const uint8_t> edited(reinterpret_cast<const uint8_t*>(first.packet.data()),
                                          first.packet.size());
    const PdfwXmpEdit again = pdfw_xmp_edit(edited, texts, date);
    if (!again.readable || again.changed)
        __builtin_trap();
    return 0;
}

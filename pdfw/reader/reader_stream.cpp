#include "pdfw/reader/reader_stream.h"

#include <poppler/Object.h>
#include <poppler/Stream.h>

namespace pdfw {

bool readRawStream(const Object& stream, std::vector<std::uint8_t>& out, std::size_t maxBytes)
{
    out.clear();
    if (!stream.isStream())
        return false;
    Stream* raw = stream.getStream()->getUndecodedStream();
    if (raw == nullptr)
        return false;
    constexpr int kChunk = 65536;
    bool fits = true;
    try {
        raw->reset();
        for (;;) {
            const std::size_t used = out.size();
            out.resize(used + kChunk);
            const int n = raw->doGetChars(kChunk, out.data() + used);
            out.resize(used + static_cast<std::size_t>(n > 0 ? n : 0));
            if (n <= 0)
                break;
            if (out.size() > maxBytes) {
                fits = false;
                break;
            }
        }
        raw->close();
    } catch (...) {
        fits = false;
    }
    if (!fits)
        out.clear();
    return fits;
}

} // namespace pdfw

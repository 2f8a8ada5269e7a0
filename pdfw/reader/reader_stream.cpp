#include "pdfw/reader/reader_stream.h"

#include <poppler/Object.h>
#include <poppler/Stream.h>

namespace pdfw {

namespace {

// Reads `source` from its start; false when it holds more than maxBytes or
// reading failed. out is empty on failure.
bool readAll(Stream* source, std::vector<std::uint8_t>& out, std::size_t maxBytes)
{
    out.clear();
    if (source == nullptr)
        return false;
    constexpr int kChunk = 65536;
    bool fits = true;
    try {
        source->reset();
        while (fits) {
            const std::size_t used = out.size();
            out.resize(used + kChunk);
            const int n = source->doGetChars(kChunk, out.data() + used);
            out.resize(used + static_cast<std::size_t>(n > 0 ? n : 0));
            if (n <= 0)
                break;
            if (out.size() > maxBytes)
                fits = false;
        }
        source->close();
    } catch (...) {
        fits = false;
    }
    if (!fits)
        out.clear();
    return fits;
}

}  // namespace

bool readRawStream(const Object& stream, std::vector<std::uint8_t>& out, std::size_t maxBytes)
{
    out.clear();
    if (!stream.isStream())
        return false;
    return readAll(stream.getStream()->getUndecodedStream(), out, maxBytes);
}

bool readDecodedStream(const Object& stream, std::vector<std::uint8_t>& out, std::size_t maxBytes)
{
    out.clear();
    if (!stream.isStream())
        return false;
    return readAll(stream.getStream(), out, maxBytes);
}

bool readStoredStream(const Object& stream, std::vector<std::uint8_t>& out, std::size_t maxBytes)
{
    out.clear();
    if (!stream.isStream())
        return false;
    return readAll(stream.getStream()->getBaseStream(), out, maxBytes);
}

}  // namespace pdfw

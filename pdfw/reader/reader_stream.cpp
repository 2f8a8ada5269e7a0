/*
 * Copies a stream object's data out of the reading library at one of three layers: the stream
 * itself (filters undone), its undecoded stream (filters kept), or its base stream (the stored
 * bytes). The three read functions share readAll, which gathers everything into one vector under a
 * size limit. readStreamPieces instead hands the same data to a callback through the caller's
 * buffer, with no limit.
 */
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
            // The vector grows one 64 KiB chunk ahead and is cut back to what doGetChars returned.
            // The limit is checked only after each chunk, so up to 65536 bytes past maxBytes may
            // be read before refusing, while exactly maxBytes is accepted.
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
        // An exception while reading refuses the data just as an overlong stream does.
        fits = false;
    }
    if (!fits)
        out.clear();
    return fits;
}

}  // namespace

bool readRawStream(const ReaderValue& streamValue, std::vector<std::uint8_t>& out,
                   std::size_t maxBytes)
{
    out.clear();
    const Object& stream = streamValue.library();
    if (!stream.isStream())
        return false;
    return readAll(stream.getStream()->getUndecodedStream(), out, maxBytes);
}

bool readDecodedStream(const ReaderValue& streamValue, std::vector<std::uint8_t>& out,
                       std::size_t maxBytes)
{
    out.clear();
    const Object& stream = streamValue.library();
    if (!stream.isStream())
        return false;
    return readAll(stream.getStream(), out, maxBytes);
}

bool readStoredStream(const ReaderValue& streamValue, std::vector<std::uint8_t>& out,
                      std::size_t maxBytes)
{
    out.clear();
    const Object& stream = streamValue.library();
    if (!stream.isStream())
        return false;
    return readAll(stream.getStream()->getBaseStream(), out, maxBytes);
}

bool hasRawStream(const ReaderValue& stream) noexcept
{
    const Object& object = stream.library();
    return object.isStream() && object.getStream()->getUndecodedStream() != nullptr;
}

bool readStreamPieces(const ReaderValue& stream, ReaderStreamData which,
                      std::span<std::uint8_t> buffer,
                      const std::function<bool(std::span<const std::uint8_t>)>& piece)
{
    const Object& object = stream.library();
    if (!object.isStream())
        return false;
    Stream* source = object.getStream();
    if (which == ReaderStreamData::Raw)
        source = source->getUndecodedStream();
    if (source == nullptr)
        return false;
    source->reset();
    int n = 0;
    // Reading stops at the first empty read or when piece returns false. Either way the source is
    // closed and true is returned, so a stopped read looks like a finished one.
    while ((n = source->doGetChars(static_cast<int>(buffer.size()), buffer.data())) > 0)
        if (!piece(buffer.first(static_cast<std::size_t>(n))))
            break;
    source->close();
    return true;
}

}  // namespace pdfw

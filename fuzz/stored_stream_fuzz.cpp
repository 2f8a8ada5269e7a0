// The head of a stream object read straight from a file: "n g obj", the
// stream dictionary and "stream", then the end test after the data; and an
// integer object (a stream's indirect /Length).
#include <cstdint>
#include <span>

#include "pdfw/reader/reader_stored_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    for (int num : {1, 7}) {
        const auto head = pdfw::parseStoredStreamHead(bytes, num, 0);
        if (head && head->dataStart > size)
            __builtin_trap();
        if (head)
            (void)pdfw::storedStreamEndsHere(bytes.subspan(head->dataStart));
    }
    (void)pdfw::storedStreamEndsHere(bytes);
    for (int num : {1, 8})
        if (const auto value = pdfw::parseStoredInteger(bytes, num, 0); value && *value < 0)
            __builtin_trap();
    return 0;
}

// Page content read by the content scan: whole, byte by byte and in two
// pieces, which must all give the same scan; and as two streams.
#include <cstdint>
#include <string_view>

#include "pdfw/lex/content_scan.h"

namespace {

bool Same(const PdfwContentScan& a, const PdfwContentScan& b)
{
    return a.stop == b.stop && a.balance.stray_restores == b.balance.stray_restores &&
        a.balance.open_saves == b.balance.open_saves;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    PdfwContentScanner whole;
    whole.feed(bytes);
    const PdfwContentScan expected = whole.finish();

    PdfwContentScanner bytewise;
    for (size_t i = 0; i < size; ++i)
        bytewise.feed(bytes.substr(i, 1));
    PdfwContentScanner halves;
    halves.feed(bytes.substr(0, size / 2));
    halves.feed(bytes.substr(size / 2));
    if (!Same(bytewise.finish(), expected) || !Same(halves.finish(), expected))
        __builtin_trap();

    PdfwContentScanner streams;
    streams.feed(bytes.substr(0, size / 3));
    streams.end_stream();
    streams.feed(bytes.substr(size / 3));
    (void)streams.finish();
    return 0;
}

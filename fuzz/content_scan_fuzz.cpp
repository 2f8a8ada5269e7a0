// Page content read by the content scan: whole, byte by byte, in two
// pieces and by a copy made between them, which must all give the same scan
// (what is left open and its order too); and as two streams. Colour spaces
// named by inline images are looked up in resources that give them by the
// name's length.
#include <cstdint>
#include <string_view>

#include "pdfw/lex/color_space.h"
#include "pdfw/lex/content_scan.h"

namespace {

// Rejected, not known, or 1 to 5 components.
int Components(void*, std::string_view name)
{
    switch (name.size() % 7) {
    case 0:
        return kPdfwSpaceRejected;
    case 1:
        return kPdfwSpaceUnknown;
    default:
        return static_cast<int>(name.size() % 7) - 1;
    }
}

PdfwContentScanner Scanner()
{
    PdfwContentScanner scanner;
    scanner.set_color_spaces({Components, nullptr});
    return scanner;
}

bool Same(const PdfwContentScan& a, const PdfwContentScan& b)
{
    if (a.stop != b.stop || a.balance.stray_restores != b.balance.stray_restores ||
        a.balance.open_saves != b.balance.open_saves ||
        a.balance.open_marked != b.balance.open_marked ||
        a.balance.open_order.size() != b.balance.open_order.size())
        return false;
    for (size_t i = 0; i < a.balance.open_order.size(); ++i)
        if (a.balance.open_order[i].marked != b.balance.open_order[i].marked ||
            a.balance.open_order[i].count != b.balance.open_order[i].count)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    PdfwContentScanner whole = Scanner();
    whole.feed(bytes);
    const PdfwContentScan expected = whole.finish();

    PdfwContentScanner bytewise = Scanner();
    for (size_t i = 0; i < size; ++i)
        bytewise.feed(bytes.substr(i, 1));
    PdfwContentScanner halves = Scanner();
    halves.feed(bytes.substr(0, size / 2));
    // A copy goes on as the scanner it was copied from.
    PdfwContentScanner copy = halves;
    halves.feed(bytes.substr(size / 2));
    copy.feed(bytes.substr(size / 2));
    if (!Same(bytewise.finish(), expected) || !Same(halves.finish(), expected) ||
        !Same(copy.finish(), expected))
        __builtin_trap();
    // What is left open is in its order and mends as the counts say.
    int64_t saves = 0;
    int64_t marked = 0;
    for (const PdfwOpenRun& run : expected.balance.open_order)
        (run.marked ? marked : saves) += run.count;
    if (!expected.balance.open_order.empty() &&
        (saves != expected.balance.open_saves || marked != expected.balance.open_marked))
        __builtin_trap();

    PdfwContentScanner streams = Scanner();
    streams.feed(bytes.substr(0, size / 3));
    streams.end_stream();
    streams.feed(bytes.substr(size / 3));
    (void)streams.finish();
    return 0;
}

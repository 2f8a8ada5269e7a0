// Content streams of an existing page being overlaid or edited.
#include "pdfw/append/page_streams.h"
#include "pdfw/core/output.h"
#include "pdfw/core/pages.h"

#include <cmath>
#include <limits>
#include <string>

int32_t pdfw_whole_points(double v)
{
    if (!std::isfinite(v))
        return 0;
    const double t = std::trunc(v);
    if (t >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (t <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(t);
}

void pdfw_page_add_stream(PdfwDoc* doc, int32_t id, int32_t mark)
{
    const auto index = static_cast<size_t>(doc->stream_count);
    pdfw_table_reach(doc->stream_ids, index, int32_t{0});
    pdfw_table_reach(doc->stream_marks, index, int32_t{0});
    doc->stream_ids[index] = id;
    doc->stream_marks[index] = mark;
    doc->stream_count += 1;
}

int32_t pdfw_page_write_plain_stream(PdfwDoc* doc, int32_t mark, std::string_view text)
{
    const int32_t level = doc->compress_level;
    doc->compress_level = 0;
    try {
        pdfw_content_begin(doc);
        doc->stream_marks[static_cast<size_t>(doc->stream_count - 1)] = mark;
        pdfw_out_puts(doc, text);
        pdfw_content_end(doc);
    } catch (...) {
        doc->compress_level = level;
        throw;
    }
    doc->compress_level = level;
    return doc->stream_ids[static_cast<size_t>(doc->stream_count - 1)];
}

namespace {

// A stream holding `text` placed on the current page with `mark`, written
// uncompressed the first time and shared after.
void add_wrapper(PdfwDoc* doc, PdfwWrapperStreams& shared, int32_t mark, std::string text)
{
    auto key = std::make_pair(mark, std::move(text));
    if (const auto it = shared.find(key); it != shared.end()) {
        pdfw_page_add_stream(doc, it->second, mark);
        return;
    }
    const int32_t id = pdfw_page_write_plain_stream(doc, mark, key.second);
    shared.emplace(std::move(key), id);
}

void add_operators(std::string& text, std::string_view op, int64_t times)
{
    for (int64_t i = 0; i < times; ++i) {
        text += op;
        text += ' ';
    }
}

}  // namespace

void pdfw_page_add_wrappers(PdfwDoc* doc, PdfwWrapperStreams& shared,
                            const PdfwContentBalance& balance)
{
    // A stray "Q" of the page pops one of the extra "q"; what it leaves
    // open is closed before the wrapper's own "Q", in the reverse of the
    // order it was opened in (marked content and "q" levels nest), so that
    // what is drawn after starts from the page's initial state and stands
    // in no marked-content sequence of the page (one of an optional-content
    // group that is off would hide it).
    std::string before;
    add_operators(before, "q", 1 + balance.stray_restores);
    std::string after = "\n";
    for (auto run = balance.open_order.rbegin(); run != balance.open_order.rend(); ++run)
        add_operators(after, run->marked ? "EMC" : "Q", run->count);
    add_operators(after, "Q", 1);
    add_wrapper(doc, shared, 1, std::move(before));
    add_wrapper(doc, shared, 0, std::move(after));
}

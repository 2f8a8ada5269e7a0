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

// A stream of `times` operators `op` placed on the current page with
// `mark`, written uncompressed the first time and shared after.
void add_wrapper(PdfwDoc* doc, PdfwWrapperStreams& shared, int32_t mark, char op, int64_t times)
{
    const auto key = std::make_pair(op, times);
    if (const auto it = shared.find(key); it != shared.end()) {
        pdfw_page_add_stream(doc, it->second, mark);
        return;
    }
    std::string text = op == 'Q' ? "\n" : "";
    for (int64_t i = 0; i < times; ++i) {
        text += op;
        text += ' ';
    }
    shared.emplace(key, pdfw_page_write_plain_stream(doc, mark, text));
}

}  // namespace

void pdfw_page_add_wrappers(PdfwDoc* doc, PdfwWrapperStreams& shared,
                            const PdfwContentBalance& balance)
{
    // A stray "Q" of the page pops one of the extra "q"; a "q" it leaves
    // open is closed before the wrapper's own "Q", so that what is drawn
    // after starts from the page's initial state.
    add_wrapper(doc, shared, 1, 'q', 1 + balance.stray_restores);
    add_wrapper(doc, shared, 0, 'Q', 1 + balance.open_saves);
}

// Content streams of an existing page being overlaid or edited.
#include "pdfw/append/page_streams.h"
#include "pdfw/core/output.h"
#include "pdfw/core/pages.h"

#include <cmath>
#include <limits>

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

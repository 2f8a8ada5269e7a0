// Content streams of an existing page being overlaid or edited, and the
// whole-point page box the stamping layer places elements by.
#pragma once

#include "pdfw/core/context.h"
#include "pdfw/lex/content_scan.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

// `v` cut to a whole number of points, kept within 32 bits (0 when not finite).
int32_t pdfw_whole_points(double v);
// Lists stream `id` (written before) among the current page's streams with
// `mark` (1: before the page's own content, 0: after it).
void pdfw_page_add_stream(PdfwDoc* doc, int32_t id, int32_t mark);
// Writes an uncompressed stream holding `text` as a stream of the current
// page with `mark`; returns its id.
int32_t pdfw_page_write_plain_stream(PdfwDoc* doc, int32_t mark, std::string_view text);

// The streams around pages' own content, written once per update and
// shared: by mark and text, the stream's id.
using PdfwWrapperStreams = std::map<std::pair<int32_t, std::string>, int32_t>;
// Places the streams around the current page's own content that pair up
// with its saves and restores and close its marked content: "q" before it,
// one more than the stray "Q" of `balance`; after it, a line end that ends
// a comment the content may end in, an "EMC" for each marked-content
// sequence and a "Q" for each "q" it leaves open, the last opened first,
// and the "Q" of the "q" before it. What is drawn after starts from the
// page's initial state, outside the page's marked content. `balance` is
// one pdfw_content_balance_mendable() takes.
void pdfw_page_add_wrappers(PdfwDoc* doc, PdfwWrapperStreams& shared,
                            const PdfwContentBalance& balance);

// text_update_once FILE: updates FILE in place at text level (a title, a
// line of text inside the box of each of up to five pages, close) and prints
// the results of the open and the close, whether every page tried took the
// text, on how many and on which it was drawn, and the growth of peak memory.
// For the mutation run of scripts/update_mutation_run.py.
#include <algorithm>
#include <cstdio>
#include <string>

#include "pdfw/pdfw.h"
#include "pdfw/pdfw_text_update.h"
#include "tests/tools/peak_memory.h"

namespace {

// Draws the line on page n; true when the page was begun and ended.
bool stamp_page(PdfwDoc* doc, int n)
{
    if (pdfw_begin_existing_page(doc, n) != 1)
        return false;
    PdfwStampPage box{};
    pdfw_stamp_get_page(doc, &box);
    const int font = pdfw_findfont(doc, "Helvetica", "host", 0);
    pdfw_setfont(doc, font, 12);
    pdfw_show_xy(doc, "MUTATION", box.x0 + box.width / 4.0, box.y0 + box.height / 2.0);
    return pdfw_end_existing_page(doc, n) == 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: text_update_once FILE\n");
        return 2;
    }
    const long start = PeakKilobytes();
    int open = 0;
    int apply = 0;
    int stamped = 0;
    int save = 0;
    std::string pages;  // the pages that took the line, from 1
    PdfwDoc* doc = pdfw_open_existing(argv[1], &open);
    if (doc != nullptr) {
        pdfw_set_info(doc, "Title", "Mutation title", 14);
        const int tried = std::min(pdfw_existing_page_count(doc), 5);
        for (int n = 0; n < tried; ++n) {
            if (!stamp_page(doc, n))
                continue;
            ++stamped;
            pages += (pages.empty() ? "" : ",") + std::to_string(n + 1);
        }
        apply = stamped == tried ? 1 : 0;
        save = pdfw_close_and_delete(doc);
    }
    std::printf("open=%d apply=%d stamped=%d save=%d peak_kb=%ld stamped_pages=%s\n", open, apply,
                stamped, save, PeakKilobytes() - start, pages.c_str());
    return 0;
}

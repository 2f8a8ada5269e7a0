// text_update_once FILE: updates FILE in place at text level (a title, a
// line of text on up to five pages, close) and prints the results of the
// open and the close and the growth of peak memory. For the mutation run
// of scripts/update_mutation_run.py.
#include <cstdio>

#include "pdfw/pdfw.h"
#include "pdfw/pdfw_text_update.h"
#include "tests/tools/peak_memory.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: text_update_once FILE\n");
        return 2;
    }
    const long start = PeakKilobytes();
    int open = 0;
    int save = 0;
    PdfwDoc* doc = pdfw_open_existing(argv[1], &open);
    if (doc != nullptr) {
        pdfw_set_info(doc, "Title", "Mutation title", 14);
        const int pages = pdfw_existing_page_count(doc);
        for (int n = 0; n < pages && n < 5; ++n) {
            if (pdfw_begin_existing_page(doc, n) != 1)
                continue;
            const int font = pdfw_findfont(doc, "Helvetica", "host", 0);
            pdfw_setfont(doc, font, 12);
            pdfw_show_xy(doc, "MUTATION", 72, 72);
            pdfw_end_existing_page(doc, n);
        }
        save = pdfw_close_and_delete(doc);
    }
    std::printf("open=%d save=%d peak_kb=%ld\n", open, save, PeakKilobytes() - start);
    return 0;
}

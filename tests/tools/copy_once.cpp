// copy_once FILE OUT [PASSWORD]: copies every page of FILE (at most 200),
// its catalog and information into a new file OUT and prints the results
// of the open and the close and the growth of peak memory. For the
// mutation run of scripts/update_mutation_run.py.
#include <cstdio>

#include "pdfw/pdfw.h"
#include "pdfw/pdfw_copy.h"
#include "pdfw/pdfw_reader.h"
#include "tests/tools/peak_memory.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: copy_once FILE OUT [PASSWORD]\n");
        return 2;
    }
    const long start = PeakKilobytes();
    int open = 0;
    int save = 0;
    pdfw::ReaderDoc* reader = pdfw_reader_open(argv[1], nullptr, argc > 3 ? argv[3] : nullptr,
                                               PDFW_READER_NORMAL, nullptr, &open);
    if (reader != nullptr) {
        open = 1;
        PdfwDoc* doc = pdfw_new_document(argv[2], 14);
        if (doc != nullptr) {
            // An encryption that cannot be carried over fails the copy, as
            // it does in the stamping layer.
            const bool encrypted = pdfw_copy_encryption(doc, reader) >= 0;
            pdfw_copy_set_source(doc, pdfw_copy_register_source(doc, argv[1], 0));
            pdfw_copy_set_flags(doc, 127, 1);
            const int pages = pdfw_reader_page_count(reader);
            bool copied = pages > 0 && encrypted;
            for (int i = 1; i <= pages && i <= 200; ++i)
                copied = pdfw_copy_page(doc, reader, i) == 1 && copied;
            pdfw_copy_catalog(doc, reader);
            pdfw_copy_info(doc, reader);
            const int closed = pdfw_close(doc);
            save = closed == 1 && copied ? 1 : 0;
            if (closed != 1 || !copied)
                std::fprintf(stderr, "copied %d, close %d\n", copied ? 1 : 0, closed);
            pdfw_delete(doc);
        }
        pdfw_reader_close(reader);
    }
    std::printf("open=%d save=%d peak_kb=%ld\n", open, save, PeakKilobytes() - start);
    return 0;
}

// rewrite_once FILE [PASSWORD]: inserts a stamped page before page 2 of FILE
// and saves, as the application does; a file whose last cross-reference
// section is a stream goes through the rewrite (a copy that takes the file's
// place at the save). Prints the results of the open, the stamp and the save
// and the growth of peak memory. For the fault-injection and mutation runs of
// scripts/fault_injection_run.py and scripts/update_mutation_run.py.
#include <cstdio>

#include "tests/tools/application_update.h"
#include "tests/tools/peak_memory.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: rewrite_once FILE [PASSWORD]\n");
        return 2;
    }
    const long start = PeakKilobytes();
    CPdfDocument doc;
    const int open = doc.Open(argv[1], nullptr, argc > 2 ? argv[2] : nullptr, nullptr, 0);
    int apply = 0;
    int save = 0;
    if (open == 1) {
        doc.SetInfo("Fault title", nullptr, nullptr, nullptr, nullptr, nullptr);
        apply = InsertStampedPage(doc, 2);
        save = doc.Save();
    }
    std::printf("open=%d apply=%d save=%d peak_kb=%ld\n", open, apply, save,
                PeakKilobytes() - start);
    std::fflush(stdout);
    return 0;
}

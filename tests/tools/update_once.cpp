// update_once FILE [PASSWORD]: updates FILE in place as the application does
// (title, a text stamp on up to five pages, save) and prints the results of
// the open and the save, the growth of peak memory and the pages whose stamp
// was applied. For the mutation run of scripts/update_mutation_run.py.
#include <cstddef>
#include <cstdio>

#include "tests/tools/application_update.h"
#include "tests/tools/peak_memory.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: update_once FILE [PASSWORD]\n");
        return 2;
    }
    const long start = PeakKilobytes();
    const ApplicationUpdateResult r =
        ApplicationUpdate(argv[1], argc > 2 ? argv[2] : nullptr, "Mutation title", "MUTATION", 5);
    std::printf("open=%d apply=%d save=%d peak_kb=%ld stamped_pages=", r.open, r.apply, r.save,
                PeakKilobytes() - start);
    for (std::size_t i = 0; i < r.stamped.size(); ++i)
        std::printf(i == 0 ? "%d" : ",%d", r.stamped[i]);
    std::printf("\n");
    return 0;
}

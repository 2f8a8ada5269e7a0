// update_once FILE [PASSWORD]: updates FILE in place as the application does
// (title, a text stamp on up to five pages, save) and prints the results of
// the open and the save. For the mutation run of scripts/update_mutation_run.py.
#include <cstdio>

#include "tests/tools/application_update.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: update_once FILE [PASSWORD]\n");
        return 2;
    }
    const ApplicationUpdateResult r =
        ApplicationUpdate(argv[1], argc > 2 ? argv[2] : nullptr, "Mutation title", "MUTATION", 5);
    std::printf("open=%d save=%d\n", r.open, r.save);
    return 0;
}

// An update of any file, as the application makes it: the bytes are
// written to a temporary copy, which is opened (user password "u"), given
// a title, stamped on its first pages and saved.
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

#include "tests/tools/application_update.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char path[] = "/tmp/qm-update-fuzz-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return 0;
    const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    if (written)
        (void)ApplicationUpdate(path, "u", "Fuzz title", "STAMP", 3);
    unlink(path);
    return 0;
}

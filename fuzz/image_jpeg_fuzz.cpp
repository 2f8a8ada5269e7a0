// The JPEG importer: header and marker parsing, data copying and placing,
// over any file contents, into a memory document.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "pdfw/pdfw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char path[] = "/tmp/qm-image-jpeg-fuzz-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return 0;
    const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    if (written) {
        PdfwDoc* doc = pdfw_new_document(nullptr, 14);
        if (doc != nullptr && pdfw_begin_page(doc, 612, 792, 0) == 1) {
            const int image = pdfw_open_image_file(doc, "jpeg", path, "", 0);
            if (image >= 0) {
                pdfw_place_image(doc, image, 0, 0, 1);
                pdfw_close_image(doc, image);
            }
            pdfw_end_page(doc);
            pdfw_close(doc);
        }
        pdfw_delete(doc);
    }
    unlink(path);
    return 0;
}

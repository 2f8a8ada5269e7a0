// Shared body of the image importer fuzz targets: the input as an image file
// of `type`, opened, placed and closed on a page of a memory document.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "pdfw/pdfw.h"

inline int FuzzImageImport(const char* type, const uint8_t* data, size_t size)
{
    char path[] = "/tmp/qm-image-fuzz-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return 0;
    const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    if (written) {
        PdfwDoc* doc = pdfw_new_document(nullptr, 14);
        if (doc != nullptr && pdfw_begin_page(doc, 612, 792, 0) == 1) {
            const int image = pdfw_open_image_file(doc, type, path, "", 0);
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

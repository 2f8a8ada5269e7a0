// Page copying over any file contents: every page of the file, its catalog
// and information copied into a new file in memory.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "pdfw/reader/reader_doc.h"
#include "pdfw/pdfw.h"
#include "pdfw/pdfw_copy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char path[] = "/tmp/qm-copy-fuzz-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return 0;
    if (write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        unlink(path);
        return 0;
    }
    close(fd);
    {
        pdfw::ReaderDoc reader(path, std::nullopt, std::nullopt);
        PdfwDoc* doc = pdfw_new_document(nullptr, 14);
        if (reader.isOk() && doc != nullptr) {
            pdfw_copy_set_source(doc, pdfw_copy_register_source(doc, path, 0));
            pdfw_copy_set_flags(doc, 127, 1);
            const int pages = reader.pageCount();
            for (int i = 1; i <= pages && i <= 50; ++i)
                pdfw_copy_page(doc, &reader, i);
            pdfw_copy_catalog(doc, &reader);
            pdfw_copy_info(doc, &reader);
            if (pdfw_close(doc) == 1) {
                size_t length = 0;
                (void)pdfw_get_buffer(doc, &length);
            }
        }
        if (doc != nullptr)
            pdfw_delete(doc);
    }
    unlink(path);
    return 0;
}

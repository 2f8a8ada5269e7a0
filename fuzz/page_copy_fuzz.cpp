// Page copying over any file contents: every page of the file (at most 50),
// its catalog and information copied into a new file in memory.
#include <cstdint>

#include "fuzz/fuzz_input_file.h"
#include "pdfw/pdfw.h"
#include "pdfw/pdfw_copy.h"
#include "pdfw/pdfw_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInputFile input(data, size, "copy");
    if (!input.ok())
        return 0;
    pdfw::ReaderDoc* reader =
        pdfw_reader_open(input.path(), nullptr, nullptr, PDFW_READER_NORMAL, nullptr, nullptr);
    PdfwDoc* doc = pdfw_new_document(nullptr, 14);
    if (doc == nullptr) {
        pdfw_reader_close(reader);
        return 0;
    }
    if (reader != nullptr) {
        pdfw_copy_set_source(doc, pdfw_copy_register_source(doc, input.path(), 0));
        pdfw_copy_set_flags(doc, 127, 1);
        const int pages = pdfw_reader_page_count(reader);
        for (int i = 1; i <= pages && i <= 50; ++i)
            pdfw_copy_page(doc, reader, i);
        pdfw_copy_catalog(doc, reader);
        pdfw_copy_info(doc, reader);
        if (pdfw_close(doc) == 1) {
            size_t length = 0;
            (void)pdfw_get_buffer(doc, &length);
        }
    }
    pdfw_delete(doc);
    pdfw_reader_close(reader);
    return 0;
}

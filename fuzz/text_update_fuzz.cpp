// The text-level update of any file: the bytes are written to a temporary
// copy, which is opened, stamped on each of its first pages and closed; the
// copy's original bytes must stay an unchanged prefix.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_input_file.h"
#include "pdfw/pdfw_text_update.h"

namespace {

std::string read_all(const char* path)
{
    std::string bytes;
    if (FILE* f = std::fopen(path, "rb")) {
        char block[65536];
        size_t n = 0;
        while ((n = std::fread(block, 1, sizeof block, f)) > 0)
            bytes.append(block, n);
        std::fclose(f);
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInputFile input(data, size, "text-update");
    if (!input.ok())
        return 0;
    int result = 0;
    PdfwDoc* doc = pdfw_open_existing(input.path(), &result);
    if (doc == nullptr) {
        // A refused file is left as it was.
        if (read_all(input.path()) != std::string(reinterpret_cast<const char*>(data), size))
            std::abort();
        return 0;
    }
    const int font = pdfw_findfont(doc, "Helvetica", "host", 0);
    const int pages = pdfw_existing_page_count(doc);
    for (int n = 0; n < pages && n < 4; ++n) {
        if (pdfw_begin_existing_page(doc, n) != 1)
            continue;
        pdfw_setfont(doc, font, 12);
        pdfw_show_xy(doc, "Fuzz", 10, 10);
        pdfw_end_existing_page(doc, n);
    }
    pdfw_close_and_delete(doc);
    const std::string after = read_all(input.path());
    if (after.size() < size || std::memcmp(after.data(), data, size) != 0)
        std::abort();
    return 0;
}

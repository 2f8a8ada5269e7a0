// The GIF importer (header, extensions and LZW code repacking) over any file contents.
#include "fuzz/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzImageImport("gif", data, size);
}

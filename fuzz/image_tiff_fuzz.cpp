// The TIFF importer (libtiff directory, strips and decoding) over any file contents.
#include "fuzz/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzImageImport("tiff", data, size);
}

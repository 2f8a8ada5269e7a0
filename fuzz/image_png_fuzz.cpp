// The PNG importer (chunk walk, libpng decoding and IDAT copying) over any file contents.
#include "fuzz/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzImageImport("png", data, size);
}

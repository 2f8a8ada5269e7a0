// The JPEG importer (marker walk, segments and data copying) over any file contents.
#include "fuzz/image_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return FuzzImageImport("jpeg", data, size);
}

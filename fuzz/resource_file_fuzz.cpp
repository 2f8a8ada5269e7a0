// The resource file reader: blocks, prefixes and entries over any text.
#include <cstdint>
#include <string_view>

#include "pdfw/core/config_file.h"
#include "pdfw/core/doc_internal.h"
#include "pdfw/pdfw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The parse and the lookups need a document to store and search the resources; if creating it
    // fails, the run ends.
    PdfwDoc* doc = pdfw_new();
    if (doc == nullptr)
        return 0;
    pdfw_parse_resource_text(doc, std::string_view(reinterpret_cast<const char*>(data), size));
    // Each of four categories is searched for "Times-Roman" among whatever entries the parse
    // stored.
    for (const char* category : {"FontOutline", "FontAFM", "FontPFM", "Encoding"})
        (void)pdfw_find_resource(doc, category, "Times-Roman", false);
    pdfw_delete(doc);
    return 0;
}

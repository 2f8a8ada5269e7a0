// Objects parsed from any bytes by the reading library, written back as
// object text (plain and through the renumbering and array modes), their
// string entries converted, and the two edits of object texts.
#include <cstdint>
#include <string>

#include <poppler/Parser.h>
#include <poppler/Stream.h>

#include "pdfw/core/doc_internal.h"
#include "pdfw/update/object_text.h"
#include "pdfw/pdfw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    PdfwDoc* doc = pdfw_new();
    if (doc == nullptr)
        return 0;
    {
        // The parser owns the stream; the bytes outlive both.
        Parser parser(
            nullptr,
            new MemStream(bytes.data(), 0, static_cast<Goffset>(bytes.size()), Object(objNull)),
            false);
        const PdfwRenumber renumber = [](pdfw::ReaderRef r) {
            return pdfw::ReaderRef{r.num + 1, 0};
        };
        for (int i = 0; i < 8; ++i) {
            Object obj = parser.getObj();
            if (obj.isEOF() || obj.isError())
                break;
            for (int mode : {PDFW_COPY_PLAIN, PDFW_COPY_RENUMBER, PDFW_COPY_RENUMBER_NO_PAGES,
                             PDFW_COPY_RESOLVE_ARRAYS, 3}) {
                std::string text = "1 0 obj ";
                try {
                    pdfw_update_object_to_text(nullptr, doc, pdfw::ReaderValue::of(obj), text, mode,
                                               2, &renumber);
                    text += "endobj ";
                    (void)pdfw_text_insert_after(doc, text, "<<", "/Added 1 0 R");
                    (void)pdfw_text_remove(doc, text, "/Parent");
                } catch (const PdfwError&) { }
            }
            if (obj.isDict()) {
                for (const char* key : {"Title", "Author", "Producer"}) {
                    (void)pdfw_update_dict_text(doc, pdfw::ReaderValue::of(obj), key);
                    (void)pdfw_update_dict_string(doc, pdfw::ReaderValue::of(obj), key);
                }
            }
        }
    }
    pdfw_delete(doc);
    return 0;
}

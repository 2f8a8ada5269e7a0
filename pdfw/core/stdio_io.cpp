// Default file callbacks over the context's stdio stream.
#include "pdfw/core/context.h"

size_t pdfw_stdio_write(PdfwDoc* doc, const uint8_t* data, size_t length)
{
    // With no stream open, nothing is written and 0 is returned.
    if (doc->out_file == nullptr)
        return 0;
    return std::fwrite(data, 1, length, doc->out_file);
}

size_t pdfw_stdio_read(PdfwDoc* doc, uint8_t* data, size_t length)
{
    if (doc->out_file == nullptr)
        return 0;
    // Reads from the same stream the output is written to.
    return std::fread(data, 1, length, doc->out_file);
}

int pdfw_stdio_seek(PdfwDoc* doc, int64_t offset, int whence)
{
    if (doc->out_file == nullptr)
        return 0;
    // Whence 0 and 1 map to SEEK_SET and SEEK_CUR; any other value means SEEK_END. Returns 1 on
    // success and 0 otherwise.
    const int how = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
    return fseeko(doc->out_file, static_cast<off_t>(offset), how) == 0 ? 1 : 0;
}

int64_t pdfw_stdio_tell(PdfwDoc* doc)
{
    if (doc->out_file == nullptr)
        return 0;
    const off_t pos = ftello(doc->out_file);
    // A failed ftello returns 0, the same as when no stream is open.
    return pos < 0 ? 0 : static_cast<int64_t>(pos);
}

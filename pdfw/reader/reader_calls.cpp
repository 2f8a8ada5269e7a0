// The public calls of pdfw/pdfw_reader.h over ReaderDoc and ReaderGlobals.
#include "pdfw/pdfw_reader.h"

#include "pdfw/reader/reader_doc.h"
#include "pdfw/reader/reader_globals.h"

#include <memory>
#include <optional>
#include <string>

// Owns one ReaderGlobals for as long as the caller keeps it; pdfw_reader_hold creates it and
// pdfw_reader_release deletes it.
struct PdfwReaderHold {
    pdfw::ReaderGlobals globals;
};

namespace {

// A null pointer means no password was given; any other text, even an empty one, is passed on as a
// password.
std::optional<std::string> password(const char* text)
{
    return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

}  // namespace

pdfw::ReaderDoc* pdfw_reader_open(const char* name, const char* owner_password,
                                  const char* user_password, int mode, int32_t* progress,
                                  int* result)
{
    int unused = 0;
    // result may be null: the writes then go to a local that nobody reads.
    int& r = result != nullptr ? *result : unused;
    // Set to failed first, so every early return and the catch below report failure unless a later
    // step changes it.
    r = PDFW_READER_FAILED;
    if (name == nullptr)
        return nullptr;
    try {
        // The no-repair bit turns repair off and is cleared from the mode handed to ReaderDoc as
        // its open mode.
        const bool repair = (mode & PDFW_READER_NO_REPAIR) == 0;
        auto reader = std::make_unique<pdfw::ReaderDoc>(
            name, password(owner_password), password(user_password), mode & ~PDFW_READER_NO_REPAIR,
            progress, repair);
        if (!reader->isOk()) {
            if (reader->errorCode() == pdfw::ReaderDoc::kErrorEncrypted)
                r = PDFW_READER_PASSWORD;
            // Checked after the password case, so a damaged table wins when both hold.
            if (reader->xrefDamaged())
                r = PDFW_READER_DAMAGED;
            return nullptr;
        }
        r = PDFW_READER_OK;
        // Ownership passes to the caller, who frees it with pdfw_reader_close.
        return reader.release();
    } catch (...) {
        return nullptr;
    }
}

void pdfw_reader_close(pdfw::ReaderDoc* reader) { delete reader; }

int pdfw_reader_page_count(const pdfw::ReaderDoc* reader)
{
    if (reader == nullptr || !reader->isOk())
        return 0;
    const int n = reader->pageCount();
    // A negative count from the page tree is reported as 0.
    return n > 0 ? n : 0;
}

int pdfw_reader_page(const pdfw::ReaderDoc* reader, int n, PdfwReaderPage* page)
{
    // Pages are numbered from 1 up to the page count.
    if (reader == nullptr || page == nullptr || n < 1 || n > pdfw_reader_page_count(reader))
        return 0;
    const auto geometry = reader->pageGeometry(n);
    if (!geometry)
        return 0;
    *page = PdfwReaderPage{geometry->cropBox.x1, geometry->cropBox.y1, geometry->cropBox.x2,
                           geometry->cropBox.y2, geometry->rotation};
    return 1;
}

const char* pdfw_reader_file_name(const pdfw::ReaderDoc* reader)
{
    return reader != nullptr ? reader->fileName().c_str() : "";
}

int pdfw_reader_version(const pdfw::ReaderDoc* reader)
{
    // Version times ten, rounded: 1.7 gives 17 even if the product comes out as 16.9999.
    return reader != nullptr ? static_cast<int>(reader->pdfVersion() * 10 + 0.5) : 0;
}

int pdfw_reader_xref_is_stream(const pdfw::ReaderDoc* reader)
{
    return reader != nullptr && reader->isLastSectionStream() == 1 ? 1 : 0;
}

int pdfw_reader_xref_rebuilt(const pdfw::ReaderDoc* reader)
{
    return reader != nullptr && reader->xrefReconstructed() ? 1 : 0;
}

int pdfw_reader_security_type(const pdfw::ReaderDoc* reader)
{
    if (reader == nullptr || !reader->isEncrypted())
        return 0;
    const pdfw::ReaderEncryption& e = reader->encryption();
    switch (e.algorithm) {
    // RC4 is reported as 1 under /V 1 and as 2 otherwise; AES-128 is 3, AES-256 is 4, and anything
    // else, or no encryption, is 0.
    case pdfw::ReaderCryptAlgorithm::Rc4:
        return e.version == 1 ? 1 : 2;
    case pdfw::ReaderCryptAlgorithm::Aes128:
        return 3;
    case pdfw::ReaderCryptAlgorithm::Aes256:
        return 4;
    default:
        return 0;
    }
}

int32_t* pdfw_reader_progress(const pdfw::ReaderDoc* reader)
{
    // Null for a null reader.
    return reader != nullptr ? reader->progress() : nullptr;
}

void pdfw_reader_set_progress(pdfw::ReaderDoc* reader, int32_t* progress)
{
    if (reader != nullptr)
        reader->setProgress(progress);
}

PdfwReaderHold* pdfw_reader_hold()
{
    // An allocation failure gives null instead of throwing across the C interface.
    try {
        return new PdfwReaderHold;
    } catch (...) {
        return nullptr;
    }
}

void pdfw_reader_release(PdfwReaderHold* hold) { delete hold; }

int pdfw_reader_hold_count() { return pdfw::ReaderGlobals::holders(); }

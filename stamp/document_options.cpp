// Document options: encryption of a new file, what is copied with pages of
// other documents, the copy source and the page selection.
#include <string.h>

#include "pdfw/pdfw.h"
#include "pdfw/pdfw_copy.h"
#include "stamp/pdf_document.h"

namespace {

// Zeroes the whole capacity, not only the current length, so bytes of a longer earlier content are
// cleared too.
void Wipe(std::string& s)
{
    if (s.capacity() > 0)
        ::explicit_bzero(s.data(), s.capacity());
    s.clear();
}

// The writer's 1 becomes kPdfDocOk; any other result becomes kPdfDocFailed.
int Result(int r) { return r == 1 ? kPdfDocOk : kPdfDocFailed; }

// Option 313.
int SetEncryption(PdfwDoc* writer, std::intptr_t value, int flags, const char* text1,
                  const char* text2)
{
    // With value, flags and both texts all empty, mode 0 is chosen and no passwords are passed.
    if (value == 0 && flags == 0 && text1 == nullptr && text2 == nullptr)
        return Result(pdfw_set_security(writer, 0, 64, 16, nullptr, nullptr));
    int mode = 1;
    int key_length = 16;
    // Values 1, 5 and 40 give a 5-byte key (40 bits), and value 3 gives mode 3; every other value
    // keeps mode 1 with a 16-byte key.
    if (value == 1 || value == 5 || value == 40) {
        key_length = 5;
    } else if (value == 3) {
        mode = 3;
    }
    std::int32_t permissions = 0;
    // Each of flag bits 1, 2 and 4 adds its own group of permission bits; flags 0 leaves the
    // permissions at 0.
    if (flags & 1) {
        pdfw_permission_add_bit(&permissions, 3);
        pdfw_permission_add_bit(&permissions, 12);
    }
    if (flags & 2) {
        pdfw_permission_add_bit(&permissions, 5);
        pdfw_permission_add_bit(&permissions, 10);
    }
    if (flags & 4) {
        for (int bit : {4, 6, 9, 11})
            pdfw_permission_add_bit(&permissions, bit);
    }
    // At most 32 bytes of each password, never copied whole.
    std::string owner(text1 != nullptr ? text1 : "", text1 != nullptr ? ::strnlen(text1, 32) : 0);
    std::string user(text2 != nullptr ? text2 : "", text2 != nullptr ? ::strnlen(text2, 32) : 0);
    const int r =
        pdfw_set_security(writer, mode, permissions, key_length, owner.c_str(), user.c_str());
    // The copies are wiped whatever the writer returned.
    Wipe(owner);
    Wipe(user);
    return Result(r);
}

}  // namespace

int CPdfDocument::SetOption(int option, std::intptr_t value, int flags, const char* text1,
                            const char* text2)
{
    if (writer_ == nullptr)
        return kPdfDocNothing;
    // Encryption is fixed once anything was written, and an update keeps the
    // file's own.
    const bool new_file_untouched = state_ == 1 && pages_begun_ == 0;
    switch (option) {
    // `value` carries a pointer to another CPdfDocument. Encryption is copied only into an
    // untouched new file, from an opened source that has a reader.
    case 177: {
        const auto* source = reinterpret_cast<CPdfDocument*>(value);
        if (source == nullptr)
            return kPdfDocOk;
        if (!new_file_untouched || source->state_ != 2 || !source->reader_)
            return kPdfDocNothing;
        if (source->GetSecurityType() == 0)
            return kPdfDocOk;
        // With flags 0, encryption this document already has is kept.
        if (flags == 0 && GetSecurityType() != 0)
            return kPdfDocOk;
        const int r = pdfw_copy_encryption(writer_.get(), source->reader_.get());
        // The copy result 0 becomes kPdfDocNothing; any result other than 0 or 1 becomes
        // kPdfDocFailed.
        return r == 1 ? kPdfDocOk : r == 0 ? kPdfDocNothing : kPdfDocFailed;
    }
    case 301:
    case 302:
    case 303:
    case 304:
    case 305:
    case 306:
    case 307:
        // Options 301 to 307 each set one flag bit, 1 << (option - 301): 303 gives bit value 4.
        // Any nonzero value sets the bit, 0 clears it.
        return Result(pdfw_copy_set_flags(writer_.get(), 1u << (option - 301), value != 0 ? 1 : 0));
    case 311: {
        if (text1 == nullptr || *text1 == '\0')
            return kPdfDocOk;
        // The source must be given an index of at least 1 and then be chosen; only then is
        // source_chosen_ set.
        const int index = pdfw_copy_register_source(writer_.get(), text1, 1);
        if (index < 1 || pdfw_copy_set_source(writer_.get(), index) != 1)
            return kPdfDocFailed;
        source_chosen_ = true;
        return kPdfDocOk;
    }
    // Every page gets an entry, 0 by default. The first `value` pages (all pages when value is 0)
    // take their mark from text1 byte by byte, so text1 must hold that many bytes, and a zero byte
    // marks a page unselected without ending the list. Example: 10 pages, value 4 and "1\0"
    // followed by "11" select pages 1, 3 and 4.
    case 312: {
        if (state_ != 2)
            return kPdfDocNothing;
        if (text1 == nullptr)
            return kPdfDocOk;
        if (value < 0)
            return kPdfDocNothing;
        const auto count = static_cast<std::size_t>(GetPageCount());
        const std::size_t given =
            value > 0 ? std::min(count, static_cast<std::size_t>(value)) : count;
        selection_.assign(count, 0);
        for (std::size_t i = 0; i < given; ++i)
            selection_[i] = text1[i] != 0 ? 1 : 0;
        return kPdfDocOk;
    }
    case 313:
        if (!new_file_untouched)
            return kPdfDocNothing;
        return SetEncryption(writer_.get(), value, flags, text1, text2);
    default:
        return kPdfDocNothing;
    }
}

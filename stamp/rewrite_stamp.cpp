// The rewrite path: an opened file copied page by page into a new file beside
// it, which is re-opened, stamped, and put in the file's place at Save.
#include "pdfw/pdfw.h"
#include "pdfw/pdfw_copy.h"
#include "pdfw/pdfw_reader.h"
#include "stamp/file_replace.h"
#include "stamp/pdf_document.h"

namespace {

constexpr unsigned kCopyEverything = PDFW_COPY_OUTLINES | PDFW_COPY_THREADS | PDFW_COPY_FORMS |
    PDFW_COPY_METADATA | PDFW_COPY_VIEWER_PREFS | PDFW_COPY_STRUCTURE | PDFW_COPY_ANNOTATIONS;

// Deletes a writer context that was not finished.
struct WriterGuard {
    PdfwDoc* doc;
    ~WriterGuard()
    {
        if (doc != nullptr)
            pdfw_delete(doc);
    }
};

}  // namespace

int CPdfDocument::CopyPagesInto(PdfwDoc* copy)
{
    const pdfw::ReaderDoc* reader = reader_.get();
    const int index = pdfw_copy_register_source(copy, pdfw_reader_file_name(reader), 1);
    if (index < 1 || pdfw_copy_set_source(copy, index) != 1)
        return kPdfDocFailed;
    if (pdfw_copy_encryption(copy, reader) < 0)
        return kPdfDocFailed;
    pdfw_copy_set_flags(copy, kCopyEverything, 1);
    // Information set on this document and not saved yet goes with the copy.
    if (pdfw_copy_info_values(copy, writer_.get()) != 1)
        return kPdfDocFailed;
    const int count = GetPageCount();
    double threshold = 0;
    for (int i = 1; i <= count; ++i) {
        if (pdfw_copy_page(copy, reader, i) != 1)
            return kPdfDocFailed;
        AdvanceProgress(i, count, 28, threshold);
    }
    if (pdfw_copy_catalog(copy, reader) != 1 || pdfw_copy_info(copy, reader) != 1)
        return kPdfDocFailed;
    return kPdfDocOk;
}

int CPdfDocument::RewriteWithStamp(CPdfStamp* stamp, int mode)
{
    if (stamp == nullptr || state_ != 2 || secondary_)
        return kPdfDocNothing;
    // Overlays and inserts not saved yet exist only in this file's update:
    // the copy, made from the file, would lose them.
    if (pdfw_update_has_pages(writer_.get()) == 1)
        return kPdfDocFailed;
    const int count = GetPageCount();

    std::optional<std::string> name;
    {
        // The copy's version is the file's (at least 1.4): the header of a file
        // made in memory is not rewritten at close.
        const int version = pdfw_reader_version(reader_.get());
        WriterGuard copy{pdfw_new_document(nullptr, version > 14 && version <= 20 ? version : 14)};
        if (copy.doc == nullptr)
            return kPdfDocFailed;
        if (CopyPagesInto(copy.doc) != kPdfDocOk)
            return kPdfDocFailed;
        StoreProgress(51);
        if (pdfw_close(copy.doc) != 1)
            return kPdfDocFailed;
        size_t size = 0;
        const uint8_t* bytes = pdfw_get_buffer(copy.doc, &size);
        if (bytes == nullptr)
            return kPdfDocFailed;
        name = stamp_write_file_beside(pdfw_reader_file_name(reader_.get()),
                                       std::span<const uint8_t>(bytes, size));
        if (!name)
            return kPdfDocFailed;
    }
    StoreProgress(52);

    int opened = kPdfDocFailed;
    std::unique_ptr<CPdfDocument> reopened = OpenCopy(*name, opened);
    if (!reopened || reopened->GetPageCount() != count) {
        if (reopened)
            reopened->Discard();
        stamp_remove_file(*name);
        return opened < 0 ? opened : kPdfDocFailed;
    }
    StoreProgress(53);

    int result = kPdfDocOk;
    if (mode == -888) {
        double threshold = 0;
        for (int i = 1; i <= count; ++i) {
            if (static_cast<std::size_t>(i) > selection_.size() ||
                selection_[static_cast<std::size_t>(i - 1)] == 0)
                continue;
            if (reopened->OverlayPage(stamp, i) != kPdfDocOk)
                result = kPdfDocFailed;
            AdvanceProgress(i, count, 27, threshold);
        }
    } else {
        result = reopened->InsertPage(stamp, mode);
    }
    if (result != kPdfDocOk) {
        reopened->Discard();
        stamp_remove_file(*name);
        return result;
    }
    secondary_ = std::move(reopened);
    rewrite_name_ = *name;
    return kPdfDocOk;
}

std::unique_ptr<CPdfDocument> CPdfDocument::OpenCopy(const std::string& name, int& result) const
{
    auto copy = std::make_unique<CPdfDocument>();
    result = copy->Open(name.c_str(), owner_password_ ? owner_password_->c_str() : nullptr,
                        user_password_ ? user_password_->c_str() : nullptr, nullptr, 0);
    if (result != kPdfDocOk)
        return nullptr;
    copy->is_copy_ = true;
    copy->SetShownName(file_name_.c_str());
    copy->title_ = title_;
    copy->author_ = author_;
    copy->subject_ = subject_;
    return copy;
}

int CPdfDocument::SettleCopy()
{
    // The copy's update is written to it and the copy opened again: its new
    // pages are then pages of the file. The texts the macros show stay.
    CPdfDocument& copy = *secondary_;
    const std::optional<std::string> title = copy.title_, author = copy.author_,
                                     subject = copy.subject_;
    const int saved = copy.Save();
    secondary_.reset();
    int opened = kPdfDocFailed;
    std::unique_ptr<CPdfDocument> reopened =
        saved == kPdfDocFailed ? nullptr : OpenCopy(rewrite_name_, opened);
    if (!reopened) {
        stamp_remove_file(rewrite_name_);
        rewrite_name_.clear();
        return opened < 0 ? opened : kPdfDocFailed;
    }
    reopened->title_ = title;
    reopened->author_ = author;
    reopened->subject_ = subject;
    secondary_ = std::move(reopened);
    return kPdfDocOk;
}

int CPdfDocument::SaveReplacingFile()
{
    const std::string original = pdfw_reader_file_name(reader_.get());
    int result = secondary_->Save();
    secondary_.reset();
    // The opened file's own update is abandoned: the copy holds everything.
    writer_.reset();
    if (result != kPdfDocFailed) {
        // The copy must open with the same passwords before it takes the
        // file's place.
        std::unique_ptr<pdfw::ReaderDoc, void (*)(pdfw::ReaderDoc*)> check(
            pdfw_reader_open(rewrite_name_.c_str(),
                             owner_password_ ? owner_password_->c_str() : nullptr,
                             user_password_ ? user_password_->c_str() : nullptr, PDFW_READER_NORMAL,
                             nullptr, nullptr),
            &pdfw_reader_close);
        if (!check || pdfw_reader_xref_rebuilt(check.get()) == 1 ||
            pdfw_reader_page_count(check.get()) < GetPageCount())
            result = kPdfDocFailed;
    }
    StoreProgress(99);
    pdfw_reader_set_progress(reader_.get(), nullptr);
    reader_.reset();
    if (result == kPdfDocFailed || !stamp_replace_file(rewrite_name_, original)) {
        stamp_remove_file(rewrite_name_);
        return kPdfDocFailed;
    }
    return kPdfDocOk;
}

// Pages and catalogs of other documents copied into a new document.
#include "pdfw/pdfw.h"
#include "pdfw/pdfw_copy.h"
#include "pdfw/pdfw_reader.h"
#include "stamp/pdf_document.h"

// This works only on a new document (state_ 1) whose stamp's source has a reader. CountedPages
// means that, after a rewrite, the copy's pages are the ones copied. Unless option 311 chose a
// source, the source file's name is registered and made the copy source on each call.
int CPdfDocument::ImportPage(CPdfStamp* stamp)
{
    if (stamp == nullptr || stamp->source_document == nullptr || state_ != 1)
        return kPdfDocNothing;
    CPdfDocument* source = stamp->source_document;
    if (!source->reader_)
        return kPdfDocNothing;
    const pdfw::ReaderDoc* pages = source->CountedPages();
    if (pages == nullptr)
        return kPdfDocFailed;
    if (!source_chosen_) {
        const int index = pdfw_copy_register_source(writer_.get(), pdfw_reader_file_name(pages), 0);
        if (index < 1 || pdfw_copy_set_source(writer_.get(), index) != 1)
            return kPdfDocFailed;
    }
    if (pdfw_copy_page(writer_.get(), pages, stamp->source_page) != 1)
        return kPdfDocFailed;
    // pages_begun_ counts the new page, which link page counts use. GetPageCount of a new document
    // reports imported_page_count_.
    ++pages_begun_;
    imported_page_count_ = source->GetPageCount();
    return kPdfDocOk;
}

int CPdfDocument::CopyCatalogAndInfo(CPdfDocument* source)
{
    if (source == nullptr || writer_ == nullptr || state_ != 1 || !source->reader_)
        return kPdfDocNothing;
    // From the file its pages are copied from, so that the catalog's
    // references to them map to the copied pages.
    const pdfw::ReaderDoc* from = source->CountedPages();
    if (from == nullptr)
        return kPdfDocFailed;
    if (!source_chosen_) {
        const int index = pdfw_copy_register_source(writer_.get(), pdfw_reader_file_name(from), 0);
        if (index < 1 || pdfw_copy_set_source(writer_.get(), index) != 1)
            return kPdfDocFailed;
    }
    // Both copies are attempted even when the catalog copy fails; either failure gives
    // kPdfDocFailed.
    const int catalog = pdfw_copy_catalog(writer_.get(), from);
    const int info = pdfw_copy_info(writer_.get(), from);
    return catalog == 1 && info == 1 ? kPdfDocOk : kPdfDocFailed;
}

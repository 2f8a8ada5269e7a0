// Stamps on pages: new pages and copied pages of a new document, overlays
// and inserted pages of an opened one.
#include "pdfw/pdfw.h"
#include "pdfw/pdfw_reader.h"
#include "stamp/element_link.h"
#include "stamp/image_element.h"
#include "stamp/line_element.h"
#include "stamp/pdf_document.h"
#include "stamp/text_file_element.h"

namespace {

// True when any element of the stamp reads a text file; ApplyStamp refuses such stamps on an
// opened file and, on a new one, resets the page rotation after them.
bool HasTextFileElement(const CPdfStamp& stamp)
{
    for (const StampElement& element : stamp.Elements())
        if (element.kind() == kStampKindTextFile)
            return true;
    return false;
}

}  // namespace

// Draws the elements in stamp order on the writer's current page. A failing element does not stop
// the later ones, but it turns the whole result into kPdfDocFailed. A null stamp gives
// kPdfDocNothing.
int CPdfDocument::DrawStampElements(const CPdfStamp* stamp)
{
    if (stamp == nullptr)
        return kPdfDocNothing;
    int result = kPdfDocOk;
    for (const StampElement& element : stamp->Elements()) {
        // Kinds that the switch does not list keep this 1, so they are passed over without failing
        // the stamp.
        int drawn = 1;
        switch (element.kind()) {
        case kStampKindText:
            drawn = DrawTextElement(*element.text());
            break;
        case kStampKindImage:
            drawn = DrawImageElement(*element.image());
            break;
        case kStampKindLine:
            drawn = DrawLineElement(*element.line());
            break;
        case kStampKindTextFile:
            drawn = DrawTextFileElement(*element.text_file(), *stamp);
            break;
        default:
            break;
        }
        if (drawn != 1)
            result = kPdfDocFailed;
    }
    return result;
}

int CPdfDocument::DrawLineElement(const StampLineElement& element)
{
    return stamp_draw_line_element(writer_.get(), element);
}

int CPdfDocument::DrawImageElement(const StampImageElement& element)
{
    return stamp_draw_image_element(writer_.get(), element, stamp_add_element_link,
                                    PageCountForLinks());
}

// Runs only on a new document (state 1). The page size comes from a CPdfStamp built from the
// stamp's page configuration (index -1).
int CPdfDocument::DrawTextFileElement(const StampTextFileElement& element, const CPdfStamp& stamp)
{
    if (state_ != 1)
        return kPdfDocNothing;
    CPdfStamp size(stamp.PageConfig());
    const StampTextFilePage page{static_cast<double>(size.PageWidth(-1)),
                                 static_cast<double>(size.PageHeight(-1)), size.PageRotation(-1)};
    int pages_added = 0;
    const int drawn = stamp_draw_text_file_element(writer_.get(), element, page, pages_added);
    // The text file may begin pages of its own: counting them keeps current_page_ on the last page
    // begun, so later elements and their links number pages correctly.
    pages_begun_ += pages_added;
    current_page_ = pages_begun_;
    return drawn;
}

// State 1, a new document, takes a page copied from the source document or a new page sized by the
// stamp. State 2, an opened file, takes the stamp as an overlay (mode 1) or as a page inserted at
// `page` (other modes). Any other state gives kPdfDocNothing.
int CPdfDocument::ApplyStamp(CPdfStamp* stamp, int mode, int page)
{
    if (stamp == nullptr)
        return kPdfDocNothing;
    if (state_ == 1) {
        if (stamp->source_document != nullptr)
            return ImportPage(stamp);
        const double w = stamp->PageWidth(-1);
        const double h = stamp->PageHeight(-1);
        if (pdfw_begin_page(writer_.get(), w, h, 0) != 1)
            return kPdfDocFailed;
        ++pages_begun_;
        current_page_ = pages_begun_;
        const int drawn = DrawStampElements(stamp);
        const int ended = pdfw_end_page(writer_.get());
        // A text file turns the pages it writes, and no others.
        const bool unturned =
            !HasTextFileElement(*stamp) || pdfw_set_page_rotation(writer_.get(), 0) == 1;
        return drawn == 1 && ended == 1 && unturned ? kPdfDocOk : kPdfDocFailed;
    }
    if (state_ != 2)
        return kPdfDocNothing;
    // A text file would end and begin pages, which an opened file's pages
    // cannot.
    if (HasTextFileElement(*stamp))
        return kPdfDocNothing;
    if (secondary_) {
        // After a rewrite the copy is what Save keeps. Pages inserted into
        // it are in its update only: to be overlaid, or to have a page
        // inserted before them, they must be read from the file.
        const int read = pdfw_reader_page_count(secondary_->reader_.get());
        // Example: 10 pages read from the file and 2 inserted give a copy count of 12, so
        // inserting at page 11 settles the copy first; an overlay (mode 1) settles it whenever
        // anything was inserted.
        if (secondary_->pages_inserted_ > 0 &&
            (mode == 1 || (page > read && page <= secondary_->GetPageCount()))) {
            const int settled = SettleCopy();
            if (settled != kPdfDocOk)
                return settled;
        }
        // The copy does the overlay, so it needs this document's selection.
        secondary_->selection_ = selection_;
        return secondary_->ApplyStamp(stamp, mode, page);
    }
    // A file whose cross-reference is a stream is rewritten with the stamp; otherwise the page is
    // inserted or overlaid in an update of the file.
    const bool xref_stream = pdfw_reader_xref_is_stream(reader_.get()) == 1;
    if (mode != 1) {
        // Readers show no page of the file (its catalog names no page tree
        // they read): a tree holding only the new page would hide the pages
        // other readers still find.
        if (GetPageCount() < 1)
            return kPdfDocFailed;
        return xref_stream ? RewriteWithStamp(stamp, page) : InsertPage(stamp, page);
    }
    if (selection_.empty())
        return OverlayPage(stamp, page);
    StoreProgress(21);
    // With a selection, RewriteWithStamp gets page -888 in place of a page number.
    return xref_stream ? RewriteWithStamp(stamp, -888) : OverlaySelection(stamp);
}

// Pages outside 1..count give kPdfDocNothing. The update is ended even when drawing failed, and
// the two results are combined afterwards.
int CPdfDocument::OverlayPage(CPdfStamp* stamp, int page)
{
    if (page < 1 || page > GetPageCount())
        return kPdfDocNothing;
    if (pdfw_update_begin_page(writer_.get(), page) != 1)
        return kPdfDocFailed;
    current_page_ = page;
    const int drawn = DrawStampElements(stamp);
    const int ended = pdfw_update_end_page(writer_.get(), page);
    return drawn == 1 && ended == 1 ? kPdfDocOk : kPdfDocFailed;
}

// Pages beyond the end of the selection, or marked 0 in it, are skipped. A failure on one page
// does not stop the rest. `threshold` carries the progress state from one AdvanceProgress call to
// the next.
int CPdfDocument::OverlaySelection(CPdfStamp* stamp)
{
    const int count = GetPageCount();
    double threshold = 0;
    int result = kPdfDocOk;
    for (int i = 1; i <= count; ++i) {
        if (static_cast<std::size_t>(i) > selection_.size() ||
            selection_[static_cast<std::size_t>(i - 1)] == 0)
            continue;
        if (OverlayPage(stamp, i) != kPdfDocOk)
            result = kPdfDocFailed;
        AdvanceProgress(i, count, 59, threshold);
    }
    return result;
}

int CPdfDocument::InsertPage(CPdfStamp* stamp, int position)
{
    const double w = stamp->PageWidth(-1);
    const double h = stamp->PageHeight(-1);
    const int count = GetPageCount();
    if (pdfw_begin_page(writer_.get(), w, h, position) != 1)
        return kPdfDocFailed;
    ++pages_inserted_;
    // A position outside 1..count sets the current page to count + 1; for example, 5 pages and
    // position 0 give 6.
    current_page_ = position >= 1 && position <= count ? position : count + 1;
    const int drawn = DrawStampElements(stamp);
    const int ended = pdfw_end_page(writer_.get());
    return drawn == 1 && ended == 1 ? kPdfDocOk : kPdfDocFailed;
}

// `step` is the number of pages per progress tick. The first call sets the threshold to one step.
// With more than one page per step, a page below the truncated threshold adds no tick. Example:
// 118 pages over 59 steps gives step 2; page 1 (threshold 2) adds nothing, page 2 ticks and moves
// the threshold to 4. With step 1 or less, every call ticks.
void CPdfDocument::AdvanceProgress(int page, int count, int steps, double& threshold) const
{
    const double step = static_cast<double>(count) / steps;
    if (threshold == 0)
        threshold = step;
    if (step > 1 && page < static_cast<int>(threshold))
        return;
    // Without a progress counter from the reader, nothing is counted, but the threshold still
    // moves on.
    if (std::int32_t* progress = pdfw_reader_progress(reader_.get()))
        ++*progress;
    threshold += step;
}

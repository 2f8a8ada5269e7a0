// Stamps on pages: new pages of a new document, overlays of an opened one.
#include "pdfw/pdfw.h"
#include "stamp/element_link.h"
#include "stamp/image_element.h"
#include "stamp/line_element.h"
#include "stamp/pdf_document.h"
#include "stamp/text_file_element.h"

namespace {

bool HasTextFileElement(const CPdfStamp& stamp) {
  for (const StampElement& element : stamp.Elements())
    if (element.kind() == kStampKindTextFile) return true;
  return false;
}

}  // namespace

int CPdfDocument::DrawStampElements(const CPdfStamp* stamp) {
  if (stamp == nullptr) return kPdfDocNothing;
  int result = kPdfDocOk;
  for (const StampElement& element : stamp->Elements()) {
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
    if (drawn != 1) result = kPdfDocFailed;
  }
  return result;
}

int CPdfDocument::DrawLineElement(const StampLineElement& element) {
  return stamp_draw_line_element(writer_, element);
}

int CPdfDocument::DrawImageElement(const StampImageElement& element) {
  return stamp_draw_image_element(writer_, element, stamp_add_element_link, PageCountForLinks());
}

int CPdfDocument::DrawTextFileElement(const StampTextFileElement& element, const CPdfStamp& stamp) {
  if (state_ != 1) return kPdfDocNothing;
  CPdfStamp size(stamp.PageConfig());
  const StampTextFilePage page{static_cast<double>(size.PageWidth(-1)), static_cast<double>(size.PageHeight(-1))};
  int pages_added = 0;
  const int drawn = stamp_draw_text_file_element(writer_, element, page, pages_added);
  pages_begun_ += pages_added;
  current_page_ = pages_begun_;
  return drawn;
}

int CPdfDocument::ApplyStamp(CPdfStamp* stamp, int mode, int page) {
  if (stamp == nullptr) return kPdfDocNothing;
  if (state_ == 1) {
    const double w = stamp->PageWidth(-1);
    const double h = stamp->PageHeight(-1);
    if (pdfw_begin_page(writer_, w, h, 0) != 1) return kPdfDocFailed;
    ++pages_begun_;
    current_page_ = pages_begun_;
    const int drawn = DrawStampElements(stamp);
    const int ended = pdfw_end_page(writer_);
    return drawn == 1 && ended == 1 ? kPdfDocOk : kPdfDocFailed;
  }
  // Opened files: the overlay of one page. A text file would end and begin
  // pages, which an overlay cannot.
  if (state_ != 2 || mode != 1 || page < 1 || page > GetPageCount()) return kPdfDocNothing;
  if (HasTextFileElement(*stamp)) return kPdfDocNothing;
  if (pdfw_update_begin_page(writer_, page) != 1) return kPdfDocFailed;
  current_page_ = page;
  const int drawn = DrawStampElements(stamp);
  const int ended = pdfw_update_end_page(writer_, page);
  return drawn == 1 && ended == 1 ? kPdfDocOk : kPdfDocFailed;
}

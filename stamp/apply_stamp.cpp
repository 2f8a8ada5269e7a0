// Stamps on pages: new pages of a new document, overlays of an opened one.
#include "pdfw/pdfw.h"
#include "stamp/pdf_document.h"

int CPdfDocument::DrawStampElements(const CPdfStamp* stamp) {
  if (stamp == nullptr) return kPdfDocNothing;
  int result = kPdfDocOk;
  for (const StampElement& element : stamp->Elements()) {
    if (element.kind() != kStampKindText || element.text() == nullptr) continue;
    if (DrawTextElement(*element.text()) != 1) result = kPdfDocFailed;
  }
  return result;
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
  // Opened files: the overlay of one page.
  if (state_ != 2 || mode != 1 || page < 1 || page > GetPageCount()) return kPdfDocNothing;
  if (pdfw_update_begin_page(writer_, page) != 1) return kPdfDocFailed;
  current_page_ = page;
  const int drawn = DrawStampElements(stamp);
  const int ended = pdfw_update_end_page(writer_, page);
  return drawn == 1 && ended == 1 ? kPdfDocOk : kPdfDocFailed;
}

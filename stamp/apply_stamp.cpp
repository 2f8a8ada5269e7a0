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
  (void)mode;
  (void)page;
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
  return kPdfDocNothing;
}

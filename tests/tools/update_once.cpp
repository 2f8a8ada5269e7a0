// update_once FILE [PASSWORD]: updates FILE in place as the application does
// (title, a text stamp on up to five pages, save) and prints the results of
// the open and the save. For the mutation run of scripts/update_mutation_run.py.
#include <cstdio>

#include "stamp/pdf_document.h"
#include "stamp/stamp.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: update_once FILE [PASSWORD]\n");
    return 2;
  }
  CPdfDocument doc;
  const int open = doc.Open(argv[1], nullptr, argc > 2 ? argv[2] : nullptr, nullptr, 0);
  int save = 0;
  if (open == 1) {
    doc.SetInfo("Mutation title", "Author", nullptr, nullptr, nullptr, nullptr);
    for (int n = 1; n <= doc.GetPageCount() && n <= 5; ++n) {
      CPdfStamp stamp(StampPageConfig{});
      StampTextElement e;
      e.font_name = "Helvetica";
      e.text = "MUTATION";
      e.x = e.y = -9;
      e.max_width = e.max_height = 0;
      e.alignment = 1;
      e.reserved_b = -1;
      stamp.AddTextElement(e);
      doc.ApplyStamp(&stamp, 1, n);
    }
    save = doc.Save();
  }
  std::printf("open=%d save=%d\n", open, save);
  return 0;
}

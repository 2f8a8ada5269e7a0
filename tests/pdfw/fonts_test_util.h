// Helpers of the font tests: a memory document that records its error
// reports.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pdfw/core/doc_internal.h"
#include "pdfw/fonts/font_manager.h"
#include "pdfw_test_util.h"

namespace fonts_test {

using Report = std::pair<int, std::string>;

inline std::vector<Report>& reports() {
  static std::vector<Report> r;
  return r;
}

inline void record_report(PdfwDoc*, int code, const char* message) { reports().emplace_back(code, message); }

using pdfw_test::DocPtr;

// A document writing to memory, in the document state.
inline DocPtr memory_doc(int compatibility = 14) {
  reports().clear();
  DocPtr doc(pdfw_new_ex(record_report, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(pdfw_open_file(doc.get(), nullptr), 1);
  doc->compatibility = compatibility;
  doc->output.taken = true;  // the tests read the buffer, nobody takes it
  return doc;
}

using pdfw_test::written;

inline bool has_code(int code) {
  for (const Report& r : reports())
    if (r.first == code) return true;
  return false;
}

// Runs an internal writer step the way a public call does.
template <class F>
bool run_step(PdfwDoc* doc, F&& body) {
  return pdfw_guard(doc, false, false, [&] {
    body();
    return true;
  });
}

inline const char* kUrwDir = "/usr/share/fonts/type1/urw-base35";

// NimbusSans-Regular from its URW AFM file, found with the winansi encoding:
// its index in the document's font table, or negative.
inline int find_urw_sans(PdfwDoc* doc) {
  pdfw_add_resource(doc, "FontAFM", "NimbusSans-Regular", std::string(kUrwDir) + "/NimbusSans-Regular.afm");
  return pdfw_findfont(doc, "NimbusSans-Regular", "winansi", 0);
}
inline const char* kPfbDir = "/usr/share/fonts/X11/Type1";

}  // namespace fonts_test

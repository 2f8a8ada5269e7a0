#pragma once
// Helpers of the update tests: small classic files written by hand, and the
// update the application makes of a converted file.

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "stamp/pdf_document.h"
#include "stamp/stamp.h"
#include "stamp_files.h"

namespace stamp_test {

// A classic file from object bodies (object i + 1 is objects[i]), its
// table listing each at generation 0, and the trailer entries given.
inline std::string ClassicPdf(const std::vector<std::string>& objects, const std::string& trailer) {
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t off : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R " + trailer +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

inline constexpr char kPageText[] = "BT /F1 24 Tf 20 200 Td (Hand made) Tj ET";

// Objects 1 to 6: catalog, page tree, page (with `page_extra` and the
// resources given), its content, a font, an information dictionary;
// `more` become objects 7 and on.
inline std::vector<std::string> HandObjects(const std::string& page_extra = {},
                                     const std::string& resources = "<< /Font << /F1 5 0 R >> >>",
                                     const std::vector<std::string>& more = {}, const std::string& pages_extra = {}) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 " + pages_extra + " >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 4 0 R " + page_extra +
          (resources.empty() ? "" : " /Resources " + resources) + " >>",
      "<< /Length " + std::to_string(std::strlen(kPageText)) + " >>\nstream\n" + kPageText + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Title (Old title) /Author (Someone) >>",
  };
  objects.insert(objects.end(), more.begin(), more.end());
  return objects;
}

inline StampTextElement Mark(const char* text) {
  StampTextElement e;
  e.font_name = "Helvetica";
  e.text = text;
  e.x = e.y = -9;
  e.max_width = e.max_height = 0;
  e.alignment = 1;
  e.reserved_b = -1;
  return e;
}

struct Outcome {
  int open = 0;
  int apply = 0;
  int save = 0;
};

// Opens, sets the title "New title", stamps every page with "STAMPED",
// saves: what the application does with a converted file.
inline Outcome Update(const fs::path& pdf, const char* user = nullptr) {
  Outcome o;
  CPdfDocument doc;
  o.open = doc.Open(pdf.c_str(), nullptr, user, nullptr, 0);
  if (o.open != 1) return o;
  doc.SetInfo("New title", nullptr, nullptr, nullptr, nullptr, nullptr);
  o.apply = 1;
  for (int n = 1; n <= doc.GetPageCount(); ++n) {
    CPdfStamp s(StampPageConfig{});
    s.AddTextElement(Mark("STAMPED"));
    if (doc.ApplyStamp(&s, 1, n) != 1) o.apply = 0;
  }
  o.save = doc.Save();
  return o;
}

inline std::string InfoLine(const std::string& info, const std::string& key) {
  std::smatch m;
  if (std::regex_search(info, m, std::regex("(^|\n)" + key + ": *([^\n]*)"))) return m[2];
  return {};
}

}  // namespace stamp_test

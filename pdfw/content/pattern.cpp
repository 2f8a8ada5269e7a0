// The pattern table: page resources naming the patterns a page used, and
// their merge into an existing page's resources.
#include "pdfw/core/doc_internal.h"
#include "pdfw/core/scan.h"

void pdfw_pattern_table_init(PdfwDoc* doc) {
  doc->patterns.clear();
  doc->patterns.reserve(4);
}

void pdfw_pattern_table_free(PdfwDoc* doc) {
  PdfwTable<PdfwPattern>(PdfwDocAllocator<PdfwPattern>(doc)).swap(doc->patterns);
}

namespace {

std::vector<PdfwResourceEntry> used_entries(PdfwDoc* doc) {
  std::vector<PdfwResourceEntry> out;
  for (size_t i = 0; i < doc->patterns.size(); ++i) {
    if (!doc->patterns[i].used) continue;
    out.push_back({pdfw_sprintf(doc, "/P%s%d", doc->resource_prefix.data(), static_cast<int>(i)),
                   pdfw_sprintf(doc, "%ld 0 R", int64_t{doc->patterns[i].id} + doc->object_base)});
  }
  return out;
}

void clear_used(PdfwDoc* doc) {
  for (PdfwPattern& p : doc->patterns) p.used = 0;
}

}  // namespace

void pdfw_pattern_write_resources(PdfwDoc* doc) {
  if (pdfw_resource_write(doc, "/Pattern", used_entries(doc))) clear_used(doc);
}

int pdfw_pattern_merge_resources(PdfwDoc* doc, const PdfwScanHooks* hooks, std::string& text,
                                 std::size_t from) {
  const std::vector<PdfwResourceEntry> entries = used_entries(doc);
  const int result = pdfw_resource_merge(hooks, text, from, "/Pattern", entries);
  if (result == 1) clear_used(doc);
  return result;
}

int pdfw_pattern_merge_dict(PdfwDoc* doc, std::string& text) {
  return pdfw_resource_merge_dict(text, used_entries(doc));
}

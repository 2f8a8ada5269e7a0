// Resource categories: font metrics, font outlines and encoding files by name.
//
// No resource file or encoding file is read: pdfw_load_resource_file only
// marks the resource file as read, and pdfw_load_encoding_file refuses with
// code 11. Entries come from pdfw_add_resource.
#include "pdfw/core/doc_internal.h"

namespace {

bool known_category(std::string_view category) {
  return category == "FontOutline" || category == "FontAFM" || category == "FontPFM" || category == "Encoding";
}

const std::string* search(const PdfwDoc* doc, std::string_view category, std::string_view key, bool& defined) {
  defined = false;
  for (const PdfwResourceCategoryEntry& e : doc->resources) {
    if (e.category != category) continue;
    defined = true;
    if (e.key == key) return &e.value;
  }
  return nullptr;
}

}  // namespace

void pdfw_add_resource(PdfwDoc* doc, std::string_view category, std::string_view key, std::string_view value) {
  if (!known_category(category)) return;
  if (value.starts_with("./")) value.remove_prefix(2);
  doc->resources.push_back(PdfwResourceCategoryEntry{std::string(category), std::string(key), std::string(value)});
}

void pdfw_load_resource_file(PdfwDoc* doc) { doc->resources_loaded = true; }

const std::string* pdfw_find_resource(PdfwDoc* doc, std::string_view category, std::string_view key, bool load) {
  bool defined = false;
  if (const std::string* value = search(doc, category, key, defined)) return value;
  // A name the categories do not hold is not an error of the document: the
  // caller decides what a missing resource means.
  if (!load || doc->resources_loaded) return nullptr;
  pdfw_load_resource_file(doc);
  return search(doc, category, key, defined);
}

int pdfw_load_encoding_file(PdfwDoc* doc, const std::string& file_name, std::string_view name) {
  (void)name;
  pdfw_report_error(doc, PDFW_ERR_LIMIT, "encoding files are not supported: %s", file_name);
}

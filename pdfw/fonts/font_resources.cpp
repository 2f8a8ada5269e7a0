// The page's /Font resources and their merge into an existing page's
// resource dictionary.
#include "pdfw/fonts/font_manager.h"

#include <vector>

namespace {

struct UsedEntry {
  size_t index;
  std::string key;  // "/F<prefix><index>"
};

std::vector<UsedEntry> used_fonts(const PdfwDoc* doc) {
  std::vector<UsedEntry> used;
  for (size_t i = 0; i < doc->fonts.size(); ++i)
    if (doc->fonts[i].used_on_page) used.push_back({i, pdfw_font_resource_name(doc, i)});
  return used;
}

std::string entry_text(PdfwDoc* doc, const UsedEntry& e) {
  return pdfw_sprintf(doc, "%s %ld 0 R ", e.key, int64_t{doc->fonts[e.index].object_id} + doc->object_base);
}

void clear_marks(PdfwDoc* doc, const std::vector<UsedEntry>& used) {
  for (const UsedEntry& e : used) doc->fonts[e.index].used_on_page = 0;
}

// The entries of `used` that the dictionary at `dict_pos` does not have yet;
// false when the dictionary is malformed.
bool missing_entries(PdfwDoc* doc, std::string_view text, size_t dict_pos, const std::vector<UsedEntry>& used,
                     std::string& out, size_t& dict_end) {
  out.clear();
  for (const UsedEntry& e : used) {
    PdfwDictEntry found;
    const int r = pdfw_dict_lookup(text, dict_pos, e.key, found);
    if (r < 0) return false;
    dict_end = found.dict_end;
    if (r == 0) out += entry_text(doc, e);
  }
  return true;
}

// The position of the "<<" of a /Font object's text: a dictionary, possibly
// after its object header.
bool locate_dict(std::string_view text, size_t& pos) { return pdfw_dict_locate(text, 0, pos) == 1; }

}  // namespace

std::string pdfw_font_resource_name(const PdfwDoc* doc, size_t index) {
  std::string name = "/F";
  name += doc->resource_prefix.data();
  pdfw_format_int(name, static_cast<int64_t>(index), 0, ' ', 10);
  return name;
}

void pdfw_font_write_resources(PdfwDoc* doc) {
  const std::vector<UsedEntry> used = used_fonts(doc);
  if (used.empty()) return;
  std::string text = "/Font <<";
  for (const UsedEntry& e : used) text += entry_text(doc, e);
  text += ">> ";
  pdfw_out_puts(doc, text);
  clear_marks(doc, used);
}

int pdfw_font_merge_dict(PdfwDoc* doc, std::string& text) {
  const std::vector<UsedEntry> used = used_fonts(doc);
  if (used.empty()) return 0;
  size_t dict_pos = 0;
  if (!locate_dict(text, dict_pos)) return -1;
  std::string missing;
  size_t dict_end = 0;
  if (!missing_entries(doc, text, dict_pos, used, missing, dict_end)) return -1;
  clear_marks(doc, used);
  if (missing.empty()) return 0;
  text.insert(dict_end, missing);
  return 1;
}

int pdfw_font_merge_resources(PdfwDoc* doc, const PdfwScanHooks* hooks, std::string& text, size_t from) {
  const std::vector<UsedEntry> used = used_fonts(doc);
  if (used.empty()) return 1;
  size_t dict_pos = 0;
  if (!pdfw_dict_locate(text, from, dict_pos)) return -1;
  PdfwDictEntry font;
  const int found = pdfw_dict_lookup(text, dict_pos, "/Font", font);
  if (found < 0) return -1;
  if (found == 0) {
    std::string entry = "/Font << ";
    for (const UsedEntry& e : used) entry += entry_text(doc, e);
    entry += " >> ";
    text.insert(font.dict_begin + 2, entry);
    clear_marks(doc, used);
    return 1;
  }
  switch (font.kind) {
    case PDFW_VALUE_DICT: {
      std::string missing;
      size_t dict_end = 0;
      if (!missing_entries(doc, text, font.value_begin, used, missing, dict_end)) return -1;
      text.insert(dict_end, missing);
      clear_marks(doc, used);
      return 1;
    }
    case PDFW_VALUE_REF: {
      if (hooks == nullptr) return -1;
      std::string object;
      if (!pdfw_raw_fetch_object(hooks, font.ref_number, object)) return -1;
      size_t object_dict = 0;
      if (!locate_dict(object, object_dict)) return -1;
      std::string missing;
      size_t dict_end = 0;
      if (!missing_entries(doc, object, object_dict, used, missing, dict_end)) return -1;
      if (!missing.empty()) {
        if (hooks->rewrite_object == nullptr) return -1;
        object.insert(dict_end, missing);
        object += ' ';
        if (hooks->rewrite_object(hooks->user, font.ref_number, object) != 1) return -1;
      }
      clear_marks(doc, used);
      return 1;
    }
    default:
      return -3;
  }
}

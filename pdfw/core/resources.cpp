// Resource categories: font metrics, font outlines and encoding files by
// name, filled from the resource file and by pdfw_add_resource.
#include <cstdlib>
#include <utility>

#include "pdfw/core/config_file.h"
#include "pdfw/core/context.h"
#include "pdfw/core/whole_file.h"

namespace {

bool known_category(std::string_view category)
{
    return category == "FontOutline" || category == "FontAFM" || category == "FontPFM" ||
        category == "Encoding";
}

const std::string* search(const PdfwDoc* doc, std::string_view category, std::string_view key)
{
    for (const PdfwResourceCategoryEntry& e : doc->resources)
        if (e.category == category && e.key == key)
            return &e.value;
    return nullptr;
}

// The position of the "=" that splits an entry line: not the first
// character and not after a backslash; npos for none.
size_t entry_split(std::string_view line)
{
    for (size_t i = 1; i < line.size(); ++i)
        if (line[i] == '=' && line[i - 1] != '\\')
            return i;
    return std::string_view::npos;
}

// The resource file's name, and whether it was named rather than the default.
std::pair<std::string, bool> resource_file_name(const PdfwDoc* doc)
{
    const char* env = std::getenv(kPdfwResourceFileVariable);
    if (env != nullptr && *env != 0)
        return {env, true};
    if (!doc->resource_file.empty())
        return {doc->resource_file, true};
    return {kPdfwDefaultResourceFile, false};
}

}  // namespace

void pdfw_add_resource(PdfwDoc* doc, std::string_view category, std::string_view key,
                       std::string_view value, std::string_view prefix)
{
    if (!known_category(category))
        return;
    std::string stored;
    if (!prefix.empty()) {
        if (prefix.starts_with("/"))
            prefix.remove_prefix(1);
        if (prefix.starts_with("./"))
            prefix.remove_prefix(2);
        stored.assign(prefix);
        stored += '/';
        stored += value;
    } else {
        if (value.starts_with("./"))
            value.remove_prefix(2);
        stored.assign(value);
    }
    doc->resources.push_back(
        PdfwResourceCategoryEntry{std::string(category), std::string(key), std::move(stored)});
}

void pdfw_parse_resource_text(PdfwDoc* doc, std::string_view text)
{
    PdfwConfigText in{text};
    std::string line;
    bool started = false;
    while (pdfw_read_raw_line(in, line)) {
        if (line.starts_with(".")) {
            started = true;
            break;
        }
    }
    if (!started)
        return;
    std::string prefix;
    while (pdfw_read_config_line(in, line)) {
        if (line.starts_with("/")) {
            prefix = line;
            continue;
        }
        const std::string category = line;
        while (pdfw_read_config_line(in, line)) {
            if (line.starts_with("."))
                break;
            const size_t split = entry_split(line);
            if (split == std::string::npos)
                continue;
            const std::string_view key = std::string_view(line).substr(0, split);
            std::string_view value = std::string_view(line).substr(split + 1);
            if (value.starts_with("=")) {
                pdfw_add_resource(doc, category, key, value.substr(1), {});
            } else {
                pdfw_add_resource(doc, category, key, value, prefix);
            }
        }
    }
}

void pdfw_load_resource_file(PdfwDoc* doc)
{
    if (doc->resources_loaded)
        return;
    doc->resources_loaded = true;
    const auto [name, named] = resource_file_name(doc);
    std::string text;
    if (pdfw_read_whole_file(name, kPdfwConfigFileMax, text) != 1) {
        // Lookups go on as if the file were empty; the document is not harmed.
        // Without the default file there is simply nothing defined.
        if (named)
            pdfw_note_error(
                doc, PdfwError{PDFW_ERR_LIMIT, "resource file cannot be read: " + name, false});
        return;
    }
    pdfw_parse_resource_text(doc, text);
}

const std::string* pdfw_find_resource(PdfwDoc* doc, std::string_view category, std::string_view key,
                                      bool load)
{
    if (const std::string* value = search(doc, category, key))
        return value;
    // A name the categories do not hold is not an error of the document: the
    // caller decides what a missing resource means.
    if (!load || doc->resources_loaded)
        return nullptr;
    pdfw_load_resource_file(doc);
    return search(doc, category, key);
}

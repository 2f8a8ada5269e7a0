// Resource categories of a context and the resource file they come from.
#pragma once

#include "pdfw/core/context.h"

#include <string>
#include <string_view>

// Resource categories (resources.cpp). The value of `key` in `category`,
// or null; with `load` the resource file is read first when it has not
// been read.
// `prefix`: the path prefix line in force ("/dir"), or empty.
void pdfw_add_resource(PdfwDoc* doc, std::string_view category, std::string_view key,
                       std::string_view value, std::string_view prefix = {});
const std::string* pdfw_find_resource(PdfwDoc* doc, std::string_view category, std::string_view key,
                                      bool load);
void pdfw_load_resource_file(PdfwDoc* doc);

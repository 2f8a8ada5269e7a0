// Resource names given twice in the categories of a page's resources, as
// the reading library reads them (resource_names.cpp).
#pragma once

#include "pdfw/reader/reader_object.h"

#include <string_view>

namespace pdfw {
class ReaderDoc;
}

// True when `dict`, the dictionary of the category `category` (/Font,
// /XObject, /ExtGState, /ColorSpace, /Pattern, /Shading or /Properties, the
// categories whose names page content uses) of a page's resources
// (resolved), gives a name twice with values readers draw with
// differently: the reading library takes the first font of a name it can
// use and the last entry of any other name (any of them in a dictionary of
// kPdfwSortedDictEntries entries or more), other readers the last. Fonts
// are resolved through `reader` as readers find them when `as_readers`
// (ReaderDoc::fetchAsReaders), else through ReaderDoc::fetch. False for
// another key or a value that is no dictionary.
bool pdfw_update_resource_names_differ(const pdfw::ReaderDoc& reader, std::string_view category,
                                       const pdfw::ReaderValue& dict, bool as_readers);

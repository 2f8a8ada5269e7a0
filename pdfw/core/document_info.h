// Outlines, document information and page transitions (outline.cpp, info.cpp, transition.cpp).
#pragma once

#include "pdfw/core/context.h"

void pdfw_outline_reset(PdfwDoc* doc);
void pdfw_outline_write_all(PdfwDoc* doc);
void pdfw_outline_write_entry(PdfwDoc* doc, int32_t index);
void pdfw_outline_write_catalog_entry(PdfwDoc* doc);
void pdfw_info_reset(PdfwDoc* doc);
// Whether the information object of a new file holds `key` from the writer's
// own values: a string set for it, the producer, the two dates.
bool pdfw_info_writes_key(const PdfwDoc* doc, std::string_view key);
// The Info object of a new file (a new id unless info_id holds one).
void pdfw_info_write(PdfwDoc* doc);
// The information dictionary after an object header: `kept` (entries of
// the dictionary written over, as they stand, or carried from another
// document), the six values, the dates, ">> endobj ".
void pdfw_info_write_dictionary(PdfwDoc* doc, std::string_view kept = {});
void pdfw_info_write_value(PdfwDoc* doc, std::string_view key,
                           const std::optional<PdfwInfoValue>& value);
void pdfw_info_write_dates(PdfwDoc* doc, const std::optional<std::string>& stored, int which);
// "D:YYYYMMDDHHmmSS" and the local offset ("+01'00'", "-05'30'").
std::string pdfw_info_date_text(std::time_t when);
void pdfw_transition_reset(PdfwDoc* doc);
void pdfw_transition_write(PdfwDoc* doc, std::string& page_text);

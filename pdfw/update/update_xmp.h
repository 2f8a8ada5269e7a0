// XMP metadata of an update through the reading library. When the caller
// gave the information texts for XMP (pdfw_update_set_xmp_info) and the
// file's catalog has a /Metadata stream, the close writes a new packet in
// which the properties that mirror the information strings hold the new
// texts and xmp:ModifyDate / xmp:MetadataDate the time of the close, all
// else kept; the catalog's /Metadata then points at it. The packet is read
// and written with libxml2.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pdfw/update/update_state.h"

struct PdfwDoc;

// Longest packet read from a file.
inline constexpr size_t kPdfwMaxXmpPacket = 16u << 20;

struct PdfwXmpEdit {
    bool readable = false;  // parsed as XMP: well-formed, no DTD, an rdf:RDF element
    bool changed = false;   // a mirrored property took a new value
    std::string packet;     // the edited packet (UTF-8) when changed
};

// Sets the mirrored properties of `packet` to `texts` and, when one of them
// changed, both dates to `date` (an XMP date). Other properties, the
// packet's processing instructions and its layout are kept. Never throws
// for bad input: an unreadable packet gives readable false.
PdfwXmpEdit pdfw_xmp_edit(std::span<const uint8_t> packet, const PdfwXmpTexts& texts,
                          std::string_view date);
// A new packet holding the given texts and the two dates.
std::string pdfw_xmp_new_packet(const PdfwXmpTexts& texts, std::string_view date);
// `when` as an XMP date in local time with its offset, e.g.
// "2026-12-14T10:00:00+01:00".
std::string pdfw_xmp_date_text(std::time_t when);

// Close steps. Prepare: when texts were set and the catalog's /Metadata is
// a stream, the new packet (the file's own edited, or a new one when the
// file's cannot be read; none when nothing changed). Write: the prepared
// packet as a new stream object, encrypted for the file when it is
// encrypted; its id, or 0 when none was prepared.
void pdfw_update_prepare_xmp(PdfwDoc* doc, std::time_t now);
int32_t pdfw_update_write_xmp(PdfwDoc* doc);

// TrueType and OpenType collections ("ttcf" files): where a member's table
// directory lies (the member is read there, in the file), and a member
// handed on as a standalone sfnt. In a collection every table offset counts
// from the start of the file, not of the member, so a member's bytes cannot
// simply be cut out; its tables are copied into a new file with a directory
// of its own.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The number of fonts of a collection; 0 when `data` is not a collection,
// -1 when its header is damaged.
int64_t pdfw_collection_member_count(std::span<const uint8_t> data);

// Where the table directory of member `index` of the collection in `data`
// lies; -1 with `error` saying why when there is no such member.
int64_t pdfw_collection_member_offset(std::span<const uint8_t> data, uint32_t index,
                                      std::string& error);

// Member `index` of the collection in `data` rebuilt as a standalone sfnt
// in `out`: true, or false with `error` saying why.
bool pdfw_collection_extract(std::span<const uint8_t> data, uint32_t index,
                             std::vector<uint8_t>& out, std::string& error);

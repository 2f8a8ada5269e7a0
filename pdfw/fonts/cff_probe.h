// What kind of CFF font program a "CFF " table holds.
#pragma once

#include <cstdint>
#include <span>

// 1 when the first font of the CFF data is CID-keyed (its top DICT has the
// ROS operator), 0 when it is name-keyed, -1 when the header, the name
// INDEX or the top DICT INDEX is damaged.
int pdfw_cff_is_cid_keyed(std::span<const uint8_t> cff);

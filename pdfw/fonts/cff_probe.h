// What kind of CFF font program a "CFF " table holds, and the CIDs of its
// glyphs.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The CID of each glyph of the first font of the CFF data, by glyph id, read
// from its charset (glyph 0 is CID 0): 1 with `cids` filled for a CID-keyed
// font (its top DICT has the ROS operator); 0 for a name-keyed font (`cids`
// empty); -1 when the header, the name INDEX, the top DICT or, for a
// CID-keyed font, the CharStrings INDEX or the charset is damaged.
int pdfw_cff_glyph_cids(std::span<const uint8_t> cff, std::vector<uint16_t>& cids);

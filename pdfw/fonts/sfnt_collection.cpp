// Collection members rebuilt as standalone sfnt fonts.
#include "pdfw/fonts/sfnt_collection.h"

#include "pdfw/fonts/sfnt.h"

namespace {

// Reads a big-endian 32-bit value at `pos`; the caller must already have checked that four bytes
// are there.
uint32_t be32(std::span<const uint8_t> d, size_t pos)
{
    return uint32_t{d[pos]} << 24 | uint32_t{d[pos + 1]} << 16 | uint32_t{d[pos + 2]} << 8 |
        d[pos + 3];
}
uint16_t be16(std::span<const uint8_t> d, size_t pos)
{
    return static_cast<uint16_t>(d[pos] << 8 | d[pos + 1]);
}

// Writes `v` big-endian into four bytes that already exist in `out`; it never grows the vector.
void put32(std::vector<uint8_t>& out, size_t pos, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[pos + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

}  // namespace

// Returns 0 when the "ttcf" tag is absent, so a plain sfnt is not taken for a damaged collection.
int64_t pdfw_collection_member_count(std::span<const uint8_t> data)
{
    if (data.size() < 4 || data[0] != 't' || data[1] != 't' || data[2] != 'c' || data[3] != 'f')
        return 0;
    if (data.size() < 12)
        return -1;
    const uint32_t count = be32(data, 8);
    // The size is computed in 64 bits so that a huge count cannot wrap. Three members, for
    // example, need a 12-byte header plus 3 × 4 offset bytes, so 24 bytes in all.
    if (count == 0 || (uint64_t{count} * 4 + 12) > data.size())
        return -1;
    return count;
}

int64_t pdfw_collection_member_offset(std::span<const uint8_t> data, uint32_t index,
                                      std::string& error)
{
    const int64_t count = pdfw_collection_member_count(data);
    if (count <= 0) {
        error = "not a font collection";
        return -1;
    }
    // The count passed the check above, so the 4-byte offset slot for `index` lies inside `data`.
    if (index >= count) {
        error = "no such member in the collection";
        return -1;
    }
    const uint32_t member = be32(data, 12 + size_t{index} * 4);
    // Requiring 12 bytes past the offset makes room for the member's sfnt header, which
    // `pdfw_collection_extract` then reads.
    if (uint64_t{member} + 12 > data.size()) {
        error = "member outside the file";
        return -1;
    }
    return member;
}

bool pdfw_collection_extract(std::span<const uint8_t> data, uint32_t index,
                             std::vector<uint8_t>& out, std::string& error)
{
    const int64_t found = pdfw_collection_member_offset(data, index, error);
    if (found < 0)
        return false;
    const auto member = static_cast<uint32_t>(found);
    // numTables sits 4 bytes into the member's header.
    const uint16_t tables = be16(data, member + 4);
    if (tables == 0 || tables > kPdfwSfntMaxTables ||
        uint64_t{member} + 12 + uint64_t{tables} * 16 > data.size()) {
        error = "member table directory";
        return false;
    }
    const size_t header = 12 + size_t{tables} * 16;
    uint64_t total = header;
    for (uint16_t i = 0; i < tables; ++i) {
        const size_t entry = member + 12 + size_t{i} * 16;
        const uint64_t offset = be32(data, entry + 8);
        const uint64_t length = be32(data, entry + 12);
        if (offset + length > data.size()) {
            error = "member table outside the file";
            return false;
        }
        // Each table is padded to a multiple of 4 in the output. A 5-byte table, for example,
        // takes (5 + 3) & ~3 = 8 bytes.
        total += (length + 3) & ~uint64_t{3};
    }
    // A member's tables are distinct, so together they fit in the file.
    if (total > data.size() + header + 4u * tables) {
        error = "member tables overlap";
        return false;
    }
    // Zero-filling the buffer up front makes the padding bytes zero.
    out.assign(static_cast<size_t>(total), 0);
    // The header and directory are copied as they stand, so checksums and search fields are kept
    // unchanged.
    std::copy(data.begin() + member, data.begin() + static_cast<std::ptrdiff_t>(member + header),
              out.begin());
    size_t next = header;
    for (uint16_t i = 0; i < tables; ++i) {
        const size_t entry = member + 12 + size_t{i} * 16;
        const uint32_t offset = be32(data, entry + 8);
        const uint32_t length = be32(data, entry + 12);
        std::copy(data.begin() + offset, data.begin() + offset + length,
                  out.begin() + static_cast<std::ptrdiff_t>(next));
        // Only each table's offset field is rewritten, to its position in `out`.
        put32(out, 12 + size_t{i} * 16 + 8, static_cast<uint32_t>(next));
        next += (size_t{length} + 3) & ~size_t{3};
    }
    return true;
}

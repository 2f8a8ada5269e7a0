// CFF subsets through HarfBuzz: the glyphs asked for, the tables a PDF
// viewer reads, and the "CFF " table taken out of the result.
#include "pdfw/fonts/cff_subset.h"

#include <hb-subset.h>

#include <memory>

namespace {

// Deleters that make every HarfBuzz object be destroyed on every return path.
struct BlobFree {
    void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
};
struct FaceFree {
    void operator()(hb_face_t* f) const { hb_face_destroy(f); }
};
struct InputFree {
    void operator()(hb_subset_input_t* i) const { hb_subset_input_destroy(i); }
};
using Blob = std::unique_ptr<hb_blob_t, BlobFree>;
using Face = std::unique_ptr<hb_face_t, FaceFree>;
using Input = std::unique_ptr<hb_subset_input_t, InputFree>;

// The tables kept: the outlines and what an OpenType font program needs
// around them. Layout tables go, so that no glyph is added through them.
constexpr hb_tag_t kKept[] = {
    HB_TAG('C', 'F', 'F', ' '), HB_TAG('c', 'm', 'a', 'p'), HB_TAG('h', 'e', 'a', 'd'),
    HB_TAG('h', 'h', 'e', 'a'), HB_TAG('h', 'm', 't', 'x'), HB_TAG('m', 'a', 'x', 'p'),
    HB_TAG('n', 'a', 'm', 'e'), HB_TAG('O', 'S', '/', '2'), HB_TAG('p', 'o', 's', 't'),
};

bool kept(hb_tag_t tag)
{
    for (hb_tag_t k : kKept)
        if (k == tag)
            return true;
    return false;
}

// Adds every table of `face` that is not kept to the tables dropped.
void drop_other_tables(hb_face_t* face, hb_subset_input_t* input)
{
    // Cleared first, so only the tables computed here are dropped, replacing whatever the input
    // already held.
    hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    hb_set_clear(drop);
    unsigned start = 0;
    for (;;) {
        hb_tag_t tags[32];
        unsigned count = 32;
        // Tags are fetched 32 at a time. count comes back as the number written, and fewer than 32
        // means the last page.
        hb_face_get_table_tags(face, start, &count, tags);
        for (unsigned i = 0; i < count; ++i)
            if (!kept(tags[i]))
                hb_set_add(drop, tags[i]);
        if (count < 32)
            break;
        start += count;
    }
}

std::vector<uint8_t> bytes_of(hb_blob_t* blob)
{
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    if (data == nullptr)
        return {};
    return std::vector<uint8_t>(data, data + length);
}

}  // namespace

bool pdfw_cff_subset(std::span<const uint8_t> data, unsigned face_index,
                     std::span<const uint16_t> glyphs, bool keep_glyph_ids, PdfwCffSubset& out,
                     std::string& error)
{
    out = PdfwCffSubset{};
    // Keeps the size within the unsigned length hb_blob_create takes.
    if (data.size() > 0x7FFFFFFFu) {
        error = "font too large to subset";
        return false;
    }
    // Read-only mode references `data` without copying it, so the blob must not outlive this call.
    const Blob blob(hb_blob_create(reinterpret_cast<const char*>(data.data()),
                                   static_cast<unsigned>(data.size()), HB_MEMORY_MODE_READONLY,
                                   nullptr, nullptr));
    const Face face(hb_face_create(blob.get(), face_index));
    const Input input(hb_subset_input_create_or_fail());
    if (!input) {
        error = "out of memory";
        return false;
    }
    hb_set_t* wanted = hb_subset_input_glyph_set(input.get());
    // Glyph 0 (.notdef) is always in the subset, and the flag below keeps its outline.
    hb_set_add(wanted, 0);
    for (uint16_t g : glyphs)
        hb_set_add(wanted, g);
    unsigned flags = HB_SUBSET_FLAGS_NOTDEF_OUTLINE;
    if (keep_glyph_ids)
        flags |= HB_SUBSET_FLAGS_RETAIN_GIDS;
    hb_subset_input_set_flags(input.get(), flags);
    drop_other_tables(face.get(), input.get());
    // The subset runs after the glyph set, flags and drop list are all set on the input.
    const Face subset(hb_subset_or_fail(face.get(), input.get()));
    if (!subset) {
        error = "the CFF outlines could not be subset";
        return false;
    }
    const Blob whole(hb_face_reference_blob(subset.get()));
    const Blob cff(hb_face_reference_table(subset.get(), HB_TAG('C', 'F', 'F', ' ')));
    out.font = bytes_of(whole.get());
    out.cff = bytes_of(cff.get());
    // A subset with no "CFF " table gives an empty blob and is rejected here.
    if (out.font.empty() || out.cff.empty()) {
        out = PdfwCffSubset{};
        error = "the CFF outlines could not be subset";
        return false;
    }
    return true;
}

// Copying pages and catalog entries from documents opened through the
// reading library into a new file: the writer context's copy state.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <functional>

#include "pdfw/core/context.h"
#include "pdfw/reader/reader_object.h"

namespace pdfw {
class ReaderDoc;
}

// A source document: its name and, per object number of the source, the id
// its copy got.
struct PdfwCopySource {
    std::string name;
    std::vector<int32_t> map;        // kCopyUnmapped, kCopyDropped or an id
    std::vector<uint8_t> page_held;  // 1: an id held for a page not copied yet
};

inline constexpr int32_t kCopyUnmapped = -1;
inline constexpr int32_t kCopyDropped = -2;  // written as null (a page-tree node)

// Longest chain of references followed from a page or the catalog.
inline constexpr int kPdfwCopyMaxDepth = 100000;

struct PdfwCopyState {
    std::vector<PdfwCopySource> sources;  // index 1 is sources[0]
    int current = 0;                      // 0 = none
    unsigned flags = 0;                   // PDFW_COPY_* of pdfw_copy.h
    // A copy failed half-way: objects it numbered may be missing, so the
    // file is refused at close.
    bool broken = false;
    // /ID strings of a file whose encryption was carried over, written into
    // the trailer byte for byte; absent when that file had no /ID.
    bool carried = false;
    std::optional<std::vector<std::string>> carried_ids;
    // A catalog copied from another document, "N 0 obj <<...>> endobj "; when
    // set it is written instead of the writer's own (with /Pages inserted).
    std::optional<std::string> catalog_text;
    // Entries of another document's information that the writer's own values
    // do not hold: each key and its "/Key value " text, references renumbered
    // and strings encrypted for the new file's information object.
    std::vector<std::pair<std::string, std::string>> info_entries;
};

void pdfw_copy_state_free(PdfwCopyState* state);
// The context's copy state, made on first use.
PdfwCopyState& pdfw_copy_state(PdfwDoc* doc);

// Ids held for pages referred to but never copied become null objects
// (called when the file is finished); code 11 after a failed copy.
void pdfw_copy_finish(PdfwDoc* doc);
// The trailer's /ID entry of a file whose encryption was carried over from
// another; false when none was.
bool pdfw_copy_trailer_id(PdfwDoc* doc, std::string& entry);
// Writes the copied catalog with /Pages naming `pages_root` (an id); false
// when no catalog was copied.
bool pdfw_copy_write_catalog(PdfwDoc* doc, int32_t pages_root);
// Appends the carried information entries whose keys the writer does not
// write itself (when the file is finished).
void pdfw_copy_info_entries(PdfwDoc* doc, std::string& entries);
// Copies go into a new file only: code 3 (misuse) in another state or for
// a context that updates a file.
void pdfw_copy_check_new_file(PdfwDoc* doc, const char* operation);
// Fills in the layer-table entries of page copying (the four above).
void pdfw_copy_layer_hooks(PdfwLayerHooks& layers);
// The source that copies map through now (code 3 when none was chosen).
PdfwCopySource& pdfw_copy_current(PdfwDoc* doc);
// Runs a copy; any failure once it has begun marks the state broken.
template <class F>
int pdfw_copy_guarded(PdfwDoc* doc, F&& body)
{
    PdfwCopyState& st = pdfw_copy_state(doc);
    try {
        return body();
    } catch (const PdfwError& e) {
        if (!e.misuse)
            st.broken = true;
        throw;
    } catch (...) {
        st.broken = true;
        throw;
    }
}

// True when `value` refers to a page of the source or to a page-tree node
// (a dictionary whose /Type says page or pages): what the walk writes as a
// page or as null, never as the object a reader would read there.
bool pdfw_copy_names_page(const pdfw::ReaderDoc& reader, const pdfw::ReaderValue& value);

// One walk over the objects of a source that a page or a catalog needs:
// references are renumbered as they are met, and every object met for the
// first time is written once under its new id (streams with their data as
// stored). The walk keeps a list of objects still to write instead of
// recursing; chains longer than kPdfwCopyMaxDepth are refused (code 11).
class PdfwCopyWalk {
public:
    PdfwCopyWalk(PdfwDoc* doc, const pdfw::ReaderDoc& reader, PdfwCopySource& source);
    PdfwCopyWalk(const PdfwCopyWalk&) = delete;
    PdfwCopyWalk& operator=(const PdfwCopyWalk&) = delete;

    // The new reference for a source reference; INVALID (written as null)
    // for page-tree nodes, objects outside the source's table.
    pdfw::ReaderRef map(pdfw::ReaderRef ref);
    // The id a copy of page `ref` is written under: the one held for it when
    // other objects referred to it before, else a new one.
    int32_t page_id(pdfw::ReaderRef ref);
    // Appends `value` as text, references renumbered.
    void put(std::string& text, const pdfw::ReaderValue& value);
    // Writes every object gathered so far, and those they bring in.
    void drain();

    const pdfw::ReaderDoc& reader() const { return reader_; }

private:
    struct Pending {
        pdfw::ReaderRef ref;
        int32_t id;
        int depth;
        pdfw::ReaderObject object;
    };
    void reach(int num);
    void write(Pending& item);
    void write_stream(Pending& item, int64_t number);

    PdfwDoc* doc_;
    const pdfw::ReaderDoc& reader_;
    PdfwCopySource& source_;
    std::function<pdfw::ReaderRef(pdfw::ReaderRef)> renumber_;
    std::vector<Pending> pending_;
    int depth_ = 0;
    std::string text_;
};

// The pages of a read file from its page tree: each page's reference,
// boxes, rotation and resources with inherited values resolved, and the page
// dictionaries themselves kept for the update's overlay (up to a bound).
// Opened, the tree reads only the nodes on the way to the pages asked for,
// descending by /Count, and a page's dictionary when the page is asked for;
// walked, it reads every node and page at once.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "pdfw/reader/reader_object.h"

namespace pdfw {

// A rectangle of a page: lower left and upper right corner.
struct ReaderBox {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
};

// Boxes and rotation of a page, inherited values resolved.
struct PageGeometry {
    ReaderBox mediaBox;
    ReaderBox cropBox;  // as readers show it; the media box when the page has none
    bool hasCropBox = false;
    int rotation = 0;  // 0, 90, 180 or 270: /Rotate turned to the nearest right angle
};

// The objects of a read file as the walk reads them (ReaderDoc gives them):
// how many there are, the highest object number + 1, and object num gen, a
// null object when it cannot be read.
struct ReaderObjectSource {
    std::function<int()> objectCount;
    std::function<ReaderObject(int num, int gen)> readObject;
};

// The entries a page inherits from the page-tree nodes above it.
enum class InheritedEntry { Resources, MediaBox, CropBox, Rotate };
inline constexpr int kInheritedEntries = 4;
// Their keys, by InheritedEntry.
inline constexpr const char* kInheritedEntryKeys[kInheritedEntries] = {"Resources", "MediaBox",
                                                                       "CropBox", "Rotate"};

// The inheritable entry of key `key`, when it is one.
std::optional<InheritedEntry> inheritedEntryOf(std::string_view key) noexcept;

// True when `resolved` (an entry of a page or a page-tree node, a
// reference resolved) is one readers take for `which`: a resource
// dictionary, a box of four numbers not all zero, an integer rotation.
// Anything else (null, a reference to nothing, another kind) counts as
// absent: the value inherited from the nodes above applies.
bool inheritedEntryUsable(InheritedEntry which, const ReaderValue& resolved) noexcept;

// A page's /Rotate as the nearest right angle in 0..270, the way viewers
// turn a page whose rotation is not a multiple of 90.
int rightAngleRotation(int rotate) noexcept;

class ReaderPageTree {
public:
    // Most page dictionaries kept, in estimated bytes; pages past it are
    // fetched again when asked for.
    static constexpr std::int64_t kKeptPageBytes = 16 << 20;

    // The pages of the page tree of the catalog `root` of a file's objects,
    // found when asked for: from the root down through the kid that holds
    // the page by the kids' /Count, the nodes passed kept. The page count is
    // the root's /Count (at most the number of objects); pages that cannot
    // be reached (a damaged tree) have no entry. Never throws.
    // A node's kids are all read and counted, except in a node of many kids
    // whose /Count equals their number: each is taken to hold one page, and
    // only the kid asked for is read. The nodes on the way are checked (kids
    // that are references, none among its ancestors, counts that add up, the
    // page usable); when a check fails, the whole tree is walked and its
    // pages are the answers from then on. What `objects` reads
    // from must outlive the tree.
    static ReaderPageTree open(const ReaderObjectSource& objects, ReaderRef root) noexcept;

    int pageCount() const noexcept { return pageCount_; }
    // The tree's kids hold more pages than the root's /Count (known once the
    // whole tree was walked, or the descent met it at a node).
    bool leavesBeyondCount() const noexcept { return leavesBeyondCount_; }
    // A node's /Kids hold something that is neither a reference nor a
    // dictionary (known once the whole tree was walked): readers differ on
    // it (the reading library stops there, others make a page of it).
    bool kidsDamaged() const noexcept { return kidsDamaged_; }
    // Pages are found by descent: the nodes passed so far were checked, the
    // others are checked when a page under them is asked for.
    bool foundByDescent() const noexcept { return descent_ != nullptr; }
    // Reference of page n (1-based); invalid when the page has no entry.
    ReaderRef pageRef(int n) const noexcept;
    std::optional<PageGeometry> pageGeometry(int n) const noexcept;
    // The resource dictionary page n uses, its own or inherited; null when
    // it has none or the page has no entry.
    ReaderObject pageResources(const ReaderObjectSource& objects, int n) const noexcept;
    // The page-tree node whose entry page n inherits for `which`: the
    // nearest above the page on its way down the tree (where readers look,
    // whatever its /Parent says) with a usable value. Invalid when none has
    // one or the page has no entry.
    ReaderRef inheritedFrom(int n, InheritedEntry which) const noexcept;
    // Page n's dictionary as the walk fetched it, handed over: the tree
    // keeps it no longer (its memory serves what the caller builds from it).
    // Null when it was not kept, was taken before, or the page has no entry.
    ReaderObject takePage(int n) noexcept;

private:
    struct Entry {
        ReaderRef ref;
        PageGeometry geometry;
        int resources = -1;          // inherited: index in values_.resources
        int origins = -1;            // index in values_.origins
        bool ownResources = false;   // the page has a /Resources entry
        ReaderObject page;           // null when not kept
        std::int64_t keptBytes = 0;  // estimated bytes of page
    };
    // What the /Pages nodes hold for their pages: their resource
    // dictionaries and, for each node that gives a page any inherited entry,
    // the nodes its pages inherit each entry from.
    struct NodeValues {
        std::vector<ReaderObject> resources;
        std::vector<std::array<ReaderRef, kInheritedEntries>> origins;
    };
    class Walker;

    class Maker;
    struct Descent;
    Entry* entry(int n) const noexcept;
    void walkWhole(const ReaderObjectSource& objects, ReaderRef root) const noexcept;

    mutable int pageCount_ = 0;
    mutable bool leavesBeyondCount_ = false;
    mutable bool kidsDamaged_ = false;
    // The walk's pages, by page number.
    mutable std::vector<Entry> pages_;
    mutable NodeValues values_;
    // Set while pages are found by descent.
    mutable std::shared_ptr<Descent> descent_;
};

}  // namespace pdfw

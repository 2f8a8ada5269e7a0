// The pages of a read file, from one walk of its page tree: each node is
// fetched once, each page's reference, boxes, rotation and resources are
// kept with inherited values resolved, and the page dictionaries themselves
// are kept for the update's overlay (up to a bound).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pdfw/reader/reader_object.h"

namespace pdfw {

class ReaderDoc;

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
    ReaderBox cropBox;  // the media box when the page has no crop box
    bool hasCropBox = false;
    int rotation = 0;  // 0, 90, 180 or 270: /Rotate turned to the nearest right angle
};

// A page's /Rotate as the nearest right angle in 0..270, the way viewers
// turn a page whose rotation is not a multiple of 90.
int rightAngleRotation(int rotate) noexcept;

class ReaderPageTree {
public:
    // Most page dictionaries kept, in estimated bytes; pages past it are
    // fetched again when asked for.
    static constexpr std::int64_t kKeptPageBytes = 16 << 20;

    // Walks the page tree of doc's catalog. The page count is the root's
    // /Count (at most the number of objects); pages the walk cannot reach
    // (a damaged tree) have no entry. Never throws.
    static ReaderPageTree walk(const ReaderDoc& doc) noexcept;

    int pageCount() const noexcept { return pageCount_; }
    // The tree's kids hold more pages than the root's /Count.
    bool leavesBeyondCount() const noexcept { return leavesBeyondCount_; }
    // Reference of page n (1-based); invalid when the page has no entry.
    ReaderRef pageRef(int n) const noexcept;
    std::optional<PageGeometry> pageGeometry(int n) const noexcept;
    // The resource dictionary page n uses, its own or inherited; null when
    // it has none or the page has no entry.
    ReaderObject pageResources(const ReaderDoc& doc, int n) const noexcept;
    // Page n's dictionary as the walk fetched it, handed over: the tree
    // keeps it no longer (its memory serves what the caller builds from it).
    // Null when it was not kept, was taken before, or the page has no entry.
    ReaderObject takePage(int n) noexcept;

private:
    struct Entry {
        ReaderRef ref;
        PageGeometry geometry;
        int resources = -1;         // inherited: index in resources_
        bool ownResources = false;  // the page has a /Resources entry
        ReaderObject page;          // null when not kept
    };
    class Walker;

    const Entry* entry(int n) const noexcept;

    int pageCount_ = 0;
    bool leavesBeyondCount_ = false;
    std::vector<Entry> pages_;
    std::vector<ReaderObject> resources_;  // of the /Pages nodes
};

}  // namespace pdfw

#include "pdfw/reader/reader_page_tree.h"
#include "pdfw/reader/reader_doc.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <poppler/Object.h>

namespace pdfw {
namespace {

// Deepest chain of /Pages nodes followed; a sound tree of any size is far
// shallower.
constexpr std::size_t kMaxDepth = 4096;
// A dictionary of this many entries or more is sorted by the reading
// library's first lookup in it, which would change the stored order the
// overlay writes back: such pages are not kept.
constexpr int kSortedDictLength = 32;

// What a node passes on to its kids, and a page's own values on top.
struct Attributes {
    ReaderBox mediaBox{0, 0, 612, 792};
    ReaderBox cropBox;
    bool hasCropBox = false;
    int rotate = 0;
    int resources = -1;
};

// A box of four numbers, corners put in order; false (and box unchanged)
// for anything else, an all-zero box included.
bool readBox(const Dict& dict, const char* key, ReaderBox& box)
{
    const Object value = dict.lookup(key);
    if (!value.isArray() || value.arrayGetLength() != 4)
        return false;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        const Object item = value.arrayGet(i);
        if (!item.isNum())
            return false;
        v[i] = item.getNum();
    }
    if (v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0)
        return false;
    box = ReaderBox{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]),
                    std::max(v[1], v[3])};
    return true;
}

double clipped(double v, double low, double high)
{
    if (v < low)
        return low;
    return v > high ? high : v;
}

// A page is taken only when its /Contents and /Annots are of a kind a page
// can have.
bool pageEntriesUsable(const Dict& dict)
{
    const Object& contents = dict.lookupNF("Contents");
    const Object& annots = dict.lookupNF("Annots");
    return (contents.isRef() || contents.isArray() || contents.isNull()) &&
        (annots.isRef() || annots.isArray() || annots.isNull());
}

// Rough bytes a kept dictionary holds.
std::int64_t approximateSize(const Object& value, int depth)
{
    std::int64_t size = 32;
    if (value.isArray()) {
        for (int i = 0; i < value.arrayGetLength(); ++i)
            size += depth > 0 ? approximateSize(value.arrayGetNF(i), depth - 1) : 32;
    } else if (value.isDict()) {
        const Dict* dict = value.getDict();
        for (int i = 0; i < dict->getLength(); ++i)
            size += 32 + (depth > 0 ? approximateSize(dict->getValNF(i), depth - 1) : 32);
    } else if (value.isString()) {
        size += value.getString()->getLength();
    }
    return size;
}

}  // namespace

int rightAngleRotation(int rotate) noexcept
{
    const int r = ((rotate % 360) + 360) % 360;
    return (r + 45) / 90 % 4 * 90;
}

class ReaderPageTree::Walker {
public:
    Walker(const ReaderDoc& doc, ReaderPageTree& tree) : doc_(doc), tree_(tree) { }

    void run()
    {
        const ReaderRef root = doc_.trailer().root;
        const ReaderObject catalog = doc_.fetch(root.num, root.gen);
        if (!catalog.isDict())
            return;
        const Dict& catalogDict = *catalog.library().getDict();
        const Object pages = catalogDict.lookup("Pages");
        if (!pages.isDict())
            return;
        const Object& pagesRef = catalogDict.lookupNF("Pages");
        const Object count = pages.dictLookup("Count");
        if (!count.isNum()) {
            // A root that is a single page.
            if (pages.isDict("Page") && pagesRef.isRef()) {
                const Attributes none;
                addPage(ReaderObject(pages.copy()), pagesRef.getRef(), none);
                tree_.pageCount_ = static_cast<int>(tree_.pages_.size());
            }
            return;
        }
        // A count of more pages than the file has objects is taken for none.
        const double pageCount = count.getNum();
        const int objects = doc_.numObjects();
        if (!(pageCount >= 1) || pageCount >= static_cast<double>(objects) + 1)
            return;
        tree_.pageCount_ = static_cast<int>(pageCount);
        // Room for the pages at once (a growing table would touch twice the
        // memory), within what a damaged count may claim.
        constexpr int kReservedPages = 1 << 16;
        tree_.pages_.reserve(static_cast<std::size_t>(std::min(tree_.pageCount_, kReservedPages)));
        if (!pagesRef.isRef() || pagesRef.getRefNum() < 0 || pagesRef.getRefNum() >= objects)
            return;
        descend(pages.copy(), pagesRef.getRef(), Attributes{});
        // The walk looks for one page past the count: a tree whose kids hold
        // more pages than its /Count says (readers show them all).
        if (tree_.pages_.size() > static_cast<std::size_t>(tree_.pageCount_)) {
            tree_.pages_.pop_back();
            tree_.leavesBeyondCount_ = true;
        }
    }

private:
    struct Node {
        Object dict;
        Object kids;
        Ref ref;
        Attributes attributes;
        int next = 0;
    };

    // A node's values over its parent's. A page's own /Resources is looked
    // up when it is asked for (see pageResources).
    Attributes inherit(const Attributes& parent, const Dict& dict, bool page)
    {
        Attributes a = parent;
        ReaderBox box;
        if (readBox(dict, "MediaBox", box))
            a.mediaBox = box;
        if (readBox(dict, "CropBox", a.cropBox))
            a.hasCropBox = true;
        if (!a.hasCropBox)
            a.cropBox = a.mediaBox;
        const Object rotate = dict.lookup("Rotate");
        if (rotate.isInt())
            a.rotate = rotate.getInt();
        a.rotate = ((a.rotate % 360) + 360) % 360;
        if (page)
            return a;
        Object resources = dict.lookup("Resources");
        if (resources.isDict()) {
            a.resources = static_cast<int>(tree_.resources_.size());
            tree_.resources_.emplace_back(std::move(resources));
        }
        return a;
    }

    // False when the page cannot be taken: the walk stops there.
    bool addPage(ReaderObject page, Ref ref, const Attributes& parent)
    {
        const Dict& dict = *page.library().getDict();
        if (!pageEntriesUsable(dict))
            return false;
        const Attributes a = inherit(parent, dict, true);
        Entry e;
        e.ref = ReaderRef{ref.num, ref.gen};
        e.geometry.mediaBox = a.mediaBox;
        const ReaderBox& m = a.mediaBox;
        e.geometry.cropBox =
            ReaderBox{clipped(a.cropBox.x1, m.x1, m.x2), clipped(a.cropBox.y1, m.y1, m.y2),
                      clipped(a.cropBox.x2, m.x1, m.x2), clipped(a.cropBox.y2, m.y1, m.y2)};
        e.geometry.hasCropBox = a.hasCropBox;
        e.geometry.rotation = rightAngleRotation(a.rotate);
        e.resources = a.resources;
        e.ownResources = dict.hasKey("Resources");
        if (dict.getLength() < kSortedDictLength) {
            const std::int64_t size = approximateSize(page.library(), 2);
            if (keptBytes_ + size <= kKeptPageBytes) {
                keptBytes_ += size;
                e.page = std::move(page);
            }
        }
        tree_.pages_.push_back(std::move(e));
        return true;
    }

    void push(Object dict, Ref ref, const Attributes& attributes)
    {
        Node node;
        node.kids = dict.dictLookup("Kids");
        node.dict = std::move(dict);
        node.ref = ref;
        node.attributes = attributes;
        stack_.push_back(std::move(node));
    }

    void descend(Object root, Ref ref, const Attributes& none)
    {
        const Attributes rootAttributes = inherit(none, *root.getDict(), false);
        push(std::move(root), ref, rootAttributes);
        // Nodes entered, against trees whose nodes share kids over and over.
        std::int64_t entered = 1;
        const std::int64_t maxEntered = 2 * static_cast<std::int64_t>(doc_.numObjects()) + 16;
        while (!stack_.empty() &&
               tree_.pages_.size() <= static_cast<std::size_t>(tree_.pageCount_)) {
            Node& top = stack_.back();
            if (!top.kids.isArray())
                return;
            if (top.next >= top.kids.arrayGetLength()) {
                stack_.pop_back();
                if (!stack_.empty())
                    ++stack_.back().next;
                continue;
            }
            const Object& kidRef = top.kids.arrayGetNF(top.next);
            if (!kidRef.isRef())
                return;
            const Ref kid = kidRef.getRef();
            if (std::any_of(stack_.begin(), stack_.end(),
                            [&kid](const Node& n) { return n.ref.num == kid.num; })) {
                ++top.next;  // a loop: the kid is one of its own ancestors
                continue;
            }
            ReaderObject object = doc_.fetch(kid.num, kid.gen);
            const Object& value = object.library();
            if (value.isDict("Page") || (value.isDict() && !value.getDict()->hasKey("Kids"))) {
                if (!addPage(std::move(object), kid, top.attributes))
                    return;
                ++top.next;
            } else if (value.isDict() && stack_.size() < kMaxDepth && entered < maxEntered) {
                ++entered;
                const Attributes a = inherit(top.attributes, *value.getDict(), false);
                push(value.copy(), kid, a);
            } else {
                ++top.next;
            }
        }
    }

    const ReaderDoc& doc_;
    ReaderPageTree& tree_;
    std::vector<Node> stack_;
    std::int64_t keptBytes_ = 0;
};

ReaderPageTree ReaderPageTree::walk(const ReaderDoc& doc) noexcept
{
    ReaderPageTree tree;
    try {
        Walker(doc, tree).run();
    } catch (...) {
        // What was found before stays.
    }
    return tree;
}

const ReaderPageTree::Entry* ReaderPageTree::entry(int n) const noexcept
{
    if (n < 1 || static_cast<std::size_t>(n) > pages_.size())
        return nullptr;
    return &pages_[static_cast<std::size_t>(n - 1)];
}

ReaderRef ReaderPageTree::pageRef(int n) const noexcept
{
    const Entry* e = entry(n);
    return e != nullptr ? e->ref : ReaderRef::invalid();
}

std::optional<PageGeometry> ReaderPageTree::pageGeometry(int n) const noexcept
{
    const Entry* e = entry(n);
    if (e == nullptr)
        return std::nullopt;
    return e->geometry;
}

ReaderObject ReaderPageTree::pageResources(const ReaderDoc& doc, int n) const noexcept
{
    const Entry* e = entry(n);
    if (e == nullptr)
        return ReaderObject();
    try {
        if (e->ownResources) {
            const ReaderObject page =
                e->page.isNull() ? doc.fetch(e->ref.num, e->ref.gen) : e->page.copy();
            if (page.isDict()) {
                Object own = page.library().dictLookup("Resources");
                if (own.isDict())
                    return ReaderObject(std::move(own));
            }
        }
        if (e->resources < 0)
            return ReaderObject();
        return resources_[static_cast<std::size_t>(e->resources)].copy();
    } catch (...) {
        return ReaderObject();
    }
}

ReaderObject ReaderPageTree::takePage(int n) noexcept
{
    if (n < 1 || static_cast<std::size_t>(n) > pages_.size())
        return ReaderObject();
    return std::move(pages_[static_cast<std::size_t>(n - 1)].page);
}

}  // namespace pdfw

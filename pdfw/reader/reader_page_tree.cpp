#include "pdfw/reader/reader_page_tree.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>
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
// A node of up to this many kids has them all read and counted when it is
// passed; a larger one whose /Count equals its number of kids is taken to
// hold one page in each, and only the kid asked for is read.
constexpr std::size_t kCountedKids = 64;

// What a node passes on to its kids, and a page's own values on top.
struct Attributes {
    ReaderBox mediaBox{0, 0, 612, 792};
    ReaderBox cropBox;
    bool hasCropBox = false;
    int rotate = 0;
    int resources = -1;
    int origins = -1;  // index in the origins of ReaderPageTree::NodeValues
};

// A box of four numbers, corners put in order; false (and box unchanged)
// for anything else, an all-zero box included.
bool readBoxValue(const Object& value, ReaderBox& box)
{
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

// The crop box readers show: in a dimension where it is wider than the media
// box it takes the media box's range, then it is clipped to the media box.
ReaderBox shownCropBox(ReaderBox c, const ReaderBox& m)
{
    if (c.x2 - c.x1 > m.x2 - m.x1) {
        c.x1 = m.x1;
        c.x2 = m.x2;
    }
    if (c.y2 - c.y1 > m.y2 - m.y1) {
        c.y1 = m.y1;
        c.y2 = m.y2;
    }
    return ReaderBox{clipped(c.x1, m.x1, m.x2), clipped(c.y1, m.y1, m.y2),
                     clipped(c.x2, m.x1, m.x2), clipped(c.y2, m.y1, m.y2)};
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

// A kid the walk takes for a page rather than a node.
bool isPage(const Object& value)
{
    return value.isDict("Page") || (value.isDict() && !value.getDict()->hasKey("Kids"));
}

// Most nodes entered, against trees whose nodes share kids over and over.
std::int64_t maxNodes(const ReaderObjectSource& objects)
{
    return 2 * static_cast<std::int64_t>(objects.objectCount()) + 16;
}

}  // namespace

std::optional<InheritedEntry> inheritedEntryOf(std::string_view key) noexcept
{
    for (int k = 0; k < kInheritedEntries; ++k)
        if (key == kInheritedEntryKeys[k])
            return static_cast<InheritedEntry>(k);
    return std::nullopt;
}

bool inheritedEntryUsable(InheritedEntry which, const ReaderValue& resolved) noexcept
{
    const Object& value = resolved.library();
    ReaderBox box;
    switch (which) {
    case InheritedEntry::Resources:
        return value.isDict();
    case InheritedEntry::MediaBox:
    case InheritedEntry::CropBox:
        return readBoxValue(value, box);
    case InheritedEntry::Rotate:
        return value.isInt();
    }
    return false;
}

int rightAngleRotation(int rotate) noexcept
{
    const int r = ((rotate % 360) + 360) % 360;
    return (r + 45) / 90 % 4 * 90;
}

// What the walk and the descent share: a node's values over its parent's,
// and a page's entry.
class ReaderPageTree::Maker {
public:
    explicit Maker(const ReaderObjectSource& objects) : objects_(objects) { }

    // Entry `key` of a node or page, a reference resolved through the
    // file's objects (the library would rebuild its table for one naming
    // no object).
    Object entry(const Dict& dict, const char* key) const
    {
        const Object& stored = dict.lookupNF(key);
        if (!stored.isRef())
            return stored.copy();
        return objects_.readObject(stored.getRefNum(), stored.getRefGen()).library().copy();
    }

    // A node's values over its parent's. A page's own /Resources is looked
    // up when it is asked for (see pageResources); a node's is kept in
    // `values`, with the nodes (`ref` for this one) its pages inherit from.
    Attributes inherit(const Attributes& parent, const Dict& dict, Ref ref, bool page,
                       NodeValues& values) const
    {
        Attributes a = parent;
        std::array<bool, kInheritedEntries> given{};
        ReaderBox box;
        if (readBoxValue(entry(dict, "MediaBox"), box)) {
            a.mediaBox = box;
            given[static_cast<int>(InheritedEntry::MediaBox)] = true;
        }
        if (readBoxValue(entry(dict, "CropBox"), a.cropBox)) {
            a.hasCropBox = true;
            given[static_cast<int>(InheritedEntry::CropBox)] = true;
        }
        if (!a.hasCropBox)
            a.cropBox = a.mediaBox;
        const Object rotate = entry(dict, "Rotate");
        if (rotate.isInt()) {
            a.rotate = rotate.getInt();
            given[static_cast<int>(InheritedEntry::Rotate)] = true;
        }
        a.rotate = ((a.rotate % 360) + 360) % 360;
        if (page)
            return a;
        Object own = entry(dict, "Resources");
        if (own.isDict()) {
            a.resources = static_cast<int>(values.resources.size());
            values.resources.emplace_back(std::move(own));
            given[static_cast<int>(InheritedEntry::Resources)] = true;
        }
        if (std::find(given.begin(), given.end(), true) != given.end()) {
            std::array<ReaderRef, kInheritedEntries> from{};
            if (a.origins >= 0)
                from = values.origins[static_cast<std::size_t>(a.origins)];
            for (std::size_t k = 0; k < from.size(); ++k)
                if (given[k])
                    from[k] = ReaderRef{ref.num, ref.gen};
            a.origins = static_cast<int>(values.origins.size());
            values.origins.push_back(from);
        }
        return a;
    }

    // The entry of a page; nothing when the page cannot be taken.
    std::optional<Entry> page(ReaderObject page, Ref ref, const Attributes& parent,
                              NodeValues& values)
    {
        const Dict& dict = *page.library().getDict();
        if (!pageEntriesUsable(dict))
            return std::nullopt;
        const Attributes a = inherit(parent, dict, ref, true, values);
        Entry e;
        e.ref = ReaderRef{ref.num, ref.gen};
        e.geometry.mediaBox = a.mediaBox;
        e.geometry.cropBox = shownCropBox(a.cropBox, a.mediaBox);
        e.geometry.hasCropBox = a.hasCropBox;
        e.geometry.rotation = rightAngleRotation(a.rotate);
        e.resources = a.resources;
        e.origins = a.origins;
        e.ownResources = dict.hasKey("Resources");
        if (dict.getLength() < kSortedDictLength) {
            const std::int64_t size = approximateSize(page.library(), 2);
            if (keptBytes_ + size <= kKeptPageBytes) {
                keptBytes_ += size;
                e.keptBytes = size;
                e.page = std::move(page);
            }
        }
        return e;
    }

    // A kept page handed over: its room serves other pages.
    void release(Entry& e) noexcept
    {
        keptBytes_ -= e.keptBytes;
        e.keptBytes = 0;
    }

private:
    const ReaderObjectSource& objects_;
    std::int64_t keptBytes_ = 0;
};

class ReaderPageTree::Walker {
public:
    Walker(const ReaderObjectSource& objects, ReaderRef root, const ReaderPageTree& tree)
        : objects_(objects), root_(root), tree_(tree), maker_(objects)
    { }

    void run()
    {
        const ReaderObject catalog = objects_.readObject(root_.num, root_.gen);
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
        const int objects = objects_.objectCount();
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

    Attributes inherit(const Attributes& parent, const Dict& dict, Ref ref, bool page)
    {
        return maker_.inherit(parent, dict, ref, page, tree_.values_);
    }

    // False when the page cannot be taken: the walk stops there.
    bool addPage(ReaderObject page, Ref ref, const Attributes& parent)
    {
        std::optional<Entry> e = maker_.page(std::move(page), ref, parent, tree_.values_);
        if (!e)
            return false;
        tree_.pages_.push_back(std::move(*e));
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
        const Attributes rootAttributes = inherit(none, *root.getDict(), ref, false);
        push(std::move(root), ref, rootAttributes);
        // Nodes entered, against trees whose nodes share kids over and over.
        std::int64_t entered = 1;
        const std::int64_t maxEntered = maxNodes(objects_);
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
            if (!kidRef.isRef()) {
                tree_.kidsDamaged_ = true;
                return;
            }
            const Ref kid = kidRef.getRef();
            if (std::any_of(stack_.begin(), stack_.end(),
                            [&kid](const Node& n) { return n.ref.num == kid.num; })) {
                ++top.next;  // a loop: the kid is one of its own ancestors
                continue;
            }
            ReaderObject object = objects_.readObject(kid.num, kid.gen);
            const Object& value = object.library();
            if (isPage(value)) {
                if (!addPage(std::move(object), kid, top.attributes))
                    return;
                ++top.next;
            } else if (value.isDict() && stack_.size() < kMaxDepth && entered < maxEntered) {
                ++entered;
                const Attributes a = inherit(top.attributes, *value.getDict(), kid, false);
                push(value.copy(), kid, a);
            } else {
                if (!value.isDict())
                    tree_.kidsDamaged_ = true;
                ++top.next;
            }
        }
    }

    const ReaderObjectSource& objects_;
    ReaderRef root_;
    const ReaderPageTree& tree_;
    Maker maker_;
    std::vector<Node> stack_;
};

// The pages found by descent, and the nodes passed on the way.
struct ReaderPageTree::Descent {
    struct Node {
        Attributes attributes;
        std::vector<Ref> kids;
        int count = 0;
        // Pages each kid holds, in order; empty until the kids are counted.
        std::vector<int> kidCounts;
    };

    Descent(const ReaderObjectSource& o, ReaderRef c, Ref r)
        : objects(o), catalog(c), root(r), maxEntered(maxNodes(o)), maker(objects)
    { }

    // A node's key: its object number and its first page (a node reached
    // along two paths inherits along each).
    static std::int64_t key(int num, int first)
    {
        return (static_cast<std::int64_t>(first) << 32) | static_cast<std::uint32_t>(num);
    }

    // The node `value` (object `ref`, first page `first`) under `path`:
    // false when one of its checks fails.
    bool addNode(const Object& value, Ref ref, int first, const std::vector<int>& path,
                 const Attributes& parent, int count, NodeValues& values)
    {
        if (static_cast<std::int64_t>(nodes.size()) >= maxEntered || path.size() >= kMaxDepth)
            return false;
        const Dict& dict = *value.getDict();
        const Object kids = dict.lookup("Kids");
        if (!kids.isArray())
            return false;
        Node node;
        node.kids.reserve(static_cast<std::size_t>(kids.arrayGetLength()));
        for (int i = 0; i < kids.arrayGetLength(); ++i) {
            const Object& kid = kids.arrayGetNF(i);
            if (!kid.isRef() || kid.getRefNum() == ref.num ||
                std::find(path.begin(), path.end(), kid.getRefNum()) != path.end())
                return false;
            node.kids.push_back(kid.getRef());
        }
        node.count = count;
        node.attributes = maker.inherit(parent, dict, ref, false, values);
        nodes.emplace(key(ref.num, first), std::move(node));
        return true;
    }

    // The pages below a node other than the root: its /Count; -1 when it
    // is not a count of pages.
    static int countOf(const Dict& dict)
    {
        const Object count = dict.lookup("Count");
        if (!count.isInt() || count.getInt() < 0)
            return -1;
        return count.getInt();
    }

    // Counts the kids of `node` (first page `first`): the pages among them
    // found at once. False when a kid is neither a page nor a node or the
    // counts do not add up to the node's.
    bool countKids(Node& node, int first, const std::vector<int>& path, NodeValues& values)
    {
        std::vector<int> counts;
        counts.reserve(node.kids.size());
        std::int64_t at = first;
        for (const Ref kid : node.kids) {
            ReaderObject object = objects.readObject(kid.num, kid.gen);
            const Object& value = object.library();
            if (isPage(value)) {
                if (!addPage(std::move(object), kid, static_cast<int>(at), node.attributes, values))
                    return false;
                counts.push_back(1);
            } else if (value.isDict()) {
                const int count = countOf(*value.getDict());
                if (count < 0 ||
                    !addNode(value, kid, static_cast<int>(at), path, node.attributes, count,
                             values))
                    return false;
                counts.push_back(count);
            } else {
                return false;
            }
            at += counts.back();
            if (at - first > node.count)
                return false;
        }
        if (at - first != node.count)
            return false;
        node.kidCounts = std::move(counts);
        return true;
    }

    bool addPage(ReaderObject page, Ref ref, int n, const Attributes& parent, NodeValues& values)
    {
        std::optional<Entry> e = maker.page(std::move(page), ref, parent, values);
        if (!e)
            return false;
        found.emplace(n, std::move(*e));
        return true;
    }

    // Page n's entry, found from the root down; null when a check fails.
    Entry* find(int n, NodeValues& values)
    {
        if (const auto it = found.find(n); it != found.end())
            return &it->second;
        // The nodes on the way down (kept room, reused by every search).
        std::vector<int>& path = pathWork;
        path.assign(1, root.num);
        int first = 1;
        std::int64_t at = key(root.num, first);
        for (;;) {
            const auto it = nodes.find(at);
            if (it == nodes.end())
                return nullptr;
            Node& node = it->second;
            const int offset = n - first;
            if (offset < 0 || offset >= node.count)
                return nullptr;
            Ref kid{};
            if (node.kids.size() > kCountedKids &&
                static_cast<std::size_t>(node.count) == node.kids.size()) {
                // Each kid holds one page: the page or a node of one page.
                kid = node.kids[static_cast<std::size_t>(offset)];
                first = n;
                at = key(kid.num, first);
                if (nodes.find(at) == nodes.end()) {
                    ReaderObject object = objects.readObject(kid.num, kid.gen);
                    const Object& value = object.library();
                    if (isPage(value)) {
                        if (!addPage(std::move(object), kid, n, node.attributes, values))
                            return nullptr;
                        return &found.find(n)->second;
                    }
                    const Attributes parent = node.attributes;  // node may move
                    if (!value.isDict() || countOf(*value.getDict()) != 1 ||
                        !addNode(value, kid, first, path, parent, 1, values))
                        return nullptr;
                }
            } else {
                if (node.kidCounts.empty() && !countKids(node, first, path, values))
                    return nullptr;
                if (const auto page = found.find(n); page != found.end())
                    return &page->second;
                std::size_t i = 0;
                Node& counted = nodes.find(at)->second;
                while (i < counted.kids.size() && first + counted.kidCounts[i] <= n) {
                    first += counted.kidCounts[i];
                    ++i;
                }
                if (i == counted.kids.size())
                    return nullptr;
                kid = counted.kids[i];
                at = key(kid.num, first);
            }
            path.push_back(kid.num);
        }
    }

    ReaderObjectSource objects;
    ReaderRef catalog;  // the catalog, for the whole walk
    Ref root;
    std::int64_t maxEntered;
    Maker maker;
    std::unordered_map<std::int64_t, Node> nodes;
    std::unordered_map<int, Entry> found;  // by page number
    std::vector<int> pathWork;
};

ReaderPageTree ReaderPageTree::open(const ReaderObjectSource& objects, ReaderRef root) noexcept
{
    ReaderPageTree tree;
    try {
        const ReaderObject catalog = objects.readObject(root.num, root.gen);
        if (!catalog.isDict())
            return tree;
        const Dict& catalogDict = *catalog.library().getDict();
        const Object pages = catalogDict.lookup("Pages");
        const Object& pagesRef = catalogDict.lookupNF("Pages");
        const Object count = pages.isDict() ? pages.dictLookup("Count") : Object(objNull);
        const int count_limit = objects.objectCount();
        // What the descent does not start from is walked (a root that is a
        // page, no pages at all).
        if (!count.isNum() || !pagesRef.isRef() || pagesRef.getRefNum() < 0 ||
            pagesRef.getRefNum() >= count_limit) {
            tree.walkWhole(objects, root);
            return tree;
        }
        const double pageCount = count.getNum();
        if (!(pageCount >= 1) || pageCount >= static_cast<double>(count_limit) + 1)
            return tree;
        tree.pageCount_ = static_cast<int>(pageCount);
        auto descent = std::make_shared<Descent>(objects, root, pagesRef.getRef());
        if (!descent->addNode(pages, pagesRef.getRef(), 1, {}, Attributes{}, tree.pageCount_,
                              tree.values_)) {
            tree.walkWhole(objects, root);
            return tree;
        }
        tree.descent_ = std::move(descent);
    } catch (...) {
        tree.walkWhole(objects, root);
    }
    return tree;
}

void ReaderPageTree::walkWhole(const ReaderObjectSource& objects, ReaderRef root) const noexcept
{
    descent_.reset();
    pageCount_ = 0;
    leavesBeyondCount_ = false;
    kidsDamaged_ = false;
    pages_.clear();
    values_ = NodeValues{};
    try {
        Walker(objects, root, *this).run();
    } catch (...) {
        // What was found before stays.
    }
}

ReaderPageTree::Entry* ReaderPageTree::entry(int n) const noexcept
{
    if (n < 1 || n > pageCount_)
        return nullptr;
    if (descent_) {
        try {
            if (Entry* e = descent_->find(n, values_))
                return e;
        } catch (...) { }
        // The descent goes with the whole walk: its source is kept first.
        const ReaderObjectSource objects = descent_->objects;
        walkWhole(objects, descent_->catalog);
    }
    if (static_cast<std::size_t>(n) > pages_.size())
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

ReaderObject ReaderPageTree::pageResources(const ReaderObjectSource& objects, int n) const noexcept
{
    const Entry* e = entry(n);
    if (e == nullptr)
        return ReaderObject();
    try {
        if (e->ownResources) {
            const ReaderObject page =
                e->page.isNull() ? objects.readObject(e->ref.num, e->ref.gen) : e->page.copy();
            if (page.isDict()) {
                Object own = Maker(objects).entry(*page.library().getDict(), "Resources");
                if (own.isDict())
                    return ReaderObject(std::move(own));
            }
        }
        if (e->resources < 0)
            return ReaderObject();
        return values_.resources[static_cast<std::size_t>(e->resources)].copy();
    } catch (...) {
        return ReaderObject();
    }
}

ReaderRef ReaderPageTree::inheritedFrom(int n, InheritedEntry which) const noexcept
{
    const Entry* e = entry(n);
    if (e == nullptr || e->origins < 0)
        return ReaderRef::invalid();
    return values_.origins[static_cast<std::size_t>(e->origins)][static_cast<std::size_t>(which)];
}

ReaderObject ReaderPageTree::takePage(int n) noexcept
{
    Entry* e = entry(n);
    if (e == nullptr)
        return ReaderObject();
    if (descent_)
        descent_->maker.release(*e);
    return std::move(e->page);
}

}  // namespace pdfw

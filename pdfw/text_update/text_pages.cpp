// Pages of a file updated at text level: the page tree walked as object
// texts (what a page inherits written into it), and the editing of a
// page: its content checked and wrapped by "q" and "Q" streams, the
// drawing stream after them, its resources and links completed.
#include "pdfw/content/content_internal.h"
#include "pdfw/core/pages.h"
#include "pdfw/fonts/font_manager.h"
#include "pdfw/images/image.h"
#include "pdfw/append/page_streams.h"
#include "pdfw/text_update/text_level.h"
#include "pdfw/lex/value_close.h"
#include "pdfw/lex/lexer.h"
#include "pdfw/lex/resource_merge.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

// Deepest page tree walked.
constexpr size_t kMaxTreeDepth = 256;

// What a node passes down to its kids.
struct Inherited {
    std::string resources;  // value text ("<< ... >>" or "n g R"), empty = none
    std::string media_box;  // value text, empty = none
    std::optional<std::array<double, 4>> media, crop;
    std::optional<int32_t> rotation;
};

struct Frame {
    std::vector<int32_t> kids;
    size_t next = 0;
    Inherited inherited;
};

// The keys of a page-tree object the walk reads.
enum TreeKey {
    kResources,
    kMediaBox,
    kCropBox,
    kRotate,
    kKids,
    kContents,
    kAnnots,
    kType,
    kTreeKeys
};

// The entries of those keys in one dictionary, read in one pass; each as
// pdfw_dict_lookup finds it: the last of a key given more than once, as
// readers take it; a dictionary that does not read as one, or that gives
// one of these keys twice among kPdfwSortedDictEntries entries or more
// (readers differ on which counts), gives -1 for every key.
class TreeKeys {
public:
    TreeKeys(std::string_view text, size_t dict_pos) { read(text, dict_pos); }

    int lookup(TreeKey key, PdfwDictEntry& e) const
    {
        e = PdfwDictEntry{};
        e.dict_begin = dict_begin_;
        e.dict_end = dict_end_;
        if (result_ < 0 || !found_[key])
            return result_ < 0 ? -1 : 0;
        const Entry& f = entries_[key];
        e.key_begin = f.key_begin;
        e.value_begin = f.value_begin;
        e.value_end = f.value_end;
        e.kind = f.kind;
        e.ref_number = f.ref_number;
        e.ref_generation = f.ref_generation;
        return 1;
    }

    // True when the dictionary read whole.
    bool whole() const { return result_ > 0; }
    // True when the dictionary reads whole and holds `key`.
    bool has(TreeKey key) const { return result_ >= 0 && found_[key]; }

private:
    void read(std::string_view text, size_t dict_pos)
    {
        PdfwLexer lx(text, dict_pos);
        const PdfwToken open = lx.next();
        if (open.kind != PdfwTokenKind::dict_open)
            return;
        dict_begin_ = open.begin;
        size_t count = 0;
        bool repeated = false;
        for (;;) {
            const PdfwToken k = lx.next();
            if (k.kind == PdfwTokenKind::dict_close) {
                dict_end_ = k.begin;
                result_ = repeated && count >= kPdfwSortedDictEntries ? -1 : 1;
                return;
            }
            if (k.kind != PdfwTokenKind::name)
                return;
            const PdfwToken first = lx.next();
            PdfwLexValue v;
            if (!pdfw_lex_skip_value(lx, first, v))
                return;
            ++count;
            const int key = key_of(lx.str(k));
            if (key < 0)
                continue;
            // A later entry of the key overrides an earlier one.
            repeated = repeated || found_[static_cast<size_t>(key)];
            found_[static_cast<size_t>(key)] = true;
            Entry& e = entries_[static_cast<size_t>(key)];
            e.key_begin = k.begin;
            e.value_begin = first.begin;
            e.value_end = v.end;
            e.kind = v.kind;
            e.ref_number = v.ref_number;
            e.ref_generation = v.ref_generation;
        }
    }

    static int key_of(std::string_view token)
    {
        std::string_view name = token;
        if (!name.empty() && name[0] == '/')
            name.remove_prefix(1);
        // A key's name has no "#": one that stands as it is matches whole.
        if (const int key = plain_key(name); key >= 0)
            return key;
        bool escaped = false;
        for (const char c : name)
            escaped = escaped || c == '#';
        return escaped ? plain_key(pdfw_lex_name_bytes(token)) : -1;
    }

    static int plain_key(std::string_view name)
    {
        // By length first: each compare is then of a known size.
        switch (name.size()) {
        case 4:
            return name == "Kids" ? kKids : name == "Type" ? kType : -1;
        case 6:
            return name == "Rotate" ? kRotate : name == "Annots" ? kAnnots : -1;
        case 7:
            return name == "CropBox" ? kCropBox : -1;
        case 8:
            return name == "MediaBox" ? kMediaBox : name == "Contents" ? kContents : -1;
        case 9:
            return name == "Resources" ? kResources : -1;
        default:
            return -1;
        }
    }

    // A key's entry, set only when found: the dictionary is not cleared
    // for every node.
    struct Entry {
        size_t key_begin;
        size_t value_begin;
        size_t value_end;
        int kind;
        int64_t ref_number;
        int64_t ref_generation;
    };

    int result_ = -1;
    size_t dict_begin_ = 0;
    size_t dict_end_ = 0;
    std::array<Entry, kTreeKeys> entries_;
    std::array<bool, kTreeKeys> found_{};
};

std::string_view value_text(std::string_view text, const PdfwDictEntry& e)
{
    return text.substr(e.value_begin, e.value_end - e.value_begin);
}

// The references of the kids array whose "[" stands at `pos`; `listed`
// false when it holds anything but references with the generation the table
// gives their objects (readers take a kid naming another generation as null),
// or does not end.
std::vector<int32_t> array_refs(const PdfwTextLevelState& st, std::string_view text, size_t pos,
                                bool& listed)
{
    std::vector<int32_t> out;
    PdfwDictEntry e;
    listed = true;
    size_t at = pos + 1;
    for (; pdfw_value_locate(text, at, e) == 1; at = e.value_end) {
        const auto n = static_cast<size_t>(e.ref_number);
        if (e.kind != PDFW_VALUE_REF || e.ref_number <= 0 || n >= st.generations.size() ||
            e.ref_generation != st.generations[n])
            listed = false;
        if (e.kind == PDFW_VALUE_REF && e.ref_number > 0 && e.ref_number <= kPdfwMaxInputObject)
            out.push_back(static_cast<int32_t>(e.ref_number));
    }
    while (at < text.size() && pdfw_char_is(static_cast<unsigned char>(text[at]), PDFW_CHAR_WHITE))
        ++at;
    listed = listed && at < text.size() && text[at] == ']';
    return out;
}

// True when every element of the array at `pos` is a reference.
bool all_refs(std::string_view text, size_t pos)
{
    PdfwDictEntry e;
    size_t at = pos + 1;
    for (; pdfw_value_locate(text, at, e) == 1; at = e.value_end)
        if (e.kind != PDFW_VALUE_REF)
            return false;
    while (at < text.size() && pdfw_char_is(static_cast<unsigned char>(text[at]), PDFW_CHAR_WHITE))
        ++at;
    return at < text.size() && text[at] == ']';
}

// The value of object `n` ("n g obj value endobj") as an entry over `text`.
bool object_value(PdfwDoc* doc, int32_t n, std::string& text, PdfwDictEntry& e)
{
    return pdfw_text_level_fetch(doc, n, text) && pdfw_value_locate(text, 0, e) == 1;
}

// True when object n is a stream, its dictionary closing where readers
// close it (they take a ">>" right after a key for its value and read on).
// A /Length naming an object is read too (readers read it with the
// stream): the read checks its table entry.
bool is_stream_object(PdfwDoc* doc, int64_t n)
{
    std::string text;
    PdfwDictEntry v;
    if (n <= 0 || n > kPdfwMaxInputObject || !object_value(doc, static_cast<int32_t>(n), text, v) ||
        v.kind != PDFW_VALUE_DICT)
        return false;
    const PdfwValueClose close = pdfw_lex_value_close(text);
    if (!close.closes || close.end != v.value_end)
        return false;
    size_t at = v.value_end;
    while (at < text.size() && pdfw_char_is(static_cast<unsigned char>(text[at]), PDFW_CHAR_WHITE))
        ++at;
    if (text.compare(at, 6, "stream") != 0)
        return false;
    PdfwDictEntry length;
    std::string held;
    if (pdfw_dict_lookup(text, v.value_begin, "/Length", length) == 1 &&
        length.kind == PDFW_VALUE_REF && length.ref_number > 0 &&
        length.ref_number <= kPdfwMaxInputObject)
        pdfw_text_level_fetch(doc, static_cast<int32_t>(length.ref_number), held);
    return true;
}

// An entry's value with a reference resolved: `entry` then refers to the
// object's text, which `held` keeps. Not `ok` for a reference readers take
// as null (no such object, or another generation than the table lists).
struct ResolvedValue {
    std::string_view text;
    std::string held;
    bool resolved = false;
    bool ok = false;
    PdfwDictEntry entry;
    std::string_view body() const { return resolved ? std::string_view(held) : text; }
};

ResolvedValue resolve(PdfwDoc* doc, std::string_view text, const PdfwDictEntry& entry)
{
    ResolvedValue v;
    v.text = text;
    v.entry = entry;
    v.ok = entry.kind != PDFW_VALUE_REF;
    if (v.ok)
        return v;
    const PdfwTextLevelState& st = pdfw_text_level_state(doc);
    const auto n = static_cast<size_t>(entry.ref_number);
    v.resolved = true;
    // Read even when the reference names another generation: the read
    // checks the object's header against its table entry.
    v.ok = entry.ref_number > 0 && n < st.generations.size() &&
        object_value(doc, static_cast<int32_t>(entry.ref_number), v.held, v.entry) &&
        entry.ref_generation == st.generations[n];
    return v;
}

// A number, or a reference to one (readers resolve it); nothing otherwise.
std::optional<double> number_value(PdfwDoc* doc, std::string_view text, const PdfwDictEntry& entry)
{
    const ResolvedValue v = resolve(doc, text, entry);
    double number = 0;
    if (!v.ok || v.entry.kind != PDFW_VALUE_OTHER ||
        !pdfw_text_number(v.body(), v.entry.value_begin, number))
        return std::nullopt;
    return number;
}

// A box of four numbers, not all zero, the box and each number given as
// they stand or by reference; nothing for any other value.
std::optional<std::array<double, 4>> box_value(PdfwDoc* doc, std::string_view text,
                                               const PdfwDictEntry& entry)
{
    const ResolvedValue v = resolve(doc, text, entry);
    if (!v.ok || v.entry.kind != PDFW_VALUE_ARRAY)
        return std::nullopt;
    const std::string_view body = v.body();
    std::array<double, 4> box{};
    size_t at = v.entry.value_begin + 1;
    PdfwDictEntry n;
    for (double& number : box) {
        if (pdfw_value_locate(body, at, n) != 1)
            return std::nullopt;
        const std::optional<double> value = number_value(doc, body, n);
        if (!value)
            return std::nullopt;
        number = *value;
        at = n.value_end;
    }
    if (pdfw_value_locate(body, at, n) == 1 ||
        std::all_of(box.begin(), box.end(), [](double number) { return number == 0; }))
        return std::nullopt;
    return box;
}

// An integer value (readers take no other rotation); nothing otherwise.
std::optional<int64_t> integer_value(PdfwDoc* doc, std::string_view text,
                                     const PdfwDictEntry& entry)
{
    const ResolvedValue v = resolve(doc, text, entry);
    if (!v.ok || v.entry.kind != PDFW_VALUE_OTHER)
        return std::nullopt;
    std::string_view digits = value_text(v.body(), v.entry);
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+'))
        digits.remove_prefix(1);
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    double value = 0;
    pdfw_text_number(v.body(), v.entry.value_begin, value);
    return static_cast<int64_t>(value);
}

// True when the entry names a resource dictionary (a stream's is none).
bool resources_value(PdfwDoc* doc, std::string_view text, const PdfwDictEntry& entry)
{
    const ResolvedValue v = resolve(doc, text, entry);
    return v.ok && v.entry.kind == PDFW_VALUE_DICT &&
        (entry.kind != PDFW_VALUE_REF || !is_stream_object(doc, entry.ref_number));
}

// A rotation as the nearest right angle in 0..270, as viewers turn the page.
int32_t normal_rotation(int64_t value)
{
    const int64_t degrees = ((value % 360) + 360) % 360;
    return static_cast<int32_t>((degrees + 45) / 90 % 4 * 90);
}

// Takes a node's own inheritable entries over what it inherited; an entry
// readers pass over (null, naming nothing, of another kind) counts as
// absent, and its bit (1 << key) is set in the result.
uint8_t take_own(PdfwDoc* doc, std::string_view text, const TreeKeys& keys, Inherited& in)
{
    uint8_t passed_over = 0;
    const auto pass_over = [&passed_over](TreeKey key) { passed_over |= 1U << key; };
    PdfwDictEntry e;
    if (keys.lookup(kResources, e) == 1) {
        if (resources_value(doc, text, e))
            in.resources = std::string(value_text(text, e));
        else
            pass_over(kResources);
    }
    if (keys.lookup(kMediaBox, e) == 1) {
        if (auto box = box_value(doc, text, e)) {
            in.media = box;
            in.media_box = std::string(value_text(text, e));
        } else {
            pass_over(kMediaBox);
        }
    }
    if (keys.lookup(kCropBox, e) == 1) {
        if (auto box = box_value(doc, text, e))
            in.crop = box;
        else
            pass_over(kCropBox);
    }
    if (keys.lookup(kRotate, e) == 1) {
        if (const auto rotate = integer_value(doc, text, e))
            in.rotation = normal_rotation(*rotate);
        else
            pass_over(kRotate);
    }
    return passed_over;
}

// A box's corners put in order.
std::array<double, 4> ordered(const std::array<double, 4>& box)
{
    return {std::min(box[0], box[2]), std::min(box[1], box[3]), std::max(box[0], box[2]),
            std::max(box[1], box[3])};
}

// The box readers show of a page: its crop box clipped to its media box
// (the readers' letter page without one), else its media box.
PdfwPageGeometry shown_geometry(const Inherited& in)
{
    PdfwPageGeometry geometry;
    geometry.rotation = in.rotation.value_or(0);
    std::array<double, 4> box{};
    if (in.crop) {
        const std::array<double, 4> crop = ordered(*in.crop);
        const std::array<double, 4> media =
            in.media ? ordered(*in.media) : std::array<double, 4>{0, 0, 612, 792};
        box = {std::max(crop[0], media[0]), std::max(crop[1], media[1]),
               std::min(crop[2], media[2]), std::min(crop[3], media[3])};
        if (!(box[0] < box[2] && box[1] < box[3])) {
            geometry.unshown = true;
            box = {};
        }
    } else if (in.media) {
        box = ordered(*in.media);
    }
    std::copy(box.begin(), box.end(), geometry.box);
    return geometry;
}

bool same_geometry(const PdfwPageGeometry& a, const PdfwPageGeometry& b)
{
    return std::equal(std::begin(a.box), std::end(a.box), std::begin(b.box)) &&
        a.rotation == b.rotation && a.unshown == b.unshown;
}

// True when the object is typed as a page.
bool typed_as_page(std::string_view text, const TreeKeys& keys)
{
    PdfwDictEntry type;
    return keys.lookup(kType, type) == 1 && value_text(text, type) == "/Page";
}

// True when entry `key` is absent, a reference, an array or null.
bool reference_or_array(std::string_view text, const TreeKeys& keys, TreeKey key)
{
    PdfwDictEntry e;
    if (keys.lookup(key, e) != 1 || e.kind == PDFW_VALUE_REF || e.kind == PDFW_VALUE_ARRAY)
        return true;
    return e.kind == PDFW_VALUE_OTHER && value_text(text, e) == "null";
}

// True when readers take page-tree object `keys` as the walk does: its
// dictionary reads whole, a node is not typed as a page, and a page's
// /Contents and /Annots are of a kind readers take. Readers give up on a
// page whose entries are of another kind, and on the pages after it.
bool read_as_readers_do(std::string_view text, const TreeKeys& keys)
{
    if (!keys.whole())
        return false;
    PdfwDictEntry e;
    if (keys.lookup(kKids, e) == 1)
        return !typed_as_page(text, keys);
    return reference_or_array(text, keys, kContents) && reference_or_array(text, keys, kAnnots);
}

// Notes a reference to an object that the table does not give (no such
// number, a free entry, another generation; the open checked that each
// entry points at its object), one that readers resolve to show a page (its
// content, its resources): they rebuild the table to show that page, edited
// or not, and would then miss what the close appends for the others.
void note_unlisted_reference(PdfwTextLevelState& st, const PdfwDictEntry& e)
{
    if (e.kind != PDFW_VALUE_REF || e.ref_number <= 0)
        return;
    const auto n = static_cast<uint64_t>(e.ref_number);
    if (n >= st.offsets.size() || st.offsets[n] < 0 || e.ref_generation != st.generations[n])
        st.readers_rebuild = true;
}

// The same for each reference of the array whose "[" stands at `pos`.
void note_unlisted_contents(PdfwTextLevelState& st, std::string_view text, size_t pos)
{
    PdfwDictEntry e;
    for (size_t at = pos + 1; pdfw_value_locate(text, at, e) == 1; at = e.value_end)
        note_unlisted_reference(st, e);
}

// Checks the objects the /Contents of page `keys` names, in an array of its
// own or held in an array object.
void check_contents_listed(PdfwDoc* doc, std::string_view text, const TreeKeys& keys)
{
    PdfwTextLevelState& st = pdfw_text_level_state(doc);
    PdfwDictEntry e;
    if (keys.lookup(kContents, e) != 1)
        return;
    if (e.kind == PDFW_VALUE_ARRAY) {
        note_unlisted_contents(st, text, e.value_begin);
        return;
    }
    note_unlisted_reference(st, e);
    std::string held;
    PdfwDictEntry v;
    if (e.kind == PDFW_VALUE_REF && !st.readers_rebuild && e.ref_number <= kPdfwMaxInputObject &&
        object_value(doc, static_cast<int32_t>(e.ref_number), held, v) &&
        v.kind == PDFW_VALUE_ARRAY)
        note_unlisted_contents(st, held, v.value_begin);
}

// Notes the references of a page-tree node's resources that the table does
// not give: the categories of its resource dictionary and the resources
// they name (`level` 1 and 2), which readers resolve to show the pages
// beneath. (A resource dictionary itself that the table does not give
// readers pass over for the inherited one, which an edited page is written
// with.) `value` is a value of `text`; an object walked once (`walked`, one
// bit per object number) is not walked again.
void check_resources_listed(PdfwDoc* doc, std::string_view text, const PdfwDictEntry& value,
                            int level, std::vector<bool>& walked)
{
    PdfwTextLevelState& st = pdfw_text_level_state(doc);
    std::string held;
    PdfwDictEntry dict = value;
    if (value.kind == PDFW_VALUE_REF) {
        if (level > 0)
            note_unlisted_reference(st, value);
        const int64_t n = value.ref_number;
        if (level == 2 || st.readers_rebuild || n <= 0 ||
            n >= static_cast<int64_t>(walked.size()) || walked[static_cast<size_t>(n)])
            return;
        walked[static_cast<size_t>(n)] = true;
        if (!object_value(doc, static_cast<int32_t>(n), held, dict))
            return;
        text = held;
    }
    if (dict.kind != PDFW_VALUE_DICT || level == 2)
        return;
    PdfwDictEntry e;
    for (size_t at = dict.value_begin + 2; pdfw_value_locate(text, at, e) == 1; at = e.value_end)
        check_resources_listed(doc, text, e, level + 1, walked);
}

// True when the leaves of a linearized file's tree (0 for one not typed as
// a page) stand as its linearization gives the pages: as many as it counts,
// its first page first, the others numbered in order, as readers number
// them from its hints. Once an update makes those stale, readers walk the
// tree instead.
bool linearized_order(const PdfwTextLevelState& st, const std::vector<int32_t>& leaves)
{
    if (static_cast<int64_t>(leaves.size()) != st.linearized_pages ||
        leaves[0] != st.linearized_first)
        return false;
    for (size_t i = 1; i < leaves.size(); ++i)
        if (leaves[i] == 0 || (i > 1 && leaves[i] <= leaves[i - 1]))
            return false;
    return true;
}

// The /Count of the dictionary at `dict` of `text`, a reference followed;
// nothing when it is no number.
std::optional<double> count_value(PdfwDoc* doc, std::string_view text, size_t dict)
{
    PdfwDictEntry e;
    if (pdfw_dict_lookup(text, dict, "/Count", e) != 1)
        return std::nullopt;
    std::string held;
    std::string_view body = text;
    if (e.kind == PDFW_VALUE_REF) {
        if (e.ref_number <= 0 || e.ref_number > kPdfwMaxInputObject ||
            !object_value(doc, static_cast<int32_t>(e.ref_number), held, e))
            return std::nullopt;
        body = held;
    }
    double count = 0;
    if (e.kind != PDFW_VALUE_OTHER || !pdfw_text_number(body, e.value_begin, count))
        return std::nullopt;
    return count;
}

// Collects leaf `n` as a page when it can be edited. Its text is read
// again when the page is edited (nothing is written to the file before the
// close), with what it inherits written in and its own entries that
// readers pass over (`dropped`, bits by key) left out. `insert` is scratch
// room.
void collect_page(PdfwTextLevelState& st, int32_t n, const TreeKeys& keys, const Inherited& in,
                  uint8_t dropped, std::string& insert)
{
    PdfwDictEntry e;
    if (keys.lookup(kContents, e) != 1)
        return;
    const auto own = [&](TreeKey key) {
        return keys.lookup(key, e) == 1 && (dropped & (1U << key)) == 0;
    };
    insert.clear();
    if (!own(kResources)) {
        if (in.resources.empty())
            return;
        insert.append(" /Resources ").append(in.resources).append(" ");
    }
    if (!own(kMediaBox) && !in.media_box.empty())
        insert.append(" /MediaBox ").append(in.media_box).append(" ");
    if (keys.lookup(kType, e) < 0)
        return;
    PdfwTextPage page;
    page.number = n;
    page.dropped = dropped;
    if (!insert.empty()) {
        if (st.inherited.empty() || st.inherited.back() != insert)
            st.inherited.push_back(insert);
        page.inherited = static_cast<int32_t>(st.inherited.size() - 1);
    }
    const PdfwPageGeometry geometry = shown_geometry(in);
    if (st.geometries.empty() || !same_geometry(st.geometries.back(), geometry))
        st.geometries.push_back(geometry);
    page.geometry = static_cast<int32_t>(st.geometries.size() - 1);
    st.pages.push_back(page);
}

// Leaves out of the page's text the entries readers do not take: those a
// later entry of the same key overrides (the text then holds each key once,
// as readers take it), and its own inheritable entries readers pass over,
// so that the inherited values apply (and one written in stands alone).
void drop_entries(PdfwDoc* doc, const PdfwTextPage& page, std::string& text, size_t dict)
{
    static constexpr const char* kKeys[] = {"/Resources", "/MediaBox", "/CropBox", "/Rotate"};
    static_assert(kResources == 0 && kMediaBox == 1 && kCropBox == 2 && kRotate == 3);
    const auto unreadable = [&] {
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page object %d cannot be read", page.number);
    };
    if (pdfw_dict_drop_overridden(text, dict) < 0)
        unreadable();
    for (const TreeKey key : {kResources, kMediaBox, kCropBox, kRotate}) {
        if ((page.dropped & (1U << key)) == 0)
            continue;
        PdfwDictEntry e;
        if (pdfw_dict_lookup(text, dict, kKeys[key], e) != 1)
            unreadable();
        text.replace(e.key_begin, e.value_end - e.key_begin, 1, ' ');
    }
}

// The page's newest text: its text in the file, or as a merge into another
// page's resources wrote it (that page's resources or fonts are this page),
// with the entries readers do not take left out and what it inherits
// written in, until it is edited.
std::string page_text(PdfwDoc* doc, const PdfwTextPage& page)
{
    if (page.edited) {
        if (std::optional<std::string> text = pdfw_append_object_text(doc, page.number))
            return std::move(*text);
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page object %d cannot be read", page.number);
    }
    std::string text =
        (pdfw_append_rewritten(doc, page.number) ? pdfw_append_object_text(doc, page.number)
                                                 : pdfw_text_level_fetch_object(doc, page.number))
            .value_or(std::string());
    size_t dict = 0;
    if (text.empty() || pdfw_dict_locate(text, 0, dict) != 1)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page object %d cannot be read", page.number);
    drop_entries(doc, page, text, dict);
    if (page.inherited >= 0) {
        const TreeKeys keys(text, dict);
        PdfwDictEntry e;
        if (keys.lookup(kType, e) < 0)
            pdfw_report_error(doc, PDFW_ERR_LIMIT, "page object %d cannot be read", page.number);
        const PdfwTextLevelState& st = pdfw_text_level_state(doc);
        text.insert(e.dict_end, st.inherited[static_cast<size_t>(page.inherited)]);
    }
    return text;
}

PdfwTextPage& checked_page(PdfwDoc* doc, int n)
{
    PdfwTextLevelState& st = pdfw_text_level_state(doc);
    if (n < 0 || static_cast<size_t>(n) >= st.pages.size())
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "page %d", n);
    return st.pages[static_cast<size_t>(n)];
}

// True when the array at `pos` holds references to streams only; their
// numbers are added to `streams`.
bool array_of_streams(PdfwDoc* doc, std::string_view text, size_t pos,
                      std::vector<int32_t>& streams)
{
    PdfwDictEntry e;
    for (size_t at = pos + 1; pdfw_value_locate(text, at, e) == 1; at = e.value_end) {
        if (e.kind != PDFW_VALUE_REF || !is_stream_object(doc, e.ref_number))
            return false;
        streams.push_back(static_cast<int32_t>(e.ref_number));
    }
    return all_refs(text, pos);
}

// Refuses a page whose /Contents names content the file's table cannot
// give (a free, missing or misplaced object, or one that is not a stream):
// wrapped with the new streams it would be lost or leave a non-stream
// among them. Refuses one whose content readers stop drawing part-way
// (they would not draw the new streams either) or whose saves, restores
// and marked content pair up worse than the wrappers mend. The balance the
// wrappers mend; none for a page edited before or content not checked.
PdfwContentBalance check_own_contents(PdfwDoc* doc, const PdfwTextPage& page, int n)
{
    // A page edited before was checked then; it now names new streams too,
    // around which its content is balanced.
    if (page.edited)
        return {};
    const std::string own = page_text(doc, page);
    const std::string_view text(own);
    size_t dict = 0;
    PdfwDictEntry e;
    if (pdfw_dict_locate(text, 0, dict) != 1 || pdfw_dict_lookup(text, dict, "/Contents", e) != 1)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page %d cannot be edited", n);
    bool readable = false;
    std::vector<int32_t> streams;
    if (e.kind == PDFW_VALUE_ARRAY) {
        readable = array_of_streams(doc, text, e.value_begin, streams);
    } else if (e.kind == PDFW_VALUE_REF) {
        std::string held;
        PdfwDictEntry v;
        if (is_stream_object(doc, e.ref_number)) {
            readable = true;
            streams.push_back(static_cast<int32_t>(e.ref_number));
        } else if (e.ref_number > 0 && e.ref_number <= kPdfwMaxInputObject &&
                   object_value(doc, static_cast<int32_t>(e.ref_number), held, v) &&
                   v.kind == PDFW_VALUE_ARRAY) {
            readable = array_of_streams(doc, held, v.value_begin, streams);
        }
    }
    if (!readable)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page %d: its content cannot be read", n);
    const std::optional<PdfwContentScan> scan = pdfw_text_level_scan_content(doc, streams, text, n);
    if (!scan)
        return {};
    if (scan->stop != PdfwContentStop::none)
        pdfw_report_error(doc, PDFW_ERR_LIMIT,
                          "page %d: readers stop drawing its content part-way: %s", n,
                          pdfw_content_stop_text(scan->stop));
    if (!pdfw_content_balance_mendable(scan->balance))
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page %d: unbalanced content", n);
    return scan->balance;
}

// The elements of the page's /Contents, each "n g R ".
std::string own_contents(PdfwDoc* doc, std::string_view text, const PdfwDictEntry& e)
{
    if (e.kind == PDFW_VALUE_ARRAY)
        return std::string(text.substr(e.value_begin + 1, e.value_end - e.value_begin - 2)) + ' ';
    if (e.kind != PDFW_VALUE_REF)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page contents");
    std::string held;
    PdfwDictEntry v;
    // A reference to an array object gives the array's elements.
    if (object_value(doc, static_cast<int32_t>(e.ref_number), held, v) &&
        v.kind == PDFW_VALUE_ARRAY)
        return held.substr(v.value_begin + 1, v.value_end - v.value_begin - 2) + ' ';
    return std::string(value_text(text, e)) + ' ';
}

// Completes the resource dictionary that `text` begins with at `from` (see
// pdfw_dict_locate) with what the page used. The merges go into the entries
// readers take, the last of a key given twice; the earlier ones are left
// out first, so that the dictionary written holds each key once. A resource
// name given twice is refused where readers draw with different resources
// for it, and written once otherwise.
void merge_resources(PdfwDoc* doc, std::string& text, size_t from)
{
    const PdfwScanHooks* hooks = pdfw_append_scan_hooks(doc);
    const auto check = [doc](int result, const char* what) {
        if (result < 0)
            pdfw_report_error(doc, PDFW_ERR_LIMIT, "page resources: %s", what);
    };
    size_t dict = 0;
    if (pdfw_dict_locate(text, from, dict) == 1)
        check(pdfw_dict_drop_overridden(text, dict), "a key given twice among many");
    check(pdfw_resource_names_settle(hooks, text, from),
          "a name given twice that readers take for different resources");
    check(pdfw_procset_merge_resources(hooks, doc->procset_flags, text, from), "ProcSet");
    check(pdfw_font_merge_resources(doc, hooks, text, from), "Font");
    check(pdfw_colorspace_merge_resources(doc, hooks, text, from), "ColorSpace");
    check(pdfw_pattern_merge_resources(doc, hooks, text, from), "Pattern");
    check(pdfw_xobject_merge_resources(doc, hooks, text, from), "XObject");
}

}  // namespace

void pdfw_text_level_collect_pages(PdfwDoc* doc)
{
    PdfwTextLevelState& st = pdfw_text_level_state(doc);
    st.pages.clear();
    st.inherited.clear();
    st.geometries.clear();
    std::string insert;
    std::string text;  // the node read; its room kept from node to node
    // One bit per object number of the file.
    std::vector<bool> visited(static_cast<size_t>(std::max<int32_t>(doc->object_base, 0)) + 1);
    std::vector<bool> resources_walked(visited.size());
    std::vector<Frame> stack;
    stack.push_back(Frame{{st.page_root}, 0, {}});
    bool whole = true;
    // The root's /Count when it is a node, and the pages reached: readers
    // that go by the count show other pages than those that walk the kids
    // when the two differ.
    std::optional<double> root_count;
    bool root_is_node = false;
    size_t leaf_count = 0;
    std::vector<int32_t> leaves;
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next >= top.kids.size()) {
            stack.pop_back();
            continue;
        }
        const int32_t n = top.kids[top.next++];
        if (n <= 0 || n > doc->object_base) {
            whole = false;
            continue;
        }
        // A node met twice (a cycle or a shared kid) is walked once.
        if (visited[static_cast<size_t>(n)])
            continue;
        visited[static_cast<size_t>(n)] = true;
        size_t dict = 0;
        if (!pdfw_text_level_fetch_dict(doc, n, text, dict)) {
            whole = false;
            continue;
        }
        const TreeKeys keys(text, dict);
        if (!read_as_readers_do(text, keys)) {
            whole = false;
            continue;
        }
        PdfwDictEntry e;
        const bool leaf = keys.lookup(kKids, e) != 1;
        if (n == st.page_root && !leaf) {
            root_is_node = true;
            root_count = count_value(doc, text, dict);
        }
        leaf_count += leaf ? 1 : 0;
        if (leaf)
            check_contents_listed(doc, text, keys);
        if (PdfwDictEntry resources; keys.lookup(kResources, resources) == 1)
            check_resources_listed(doc, text, resources, 0, resources_walked);
        if (leaf && st.linearized_first != 0)
            leaves.push_back(typed_as_page(text, keys) ? n : 0);
        // Most pages inherit all: their node's entries serve them as they are.
        if (leaf && !keys.has(kResources) && !keys.has(kMediaBox) && !keys.has(kCropBox) &&
            !keys.has(kRotate)) {
            collect_page(st, n, keys, top.inherited, 0, insert);
            continue;
        }
        Inherited in = top.inherited;
        const uint8_t passed_over = take_own(doc, text, keys, in);
        if (leaf) {
            collect_page(st, n, keys, in, passed_over, insert);
            continue;
        }
        if (stack.size() >= kMaxTreeDepth)
            pdfw_report_error(doc, PDFW_ERR_LIMIT, "page tree too deep");
        std::vector<int32_t> kids;
        bool listed = false;
        if (e.kind == PDFW_VALUE_ARRAY) {
            kids = array_refs(st, text, e.value_begin, listed);
        } else if (e.kind == PDFW_VALUE_REF) {
            std::string held;
            PdfwDictEntry v;
            if (object_value(doc, static_cast<int32_t>(e.ref_number), held, v) &&
                v.kind == PDFW_VALUE_ARRAY)
                kids = array_refs(st, held, v.value_begin, listed);
        }
        // Kids that are not an array of references to listed objects may
        // stand for pages readers still find (a linearized file's hints name
        // them).
        if (!listed)
            whole = false;
        stack.push_back(Frame{std::move(kids), 0, std::move(in)});
    }
    // A root that is a page has no count: it is the one page.
    const bool counted =
        root_is_node ? root_count == static_cast<double>(leaf_count) : leaf_count == 1;
    st.tree_whole = whole && counted && (st.linearized_first == 0 || linearized_order(st, leaves));
    pdfw_append_state(doc).page_count = static_cast<int32_t>(st.pages.size());
}

int pdfw_text_level_begin_page(PdfwDoc* doc, int n)
{
    pdfw_scope_check(doc, PDFW_STATE_DOCUMENT, "pdfw_begin_existing_page");
    PdfwTextLevelState& st = pdfw_text_level_state(doc);
    const PdfwTextPage& page = checked_page(doc, n);
    const PdfwContentBalance balance = check_own_contents(doc, page, n);
    const PdfwPageGeometry& geometry = st.geometries[static_cast<size_t>(page.geometry)];
    const double width = geometry.box[2] - geometry.box[0];
    const double height = geometry.box[3] - geometry.box[1];
    // Readers differ on what they show of such a page: nothing, or what
    // lies beyond its media box.
    if (geometry.unshown)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page %d: its crop box and media box share no area",
                          n);
    // An append counts edited pages as the pages of its close; with new
    // pages hung under the page tree only those are counted.
    if (st.mode == PDFW_UPDATE_APPEND) {
        doc->page_count += 1;
        pdfw_table_reach(doc->page_ids, static_cast<size_t>(doc->page_count), kPdfwNoPageId);
    }
    pdfw_page_enter(doc);
    doc->page_width = width;
    doc->page_height = height;
    pdfw_stamp_set_page(doc,
                        {pdfw_whole_points(geometry.box[0]), pdfw_whole_points(geometry.box[1]),
                         pdfw_whole_points(width), pdfw_whole_points(height)},
                        geometry.rotation);
    st.current_page = n;
    pdfw_page_add_wrappers(doc, st.wrapper_streams, balance);
    pdfw_content_begin(doc);
    return 1;
}

int pdfw_text_level_end_page(PdfwDoc* doc, int n)
{
    pdfw_scope_check(doc, PDFW_STATE_PAGE, "pdfw_end_existing_page");
    PdfwTextLevelState& st = pdfw_text_level_state(doc);
    if (n != st.current_page)
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "page %d is not being edited", n);
    PdfwTextPage& page = checked_page(doc, n);
    if (doc->save_level > 0)
        pdfw_report_error(doc, PDFW_ERR_SEQUENCE, "unbalanced save at the end of page %d", n);
    if (doc->stream_open != 0)
        pdfw_content_end_text_object(doc);
    pdfw_content_reset_page_end(doc);
    if (!pdfw_content_drop_if_empty(doc))
        pdfw_content_end(doc);

    std::string text = page_text(doc, page);
    size_t dict = 0;
    PdfwDictEntry e;
    if (pdfw_dict_locate(text, 0, dict) != 1 || pdfw_dict_lookup(text, dict, "/Contents", e) != 1)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page %d cannot be edited", n);
    std::string contents = "[ ";
    for (int pass = 1; pass >= 0; --pass) {
        for (int32_t i = 0; i < doc->stream_count; ++i) {
            if (doc->stream_marks[static_cast<size_t>(i)] != pass)
                continue;
            contents +=
                pdfw_sprintf(doc, "%ld 0 R ",
                             int64_t{doc->stream_ids[static_cast<size_t>(i)]} + doc->object_base);
        }
        if (pass == 1)
            contents += own_contents(doc, text, e);
    }
    contents += ']';
    text.replace(e.value_begin, e.value_end - e.value_begin, contents);

    if (pdfw_dict_locate(text, 0, dict) != 1 || pdfw_dict_lookup(text, dict, "/Resources", e) != 1)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page %d has no resources", n);
    // Resources or a category of them that are the page object itself would
    // take what the merges add, and the page written after them would lose it.
    const auto own_object = [doc, &page] {
        return pdfw_append_rewritten(doc, page.number) ? pdfw_append_object_text(doc, page.number)
                                                       : std::nullopt;
    };
    const std::optional<std::string> own_before = own_object();
    if (e.kind == PDFW_VALUE_DICT) {
        merge_resources(doc, text, e.key_begin);
    } else if (e.kind == PDFW_VALUE_REF) {
        const auto number = static_cast<int32_t>(e.ref_number);
        std::string resources;
        if (!pdfw_text_level_fetch(doc, number, resources))
            pdfw_report_error(doc, PDFW_ERR_LIMIT, "resources of page %d", n);
        const std::string before = resources;
        merge_resources(doc, resources, 0);
        if (resources != before)
            pdfw_append_rewrite_object(doc, number, resources);
    } else {
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "resources of page %d", n);
    }
    if (own_object() != own_before)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page %d: its resources are the page itself", n);
    if (pdfw_annot_merge_into_page(doc, pdfw_append_scan_hooks(doc), text) < 0)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "the /Annots of page %d cannot take the new links",
                          n);
    pdfw_append_rewrite_object(doc, page.number, text);
    page.edited = true;
    pdfw_annot_write_all(doc);
    pdfw_annot_list_free(doc);
    st.current_page = -1;
    doc->set_state(PDFW_STATE_DOCUMENT);
    return 1;
}

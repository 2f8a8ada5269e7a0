// Overlay of existing pages in an update through the reading library: the
// page's own content is wrapped in a "q"/"Q" pair, new drawing goes into new
// content streams, and the page object is written again with its /Contents
// rebuilt and its /Resources completed inline. A page whose content readers
// stop drawing part-way (so that they would not draw the new streams) is
// refused.
//
// The page keeps its place in the file's page tree (its /Parent is kept),
// and everything it inherits from the tree (/Resources, /MediaBox,
// /CropBox, /Rotate) is written into its own dictionary, so it shows as
// before. The page is built from its dictionary as the reading library gives
// it the first time, and from the text kept in this update after that, so
// that two overlays of one page add up.
#include "pdfw/update/update_state.h"
#include "pdfw/update/update_objects.h"
#include "pdfw/update/overlay.h"
#include "pdfw/update/file_pages.h"
#include "pdfw/core/output.h"
#include "pdfw/core/pages.h"
#include "pdfw/append/page_streams.h"
#include "pdfw/lex/color_space.h"

#include "pdfw/content/content_internal.h"
#include "pdfw/update/object_text.h"
#include "pdfw/update/resource_names.h"
#include "pdfw/fonts/font_manager.h"
#include "pdfw/images/image.h"
#include "pdfw/reader/reader_stream.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <vector>
#include <cmath>
#include <limits>

namespace {

using pdfw::InheritedEntry;
using pdfw::ReaderDoc;
using pdfw::ReaderObject;
using pdfw::ReaderRef;
using pdfw::ReaderValue;

constexpr std::string_view kResourcesKey = "/Resources ";

PdfwUpdateState& overlay_state(PdfwDoc* doc)
{
    if (!doc->update || doc->update->light || doc->update->reader == nullptr)
        pdfw_report_error(doc, PDFW_ERR_SEQUENCE, "not an update of a file");
    return *doc->update;
}

// "n g R", short enough to need no allocation.
std::string ref_text(int64_t number, int64_t generation)
{
    std::string text = std::to_string(number);
    text += ' ';
    text += std::to_string(generation);
    text += " R";
    return text;
}

// Texts are built in one work buffer (which keeps its room from page to
// page) and copied out at their size.
struct TextBuilder {
    const ReaderDoc& reader;
    PdfwDoc* doc;
    std::string& work;
};

std::string value_text(TextBuilder& b, const ReaderValue& value)
{
    b.work.clear();
    pdfw_update_object_to_text(&b.reader, b.doc, value, b.work);
    return b.work;
}

// Resource categories whose indirect dictionaries are copied into the page,
// so that the merges never change an object other pages share.
bool is_merged_category(std::string_view key)
{
    return key == "Font" || key == "ColorSpace" || key == "Pattern" || key == "ProcSet" ||
        key == "XObject";
}

// A resource dictionary (stored form: a dictionary or a reference to one) as
// an inline dictionary text. A key given twice is written once, as readers
// take it (the last), so that the merges complete the entry readers read;
// one whose readers differ on which counts is refused, as is a resource
// name given twice in a category written here that readers draw with
// differently.
std::string resources_text(TextBuilder& b, const ReaderValue& stored, int n)
{
    const ReaderDoc& reader = b.reader;
    PdfwDoc* doc = b.doc;
    const ReaderObject dict =
        stored.isRef() ? reader.fetch(stored.ref().num, stored.ref().gen) : stored.copy();
    if (!dict.isDict())
        return "<< >> ";
    const std::vector<bool> overridden = pdfw_update_overridden_entries(dict);
    if (pdfw_update_overrides_unknown(dict, overridden))
        pdfw_report_error(doc, PDFW_ERR_LIMIT,
                          "page %d: its resources give a key twice among many entries", n);
    std::string& text = b.work;
    text = "<< ";
    for (int i = 0; i < dict.dictLength(); ++i) {
        if (pdfw_update_overridden(overridden, i))
            continue;
        const std::string_view key = dict.dictKey(i);
        const ReaderValue v = dict.dictValue(i);
        const bool merged = is_merged_category(key);
        const ReaderObject target =
            v.isRef() && merged ? reader.fetch(v.ref().num, v.ref().gen) : ReaderObject();
        // A category written here gives each name once (a reference to one
        // not merged stays as it is).
        if (pdfw_update_resource_names_differ(reader, key, v.isRef() ? target : v, false))
            pdfw_report_error(doc, PDFW_ERR_LIMIT,
                              "page %d: readers draw with different resources of one name", n);
        if (v.isRef() && merged) {
            const bool procset = key == "ProcSet";
            if (target.isDict() || target.isArray() || (procset && target.isName())) {
                pdfw_update_put_name(text, key);
                pdfw_update_object_to_text(&reader, doc, target, text);
                continue;
            }
            // A /ProcSet naming nothing usable counts as absent: the merge writes
            // a new one.
            if (procset)
                continue;
        }
        pdfw_update_put_name(text, key);
        pdfw_update_object_to_text(&reader, doc, v, text);
    }
    text += ">> ";
    return text;
}

// One of the page's own content streams: its reference, and the stream
// itself or where its stored bytes stand when that is known already.
struct ContentStream {
    ReaderRef ref;
    ReaderObject stream;
    std::optional<pdfw::StoredStream> stored;
};

// Buffers and inflate state of the balance scans, kept from page to page
// and from file to file (a fresh state and fresh buffers for every page cost
// more than the scan).
struct InflateWork {
    z_stream z{};
    bool ready = false;
    // Decodes a whole stream that fits the buffers at once, far faster than
    // zlib for the short streams of most pages; null when it cannot be had.
    std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> whole{
        libdeflate_alloc_decompressor(), &libdeflate_free_decompressor};
    std::vector<unsigned char> in = std::vector<unsigned char>(65536);
    std::vector<unsigned char> out = std::vector<unsigned char>(65536);
    std::vector<std::uint8_t> head;
    InflateWork() { ready = inflateInit(&z) == Z_OK; }
    ~InflateWork()
    {
        if (ready)
            inflateEnd(&z);
    }
    InflateWork(const InflateWork&) = delete;
    InflateWork& operator=(const InflateWork&) = delete;
};

InflateWork& inflate_work()
{
    thread_local InflateWork work;
    return work;
}

// The page's own content streams from its stored /Contents value. A single
// stream is located in the file without the library building it.
std::vector<ContentStream> content_refs(const ReaderDoc& reader, const ReaderValue& stored)
{
    std::vector<ContentStream> refs;
    const auto add_array = [&reader, &refs](const ReaderValue& array) {
        for (int i = 0; i < array.arrayLength(); ++i)
            if (array.arrayItem(i).isRef()) {
                const ReaderRef ref = array.arrayItem(i).ref();
                reader.noteShownReference(ref.num, ref.gen);
                refs.push_back({ref, ReaderObject(), std::nullopt});
            }
    };
    if (stored.isRef()) {
        const ReaderRef ref = stored.ref();
        reader.noteShownReference(ref.num, ref.gen);
        if (auto located = reader.storedStream(ref.num, ref.gen, inflate_work().head)) {
            refs.push_back({ref, ReaderObject(), located});
            return refs;
        }
        ReaderObject target = reader.fetch(ref.num, ref.gen);
        if (target.isArray())
            add_array(target);
        else if (target.isStream())
            refs.push_back({ref, std::move(target), std::nullopt});
    } else if (stored.isArray()) {
        add_array(stored);
    }
    return refs;
}

std::string_view chars_of(std::span<const std::uint8_t> piece)
{
    return std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size());
}

// The stream's data (decoded through the reading library's own filters, or
// raw) into the scanner.
void feed_read(const ReaderValue& stream, pdfw::ReaderStreamData which, PdfwContentScanner& scanner,
               std::vector<unsigned char>& buffer)
{
    pdfw::readStreamPieces(stream, which, buffer, [&scanner](std::span<const std::uint8_t> piece) {
        scanner.feed(chars_of(piece));
        return true;
    });
}

// Filters of a stream that can be read straight from its stored bytes: 0
// none, 1 Flate without a predictor, -1 anything else.
int direct_filter(const ReaderValue& dict)
{
    const ReaderValue filter = dict.dictLookupStored("Filter");
    ReaderValue name = filter;
    if (filter.isArray()) {
        if (filter.arrayLength() == 0)
            return 0;
        if (filter.arrayLength() != 1)
            return -1;
        name = filter.arrayItem(0);
    }
    if (name.isNull())
        return 0;
    if (!name.isName("FlateDecode") && !name.isName("Fl"))
        return -1;
    const ReaderValue parms = dict.dictLookupStored("DecodeParms");
    if (parms.isNull())
        return 1;
    if (parms.isArray() && parms.arrayLength() == 1 && parms.arrayItem(0).isNull())
        return 1;
    return -1;
}

bool inflate_failed(int status)
{
    return status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR;
}

// Inflates the first n bytes of w.in into the scanner; zlib's last status.
int inflate_piece(PdfwContentScanner& scanner, InflateWork& w, size_t n)
{
    z_stream& z = w.z;
    z.next_in = w.in.data();
    z.avail_in = static_cast<uInt>(n);
    int status = Z_OK;
    do {
        z.next_out = w.out.data();
        z.avail_out = static_cast<uInt>(w.out.size());
        status = inflate(&z, Z_NO_FLUSH);
        if (inflate_failed(status))
            return status;
        const size_t got = w.out.size() - z.avail_out;
        if (got > 0)
            scanner.feed(std::string_view(reinterpret_cast<const char*>(w.out.data()), got));
    } while (status != Z_STREAM_END && (z.avail_in > 0 || z.avail_out == 0));
    return status;
}

// Reads a stream's stored bytes and inflates them with zlib directly (much
// faster than the reading library's own decoder). False when the data is
// not a whole zlib stream; the caller then reads it the library's way.
bool feed_inflated(const ReaderValue& stream, PdfwContentScanner& scanner, InflateWork& w)
{
    if (!w.ready || inflateReset(&w.z) != Z_OK)
        return false;
    int status = Z_OK;
    pdfw::readStreamPieces(stream, pdfw::ReaderStreamData::Raw, w.in,
                           [&](std::span<const std::uint8_t> piece) {
                               status = inflate_piece(scanner, w, piece.size());
                               return !inflate_failed(status) && status != Z_STREAM_END;
                           });
    return status == Z_STREAM_END;
}

// A Flate stream whose stored bytes and content fit the buffers, decoded
// whole into the scanner. False (the scanner untouched) when it is not
// decoded whole that way: the caller reads it through zlib, which tells
// what is wrong with it.
bool feed_whole(const ReaderDoc& reader, const pdfw::StoredStream& s, PdfwContentScanner& scanner,
                InflateWork& w)
{
    if (!w.whole || s.length <= 0 || s.length > static_cast<int64_t>(w.in.size()))
        return false;
    const auto length = static_cast<size_t>(s.length);
    if (reader.readOriginal(s.offset, std::span(w.in.data(), length)) !=
        static_cast<int64_t>(length))
        return false;
    size_t used = 0;
    size_t made = 0;
    if (libdeflate_zlib_decompress_ex(w.whole.get(), w.in.data(), length, w.out.data(),
                                      w.out.size(), &used, &made) != LIBDEFLATE_SUCCESS)
        return false;
    scanner.feed(std::string_view(reinterpret_cast<const char*>(w.out.data()), made));
    return true;
}

// Feeds the stored bytes of a located stream (inflated when it is Flate)
// read straight from the file into kept buffers. False when they cannot be
// read or are not a whole zlib stream; `damaged` tells zlib data that does
// not decode.
bool feed_stored(const ReaderDoc& reader, const pdfw::StoredStream& s, PdfwContentScanner& scanner,
                 InflateWork& w, bool& damaged)
{
    damaged = false;
    const bool flate = s.filter == pdfw::StoredFilter::Flate;
    if (flate && feed_whole(reader, s, scanner, w))
        return true;
    if (flate && (!w.ready || inflateReset(&w.z) != Z_OK))
        return false;
    int status = Z_OK;
    int64_t at = s.offset;
    int64_t rest = s.length;
    while (rest > 0 && status != Z_STREAM_END) {
        const auto want =
            static_cast<size_t>(std::min<int64_t>(rest, static_cast<int64_t>(w.in.size())));
        const int64_t n = reader.readOriginal(at, std::span(w.in.data(), want));
        if (n <= 0)
            return false;
        at += n;
        rest -= n;
        if (!flate) {
            scanner.feed(std::string_view(reinterpret_cast<const char*>(w.in.data()),
                                          static_cast<size_t>(n)));
            continue;
        }
        status = inflate_piece(scanner, w, static_cast<size_t>(n));
        if (inflate_failed(status)) {
            damaged = status == Z_DATA_ERROR || status == Z_NEED_DICT;
            return false;
        }
    }
    return !flate || status == Z_STREAM_END;
}

// A page's own content stream does not decode.
struct PdfwContentDamaged { };

// A read value as the colour-space rule views it, references fetched.
class ReadSpace {
public:
    ReadSpace(const ReaderDoc& reader, ReaderObject value)
        : reader_(&reader), value_(std::make_shared<ReaderObject>(std::move(value)))
    { }
    ReadSpace(const ReaderDoc& reader, const ReaderValue& stored)
        : ReadSpace(reader,
                    stored.isRef() ? reader.fetch(stored.ref().num, stored.ref().gen)
                                   : stored.copy())
    { }

    PdfwSpaceKind kind() const
    {
        switch (value_->kind()) {
        case pdfw::ReaderKind::Null:
            return PdfwSpaceKind::null;
        case pdfw::ReaderKind::Name:
            return PdfwSpaceKind::name;
        case pdfw::ReaderKind::Array:
            return PdfwSpaceKind::array;
        case pdfw::ReaderKind::Dict:
            return PdfwSpaceKind::dict;
        case pdfw::ReaderKind::Stream:
            return PdfwSpaceKind::stream;
        case pdfw::ReaderKind::Int:
            return PdfwSpaceKind::integer;
        case pdfw::ReaderKind::Int64:
        case pdfw::ReaderKind::Real:
            return PdfwSpaceKind::real;
        case pdfw::ReaderKind::String:
            return PdfwSpaceKind::string;
        default:
            return PdfwSpaceKind::other;
        }
    }
    std::string_view name() const { return value_->name(); }
    int64_t integer() const { return value_->intValue(); }
    int length() const { return value_->arrayLength(); }
    ReadSpace item(int i) const { return {*reader_, value_->arrayItem(i)}; }
    ReadSpace entry(const char* key) const { return {*reader_, value_->dictLookup(key)}; }
    int64_t string_length() const { return static_cast<int64_t>(value_->stringBytes().size()); }

private:
    const ReaderDoc* reader_;
    std::shared_ptr<const ReaderObject> value_;
};

// The colour spaces page n's resources name, read when an inline image
// first asks.
struct ReadColorSpaces {
    const ReaderDoc& reader;
    int page;
    bool read = false;
    ReaderObject resources;
    ReaderObject spaces;  // the /ColorSpace dictionary (null when none)
};

int read_space_components(void* context, std::string_view name)
{
    auto& c = *static_cast<ReadColorSpaces*>(context);
    if (!c.read) {
        c.read = true;
        c.resources = c.reader.pageResources(c.page);
        if (c.resources.isDict())
            c.spaces = c.resources.dictLookup("ColorSpace");
    }
    const auto lookup = [&c](const char* key) {
        return c.spaces.isDict() ? ReadSpace(c.reader, c.spaces.dictLookup(key))
                                 : ReadSpace(c.reader, ReaderObject());
    };
    return pdfw_color_space_components(name, lookup(std::string(name).c_str()), lookup);
}

PdfwContentScan scan_content(const ReaderDoc& reader, std::vector<ContentStream>& refs, int n)
{
    ReadColorSpaces spaces{reader, n, false, ReaderObject(), ReaderObject()};
    PdfwContentScanner scanner;
    scanner.set_color_spaces({read_space_components, &spaces});
    InflateWork& work = inflate_work();
    for (ContentStream& c : refs) {
        if (!c.stream.isStream() && !c.stored)
            c.stored = reader.storedStream(c.ref.num, c.ref.gen, work.head);
        if (c.stored && c.stored->filter != pdfw::StoredFilter::Other) {
            // A read that fails part way starts over on the library's reading.
            PdfwContentScanner attempt = scanner;
            bool damaged = false;
            if (feed_stored(reader, *c.stored, attempt, work, damaged)) {
                scanner = attempt;
                scanner.end_stream();
                continue;
            }
            // Written again around new streams, a content stream that does
            // not decode would be taken for damage the update made.
            if (damaged)
                throw PdfwContentDamaged{};
        }
        ReaderObject stream =
            c.stream.isStream() ? std::move(c.stream) : reader.fetch(c.ref.num, c.ref.gen);
        if (!stream.isStream())
            continue;
        const int filter =
            reader.isEncrypted() || !pdfw::hasRawStream(stream) ? -1 : direct_filter(stream);
        if (filter == 0) {
            feed_read(stream, pdfw::ReaderStreamData::Raw, scanner, work.in);
        } else if (filter == 1) {
            // A scan that fails part way starts over on the library's reading.
            PdfwContentScanner attempt = scanner;
            if (feed_inflated(stream, attempt, work))
                scanner = attempt;
            else
                feed_read(stream, pdfw::ReaderStreamData::Decoded, scanner, work.in);
        } else {
            feed_read(stream, pdfw::ReaderStreamData::Decoded, scanner, work.in);
        }
        scanner.end_stream();
    }
    return scanner.finish();
}

std::string box_text(const pdfw::ReaderBox& box)
{
    std::string text = "[ ";
    for (double v : {box.x1, box.y1, box.x2, box.y2})
        pdfw_update_put_real(text, v);
    text += "] ";
    return text;
}

// What page n inherits for `which`, stored as the node readers take it from
// has it; null when no node gives it.
ReaderObject inherited_value(const ReaderDoc& reader, int n, InheritedEntry which)
{
    const ReaderRef from = reader.pageInheritedFrom(n, which);
    if (from == ReaderRef::invalid())
        return ReaderObject();
    const ReaderObject node = reader.fetch(from.num, from.gen);
    return node.dictLookupStored(pdfw::kInheritedEntryKeys[static_cast<int>(which)]).copy();
}

// The page as the file has it, with what it inherits written into it.
PdfwOverlayPage load_page(PdfwDoc* doc, const ReaderDoc& reader, ReaderRef ref, int n,
                          PdfwContentScan& scan)
{
    const ReaderObject page = reader.pageObject(n);
    if (!page.isDict())
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page %d cannot be read", n);
    pdfw_update_set_crypt_object(doc, ref.num, pdfw_input_generation(doc, ref.num));
    PdfwOverlayPage rec;
    TextBuilder builder{reader, doc, doc->update->text_work};
    std::vector<ContentStream> own;
    bool has_contents = false;
    // Room for the page's entries and the five this may add.
    rec.entries.reserve(static_cast<size_t>(page.dictLength()) + 5);
    const std::vector<bool> overridden = pdfw_update_overridden_entries(page);
    if (pdfw_update_overrides_unknown(page, overridden))
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page %d gives a key twice among many entries", n);
    for (int i = 0; i < page.dictLength(); ++i) {
        const std::string key(page.dictKey(i));
        const ReaderValue v = page.dictValue(i);
        // A key given twice is written once, as readers take it.
        if (pdfw_update_overridden(overridden, i))
            continue;
        // An inheritable entry readers pass over (null, naming nothing, of
        // another kind) is left to the inherited value.
        ReaderObject resolved;
        if (const auto which = pdfw::inheritedEntryOf(key)) {
            resolved = v.isRef() ? reader.fetch(v.ref().num, v.ref().gen) : v.copy();
            if (!pdfw::inheritedEntryUsable(*which, resolved))
                continue;
        }
        if (key == "Contents") {
            own = content_refs(reader, v);
            // A single stream located in the file is readable.
            const bool located = own.size() == 1 && own.front().stored;
            if (!located && reader.contentsUnreadable(v))
                pdfw_report_error(doc, PDFW_ERR_LIMIT, "page %d: its content cannot be read", n);
            has_contents = true;
            rec.entries.emplace_back(key, std::string());
        } else if (key == "Resources") {
            rec.entries.emplace_back(key, resources_text(builder, resolved, n));
        } else if (key == "Annots" && v.isRef()) {
            // Written as the array, so that new annotations can join it.
            const ReaderObject target = reader.fetch(v.ref().num, v.ref().gen);
            rec.entries.emplace_back(key, value_text(builder, target.isArray() ? target : v));
        } else {
            rec.entries.emplace_back(key, value_text(builder, v));
        }
    }
    if (!has_contents)
        rec.entries.insert(rec.entries.begin(), {"Contents", std::string()});
    const auto has = [&rec](std::string_view key) {
        for (const auto& e : rec.entries)
            if (e.first == key)
                return true;
        return false;
    };
    // What the page inherits, as the reader resolved it from the page tree.
    const auto resolved = reader.pageGeometry(n);
    if (!resolved)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page %d cannot be read", n);
    if (!has("Resources")) {
        const ReaderObject inherited = reader.pageResources(n);
        if (inherited.isDict())
            rec.entries.emplace_back("Resources", resources_text(builder, inherited, n));
    }
    // Boxes and rotation as the node gives them, so that readers resolve
    // them on the page as they did through the tree.
    for (const InheritedEntry which :
         {InheritedEntry::MediaBox, InheritedEntry::CropBox, InheritedEntry::Rotate}) {
        const char* key = pdfw::kInheritedEntryKeys[static_cast<int>(which)];
        if (has(key))
            continue;
        const ReaderObject value = inherited_value(reader, n, which);
        if (!value.isNull())
            rec.entries.emplace_back(key, value_text(builder, value));
        else if (which == InheritedEntry::MediaBox)
            rec.entries.emplace_back(key, box_text(resolved->mediaBox));
        else if (which == InheritedEntry::CropBox && resolved->hasCropBox)
            rec.entries.emplace_back(key, box_text(resolved->cropBox));
        else if (which == InheritedEntry::Rotate && resolved->rotation != 0)
            rec.entries.emplace_back(key, pdfw_sprintf(doc, "%d ", resolved->rotation));
    }
    if (!has("Resources"))
        rec.entries.emplace_back("Resources", "<< >> ");
    for (const ContentStream& c : own)
        rec.contents.push_back(ref_text(c.ref.num, c.ref.gen));
    try {
        scan = scan_content(reader, own, n);
    } catch (const PdfwContentDamaged&) {
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page %d: its content stream is damaged", n);
    }
    return rec;
}

std::string& entry_value(PdfwDoc* doc, PdfwOverlayPage& rec, std::string_view key)
{
    for (auto& e : rec.entries)
        if (e.first == key)
            return e.second;
    pdfw_report_error(doc, PDFW_ERR_INTERNAL, "page entry missing");
}

// The page's /Resources completed with what the overlay used.
void merge_resources(PdfwDoc* doc, PdfwOverlayPage& rec)
{
    std::string& value = entry_value(doc, rec, "Resources");
    std::string text(kResourcesKey);
    text += value;
    const PdfwScanHooks* hooks = pdfw_append_scan_hooks(doc);
    const auto check = [doc](int result, const char* what) {
        if (result < 0)
            pdfw_report_error(doc, PDFW_ERR_LIMIT, "page resources: %s", what);
    };
    check(pdfw_procset_merge_resources(hooks, doc->procset_flags, text, 0), "ProcSet");
    check(pdfw_font_merge_resources(doc, hooks, text, 0), "Font");
    check(pdfw_colorspace_merge_resources(doc, hooks, text, 0), "ColorSpace");
    check(pdfw_pattern_merge_resources(doc, hooks, text, 0), "Pattern");
    check(pdfw_xobject_merge_resources(doc, hooks, text, 0), "XObject");
    value = text.substr(kResourcesKey.size());
}

std::string page_object_text(PdfwDoc* doc, int32_t number, const PdfwOverlayPage& rec)
{
    std::string text = pdfw_update_object_header(doc, number);
    text += "<< ";
    for (const auto& [key, value] : rec.entries) {
        pdfw_update_put_name(text, key);
        if (key == "Contents") {
            text += "[ ";
            for (const std::string& c : rec.contents) {
                text += c;
                text += ' ';
            }
            text += "] ";
        } else {
            text += value;
        }
    }
    text += ">> endobj ";
    return text;
}

// Most distinct drawing streams remembered for sharing: drawings that differ
// on every page (page numbers) stop being remembered there.
constexpr size_t kMaxSharedStreams = 64;

ReaderRef checked_page_ref(PdfwDoc* doc, const ReaderDoc& reader, int n)
{
    if (n < 1 || n > reader.pageCount())
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "page %d", n);
    const ReaderRef ref = reader.pageRef(n);
    if (ref.num <= 0 || ref.num > doc->object_base)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page %d has no object", n);
    // A page that is the catalog or the encryption dictionary would be
    // written twice, as two different objects.
    const PdfwUpdateState& st = *doc->update;
    if (ref.num == st.root.num || ref.num == st.encrypt.num)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page %d is not a page object", n);
    return ref;
}

}  // namespace

void pdfw_overlay_stream_ended(PdfwDoc* doc)
{
    if (!doc->update || doc->stream_count < 1)
        return;
    PdfwUpdateState& st = *doc->update;
    PdfwOutput& out = doc->output;
    std::string key = out.captured;
    key.push_back(static_cast<char>(doc->compress_level));
    const auto index = static_cast<size_t>(doc->stream_count - 1);
    const int32_t id = doc->stream_ids[index];
    const auto it = st.shared_streams.find(key);
    if (it == st.shared_streams.end()) {
        if (st.shared_streams.size() < kMaxSharedStreams)
            st.shared_streams.emplace(std::move(key), id);
        return;
    }
    // Taken back only when the stream and its length are the last objects
    // numbered and still wholly in the buffer.
    const int32_t length_id = doc->length_id;
    if (length_id != doc->obj_count || id != length_id - 1 || out.compressing || out.sealing ||
        out.hold_flush > 0)
        return;
    const int64_t start = doc->obj_offsets[static_cast<size_t>(id)];
    if (start < out.flushed || start > pdfw_out_tell(doc))
        return;
    out.used = static_cast<size_t>(start - out.flushed);
    doc->obj_offsets[static_cast<size_t>(id)] = -1;
    doc->obj_offsets[static_cast<size_t>(length_id)] = -1;
    doc->obj_count -= 2;
    doc->stream_ids[index] = it->second;
}

namespace {

bool overlay_capture_wanted(PdfwDoc* doc) { return doc->update && doc->update->overlay_page != 0; }

}  // namespace

void pdfw_update_layer_hooks(PdfwLayerHooks& layers)
{
    layers.overlay_capture_wanted = overlay_capture_wanted;
    layers.overlay_stream_ended = pdfw_overlay_stream_ended;
    layers.existing_page_ids = pdfw_update_list_file_pages;
}

PdfwOverlayPage& pdfw_overlay_page(PdfwDoc* doc, int n, PdfwContentScan& scan)
{
    PdfwUpdateState& st = overlay_state(doc);
    const ReaderRef ref = checked_page_ref(doc, *st.reader, n);
    scan = PdfwContentScan{};
    auto it = st.overlay_pages.find(ref.num);
    if (it == st.overlay_pages.end()) {
        // Room for every page at once, within what a damaged count may claim.
        constexpr int kReservedPages = 1 << 16;
        if (st.overlay_pages.empty())
            st.overlay_pages.reserve(
                static_cast<size_t>(std::min(st.reader->pageCount(), kReservedPages)));
        it = st.overlay_pages.emplace(ref.num, load_page(doc, *st.reader, ref, n, scan)).first;
    }
    return it->second;
}

std::string pdfw_overlay_page_text(PdfwDoc* doc, int32_t number, const PdfwOverlayPage& page)
{
    return page_object_text(doc, number, page);
}

namespace {

int begin_page(PdfwDoc* doc, int n)
{
    pdfw_scope_check(doc, PDFW_STATE_DOCUMENT, "pdfw_update_begin_page");
    PdfwUpdateState& st = overlay_state(doc);
    const ReaderDoc& reader = *st.reader;
    const ReaderRef ref = checked_page_ref(doc, reader, n);
    const auto geometry = reader.pageGeometry(n);
    if (!geometry)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page %d cannot be read", n);
    PdfwContentScan scan;
    pdfw_overlay_page(doc, n, scan);
    // Not kept when refused: a later try must see the same again.
    if (scan.stop != PdfwContentStop::none) {
        st.overlay_pages.erase(ref.num);
        pdfw_report_error(doc, PDFW_ERR_LIMIT,
                          "page %d: readers stop drawing its content part-way: %s", n,
                          pdfw_content_stop_text(scan.stop));
    }
    const PdfwContentBalance& fix = scan.balance;
    if (!pdfw_content_balance_mendable(fix)) {
        st.overlay_pages.erase(ref.num);
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page %d: unbalanced content", n);
    }

    const pdfw::ReaderBox& box = geometry->cropBox;
    doc->page_width = box.x2 - box.x1;
    doc->page_height = box.y2 - box.y1;
    st.overlay_page = n;
    pdfw_page_enter(doc);
    pdfw_stamp_set_page(doc,
                        {pdfw_whole_points(box.x1), pdfw_whole_points(box.y1),
                         pdfw_whole_points(box.x2 - box.x1), pdfw_whole_points(box.y2 - box.y1)},
                        geometry->rotation);
    pdfw_page_add_wrappers(doc, st.wrapper_streams, fix);
    pdfw_content_begin(doc);
    return 1;
}

int end_page(PdfwDoc* doc, int n)
{
    pdfw_scope_check(doc, PDFW_STATE_PAGE, "pdfw_update_end_page");
    PdfwUpdateState& st = overlay_state(doc);
    if (n != st.overlay_page)
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "page %d is not being overlaid", n);
    const ReaderRef ref = checked_page_ref(doc, *st.reader, n);
    const auto it = st.overlay_pages.find(ref.num);
    if (it == st.overlay_pages.end())
        pdfw_report_error(doc, PDFW_ERR_INTERNAL, "page %d not loaded", n);
    PdfwOverlayPage& rec = it->second;

    // The drawing's own save levels are closed, so the wrapper stays paired.
    if (doc->stream_open != 0) {
        pdfw_content_end_text_object(doc);
        while (doc->save_level > 0)
            pdfw_gstate_restore(doc);
    }
    pdfw_content_reset_page_end(doc);
    // The stream opened after the last element stays empty: it is not written.
    if (!pdfw_content_drop_if_empty(doc))
        pdfw_content_end(doc);

    std::vector<std::string> contents;
    contents.reserve(static_cast<size_t>(doc->stream_count) + rec.contents.size());
    const int64_t base = doc->object_base;
    for (int pass = 1; pass >= 0; --pass) {
        for (int32_t i = 0; i < doc->stream_count; ++i) {
            if (doc->stream_marks[static_cast<size_t>(i)] != pass)
                continue;
            contents.push_back(ref_text(doc->stream_ids[static_cast<size_t>(i)] + base, 0));
        }
        if (pass == 1)
            contents.insert(contents.end(), rec.contents.begin(), rec.contents.end());
    }
    merge_resources(doc, rec);
    rec.contents = std::move(contents);
    rec.balanced = true;

    std::string text = page_object_text(doc, ref.num, rec);
    // The page's new links join its /Annots, which the page text holds
    // inline (a referenced array was written out when the page was loaded).
    if (pdfw_annot_merge_into_copied_page(doc, nullptr, text) != 1)
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "the /Annots of page %d cannot take the new links",
                          n);
    pdfw_append_rewrite_object(doc, ref.num, text);
    pdfw_annot_write_all(doc);
    pdfw_annot_list_free(doc);
    st.overlay_page = 0;
    st.pages_changed = true;
    doc->set_state(PDFW_STATE_DOCUMENT);
    return 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Public calls

int pdfw_update_begin_page(PdfwDoc* doc, int page)
{
    return pdfw_guard(doc, -1, 0, [&] { return begin_page(doc, page); });
}

int pdfw_update_end_page(PdfwDoc* doc, int page)
{
    return pdfw_guard(doc, -1, 0, [&] { return end_page(doc, page); });
}

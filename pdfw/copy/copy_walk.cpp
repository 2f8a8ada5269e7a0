// The walk over the objects a copied page or catalog refers to.
#include "pdfw/copy/copy_state.h"
#include "pdfw/core/output.h"
#include "pdfw/core/format.h"
#include "pdfw/core/inflate.h"

#include "pdfw/update/object_text.h"
#include "pdfw/reader/reader_doc.h"
#include "pdfw/reader/reader_stream.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

using pdfw::ReaderRef;

namespace {

bool is_page_tree_node(const pdfw::ReaderValue& object)
{
    if (!object.isDict())
        return false;
    const pdfw::ReaderValue type = object.dictLookupStored("Type");
    return type.isName("Pages") || type.isName("Page");
}

// The stream's bytes as the reading library finds them.
std::vector<uint8_t> library_data(const pdfw::ReaderValue& stream)
{
    std::vector<uint8_t> data;
    std::vector<uint8_t> chunk(16384);
    pdfw::readStreamPieces(stream, pdfw::ReaderStreamData::Raw, chunk,
                           [&data](std::span<const uint8_t> piece) {
                               data.insert(data.end(), piece.begin(), piece.end());
                               return true;
                           });
    return data;
}

// True when `a` and `b` differ in more than blanks at the end of one.
bool differ_past_blanks(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    const std::vector<uint8_t>& shorter = a.size() <= b.size() ? a : b;
    const std::vector<uint8_t>& longer = a.size() <= b.size() ? b : a;
    if (!std::equal(shorter.begin(), shorter.end(), longer.begin()))
        return true;
    constexpr std::string_view blanks(" \t\n\f\r\0", 6);
    return !std::all_of(
        longer.begin() + static_cast<std::ptrdiff_t>(shorter.size()), longer.end(),
        [&](uint8_t c) { return blanks.find(static_cast<char>(c)) != blanks.npos; });
}

// The stream's bytes as the file stores them: at its /Length when that
// ends where "endstream" stands (a library that rebuilt its table finds
// lengths of its own), else decrypted when the file is encrypted, at the
// length the reading library found. Absent when the library rebuilt its
// table and reads the stream on to another end than its /Length gives
// (an "endstream" that does not begin a line): readers differ on it.
std::optional<std::vector<uint8_t>> stored_data(const pdfw::ReaderDoc& reader, ReaderRef ref,
                                                const pdfw::ReaderValue& stream)
{
    std::vector<uint8_t> data;
    if (const auto located = reader.storedStream(ref.num, ref.gen, data)) {
        data.resize(static_cast<size_t>(located->length));
        if (reader.readOriginal(located->offset, data) == located->length) {
            if (reader.xrefReconstructed() && differ_past_blanks(data, library_data(stream)))
                return std::nullopt;
            return data;
        }
    }
    return library_data(stream);
}

// True when the stream's only filter is Flate without a predictor.
bool plain_flate(const pdfw::ReaderValue& dict)
{
    pdfw::ReaderValue filter = dict.dictLookupStored("Filter");
    if (filter.isArray() && filter.arrayLength() == 1)
        filter = filter.arrayItem(0);
    return (filter.isName("FlateDecode") || filter.isName("Fl")) &&
        dict.dictLookupStored("DecodeParms").isNull();
}

}  // namespace

bool pdfw_copy_names_page(const pdfw::ReaderDoc& reader, const pdfw::ReaderValue& value)
{
    if (!value.isRef())
        return false;
    const ReaderRef ref = value.ref();
    return reader.isPageObject(ref.num) ||
        is_page_tree_node(reader.fetchAsReaders(ref.num, ref.gen));
}

PdfwCopyWalk::PdfwCopyWalk(PdfwDoc* doc, const pdfw::ReaderDoc& reader, PdfwCopySource& source)
    : doc_(doc), reader_(reader), source_(source)
{
    renumber_ = [this](ReaderRef ref) { return map(ref); };
}

void PdfwCopyWalk::reach(int num)
{
    if (static_cast<size_t>(num) < source_.map.size())
        return;
    const size_t size =
        std::max(static_cast<size_t>(reader_.numObjects()), static_cast<size_t>(num) + 1);
    source_.map.resize(size, kCopyUnmapped);
    source_.page_held.resize(size, 0);
}

ReaderRef PdfwCopyWalk::map(ReaderRef ref)
{
    if (ref.num < 1)
        return ReaderRef::invalid();
    // Beyond the table: an object the reading library finds when it
    // repairs the file (as readers do), or none.
    if (ref.num >= reader_.numObjects() && reader_.fetchAsReaders(ref.num, ref.gen).isNull())
        return ReaderRef::invalid();
    reach(ref.num);
    const auto n = static_cast<size_t>(ref.num);
    int32_t& id = source_.map[n];
    if (id >= 1)
        return ReaderRef{id, 0};
    if (id == kCopyDropped)
        return ReaderRef::invalid();
    if (reader_.isPageObject(ref.num)) {
        // Another page: its copy, if it comes, takes this id.
        id = pdfw_obj_alloc_id(doc_);
        source_.page_held[n] = 1;
        return ReaderRef{id, 0};
    }
    pdfw::ReaderObject object = reader_.fetchAsReaders(ref.num, ref.gen);
    // Nothing to copy (a reference of another generation than the object's
    // among them): written as null, and the number stays free for a
    // reference that names the object.
    if (object.isNull())
        return ReaderRef::invalid();
    if (is_page_tree_node(object)) {
        id = kCopyDropped;
        return ReaderRef::invalid();
    }
    if (depth_ + 1 > kPdfwCopyMaxDepth)
        pdfw_report_error(doc_, PDFW_ERR_LIMIT, "references chained too deeply");
    id = pdfw_obj_alloc_id(doc_);
    const int32_t new_id = id;  // the map may grow while the list does
    pending_.push_back(Pending{ref, new_id, depth_ + 1, std::move(object)});
    return ReaderRef{new_id, 0};
}

int32_t PdfwCopyWalk::page_id(ReaderRef ref)
{
    if (ref.num < 1)
        pdfw_report_error(doc_, PDFW_ERR_LIMIT, "page object number");
    reach(ref.num);
    const auto n = static_cast<size_t>(ref.num);
    if (source_.page_held[n]) {
        source_.page_held[n] = 0;
        return source_.map[n];
    }
    const int32_t id = pdfw_obj_alloc_id(doc_);
    if (source_.map[n] == kCopyUnmapped)
        source_.map[n] = id;
    return id;
}

void PdfwCopyWalk::put(std::string& text, const pdfw::ReaderValue& value)
{
    pdfw_update_object_to_text(&reader_, doc_, value, text, PDFW_COPY_RENUMBER, 0, &renumber_);
}

void PdfwCopyWalk::drain()
{
    while (!pending_.empty()) {
        Pending next = std::move(pending_.back());
        pending_.pop_back();
        depth_ = next.depth;
        write(next);
    }
    depth_ = 0;
}

void PdfwCopyWalk::write(Pending& item)
{
    const int64_t number = int64_t{item.id} + doc_->object_base;
    pdfw_update_set_crypt_object(doc_, static_cast<int32_t>(number), 0);
    text_.clear();
    if (item.object.isStream()) {
        write_stream(item, number);
        return;
    }
    put(text_, item.object);
    pdfw_obj_begin(doc_, item.id);
    pdfw_out_puts(doc_, text_);
    pdfw_out_puts(doc_, "endobj ");
}

void PdfwCopyWalk::write_stream(Pending& item, int64_t number)
{
    std::optional<std::vector<uint8_t>> stored = stored_data(reader_, item.ref, item.object);
    if (!stored)
        pdfw_report_error(doc_, PDFW_ERR_LIMIT,
                          "object %d: readers differ on where its stream ends", item.ref.num);
    std::vector<uint8_t> data = std::move(*stored);
    // Data that stops short is kept: readers decode it the same way; data
    // cut or joined at the wrong place (a /Length the bytes do not match) is not.
    if (plain_flate(item.object) &&
        pdfw_inflate(data, [](std::string_view) {}) == PdfwInflateEnd::damaged)
        pdfw_report_error(doc_, PDFW_ERR_LIMIT, "object %d: its stream is damaged", item.ref.num);
    if (doc_->crypt)
        data = doc_->crypt->encrypt_string(doc_, static_cast<int32_t>(number), 0, data);
    const pdfw::ReaderValue& dict = item.object;
    const std::vector<bool> overridden = pdfw_update_overridden_entries(dict);
    if (pdfw_update_overrides_unknown(dict, overridden))
        pdfw_report_error(doc_, PDFW_ERR_LIMIT, "object %d gives a key twice among many entries",
                          item.ref.num);
    text_ += "<< ";
    for (int i = 0; i < dict.dictLength(); ++i) {
        const std::string_view key = dict.dictKey(i);
        if (key == "Length" || pdfw_update_overridden(overridden, i))
            continue;
        pdfw_update_put_name(text_, key);
        put(text_, dict.dictValue(i));
    }
    text_ += pdfw_sprintf(doc_, "/Length %ld >> stream\r\n", static_cast<int64_t>(data.size()));
    pdfw_obj_begin(doc_, item.id);
    pdfw_out_puts(doc_, text_);
    pdfw_out_write(doc_, data);
    pdfw_out_puts(doc_, "\rendstream endobj ");
}

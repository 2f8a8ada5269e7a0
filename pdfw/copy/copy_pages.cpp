// Copying pages of a source document into a new file: the source table, the
// walk over everything a page refers to, and writing the copied objects.
#include "pdfw/pdfw_copy.h"
#include "pdfw/core/output.h"
#include "pdfw/core/format.h"
#include "pdfw/core/pages.h"

#include "pdfw/copy/copy_state.h"
#include "pdfw/update/object_text.h"
#include "pdfw/update/resource_names.h"
#include "pdfw/reader/reader_doc.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

using pdfw::ReaderDoc;
using pdfw::ReaderObject;
using pdfw::ReaderValue;

// A filter name readers decode (with its abbreviation).
bool known_filter(const ReaderValue& name)
{
    static constexpr std::string_view kFilters[] = {"ASCIIHexDecode",
                                                    "AHx",
                                                    "ASCII85Decode",
                                                    "A85",
                                                    "LZWDecode",
                                                    "LZW",
                                                    "FlateDecode",
                                                    "Fl",
                                                    "RunLengthDecode",
                                                    "RL",
                                                    "CCITTFaxDecode",
                                                    "CCF",
                                                    "JBIG2Decode",
                                                    "DCTDecode",
                                                    "DCT",
                                                    "JPXDecode",
                                                    "Crypt"};
    return name.isName() &&
        std::find(std::begin(kFilters), std::end(kFilters), name.name()) != std::end(kFilters);
}

// True when a stream of the page's content names a filter readers do not
// know: they show nothing of it, and no checker can decode its copy.
bool content_filters_unknown(const ReaderDoc& reader, const ReaderValue& contents)
{
    const auto unknown = [&reader](const ReaderValue& ref) {
        if (!ref.isRef())
            return false;
        const ReaderObject stream = reader.fetchAsReaders(ref.ref().num, ref.ref().gen);
        const ReaderValue filter = stream.dictLookupStored("Filter");
        if (filter.isArray()) {
            for (int i = 0; i < filter.arrayLength(); ++i)
                if (!known_filter(filter.arrayItem(i)))
                    return true;
            return false;
        }
        return !filter.isNull() && !known_filter(filter);
    };
    if (!contents.isArray())
        return unknown(contents);
    for (int i = 0; i < contents.arrayLength(); ++i)
        if (unknown(contents.arrayItem(i)))
            return true;
    return false;
}

bool is_widget(const ReaderDoc& reader, const ReaderValue& annot)
{
    const ReaderObject dict =
        annot.isRef() ? reader.fetch(annot.ref().num, annot.ref().gen) : annot.copy();
    return dict.isDict() && dict.dictLookup("Subtype").isName("Widget");
}

// The page's annotations that the flags keep, as an array; empty when none
// is kept.
std::string annots_text(PdfwCopyWalk& walk, const ReaderValue& stored, unsigned flags)
{
    const bool forms = flags & PDFW_COPY_FORMS;
    const bool others = flags & PDFW_COPY_ANNOTATIONS;
    if (!forms && !others)
        return {};
    const ReaderObject array = stored.isRef()
        ? walk.reader().fetchAsReaders(stored.ref().num, stored.ref().gen)
        : stored.copy();
    if (!array.isArray())
        return {};
    std::string text = "[ ";
    bool any = false;
    for (int i = 0; i < array.arrayLength(); ++i) {
        const ReaderValue element = array.arrayItem(i);
        if (is_widget(walk.reader(), element) ? !forms : !others)
            continue;
        walk.put(text, element);
        any = true;
    }
    if (!any)
        return {};
    return text + "] ";
}

void put_entry(PdfwCopyWalk& walk, std::string& text, std::string_view key,
               const ReaderValue& value)
{
    pdfw_update_put_name(text, key);
    walk.put(text, value);
}

// What the page inherits for `which` from the node readers take it from.
ReaderObject inherited(const ReaderDoc& reader, int n, pdfw::InheritedEntry which)
{
    const pdfw::ReaderRef from = reader.pageInheritedFrom(n, which);
    if (from == pdfw::ReaderRef::invalid())
        return ReaderObject();
    const ReaderObject node = reader.fetchAsReaders(from.num, from.gen);
    return node.dictLookupStored(pdfw::kInheritedEntryKeys[static_cast<int>(which)]).copy();
}

// True when readers take `stored` for the page's own entry `which`; one they
// pass over (null, naming nothing, of another kind) counts as absent.
bool own_usable(const ReaderDoc& reader, pdfw::InheritedEntry which, const ReaderValue& stored)
{
    const ReaderObject value =
        stored.isRef() ? reader.fetchAsReaders(stored.ref().num, stored.ref().gen) : stored.copy();
    return pdfw::inheritedEntryUsable(which, value);
}

// The page's own entry for `which` as stored; null when it has none that
// readers take.
ReaderObject own_entry(const ReaderDoc& reader, const ReaderValue& page, pdfw::InheritedEntry which)
{
    ReaderObject own =
        page.dictLookupStored(pdfw::kInheritedEntryKeys[static_cast<int>(which)]).copy();
    return own_usable(reader, which, own) ? std::move(own) : ReaderObject();
}

// The resources page n uses, its own or inherited, as stored.
ReaderObject resources_of(const ReaderDoc& reader, int n, const ReaderValue& page)
{
    ReaderObject own = own_entry(reader, page, pdfw::InheritedEntry::Resources);
    return own.isNull() ? inherited(reader, n, pdfw::InheritedEntry::Resources) : std::move(own);
}

// Why the copy refuses the resources `stored` that a page uses, or
// null: the resources, a category of them or a resource named in one is a
// page or a page-tree node (the copy would write null there, or another
// page, and the font or image it stands for would be lost), or a category
// gives a name twice that readers draw with different resources for (the
// copy writes the name once).
const char* resources_refused(const ReaderDoc& reader, const ReaderValue& stored)
{
    const auto resolved = [&reader](const ReaderValue& value) {
        return value.isRef() ? reader.fetchAsReaders(value.ref().num, value.ref().gen)
                             : value.copy();
    };
    constexpr const char* kNamesPage = "its resources name a page or a page-tree node";
    if (pdfw_copy_names_page(reader, stored))
        return kNamesPage;
    const ReaderObject resources = resolved(stored);
    for (int i = 0; i < resources.dictLength(); ++i) {
        const ReaderValue category = resources.dictValue(i);
        if (pdfw_copy_names_page(reader, category))
            return kNamesPage;
        const ReaderObject named = resolved(category);
        for (int k = 0; k < named.dictLength(); ++k)
            if (pdfw_copy_names_page(reader, named.dictValue(k)))
                return kNamesPage;
        if (pdfw_update_resource_names_differ(reader, resources.dictKey(i), named, true))
            return "readers draw with different resources of one name";
    }
    return nullptr;
}

// The text of page n's dictionary `page`, without its /Parent nor the
// entries of a page-tree node (a page has no kids); a key given twice is
// written once, as readers take it, and refused where readers differ on
// which entry counts.
std::string page_text(PdfwDoc* doc, PdfwCopyWalk& walk, int n, const ReaderValue& page,
                      unsigned flags)
{
    using pdfw::InheritedEntry;
    std::string text = "<< ";
    const std::vector<bool> overridden = pdfw_update_overridden_entries(page);
    if (pdfw_update_overrides_unknown(page, overridden))
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page %d gives a key twice among many entries", n);
    std::array<bool, pdfw::kInheritedEntries> own{};
    for (int i = 0; i < page.dictLength(); ++i) {
        const std::string_view key = page.dictKey(i);
        const ReaderValue value = page.dictValue(i);
        if (key == "Parent" || key == "Kids" || key == "Count" ||
            pdfw_update_overridden(overridden, i))
            continue;
        // An inheritable entry readers pass over gives way to the inherited
        // value (written below with those the page lacks).
        if (const auto which = pdfw::inheritedEntryOf(key)) {
            if (!own_usable(walk.reader(), *which, value))
                continue;
            own[static_cast<size_t>(*which)] = true;
        }
        if (key == "B" && !(flags & PDFW_COPY_THREADS))
            continue;
        if (key == "Annots") {
            const std::string kept = annots_text(walk, value, flags);
            if (!kept.empty())
                text += "/Annots " + kept;
            continue;
        }
        put_entry(walk, text, key, value);
    }
    const ReaderDoc& reader = walk.reader();
    for (int k = 0; k < pdfw::kInheritedEntries; ++k) {
        const char* key = pdfw::kInheritedEntryKeys[k];
        const auto which = static_cast<InheritedEntry>(k);
        if (own[static_cast<size_t>(k)])
            continue;
        ReaderObject value = inherited(reader, n, which);
        if (value.isNull() && which == InheritedEntry::MediaBox) {
            // Without a media box anywhere: the crop box, else the reading
            // library's default.
            value = own_entry(reader, page, InheritedEntry::CropBox);
            if (value.isNull())
                value = inherited(walk.reader(), n, InheritedEntry::CropBox);
            if (value.isNull()) {
                text += "/MediaBox [ 0 0 612 792 ] ";
                continue;
            }
        }
        if (!value.isNull())
            put_entry(walk, text, key, value);
    }
    return text;
}

int copy_page(PdfwDoc* doc, const ReaderDoc& reader, int n)
{
    pdfw_copy_check_new_file(doc, "pdfw_copy_page");
    PdfwCopySource& source = pdfw_copy_current(doc);
    if (!reader.isOk() || n < 1 || n > reader.pageCount())
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "page %d", n);
    // Found first: the nodes on the way to the page are checked.
    const pdfw::ReaderRef ref = reader.pageRef(n);
    // Which pages the file has is not settled: copies of its pages one by one
    // would make a file of other pages than readers show.
    if (reader.pageTreeDisagrees())
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "the page tree disagrees with its page count");
    const ReaderObject page = reader.fetch(ref.num, ref.gen);
    if (!page.isDict())
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page %d cannot be read", n);
    if (reader.contentsUnreadable(page.dictLookupStored("Contents")))
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page %d: its content cannot be read", n);
    if (content_filters_unknown(reader, page.dictLookupStored("Contents")))
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page %d: its content has a filter readers lack", n);
    if (const char* refused = resources_refused(reader, resources_of(reader, n, page)))
        pdfw_report_error(doc, PDFW_ERR_LIMIT, "page %d: %s", n, refused);
    if (reader.readersShowOtherPage(n))
        pdfw_report_error(doc, PDFW_ERR_LIMIT,
                          "page %d: the linearization data names other pages than the tree", n);
    const auto version = static_cast<int32_t>(reader.pdfVersion() * 10 + 0.5);
    if (version > doc->compatibility && version <= 20)
        doc->compatibility = version;

    return pdfw_copy_guarded(doc, [&] {
        PdfwCopyWalk walk(doc, reader, source);
        const int32_t id = walk.page_id(ref);
        const int64_t number = int64_t{id} + doc->object_base;
        pdfw_update_set_crypt_object(doc, static_cast<int32_t>(number), 0);
        std::string body = page_text(doc, walk, n, page, pdfw_copy_state(doc).flags);

        doc->page_count += 1;
        const auto slot = static_cast<size_t>(doc->page_count);
        pdfw_table_reach(doc->page_ids, slot, kPdfwNoPageId);
        doc->page_ids[slot] = id;
        const int32_t parent = pdfw_page_tree_count_page(doc);
        PdfwPageObject kept;
        kept.number = number;
        kept.text = pdfw_sprintf(doc, "%ld 0 obj ", number);
        kept.text += pdfw_sprintf(doc, "<< /Parent %ld 0 R ", int64_t{parent} + doc->object_base);
        kept.text.append(body, 3);
        kept.text += ">> endobj ";
        doc->page_objects.push_back(std::move(kept));

        walk.drain();
        if (doc->flush_mode & 1)
            pdfw_out_flush(doc);
        return 1;
    });
}

}  // namespace

int pdfw_copy_register_source(PdfwDoc* doc, const char* name, int force_new)
{
    return pdfw_guard(doc, -1, -1, [&] {
        if (name == nullptr)
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "no source name");
        PdfwCopyState& st = pdfw_copy_state(doc);
        if (force_new != 1) {
            for (size_t i = 0; i < st.sources.size(); ++i)
                if (st.sources[i].name == name)
                    return static_cast<int>(i + 1);
        }
        if (st.sources.size() >= static_cast<size_t>(INT32_MAX - 1))
            pdfw_report_error(doc, PDFW_ERR_LIMIT, "sources");
        st.sources.push_back(PdfwCopySource{name, {}, {}});
        return static_cast<int>(st.sources.size());
    });
}

int pdfw_copy_set_source(PdfwDoc* doc, int index)
{
    return pdfw_guard(doc, -1, -1, [&] {
        PdfwCopyState& st = pdfw_copy_state(doc);
        if (index < 1 || static_cast<size_t>(index) > st.sources.size())
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "source %d", index);
        st.current = index;
        return 1;
    });
}

int pdfw_copy_current_source(PdfwDoc* doc)
{
    return pdfw_guard(doc, 0, 0, [&] { return doc->copy ? doc->copy->current : 0; });
}

int pdfw_copy_set_flags(PdfwDoc* doc, unsigned flags, int on)
{
    return pdfw_guard(doc, 0, 0, [&] {
        PdfwCopyState& st = pdfw_copy_state(doc);
        st.flags = on ? st.flags | flags : st.flags & ~flags;
        return 1;
    });
}

unsigned pdfw_copy_flags(PdfwDoc* doc)
{
    return pdfw_guard(doc, 0u, 0u, [&] { return doc->copy ? doc->copy->flags : 0u; });
}

int pdfw_copy_page(PdfwDoc* doc, const pdfw::ReaderDoc* reader, int page)
{
    return pdfw_guard(doc, -1, 0, [&] {
        if (reader == nullptr)
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "no source document");
        return copy_page(doc, *reader, page);
    });
}

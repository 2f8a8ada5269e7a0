// XMP metadata of an update: the packet of the file's /Metadata stream read
// and written with libxml2, the mirrored properties set, and the new stream.
#include "pdfw/pdfw_unicode.h"
#include "pdfw/update/update_state.h"
#include "pdfw/update/update_xmp.h"
#include "pdfw/core/output.h"
#include "pdfw/core/document_info.h"
#include "pdfw/core/format.h"
#include "pdfw/core/strings.h"

#include "pdfw/reader/reader_stream.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr const char* kRdfNs = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr const char* kDcNs = "http://purl.org/dc/elements/1.1/";
constexpr const char* kPdfNs = "http://ns.adobe.com/pdf/1.3/";
constexpr const char* kXmpNs = "http://ns.adobe.com/xap/1.0/";

// How a property holds its text.
enum class Form { Simple, LangAlt, Seq };

struct Property {
    const char* ns;
    const char* prefix;  // used when the packet declares no prefix for ns
    const char* name;
    Form form;
};

// In the order of PdfwXmpTexts.
constexpr Property kMirrored[6] = {
    {kDcNs, "dc", "title", Form::LangAlt},        {kDcNs, "dc", "creator", Form::Seq},
    {kDcNs, "dc", "description", Form::LangAlt},  {kPdfNs, "pdf", "Keywords", Form::Simple},
    {kXmpNs, "xmp", "CreatorTool", Form::Simple}, {kPdfNs, "pdf", "Producer", Form::Simple},
};
constexpr Property kDates[2] = {{kXmpNs, "xmp", "ModifyDate", Form::Simple},
                                {kXmpNs, "xmp", "MetadataDate", Form::Simple}};

// A packet with nothing in it, made into a new one by the edit.
constexpr std::string_view kEmptyPacket =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\"/></rdf:RDF></x:xmpmeta>\n"
    "<?xpacket end=\"w\"?>";

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
const char* C(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct CtxtFree {
    void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};
struct BufferFree {
    void operator()(xmlBuffer* b) const { xmlBufferFree(b); }
};
struct TextFree {
    void operator()(xmlChar* s) const { xmlFree(s); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;
using TextPtr = std::unique_ptr<xmlChar, TextFree>;

template <class T>
T* made(T* p)
{
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void init_library()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// `text` without the characters XML does not allow (control characters
// other than tab, line feed and carriage return, U+FFFE, U+FFFF); absent
// when it is not well-formed UTF-8.
std::optional<std::string> xml_text_from_utf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t at = i;
        const std::optional<uint32_t> cp = pdfw_utf8_next(text, i);
        if (!cp)
            return std::nullopt;
        const bool allowed = *cp >= 0x20 ? *cp != 0xFFFE && *cp != 0xFFFF
                                         : *cp == 0x09 || *cp == 0x0A || *cp == 0x0D;
        if (allowed)
            out.append(text.substr(at, i - at));
    }
    return out;
}

DocPtr parse(std::span<const uint8_t> bytes)
{
    if (bytes.empty() || bytes.size() > kPdfwMaxXmpPacket)
        return nullptr;
    init_library();
    std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlNewParserCtxt());
    if (!ctxt)
        throw std::bad_alloc();
    // No network, no entity substitution, nothing printed.
    DocPtr doc(xmlCtxtReadMemory(ctxt.get(), reinterpret_cast<const char*>(bytes.data()),
                                 static_cast<int>(bytes.size()), nullptr, nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    // XMP allows no document type declaration, and every prefix must be bound.
    if (doc && (doc->intSubset != nullptr || doc->extSubset != nullptr || !ctxt->nsWellFormed))
        doc.reset();
    return doc;
}

bool is_element(const xmlNode* n, const char* ns, const char* name)
{
    return n != nullptr && n->type == XML_ELEMENT_NODE && n->ns != nullptr &&
        n->ns->href != nullptr && xmlStrEqual(n->ns->href, X(ns)) && xmlStrEqual(n->name, X(name));
}

// The first rdf:RDF element in document order (depth first, no recursion).
xmlNode* find_rdf(xmlDoc* doc)
{
    std::vector<xmlNode*> stack;
    auto push_children = [&stack](xmlNode* first) {
        const size_t at = stack.size();
        for (xmlNode* n = first; n != nullptr; n = n->next)
            if (n->type == XML_ELEMENT_NODE)
                stack.push_back(n);
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(at), stack.end());
    };
    push_children(doc->children);
    while (!stack.empty()) {
        xmlNode* n = stack.back();
        stack.pop_back();
        if (is_element(n, kRdfNs, "RDF"))
            return n;
        push_children(n->children);
    }
    return nullptr;
}

std::vector<xmlNode*> descriptions(xmlNode* rdf)
{
    std::vector<xmlNode*> out;
    for (xmlNode* n = rdf->children; n != nullptr; n = n->next)
        if (is_element(n, kRdfNs, "Description"))
            out.push_back(n);
    return out;
}

// A namespace of `href` usable at `node`: one in scope, or a new
// declaration on `node` under a prefix not yet taken there.
xmlNs* namespace_at(xmlDoc* doc, xmlNode* node, const char* href, const char* prefix)
{
    // Reuses any namespace with this URI already in scope, whatever its prefix. Otherwise it tries
    // the suggested prefix and then numbered variants until one is free at the node. For example,
    // if "dc" is bound elsewhere it tries "dc1", then "dc2", and so on, and declares the namespace
    // on the node itself.
    if (xmlNs* ns = xmlSearchNsByHref(doc, node, X(href)))
        return ns;
    std::string p = prefix;
    for (int k = 1; xmlSearchNs(doc, node, X(p.c_str())) != nullptr; ++k)
        p = prefix + std::to_string(k);
    return made(xmlNewNs(node, X(href), X(p.c_str())));
}

// This returns all descendant text joined together. A missing result becomes an empty string.
std::string content_of(const xmlNode* n)
{
    TextPtr text(xmlNodeGetContent(n));
    return text ? std::string(C(text.get())) : std::string();
}

bool has_element_child(const xmlNode* n)
{
    for (const xmlNode* k = n->children; k != nullptr; k = k->next)
        if (k->type == XML_ELEMENT_NODE)
            return true;
    return false;
}

// The only element child of `n`, or null.
const xmlNode* only_element(const xmlNode* n)
{
    const xmlNode* found = nullptr;
    for (const xmlNode* k = n->children; k != nullptr; k = k->next) {
        if (k->type != XML_ELEMENT_NODE)
            continue;
        if (found != nullptr)
            return nullptr;
        found = k;
    }
    return found;
}

// Whether the property element already holds `text` in the form we write.
bool element_holds(const xmlNode* e, const Property& p, const std::string& text)
{
    // Any attribute on the property element means it is not in the form written here, so it gets
    // rewritten. The language check uses the xml:lang in scope at rdf:li.
    if (e->properties != nullptr)
        return false;
    if (p.form == Form::Simple)
        return !has_element_child(e) && content_of(e) == text;
    const xmlNode* array = only_element(e);
    if (!is_element(array, kRdfNs, p.form == Form::LangAlt ? "Alt" : "Seq"))
        return false;
    const xmlNode* li = only_element(array);
    if (!is_element(li, kRdfNs, "li") || has_element_child(li))
        return false;
    if (p.form == Form::LangAlt) {
        TextPtr lang(xmlNodeGetLang(li));
        if (!lang || !xmlStrEqual(lang.get(), X("x-default")))
            return false;
    }
    return content_of(li) == text;
}

// The element comes back detached; the caller links it into the tree.
xmlNode* new_text_element(xmlDoc* doc, xmlNs* ns, const char* name, const std::string& text)
{
    xmlNode* e = made(xmlNewDocNode(doc, ns, X(name), nullptr));
    xmlAddChild(e, made(xmlNewDocText(doc, X(text.c_str()))));
    return e;
}

// The property element holding `text`, namespaces looked up at `where`.
xmlNode* new_property(xmlDoc* doc, xmlNode* where, const Property& p, const std::string& text)
{
    // Namespaces are resolved at `where` because the new element goes under it. Any new
    // declaration is added there. The array forms nest as property, then rdf:Alt or rdf:Seq, then
    // a single rdf:li, with xml:lang "x-default" for LangAlt.
    xmlNs* ns = namespace_at(doc, where, p.ns, p.prefix);
    if (p.form == Form::Simple)
        return new_text_element(doc, ns, p.name, text);
    xmlNs* rdf = namespace_at(doc, where, kRdfNs, "rdf");
    xmlNode* e = made(xmlNewDocNode(doc, ns, X(p.name), nullptr));
    xmlNode* array =
        made(xmlNewDocNode(doc, rdf, X(p.form == Form::LangAlt ? "Alt" : "Seq"), nullptr));
    xmlAddChild(e, array);
    xmlNode* li = new_text_element(doc, rdf, "li", text);
    xmlAddChild(array, li);
    if (p.form == Form::LangAlt)
        xmlNodeSetLang(li, X("x-default"));
    return e;
}

// Where a property is written: as an attribute or an element of a description.
struct Occurrence {
    // Exactly one of attribute and element is set, according to how the property was written.
    xmlNode* description = nullptr;
    xmlAttr* attribute = nullptr;
    xmlNode* element = nullptr;
};

// Each description is scanned in order, attributes first and then element children. Unqualified
// attributes are never matched, and nested descriptions are not searched.
std::vector<Occurrence> occurrences(const std::vector<xmlNode*>& descs, const Property& p)
{
    std::vector<Occurrence> out;
    for (xmlNode* d : descs) {
        for (xmlAttr* a = d->properties; a != nullptr; a = a->next)
            if (a->ns != nullptr && xmlStrEqual(a->ns->href, X(p.ns)) &&
                xmlStrEqual(a->name, X(p.name)))
                out.push_back({d, a, nullptr});
        for (xmlNode* k = d->children; k != nullptr; k = k->next)
            if (is_element(k, p.ns, p.name))
                out.push_back({d, nullptr, k});
    }
    return out;
}

// The description new properties of `ns` go to: one that declares ns
// itself, else the first, else a new one.
xmlNode* home_for(xmlDoc* doc, xmlNode* rdf, std::vector<xmlNode*>& descs, const char* ns)
{
    // The first choice is a description that declares the namespace itself, so the new element
    // uses that prefix. If there is no description at all, a new one with an empty rdf:about is
    // created and added to `descs`, so later properties find it.
    for (xmlNode* d : descs)
        for (xmlNs* n = d->nsDef; n != nullptr; n = n->next)
            if (n->href != nullptr && xmlStrEqual(n->href, X(ns)))
                return d;
    if (!descs.empty())
        return descs.front();
    xmlNs* rdf_ns = namespace_at(doc, rdf, kRdfNs, "rdf");
    xmlNode* d = made(xmlNewChild(rdf, rdf_ns, X("Description"), nullptr));
    made(xmlNewNsProp(d, rdf_ns, X("about"), X("")));
    descs.push_back(d);
    return d;
}

// After this call the occurrence's pointers refer to freed nodes.
void remove_occurrence(const Occurrence& o)
{
    if (o.attribute != nullptr) {
        xmlRemoveProp(o.attribute);
    } else {
        xmlUnlinkNode(o.element);
        xmlFreeNode(o.element);
    }
}

// Sets property p to `text`; false when it already held it alone.
bool set_property(xmlDoc* doc, xmlNode* rdf, std::vector<xmlNode*>& descs, const Property& p,
                  const std::string& text, bool compare)
{
    // The unchanged check applies only to a single occurrence. Duplicates are always collapsed
    // into one, and `compare` false forces a rewrite, as with the dates.
    std::vector<Occurrence> found = occurrences(descs, p);
    if (compare && found.size() == 1) {
        const Occurrence& o = found.front();
        if (o.element != nullptr && element_holds(o.element, p, text))
            return false;
        if (o.attribute != nullptr && p.form == Form::Simple) {
            TextPtr value(xmlNodeGetContent(reinterpret_cast<xmlNode*>(o.attribute)));
            if (value && text == C(value.get()))
                return false;
        }
    }
    if (found.empty()) {
        xmlNode* home = home_for(doc, rdf, descs, p.ns);
        xmlAddChild(home, new_property(doc, home, p, text));
        return true;
    }
    // The first occurrence takes the value in place; the others go.
    const Occurrence& first = found.front();
    // A simple value kept as an attribute is updated in place, keeping its namespace.
    if (first.attribute != nullptr && p.form == Form::Simple) {
        const std::string name(C(first.attribute->name));
        made(
            xmlSetNsProp(first.description, first.attribute->ns, X(name.c_str()), X(text.c_str())));
    } else if (first.attribute != nullptr) {
        xmlNode* e = new_property(doc, first.description, p, text);
        xmlRemoveProp(first.attribute);
        xmlAddChild(first.description, e);
    } else {
        // The new element is linked before the old one is freed, so the property keeps its place
        // among its siblings.
        xmlNode* e = new_property(doc, first.description, p, text);
        xmlAddPrevSibling(first.element, e);
        remove_occurrence(first);
    }
    // Every occurrence is a distinct attribute or direct child of a description, so removing the
    // first does not free any of these.
    for (size_t i = 1; i < found.size(); ++i)
        remove_occurrence(found[i]);
    return true;
}

// The XML declaration is omitted, while the xpacket processing instructions, being document
// children, are written back. A negative result from the save is reported as bad_alloc.
std::string serialize(xmlDoc* doc)
{
    std::unique_ptr<xmlBuffer, BufferFree> buffer(made(xmlBufferCreate()));
    xmlSaveCtxt* save = made(xmlSaveToBuffer(buffer.get(), "UTF-8", XML_SAVE_NO_DECL));
    const long written = xmlSaveDoc(save, doc);
    xmlSaveClose(save);
    if (written < 0)
        throw std::bad_alloc();
    return std::string(C(xmlBufferContent(buffer.get())),
                       static_cast<size_t>(xmlBufferLength(buffer.get())));
}

// With `dates_always` the dates are set even when no text changed.
PdfwXmpEdit edit(std::span<const uint8_t> packet, const PdfwXmpTexts& texts, std::string_view date,
                 bool dates_always = false)
{
    // An empty optional in `texts` leaves its property untouched. The dates are rewritten, without
    // comparison, only after a text change or when forced. `packet` is filled only when `changed`
    // is true.
    PdfwXmpEdit result;
    DocPtr doc = parse(packet);
    if (!doc)
        return result;
    xmlNode* rdf = find_rdf(doc.get());
    if (rdf == nullptr)
        return result;
    result.readable = true;
    std::vector<xmlNode*> descs = descriptions(rdf);
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i] && set_property(doc.get(), rdf, descs, kMirrored[i], *texts[i], true))
            result.changed = true;
    if (!result.changed && !dates_always)
        return result;
    result.changed = true;
    const std::string when(date);
    for (const Property& p : kDates)
        set_property(doc.get(), rdf, descs, p, when, false);
    result.packet = serialize(doc.get());
    return result;
}

// This gives a view of the string's bytes without copying, so the string must outlive the span.
std::span<const uint8_t> bytes_of(std::string_view s)
{
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// The packet of the file's metadata stream: decrypted and decoded, or, in an
// encrypted file, the bytes as stored when a writer left them in the clear.
std::optional<PdfwXmpEdit> edit_file_packet(const pdfw::ReaderDoc& reader,
                                            const pdfw::ReaderValue& stream,
                                            const PdfwXmpTexts& texts, std::string_view date)
{
    // The decoded stream, capped at the maximum packet size, is tried first. The stored bytes are
    // a fallback only in an encrypted file with no /Filter. The result is absent when neither
    // yields a parseable packet with rdf:RDF.
    std::vector<uint8_t> bytes;
    if (pdfw::readDecodedStream(stream, bytes, kPdfwMaxXmpPacket)) {
        PdfwXmpEdit e = edit(bytes, texts, date);
        if (e.readable)
            return e;
    }
    if (reader.isEncrypted() && !stream.dictHas("Filter") &&
        pdfw::readStoredStream(stream, bytes, kPdfwMaxXmpPacket)) {
        PdfwXmpEdit e = edit(bytes, texts, date);
        if (e.readable)
            return e;
    }
    return std::nullopt;
}

}  // namespace

PdfwXmpEdit pdfw_xmp_edit(std::span<const uint8_t> packet, const PdfwXmpTexts& texts,
                          std::string_view date)
{
    return edit(packet, texts, date);
}

// The empty template is parsed, and dates are forced, so a packet is always produced. Properties
// whose text is absent are not written.
std::string pdfw_xmp_new_packet(const PdfwXmpTexts& texts, std::string_view date)
{
    return edit(bytes_of(kEmptyPacket), texts, date, true).packet;
}

std::string pdfw_xmp_date_text(std::time_t when)
{
    // From the information date "D:YYYYMMDDHHmmSS+HH'mm'".
    const std::string d = pdfw_info_date_text(when);
    // The offsets pick fields from "D:YYYYMMDDHHmmSS+HH'mm'": 2 is the year, 6 the month, 8 the
    // day, 10 to 14 the time, 16 the sign and hours, and 20 the minutes. The result has the form
    // "YYYY-MM-DDTHH:mm:SS+HH:mm".
    return d.substr(2, 4) + '-' + d.substr(6, 2) + '-' + d.substr(8, 2) + 'T' + d.substr(10, 2) +
        ':' + d.substr(12, 2) + ':' + d.substr(14, 2) + d.substr(16, 3) + ':' + d.substr(20, 2);
}

void pdfw_update_prepare_xmp(PdfwDoc* doc, std::time_t now)
{
    PdfwUpdateState& st = *doc->update;
    // Any packet prepared by an earlier call is dropped first, so each close starts clean.
    st.xmp.packet.reset();
    if (!st.xmp.set || st.light || !st.catalog.isDict())
        return;
    // /Metadata must be an indirect reference to a stream; anything else means no XMP is written.
    const pdfw::ReaderValue ref = st.catalog.dictLookupStored("Metadata");
    if (!ref.isRef())
        return;
    const pdfw::ReaderObject stream = st.reader->fetch(ref.ref().num, ref.ref().gen);
    if (!stream.isStream())
        return;
    const std::string date = pdfw_xmp_date_text(now);
    if (std::optional<PdfwXmpEdit> e = edit_file_packet(*st.reader, stream, st.xmp.texts, date)) {
        // A readable packet that needs no change leaves no packet, so nothing is written.
        if (e->changed)
            st.xmp.packet = std::move(e->packet);
        return;
    }
    // A packet that cannot be read is replaced by one holding the new texts.
    st.xmp.packet = pdfw_xmp_new_packet(st.xmp.texts, date);
}

int32_t pdfw_update_write_xmp(PdfwDoc* doc)
{
    PdfwUpdateState& st = *doc->update;
    if (!st.xmp.packet)
        return 0;
    // The object number is the id plus object_base, and the body is encrypted for that id with
    // generation 0. The offset is recorded before the object is output. /Length is the size of the
    // encrypted body.
    const int32_t id = pdfw_obj_alloc_id(doc);
    const std::vector<uint8_t> body = pdfw_crypt_string(doc, id, 0, bytes_of(*st.xmp.packet));
    doc->obj_offsets[static_cast<size_t>(id)] = pdfw_out_tell(doc);
    std::string text =
        pdfw_sprintf(doc, "%ld 0 obj <</Type /Metadata /Subtype /XML /Length %ld >>",
                     int64_t{id} + doc->object_base, static_cast<int64_t>(body.size()));
    text += kPdfwStreamKeyword;
    pdfw_out_puts(doc, text);
    pdfw_out_write(doc, body);
    pdfw_out_puts(doc, "\rendstream endobj ");
    // The id is returned so the catalog's /Metadata can refer to the new object.
    return id;
}

int pdfw_update_set_xmp_info(PdfwDoc* doc, const PdfwXmpInfo* info)
{
    return pdfw_guard(doc, -1, 0, [&] {
        pdfw_scope_check(doc, PDFW_STATE_DOCUMENT | PDFW_STATE_PAGE, "pdfw_update_set_xmp_info");
        if (!doc->update)
            return 0;
        if (info == nullptr)
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "no texts");
        // This array follows the order of kMirrored: author maps to dc:creator, subject to
        // dc:description and creator to xmp:CreatorTool.
        const PdfwXmpText* given[6] = {&info->title,    &info->author,  &info->subject,
                                       &info->keywords, &info->creator, &info->producer};
        PdfwXmpTexts texts;
        for (size_t i = 0; i < texts.size(); ++i) {
            const PdfwXmpText& t = *given[i];
            // A null text of length zero means the property is left as it is. A null text with a
            // nonzero length is an argument error.
            if (t.text == nullptr) {
                if (t.length != 0)
                    pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "text %d", static_cast<int>(i));
                continue;
            }
            // Every text is checked into a local array first. Only the later loop stores them, so
            // texts given by an earlier call survive unless replaced here. An empty string is a
            // real value and sets the property to empty.
            std::optional<std::string> kept =
                xml_text_from_utf8(std::string_view(t.text, t.length));
            if (!kept)
                pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "text %d is not UTF-8",
                                  static_cast<int>(i));
            texts[i] = std::move(kept);
        }
        PdfwXmpState& xmp = doc->update->xmp;
        for (size_t i = 0; i < texts.size(); ++i)
            if (texts[i])
                xmp.texts[i] = std::move(texts[i]);
        xmp.set = true;
        return 1;
    });
}

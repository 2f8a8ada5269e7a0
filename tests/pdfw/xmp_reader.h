// A test-only XMP reader over libxml2: the value of a property as a viewer
// reads it, wherever and in whichever form the packet holds it.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace xmp_test {

inline constexpr const char* kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr const char* kDc = "http://purl.org/dc/elements/1.1/";
inline constexpr const char* kPdf = "http://ns.adobe.com/pdf/1.3/";
inline constexpr const char* kXmp = "http://ns.adobe.com/xap/1.0/";
inline constexpr const char* kXmpMM = "http://ns.adobe.com/xap/1.0/mm/";

class Packet {
public:
    explicit Packet(const std::string& bytes)
        : doc_(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
               xmlFreeDoc)
    { }
    bool WellFormed() const { return doc_ != nullptr; }

    // Every value of the property (ns, name) in the rdf:Description
    // elements: an attribute's text, a simple element's text, or the items
    // of its rdf:Alt, rdf:Seq or rdf:Bag (an Alt gives its x-default item).
    std::vector<std::string> Values(const char* ns, const char* name) const
    {
        std::vector<std::string> out;
        if (!doc_)
            return out;
        Walk(xmlDocGetRootElement(doc_.get()), ns, name, out);
        return out;
    }
    // The property's single value; absent when it has none or several.
    std::optional<std::string> Value(const char* ns, const char* name) const
    {
        std::vector<std::string> all = Values(ns, name);
        if (all.size() != 1)
            return std::nullopt;
        return all.front();
    }
    // Processing instructions at the document level, "target data".
    std::vector<std::string> Instructions() const
    {
        std::vector<std::string> out;
        for (xmlNode* n = doc_ ? doc_->children : nullptr; n; n = n->next)
            if (n->type == XML_PI_NODE)
                out.push_back(Text(n->name) + " " + Content(n));
        return out;
    }
    // Namespace URI of a prefix declared anywhere (the first found).
    std::optional<std::string> PrefixUri(const char* prefix) const
    {
        std::vector<xmlNode*> stack{doc_ ? xmlDocGetRootElement(doc_.get()) : nullptr};
        while (!stack.empty()) {
            xmlNode* n = stack.back();
            stack.pop_back();
            if (!n)
                continue;
            for (xmlNs* d = n->nsDef; d; d = d->next)
                if (d->prefix && Text(d->prefix) == prefix)
                    return Text(d->href);
            for (xmlNode* k = n->children; k; k = k->next)
                if (k->type == XML_ELEMENT_NODE)
                    stack.push_back(k);
        }
        return std::nullopt;
    }

private:
    static std::string Text(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }
    static std::string Content(const xmlNode* n)
    {
        xmlChar* c = xmlNodeGetContent(n);
        std::string s = Text(c);
        xmlFree(c);
        return s;
    }
    static bool Is(const xmlNode* n, const char* ns, const char* name)
    {
        return n && n->type == XML_ELEMENT_NODE && n->ns && Text(n->ns->href) == ns &&
            Text(n->name) == name;
    }
    static void Walk(xmlNode* n, const char* ns, const char* name, std::vector<std::string>& out)
    {
        for (; n; n = n->next) {
            if (Is(n, kRdf, "Description")) {
                for (xmlAttr* a = n->properties; a; a = a->next)
                    if (a->ns && Text(a->ns->href) == ns && Text(a->name) == name)
                        out.push_back(Content(reinterpret_cast<xmlNode*>(a)));
                for (xmlNode* p = n->children; p; p = p->next)
                    if (Is(p, ns, name))
                        PropertyValues(p, out);
            }
            Walk(n->children, ns, name, out);
        }
    }
    static void PropertyValues(xmlNode* p, std::vector<std::string>& out)
    {
        for (xmlNode* array = p->children; array; array = array->next) {
            if (array->type != XML_ELEMENT_NODE)
                continue;
            for (xmlNode* li = array->children; li; li = li->next) {
                if (!Is(li, kRdf, "li"))
                    continue;
                if (Is(array, kRdf, "Alt")) {
                    xmlChar* lang = xmlNodeGetLang(li);
                    bool fallback = lang && Text(lang) == "x-default";
                    xmlFree(lang);
                    if (!fallback)
                        continue;
                }
                out.push_back(Content(li));
            }
            return;
        }
        out.push_back(Content(p));
    }

    std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc_;
};

}  // namespace xmp_test

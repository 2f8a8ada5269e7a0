/*
 * Turns the link kind, target and page of a stamp element into a checked StampLinkRequest and
 * passes it to the writer. stamp_prepare_link keeps pages in range, escapes URIs and cleans file
 * names. stamp_add_element_link then sets a solid border of width 0 and chooses the writer's link
 * call by kind, reporting 1 for a link added, 0 for none and -1 for a refusal.
 */
#include "stamp/element_link.h"

#include <algorithm>

#include "pdfw/pdfw.h"
#include "stamp/stamp.h"

namespace {

// A count of 0 or less is treated as 1; page 7 of 5 becomes 5, and page 0 becomes 1.
std::int32_t ClampPage(std::int32_t page, std::int32_t page_count)
{
    const std::int32_t last = std::max<std::int32_t>(page_count, 1);
    return std::clamp<std::int32_t>(page, 1, last);
}

// Bytes 0x21 to 0x7E are kept as they are, '%' among them; every other byte becomes '%' plus two
// uppercase hex digits: a space gives %20, and byte 0xE9 gives %E9.
std::string UriText(const std::string& target)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : target) {
        const auto c = static_cast<unsigned char>(ch);
        if (c > 0x20 && c < 0x7F) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

// Drops bytes 0x00 to 0x1F and 0x7F, turns '\\' into '/' and keeps bytes of 0x80 and above.
std::string FileNameText(const std::string& target)
{
    std::string out;
    for (char ch : target) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F)
            continue;
        out.push_back(ch == '\\' ? '/' : ch);
    }
    return out;
}

}  // namespace

std::optional<StampLinkRequest> stamp_prepare_link(std::int32_t kind, const char* target,
                                                   std::int32_t page, std::int32_t page_count)
{
    StampLinkRequest r;
    r.kind = kind;
    const std::string given = target != nullptr ? std::string(target) : std::string();
    switch (kind) {
    case kStampLinkUri:
        r.target = UriText(given);
        break;
    case kStampLinkPage:
        r.page = ClampPage(page, page_count);
        // A page link needs no target, so it returns before the empty-target check.
        return r;
    case kStampLinkLaunch:
        r.target = FileNameText(given);
        break;
    case kStampLinkOtherPdf:
        r.target = FileNameText(given);
        r.page = ClampPage(page, page_count);
        break;
    default:
        return std::nullopt;
    }
    // A target left empty after cleaning, for example one made only of control characters, adds no
    // link.
    if (r.target.empty())
        return std::nullopt;
    return r;
}

int stamp_add_element_link(PdfwDoc* doc, const StampLinkRect& rect, std::int32_t kind,
                           const char* target, std::int32_t page, std::int32_t page_count)
{
    std::optional<StampLinkRequest> link;
    // Building the strings can throw; the error is reported as -1, the same as a refusal by the
    // writer.
    try {
        link = stamp_prepare_link(kind, target, page, page_count);
    } catch (...) {
        return -1;
    }
    if (!link)
        return 0;
    // The border is set before every link, so each link gets it whatever was set earlier.
    if (pdfw_set_border_style(doc, "solid", 0) != 1)
        return -1;
    int r = -1;
    switch (link->kind) {
    case kStampLinkUri:
        r = pdfw_add_weblink(doc, rect.llx, rect.lly, rect.urx, rect.ury, link->target.c_str());
        break;
    case kStampLinkPage:
        r = pdfw_add_locallink(doc, rect.llx, rect.lly, rect.urx, rect.ury, link->page, "retain");
        break;
    case kStampLinkLaunch:
        r = pdfw_add_launchlink(doc, rect.llx, rect.lly, rect.urx, rect.ury, link->target.c_str());
        break;
    case kStampLinkOtherPdf:
        r = pdfw_add_pdflink(doc, rect.llx, rect.lly, rect.urx, rect.ury, link->target.c_str(),
                             link->page, nullptr);
        break;
    default:
        return 0;
    }
    return r == 1 ? 1 : -1;
}

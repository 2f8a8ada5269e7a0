// Stamping an existing file by handle: the handle table, the queue of
// pending stamps, the page selection and the close that draws them.
#include "stamp/handle_stamps.h"

#include "pdfw/pdfw.h"
#include "pdfw/pdfw_text_update.h"
#include "stamp/element_link.h"
#include "stamp/image_element.h"
#include "stamp/line_element.h"
#include "stamp/stamp_macros.h"
#include "stamp/text_element.h"

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The values that PendingStamp::kind holds.
enum PendingKind { kPendingImage = 1, kPendingText = 2, kPendingLine = 3 };

// A queued stamp; it owns its texts.
struct PendingStamp {
    // Only the element member that matches the kind is used.
    int kind = 0;
    StampTextElement text;
    StampImageElement image;
    StampLineElement line;
    // The strings own copies of the caller's texts. The element's char pointers are set to them
    // only at draw time, because pointers set before the record is moved into the vector could
    // point into moved-from strings.
    std::string font_name;
    std::string body;  // text or image file
    std::string link_target;
    // Tells a link target that was not given (passed on as null) from an empty one.
    bool has_link_target = false;
};

// A slot owns its context: emptying the slot deletes a context that was not
// closed (nothing is written to its file).
struct HandleSlot {
    // An empty slot has no context; pdfw_delete drops a context that was never closed.
    std::unique_ptr<PdfwDoc, void (*)(PdfwDoc*)> doc{nullptr, &pdfw_delete};
    std::vector<PendingStamp> pending;
    // Stored as passed to pdfw_stamp_select_pages and read by selected_pages. The default 0 and 0
    // select every page.
    int first_page = 0;
    int count = 0;
    std::string file_name;  // for the file-name macros
};

// Never destroyed: contexts still registered when the process ends are left
// alone, as an unclosed handle leaves its file.
std::array<HandleSlot, kStampHandleSlots + 1>& handle_table()
{
    // Allocated with new and never deleted. Index 0 is left unused, so handles and indexes are the
    // same numbers.
    static auto* table = new std::array<HandleSlot, kStampHandleSlots + 1>();
    return *table;
}

// Null for a handle outside 1..kStampHandleSlots or for a slot without a context.
HandleSlot* slot_of(int handle)
{
    if (handle < 1 || handle > kStampHandleSlots)
        return nullptr;
    HandleSlot& slot = handle_table()[static_cast<size_t>(handle)];
    return slot.doc != nullptr ? &slot : nullptr;
}

// A slot whose context updates a file at text level.
HandleSlot* text_level_slot(int handle)
{
    HandleSlot* slot = slot_of(handle);
    // Only a context with existing pages accepts stamps; the add calls refuse any other handle.
    return slot != nullptr && pdfw_existing_page_count(slot->doc.get()) > 0 ? slot : nullptr;
}

struct BaseFont {
    int id;
    const char* name;
};

constexpr BaseFont kBaseFonts[] = {
    {100, "Times-Roman"},
    {101, "Times-Bold"},
    {102, "Times-Italic"},
    {103, "Times-BoldItalic"},
    {200, "Courier"},
    {201, "Courier-Bold"},
    {202, "Courier-Oblique"},
    {203, "Courier-BoldOblique"},
    {300, "Helvetica"},
    {301, "Helvetica-Bold"},
    {302, "Helvetica-Oblique"},
    {303, "Helvetica-BoldOblique"},
    {400, "Symbol"},
    {500, "ZapfDingbats"},
};

const char* base_font_name(int id)
{
    for (const BaseFont& f : kBaseFonts)
        if (f.id == id)
            return f.name;
    return nullptr;
}

// Compares case-insensitively for ASCII letters only. The strings match only when both end at the
// same place, so "helvetica-bold" matches "Helvetica-Bold" but "Helvetica" does not match
// "Helvetica-Bold".
bool same_nocase(const char* a, const char* b)
{
    for (; *a != 0 && *b != 0; ++a, ++b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(*a) != lower(*b))
            return false;
    }
    return *a == *b;
}

// The selected pages, 0-based, of a file of `n` pages.
std::vector<int> selected_pages(const HandleSlot& slot, int n)
{
    std::vector<int> pages;
    const int first = slot.first_page;
    const int count = slot.count;
    // The codes -1, -2 and -3 work only when first and count hold the same code: -1 gives the even
    // page numbers (indexes 1, 3, and so on), -2 gives the odd ones, and -3 gives the last page.
    if (first == -1 && count == -1) {
        for (int i = 1; i < n; i += 2)
            pages.push_back(i);
    } else if (first == -2 && count == -2) {
        for (int i = 0; i < n; i += 2)
            pages.push_back(i);
    } else if (first == -3 && count == -3) {
        pages.push_back(n - 1);
    } else {
        // The first page is clamped to 1..n, and a count of 0 or less runs to the end. Example: 10
        // pages, first 3 and count 4 give indexes 2 to 5 (pages 3 to 6); first 12 gives only page
        // 10.
        const int from = std::min(std::max(first, 1), n) - 1;
        const int to = count > 0 ? std::min(n, from + count) : n;
        for (int i = from; i < to; ++i)
            pages.push_back(i);
    }
    return pages;
}

// Points the element's texts at the record's own copies.
void draw_pending(PdfwDoc* doc, PendingStamp& p, const StampMacroContext& macros, int page_count)
{
    const char* target = p.has_link_target ? p.link_target.c_str() : nullptr;
    switch (p.kind) {
    case kPendingText:
        // The pointers are set again on every call, so they always point at this record's strings
        // as it stands now.
        p.text.font_name = p.font_name.c_str();
        p.text.text = p.body.c_str();
        p.text.link_target = target;
        // A text box's font is the writer's by name: also a resource-file font.
        stamp_draw_text_element(doc, p.text, macros, stamp_add_element_link, page_count,
                                StampFontLookup::writer);
        break;
    case kPendingImage:
        p.image.image_file = p.body.c_str();
        p.image.link_target = target;
        stamp_draw_image_element(doc, p.image, stamp_add_element_link, page_count);
        break;
    case kPendingLine:
        stamp_draw_line_element(doc, p.line);
        break;
    default:
        break;
    }
}

// Position, offsets, rotation (a negative one gets 360 added once) and the
// background flag, alike for every kind of element.
template <class Element>
void place(Element& e, int x, int y, int offset_x, int offset_y, int rotation, int background)
{
    e.x = x;
    e.y = y;
    e.offset_x = offset_x;
    e.offset_y = offset_y;
    // Example: -90 becomes 270, but -450 only becomes -90.
    e.rotation = rotation < 0 ? rotation + 360 : rotation;
    e.background = background;
}

// A null target leaves has_link_target false, so draw_pending passes null.
void keep_link_target(PendingStamp& p, const char* link_target)
{
    if (link_target != nullptr) {
        p.link_target = link_target;
        p.has_link_target = true;
    }
}

}  // namespace

// Takes the first slot without a context and resets it before taking ownership of `doc`. Returns 0
// for a null doc or a full table; the caller then still owns the context.
int pdfw_stamp_register_handle(PdfwDoc* doc)
{
    if (doc == nullptr)
        return 0;
    auto& table = handle_table();
    for (int h = 1; h <= kStampHandleSlots; ++h) {
        HandleSlot& slot = table[static_cast<size_t>(h)];
        if (slot.doc == nullptr) {
            slot = HandleSlot{};
            slot.doc.reset(doc);
            return h;
        }
    }
    return 0;
}

PdfwDoc* pdfw_stamp_lookup_handle(int handle)
{
    HandleSlot* slot = slot_of(handle);
    return slot != nullptr ? slot->doc.get() : nullptr;
}

// Resetting the slot drops its queue and deletes a context that is still held, without writing
// anything.
int pdfw_stamp_release_handle(int handle)
{
    if (handle < 1 || handle > kStampHandleSlots)
        return 0;
    handle_table()[static_cast<size_t>(handle)] = HandleSlot{};
    return 1;
}

// Returns 0 for an empty name, the writer's result code when the file cannot be opened, and -1
// when the table is full.
int pdfw_stamp_open(const char* name)
{
    if (name == nullptr || name[0] == 0)
        return 0;
    int result = -1;
    PdfwDoc* doc = pdfw_open_existing(name, &result);
    if (doc == nullptr)
        return result;
    const int handle = pdfw_stamp_register_handle(doc);
    if (handle <= 0) {
        // Nothing was written: deleting the context leaves the file as it was.
        pdfw_delete(doc);
        return -1;
    }
    // Defaults are reset before any stamp is queued; the name is kept for the file-name macros.
    pdfw_stamp_reset_defaults(doc, 0);
    handle_table()[static_cast<size_t>(handle)].file_name = name;
    return handle;
}

// The values are not checked here; selected_pages interprets them when the handle is closed.
int pdfw_stamp_select_pages(int handle, int first_page, int count)
{
    HandleSlot* slot = slot_of(handle);
    if (slot == nullptr)
        return 0;
    slot->first_page = first_page;
    slot->count = count;
    return 1;
}

// Queued stamps are drawn only here: every stamp on every selected page, in the order they were
// added. A page that cannot be begun is skipped. The macros see 1-based page numbers.
int pdfw_stamp_close(int handle)
{
    HandleSlot* slot = slot_of(handle);
    if (slot == nullptr)
        return 0;
    PdfwDoc* doc = slot->doc.get();
    const int n = pdfw_existing_page_count(doc);
    StampMacroContext macros;
    macros.page_count = n;
    macros.file_name = slot->file_name;
    for (int index : selected_pages(*slot, n)) {
        macros.page_number = index + 1;
        if (pdfw_begin_existing_page(doc, index) != 1)
            continue;
        for (PendingStamp& p : slot->pending)
            draw_pending(doc, p, macros, n);
        pdfw_end_existing_page(doc, index);
    }
    pdfw_stamp_reset_defaults(doc, 0);
    // release() hands the context to pdfw_close_and_delete, so releasing the slot afterwards does
    // not delete it a second time; the release also clears the queue.
    const int result = pdfw_close_and_delete(slot->doc.release());
    pdfw_stamp_release_handle(handle);
    return result == 1 ? 1 : -1;
}

// The buffer needs room for the name and its terminating zero: "Helvetica" needs a size of 10. An
// unknown id, a null buffer or a buffer that is too small gives 0 and leaves the buffer as it was.
int pdfw_stamp_font_name_from_id(char* buffer, size_t size, int id)
{
    const char* name = base_font_name(id);
    if (name == nullptr || buffer == nullptr || std::strlen(name) + 1 > size)
        return 0;
    std::memcpy(buffer, name, std::strlen(name) + 1);
    return 1;
}

// The name is matched to an id case-insensitively; an unknown or null name gives 0.
int pdfw_stamp_font_id_from_name(const char* name)
{
    if (name == nullptr)
        return 0;
    for (const BaseFont& f : kBaseFonts)
        if (same_nocase(name, f.name))
            return f.id;
    return 0;
}

// Queues a text stamp, which is drawn only at close. A known positive font id selects its base
// font; any other nonzero id selects Times-Roman. Id 0 uses font_name, cut to 63 characters, or
// Times-Roman when no name is given.
int pdfw_stamp_add_text(int handle, int x, int y, int max_width, int max_height, const char* text,
                        int color, int flags, int offset_x, int offset_y, int rotation,
                        int background, int outline, int font_id, const char* font_name,
                        int font_size, int link_kind, const char* link_target, int link_page)
{
    HandleSlot* slot = text_level_slot(handle);
    if (text == nullptr || text[0] == 0 || max_width < 0 || max_height < 0 || slot == nullptr)
        return 0;
    PendingStamp p;
    p.kind = kPendingText;
    if (font_id != 0) {
        const char* base = font_id > 0 ? base_font_name(font_id) : nullptr;
        p.font_name = base != nullptr ? base : "Times-Roman";
    } else if (font_name != nullptr && font_name[0] != 0) {
        p.font_name = std::string(font_name).substr(0, 63);
    } else {
        p.font_name = "Times-Roman";
    }
    p.body = text;
    keep_link_target(p, link_target);
    StampTextElement& e = p.text;
    place(e, x, y, offset_x, offset_y, rotation, background);
    // A size of 0 is stored as -1.
    e.max_width = max_width > 0 ? max_width : -1;
    e.max_height = max_height > 0 ? max_height : -1;
    e.color = color == 0 ? 0x010101 : color;
    e.wrap_at_space = (flags & 0x10) != 0 ? 1 : 0;
    // Flag 1 selects alignment 17 and flag 2 selects 18; when both are set, flag 1 wins, so flags
    // 3 give 17.
    e.alignment = (flags & 1) != 0 ? 17 : (flags & 2) != 0 ? 18 : 0;
    e.outline = outline;
    // A font size of 0 or less becomes 16.
    e.font_size = font_size > 0 ? font_size : 16;
    e.link_kind = link_kind;
    e.link_page = link_page;
    slot->pending.push_back(std::move(p));
    return 1;
}

// Queues an image stamp, which is drawn at close from the first TIFF page. A width or height of 0
// is accepted.
int pdfw_stamp_add_image(int handle, int x, int y, int width, int height, const char* image_file,
                         int offset_x, int offset_y, int rotation, int background,
                         int scale_percent_x, int scale_percent_y, int link_kind,
                         const char* link_target, int link_page)
{
    HandleSlot* slot = text_level_slot(handle);
    if (image_file == nullptr || image_file[0] == 0 || width < 0 || height < 0 || slot == nullptr)
        return 0;
    PendingStamp p;
    p.kind = kPendingImage;
    p.body = image_file;
    keep_link_target(p, link_target);
    StampImageElement& e = p.image;
    place(e, x, y, offset_x, offset_y, rotation, background);
    e.tiff_page = 1;
    e.width = width;
    e.height = height;
    e.scale_percent_x = scale_percent_x;
    e.scale_percent_y = scale_percent_y;
    e.link_kind = link_kind;
    e.link_page = link_page;
    slot->pending.push_back(std::move(p));
    return 1;
}

// Queues a line stamp, which is drawn at close. The line must be at least 1 wide, and it carries
// no text or link.
int pdfw_stamp_add_line(int handle, int x, int y, int line_width, int color, int offset_x,
                        int offset_y, int rotation, int background, int length_percent_height,
                        int length_percent_width)
{
    HandleSlot* slot = text_level_slot(handle);
    if (line_width < 1 || slot == nullptr)
        return 0;
    PendingStamp p;
    p.kind = kPendingLine;
    StampLineElement& e = p.line;
    place(e, x, y, offset_x, offset_y, rotation, background);
    e.line_width = line_width;
    e.color = color;
    e.length_percent_height = length_percent_height;
    e.length_percent_width = length_percent_width;
    slot->pending.push_back(std::move(p));
    return 1;
}

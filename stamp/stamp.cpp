/*
 * Keeps a stamp's page configuration and its ordered element list, and maps standard size types to
 * page sizes through a fixed table. Each Add call checks its required strings, then AppendRecord
 * copies the record into a new element that owns copies of its strings and moves it onto the list.
 * SetPageConfig empties that list; the Page methods read the configuration and, given a positive
 * value, rewrite it.
 */
#include "stamp/stamp.h"

#include <array>
#include <cstring>
#include <new>
#include <utility>

namespace {

struct PageSize {
    std::int32_t width;
    std::int32_t height;
};

// Row type minus one holds the size of type 1 to 12, width first.
constexpr std::array<PageSize, 12> kPageSizes = {{
    {594, 792},
    {2380, 3368},
    {1684, 2380},
    {1190, 1684},
    {842, 1190},
    {421, 595},
    {297, 421},
    {501, 709},
    {612, 792},
    {612, 1008},
    {1224, 792},
    {792, 1224},
}};

// Guards the lookup: type 12 reads row 11, while 0 (custom), negatives and values above 12 never
// index the table.
bool IsStandardType(std::int32_t type) { return type >= 1 && type <= 12; }

}  // namespace

int GetPageSizeByType(std::int32_t type, std::int32_t& width, std::int32_t& height)
{
    if (!IsStandardType(type))
        return 0;
    width = kPageSizes[type - 1].width;
    height = kPageSizes[type - 1].height;
    return 1;
}

// Each buffer is owned through strings_; the characters stay put when the vector grows or the
// element moves, so returned pointers last as long as the element.
const char* StampElement::Keep(const char* s)
{
    if (!s)
        return nullptr;
    const std::size_t n = std::strlen(s);
    auto copy = std::make_unique<char[]>(n + 1);
    // n + 1 bytes also copy the terminating NUL.
    std::memcpy(copy.get(), s, n + 1);
    strings_.push_back(std::move(copy));
    return strings_.back().get();
}

CPdfStamp::CPdfStamp(std::int32_t size_type, std::int32_t width, std::int32_t height,
                     std::int32_t rotation, std::int32_t extra1, std::int32_t extra2,
                     std::int32_t extra3, std::int32_t extra4, std::int32_t extra5)
{
    SetPageConfig(size_type, width, height, rotation, extra1, extra2, extra3, extra4, extra5);
}

CPdfStamp::CPdfStamp(const StampPageConfig& config) { SetPageConfig(config); }

void CPdfStamp::InitDefaults()
{
    config_ = StampPageConfig{};
    elements_.clear();
    source_document = nullptr;
    source_page = 0;
}

int CPdfStamp::SetPageConfig(std::int32_t size_type, std::int32_t width, std::int32_t height,
                             std::int32_t rotation, std::int32_t extra1, std::int32_t extra2,
                             std::int32_t extra3, std::int32_t extra4, std::int32_t extra5)
{
    return SetPageConfig(StampPageConfig{size_type, width, height, rotation, extra1, extra2, extra3,
                                         extra4, extra5});
}

int CPdfStamp::SetPageConfig(const StampPageConfig& config)
{
    config_ = config;
    // Clearing frees each element with its owned strings, so any pointer taken from Elements()
    // dangles afterwards.
    elements_.clear();
    return 1;
}

int CPdfStamp::Append(StampElement&& element)
{
    try {
        // push_back leaves the list unchanged when it throws, so -1 means nothing was added.
        elements_.push_back(std::move(element));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 1;
}

template <class Record, class KeepStrings>
int CPdfStamp::AppendRecord(std::int32_t kind, Record record, KeepStrings keep)
{
    try {
        StampElement node;
        // keep rewrites the local record before it is stored, so the stored record points only at
        // the node's strings; a throwing Keep destroys the partial node here.
        keep(node, record);
        node.kind_ = kind;
        node.record_ = record;
        return Append(std::move(node));
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int CPdfStamp::AddTextElement(const StampTextElement& element)
{
    if (!element.font_name || !element.text)
        return 0;
    return AppendRecord(kStampKindText, element, [](StampElement& node, StampTextElement& rec) {
        rec.font_name = node.Keep(rec.font_name);
        rec.text = node.Keep(rec.text);
        // link_target is optional: Keep returns null for null.
        rec.link_target = node.Keep(rec.link_target);
    });
}

int CPdfStamp::AddImageElement(const StampImageElement& element)
{
    if (!element.image_file)
        return 0;
    return AppendRecord(kStampKindImage, element, [](StampElement& node, StampImageElement& rec) {
        rec.image_file = node.Keep(rec.image_file);
        rec.link_target = node.Keep(rec.link_target);
    });
}

int CPdfStamp::AddLineElement(const StampLineElement& element)
{
    return AppendRecord(kStampKindLine, element, [](StampElement&, StampLineElement&) {});
}

int CPdfStamp::AddTextFileElement(const StampTextFileElement& element)
{
    if (!element.text_file || !element.font_name)
        return 0;
    return AppendRecord(kStampKindTextFile, element,
                        [](StampElement& node, StampTextFileElement& rec) {
                            rec.text_file = node.Keep(rec.text_file);
                            rec.font_name = node.Keep(rec.font_name);
                        });
}

std::int32_t CPdfStamp::PageSide(std::int32_t value, bool is_width)
{
    std::int32_t std_width = 0;
    std::int32_t std_height = 0;
    const bool standard = GetPageSizeByType(config_.size_type, std_width, std_height) == 1;
    std::int32_t& side = is_width ? config_.width : config_.height;
    std::int32_t& other = is_width ? config_.height : config_.width;
    // Zero or less only reads: a standard type answers from the table, ignoring the stored side.
    if (value <= 0)
        return standard ? (is_width ? std_width : std_height) : side;
    // An unset opposite side is first filled from the table so the page keeps a full size; type 1
    // with height 0 and PageWidth(500) ends as type 0, 500 by 792.
    if (standard && other <= 0)
        other = is_width ? std_height : std_width;
    config_.size_type = 0;
    side = value;
    return value;
}

std::int32_t CPdfStamp::PageWidth(std::int32_t width) { return PageSide(width, true); }

std::int32_t CPdfStamp::PageHeight(std::int32_t height) { return PageSide(height, false); }

std::int32_t CPdfStamp::PageRotation(std::int32_t rotation)
{
    if (rotation > 0)
        config_.rotation = rotation;
    // Adding 360 before the second modulo maps negatives into 0..359: -90 becomes 270.
    const std::int32_t r = ((config_.rotation % 360) + 360) % 360;
    std::int32_t rounded = 0;
    // Example: r = 100 takes the second branch and gives 90; r from 316 to 359 matches none and
    // keeps 0.
    if (r <= 45) {
        rounded = 0;
    } else if (r <= 135) {
        rounded = 90;
    } else if (r <= 225) {
        rounded = 180;
    } else if (r <= 315) {
        rounded = 270;
    }
    config_.rotation = rounded;
    return rounded;
}

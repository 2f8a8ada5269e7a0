// The stamp: what is put on one page, a page configuration and an ordered
// list of elements (text, image, line, text file).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <variant>
#include <vector>

class CPdfDocument;

// Size and rotation of the page that a stamp is meant for.
struct StampPageConfig {
    std::int32_t size_type = 1;  // 0 custom, 1 to 12 a standard size
    std::int32_t width = 594;    // points, used with type 0
    std::int32_t height = 792;
    std::int32_t rotation = 0;  // degrees
    std::int32_t extra1 = 64;   // kept, never read
    std::int32_t extra2 = 64;
    std::int32_t extra3 = 64;
    std::int32_t extra4 = 64;
    std::int32_t extra5 = 4;
};

// Element kinds of the list.
enum : std::int32_t {
    kStampKindHead = -1,
    kStampKindText = 0,
    kStampKindImage = 1,
    kStampKindLine = 2,
    kStampKindTextFile = 3,
};

// Text alignment values of `StampTextElement::alignment`; any other is left.
inline constexpr std::int32_t kStampAlignCentre = 17;
inline constexpr std::int32_t kStampAlignRight = 18;

// Link kinds of text and image elements.
enum : std::int32_t {
    kStampLinkNone = 0,
    kStampLinkUri = 1,
    kStampLinkPage = 2,
    kStampLinkLaunch = 3,
    kStampLinkOtherPdf = 4,
};

// A text element. Positions are display coordinates (origin at the top left
// of the page box, y downwards); x and y holding the same code -1..-9 is an
// anchor. Colours are 0x00BBGGRR. Strings are UTF-8, NUL-terminated; the
// caller's strings are copied by `CPdfStamp::AddTextElement`.
struct StampTextElement {
    const char* font_name = "Courier";
    const char* text = nullptr;
    std::int32_t x = 64;
    std::int32_t y = 64;
    std::int32_t color = 255;
    std::int32_t font_size = 16;
    std::int32_t outline = 0;
    std::int32_t rotation = 0;
    std::int32_t background = 0;
    std::int32_t reserved_a = 1;  // copied, not read by drawing
    std::int32_t wrap_at_space = 1;
    std::int32_t max_width = -1;   // 0 or less: none
    std::int32_t max_height = -1;  // 0 or less: none
    std::int32_t reserved_b = -1;  // copied, not read by drawing
    std::int32_t alignment = 0;
    std::int32_t offset_x = 0;  // display terms, rightwards
    std::int32_t offset_y = 0;  // display terms, downwards
    std::int32_t link_kind = kStampLinkNone;
    const char* link_target = nullptr;
    std::int32_t link_page = 0;
};

// An image element (kind 1).
struct StampImageElement {
    std::int32_t unused_1 = 0;
    const char* image_file = nullptr;
    std::int32_t tiff_page = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;   // 0: the image's own width
    std::int32_t height = 0;  // 0: the image's own height
    std::int32_t unused_8 = 0;
    std::int32_t offset_x = 0;
    std::int32_t offset_y = 0;
    std::int32_t rotation = 0;
    std::int32_t background = 0;
    std::int32_t scale_percent_x = 0;
    std::int32_t scale_percent_y = 0;
    std::int32_t link_kind = kStampLinkNone;
    const char* link_target = nullptr;
    std::int32_t link_page = 0;
};

// A line element (kind 2).
struct StampLineElement {
    std::int32_t unused_1 = 0;
    std::int32_t unused_2 = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t unused_5 = 0;
    std::int32_t unused_6 = 0;
    std::int32_t color = 0;
    std::int32_t line_width = 1;  // also the height of the line's box
    std::int32_t offset_x = 0;
    std::int32_t offset_y = 0;
    std::int32_t rotation = 0;
    std::int32_t background = 0;
    std::int32_t length_percent_width = 0;
    std::int32_t length_percent_height = 0;  // wins when 1 or more
};

// A text-file element (kind 3).
struct StampTextFileElement {
    const char* text_file = nullptr;
    const char* font_name = nullptr;
    std::int32_t font_size = 0;
    std::int32_t unused_4 = 0;
    std::int32_t color = 0;
    std::int32_t background_color = -1;  // -1: no box behind the lines
    std::int32_t margin_left = 0;
    std::int32_t margin_right = 0;
    std::int32_t margin_top = 0;
    std::int32_t margin_bottom = 0;
    std::int32_t tab_width = 0;
    std::int32_t outline = 0;
    std::int32_t rotation = 0;
    std::int32_t unused_14 = 0;
    std::int32_t grow_width = 0;
    std::int32_t wrap = 0;
    std::int32_t fit_height = 0;
    std::int32_t paginate = 0;
};

// One element of a stamp: its kind and the record it owns, with the strings
// the record points to. Moving an element keeps those pointers valid.
class StampElement {
public:
    StampElement() = default;
    StampElement(StampElement&&) noexcept = default;
    StampElement& operator=(StampElement&&) noexcept = default;
    StampElement(const StampElement&) = delete;
    StampElement& operator=(const StampElement&) = delete;

    std::int32_t kind() const { return kind_; }
    // The record of the element's kind; null for any other kind.
    const StampTextElement* text() const { return std::get_if<StampTextElement>(&record_); }
    const StampImageElement* image() const { return std::get_if<StampImageElement>(&record_); }
    const StampLineElement* line() const { return std::get_if<StampLineElement>(&record_); }
    const StampTextFileElement* text_file() const
    {
        return std::get_if<StampTextFileElement>(&record_);
    }

private:
    friend class CPdfStamp;
    const char* Keep(const char* s);  // an owned copy of s (null stays null)

    std::int32_t kind_ = kStampKindHead;
    std::variant<std::monostate, StampTextElement, StampImageElement, StampLineElement,
                 StampTextFileElement>
        record_;
    std::vector<std::unique_ptr<char[]>> strings_;
};

// The standard page size of `type` (1 to 12): 1, with width and height
// written; 0 for any other type, the outputs untouched.
int GetPageSizeByType(std::int32_t type, std::int32_t& width, std::int32_t& height);

class CPdfStamp {
public:
    CPdfStamp() = default;
    CPdfStamp(std::int32_t size_type, std::int32_t width, std::int32_t height,
              std::int32_t rotation, std::int32_t extra1, std::int32_t extra2, std::int32_t extra3,
              std::int32_t extra4, std::int32_t extra5);
    explicit CPdfStamp(const StampPageConfig& config);
    CPdfStamp(CPdfStamp&&) noexcept = default;
    CPdfStamp& operator=(CPdfStamp&&) noexcept = default;
    CPdfStamp(const CPdfStamp&) = delete;
    CPdfStamp& operator=(const CPdfStamp&) = delete;
    ~CPdfStamp() = default;

    // The default configuration, no elements, no source page.
    void InitDefaults();

    // Stores the nine values and empties the element list (its elements are
    // freed). 1.
    int SetPageConfig(std::int32_t size_type, std::int32_t width, std::int32_t height,
                      std::int32_t rotation, std::int32_t extra1, std::int32_t extra2,
                      std::int32_t extra3, std::int32_t extra4, std::int32_t extra5);
    int SetPageConfig(const StampPageConfig& config);
    const StampPageConfig& PageConfig() const { return config_; }

    // Append a copy of the record and of its strings; the caller keeps its
    // own. 1; 0 when a required string is null (text: `font_name` and `text`;
    // image: `image_file`; text file: `text_file` and `font_name`); -1 when
    // memory is short. Nothing is added on 0 or -1.
    int AddTextElement(const StampTextElement& element);
    int AddImageElement(const StampImageElement& element);
    int AddLineElement(const StampLineElement& element);
    int AddTextFileElement(const StampTextFileElement& element);

    // The elements in drawing order.
    std::span<const StampElement> Elements() const { return elements_; }

    // width 0 or less: the current width (the standard width of a standard
    // type, else the stored one). Above 0: makes the stamp custom with that
    // width (an unset height first takes the standard height); returns it.
    std::int32_t PageWidth(std::int32_t width);
    // The same for the height.
    std::int32_t PageHeight(std::int32_t height);
    // An argument above 0 is stored first; the stored rotation is then reduced
    // to 0..359, rounded to a right angle (45 -> 0, 135 -> 90, 225 -> 180,
    // 315 -> 270, above 315 -> 0), stored and returned.
    std::int32_t PageRotation(std::int32_t rotation);

    // The document whose page this stamp stands for (set by the document
    // wrapper), or null; its page number counted from 1.
    CPdfDocument* source_document = nullptr;
    std::int32_t source_page = 0;

private:
    int Append(StampElement&& element);
    // Appends an element of `kind` holding `record`, whose strings
    // `keep(node, record)` has first replaced with the node's own copies.
    template <class Record, class KeepStrings>
    int AppendRecord(std::int32_t kind, Record record, KeepStrings keep);
    // PageWidth (`is_width`) or PageHeight.
    std::int32_t PageSide(std::int32_t value, bool is_width);

    StampPageConfig config_;
    std::vector<StampElement> elements_;
};

// Overlay of existing pages in an update through the reading library:
// internal parts that tests reach.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct PdfwDoc;
struct PdfwLayerHooks;
namespace pdfw {
class ReaderDoc;
}
struct PdfwOverlayPage;

// Save and restore operators of a content stream that do not pair up:
// "Q" with no "q" open before it, and "q" still open at the end.
struct PdfwContentBalance {
    int64_t stray_restores = 0;
    int64_t open_saves = 0;
};

// Counts "q" and "Q" operators in decoded content fed piece by piece
// (strings, comments, names and inline image data are passed over).
class PdfwContentBalanceScanner {
public:
    void feed(std::string_view bytes);
    // The balance after everything fed so far (an unfinished token counts).
    PdfwContentBalance finish();

private:
    enum class Mode { Normal, Comment, String, HexOrDict, Hex, InlineData };
    void end_token();
    Mode mode_ = Mode::Normal;
    char token_[3] = {0, 0, 0};
    size_t token_length_ = 0;  // 3 stands for any longer token
    bool token_is_name_ = false;
    int64_t string_depth_ = 0;
    bool escape_ = false;
    int inline_match_ = 0;  // progress through blank, "E", "I" of an inline image's end
    int64_t depth_ = 0;
    PdfwContentBalance balance_;
};

// Most "q" or "Q" operators the overlay adds to mend one page's balance.
inline constexpr int64_t kPdfwMaxBalanceFix = 4096;

// The kept dictionary of page n (1-based) of the file being updated, read
// the first time it is asked for (with what it inherits written into it);
// `fix` then receives the balance of its own content, else zero.
PdfwOverlayPage& pdfw_overlay_page(PdfwDoc* doc, int n, PdfwContentBalance& fix);
// The page object's text "n g obj << ... >> endobj ".
std::string pdfw_overlay_page_text(PdfwDoc* doc, int32_t number, const PdfwOverlayPage& page);

// A content stream of an overlaid page was written whole: when it equals a
// drawing stream written before in this update, its objects are taken back
// and the page refers to the earlier stream.
void pdfw_overlay_stream_ended(PdfwDoc* doc);

// Fills in the update's entries of the layer table.
void pdfw_update_layer_hooks(PdfwLayerHooks& layers);

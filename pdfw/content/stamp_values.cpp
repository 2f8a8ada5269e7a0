// The stamping values of a writer context: page box, rotation, stream marks.
#include "pdfw/content/content_internal.h"
#include "pdfw/core/format.h"
#include "pdfw/core/pages.h"
#include "pdfw/pdfw.h"

// keep 0 restores width 594, height 792 and rotation 0, leaving the box origin alone. Any other
// keep changes nothing and still returns 1.
int pdfw_stamp_reset_defaults(PdfwDoc* doc, int keep)
{
    if (!pdfw_valid(doc))
        return 0;
    return pdfw_guard(doc, 0, 0, [&] {
        if (keep == 0) {
            PdfwContentState& st = pdfw_content_state(doc);
            st.stamp_page_box[2] = 594;
            st.stamp_page_box[3] = 792;
            st.stamp_page_rotation = 0;
        }
        return 1;
    });
}

int pdfw_stamp_get_page(PdfwDoc* doc, PdfwStampPage* page)
{
    if (!pdfw_valid(doc) || page == nullptr)
        return 0;
    return pdfw_guard(doc, 0, 0, [&] {
        const PdfwContentState& st = pdfw_content_state(doc);
        page->x0 = st.stamp_page_box[0];
        page->y0 = st.stamp_page_box[1];
        page->width = st.stamp_page_box[2];
        page->height = st.stamp_page_box[3];
        page->rotation = st.stamp_page_rotation;
        return 1;
    });
}

// Stores the box and rotation without checks. pdfw_content_reset_page calls it with the page size
// truncated to integers.
void pdfw_stamp_set_page(PdfwDoc* doc, const std::array<int32_t, 4>& box, int32_t rotation)
{
    PdfwContentState& st = pdfw_content_state(doc);
    st.stamp_page_box = box;
    st.stamp_page_rotation = rotation;
}

int pdfw_stamp_stream_count(PdfwDoc* doc)
{
    // Returns -1 outside the page state.
    if (!pdfw_valid(doc) || doc->current_state() != PDFW_STATE_PAGE)
        return -1;
    return doc->stream_count;
}

int pdfw_stamp_end_element(PdfwDoc* doc, int first, int background)
{
    return pdfw_guard(doc, -1, 0, [&] {
        pdfw_scope_check(doc, PDFW_STATE_PAGE, "pdfw_stamp_end_element");
        // Ending and then beginning a stream starts a new one. Marks from first (0 when first is
        // negative) up to but not including last are set to 1 for background elements and 0
        // otherwise. Example: with stream_count 5 after the restart and first 2, streams 2 and 3
        // are marked.
        pdfw_content_end(doc);
        pdfw_content_begin(doc);
        const int32_t last = doc->stream_count - 1;  // the new stream keeps mark 0
        for (int32_t i = first < 0 ? 0 : first; i < last; ++i)
            doc->stream_marks[static_cast<size_t>(i)] = background != 0 ? 1 : 0;
        return 1;
    });
}

int pdfw_stamp_set_page_size(PdfwDoc* doc, double width, double height)
{
    return pdfw_guard(doc, -1, 0, [&] {
        pdfw_scope_check(doc, PDFW_STATE_PAGE, "pdfw_stamp_set_page_size");
        // Both sides must lie in 3 to 14400. The doc keeps them as doubles while the stamp box
        // keeps their truncation, so 595.5 is stored there as 595.
        if (!(width >= 3 && width <= 14400 && height >= 3 && height <= 14400))
            pdfw_report_error(doc, PDFW_ERR_LIMIT, "page size");
        doc->page_width = width;
        doc->page_height = height;
        PdfwContentState& st = pdfw_content_state(doc);
        st.stamp_page_box[2] = static_cast<int32_t>(width);
        st.stamp_page_box[3] = static_cast<int32_t>(height);
        return 1;
    });
}

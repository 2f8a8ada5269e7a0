// Pages: beginning and ending a page, content streams and the page dictionary.
#include "pdfw/core/context.h"
#include "pdfw/core/output.h"
#include "pdfw/core/document_info.h"
#include "pdfw/core/format.h"
#include "pdfw/core/pages.h"

#include <algorithm>
#include <cmath>

namespace {

// Rejects a width or height that is not positive or not finite; NaN fails the "> 0" test too, and
// such a value is reported as 0. Then a range that depends on doc->compatibility applies: 13 and
// above allow 3 to 14400 on each side, and 12 allows 72 to 3240 (reported as a sequence error).
// Lower levels get no range check. For example, width 2 at level 13 reports a limit error carrying
// 2.
void check_page_size(PdfwDoc* doc, double width, double height)
{
    if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height))
        pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%f %f", width > 0 ? width : 0.0,
                          height > 0 ? height : 0.0);
    if (doc->compatibility >= 13) {
        if (width < 3 || width > 14400 || height < 3 || height > 14400)
            pdfw_report_error(doc, PDFW_ERR_LIMIT, "%f",
                              width < 3 || width > 14400 ? width : height);
    } else if (doc->compatibility == 12) {
        if (width < 72 || width > 3240 || height < 72 || height > 3240)
            pdfw_report_error(doc, PDFW_ERR_SEQUENCE, "%f",
                              width < 72 || width > 3240 ? width : height);
    }
}

// An all-zero box counts as unset. pdfw_page_enter clears all four boxes to zero, so a box the
// page never set is neither checked nor written.
bool box_set(const std::array<double, 4>& box)
{
    return box[0] != 0 || box[1] != 0 || box[2] != 0 || box[3] != 0;
}

void check_boxes(PdfwDoc* doc)
{
    // A set box must have its upper-right corner above and to the right of its lower-left corner;
    // for example {10, 10, 5, 20} fails because 5 <= 10.
    for (const auto* box : {&doc->crop_box, &doc->bleed_box, &doc->trim_box, &doc->art_box}) {
        if (box_set(*box) && ((*box)[2] <= (*box)[0] || (*box)[3] <= (*box)[1]))
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "box");
    }
}

void append_box(PdfwDoc* doc, std::string& text, const char* key, const std::array<double, 4>& box)
{
    // Unset boxes leave the dictionary without their key.
    if (!box_set(box))
        return;
    text += key;
    text += '[';
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            text += ' ';
        pdfw_format_fixed6(doc, text, box[i]);
    }
    text += "] ";
}

// Builds the page object as text instead of writing it; pdfw_end_page keeps the result in
// page_objects. Each object number is shifted by object_base. Has a side effect: it allocates
// resources_id, which write_resources then uses, so this must run before write_resources.
std::string page_dictionary(PdfwDoc* doc, int32_t page_id, int32_t parent_id)
{
    const int64_t base = doc->object_base;
    std::string text;
    // Room for the fixed keys plus about one "n 0 R " reference for each content stream.
    text.reserve(160 + 16 * static_cast<size_t>(doc->stream_count));
    pdfw_append_printf(doc, text, "%ld 0 obj  <</Parent %ld     0 R ", page_id + base,
                       parent_id + base);
    text += "/MediaBox[0 0 ";
    pdfw_format_fixed6(doc, text, doc->page_width);
    text += ' ';
    pdfw_format_fixed6(doc, text, doc->page_height);
    text += "] ";
    append_box(doc, text, "/CropBox", doc->crop_box);
    append_box(doc, text, "/BleedBox", doc->bleed_box);
    append_box(doc, text, "/TrimBox", doc->trim_box);
    append_box(doc, text, "/ArtBox", doc->art_box);
    text += "/Type /Page ";
    // Rotation 0 is the default and is left out; pdfw_set_page_rotation accepts no other values.
    if (doc->page_rotation == 90 || doc->page_rotation == 180 || doc->page_rotation == 270)
        pdfw_append_printf(doc, text, "/Rotate %d ", doc->page_rotation);
    if (doc->duration > 0) {
        text += "/Dur ";
        pdfw_format_fixed6(doc, text, doc->duration);
        text += ' ';
    }
    pdfw_transition_write(doc, text);
    text += "/Contents[";
    // Lists every content stream opened on this page, in order.
    for (int32_t i = 0; i < doc->stream_count; ++i)
        pdfw_append_printf(doc, text, "%ld 0 R ", doc->stream_ids[static_cast<size_t>(i)] + base);
    text += "] ";
    doc->resources_id = pdfw_obj_alloc_id(doc);
    pdfw_append_printf(doc, text, "/Resources %ld 0 R ", doc->resources_id + base);
    pdfw_call_layer(doc, &PdfwLayerHooks::annot_write_page_array, text);
    text += ">> endobj ";
    return text;
}

// Gives the page begun its slot in page_ids: at `position` a new id, the
// pages from there on and the ids links reserved for pages to come moving
// one place up; at the end (position 0) the id a link reserved for it, else
// a new one.
void place_page(PdfwDoc* doc, int32_t position)
{
    PdfwTable<int32_t>& ids = doc->page_ids;
    const auto count = static_cast<size_t>(doc->page_count) + 1;
    // Makes index page_count + 1 addressable, filling new slots with kPdfwNoPageId; page ids start
    // at index 1.
    pdfw_table_reach(ids, count, kPdfwNoPageId);
    if (position > 0) {
        const int32_t id = pdfw_obj_alloc_id(doc);
        // move_backward below drops the last slot, so when that slot holds an id, pdfw_pages_grow
        // is called first.
        if (ids.back() != kPdfwNoPageId)
            pdfw_pages_grow(doc);
        const auto at = ids.begin() + position;
        // Shifts the ids from `at` up by one slot. Example: with ids [_, a, b, c, none], position
        // 2 gives [_, a, new, b, c].
        std::move_backward(at, ids.end() - 1, ids.end());
        *at = id;
    } else if (ids[count] == kPdfwNoPageId) {
        // Keeps an id that a link reserved for this page number, so the link's reference stays
        // valid.
        ids[count] = pdfw_obj_alloc_id(doc);
    }
    doc->page_count += 1;
}

// Writes the object whose id page_dictionary allocated; the sections follow in the order of the
// calls below.
void write_resources(PdfwDoc* doc)
{
    pdfw_obj_begin(doc, doc->resources_id);
    pdfw_out_puts(doc, " <<");
    pdfw_call_layer(doc, &PdfwLayerHooks::xobject_write_resources);
    pdfw_procset_write_resources(doc);
    pdfw_call_layer(doc, &PdfwLayerHooks::colorspace_write_resources);
    pdfw_call_layer(doc, &PdfwLayerHooks::pattern_write_resources);
    pdfw_call_layer(doc, &PdfwLayerHooks::font_write_resources);
    pdfw_out_puts(doc, ">> endobj ");
}

}  // namespace

int pdfw_begin_page(PdfwDoc* doc, double width, double height, int insert_position)
{
    return pdfw_guard(doc, -1, 0, [&] {
        pdfw_scope_check(doc, PDFW_STATE_DOCUMENT, "pdfw_begin_page");
        if (pdfw_ask_layer(doc, &PdfwLayerHooks::new_page_refused, false))
            pdfw_report_error(doc, PDFW_ERR_SEQUENCE, "this update adds no pages");
        check_page_size(doc, width, height);
        // Only an update that lists the file's pages among its own can put
        // a page before one of them.
        const int32_t existing = std::min(
            pdfw_ask_layer(doc, &PdfwLayerHooks::existing_page_ids, int32_t{0}), doc->page_count);
        // Any position outside 1..existing appends the page. Example: with 5 existing pages, 3
        // places the page third, while 7 or 0 appends it.
        const int32_t position =
            insert_position >= 1 && insert_position <= existing ? insert_position : 0;
        place_page(doc, position);
        doc->insert_position = position;
        doc->page_width = width;
        doc->page_height = height;
        // Enters the page state first, then opens the page's first content stream.
        pdfw_page_enter(doc);
        pdfw_content_begin(doc);
        return 1;
    });
}

void pdfw_page_enter(PdfwDoc* doc)
{
    doc->thumb_id = -1;
    doc->stream_count = 0;
    doc->stream_open = 0;
    doc->procset_flags = 0;
    doc->save_level = 0;
    doc->crop_box = doc->bleed_box = doc->trim_box = doc->art_box = {0, 0, 0, 0};
    doc->set_state(PDFW_STATE_PAGE);
    pdfw_call_layer(doc, &PdfwLayerHooks::content_reset_page);
}

// Calling this while a stream is open changes nothing.
int pdfw_content_begin(PdfwDoc* doc)
{
    if (doc->stream_open != 0)
        return doc->stream_open;
    // The new stream's index is the count before the increment at the end.
    const auto index = static_cast<size_t>(doc->stream_count);
    pdfw_table_reach(doc->stream_ids, index, int32_t{0});
    pdfw_table_reach(doc->stream_marks, index, int32_t{0});
    const int32_t id = pdfw_obj_begin(doc, 0);
    doc->stream_ids[index] = id;
    doc->stream_marks[index] = 0;
    doc->stream_open = 1;
    pdfw_out_puts(doc, " <<");
    // The length is not known until the stream ends, so it is written as a separate object. Its id
    // comes right after the stream's id, and pdfw_content_drop_if_empty relies on that.
    doc->length_id = pdfw_obj_alloc_id(doc);
    pdfw_out_printf(doc, "/Length %ld 0 R ", int64_t{doc->length_id} + doc->object_base);
    if (doc->compress_level != 0)
        pdfw_out_puts(doc, "/Filter /FlateDecode ");
    pdfw_out_puts(doc, ">> ");
    pdfw_out_puts(doc, kPdfwStreamKeyword);
    // Generation 0 matches the "0 obj" that pdfw_obj_begin writes for the stream.
    pdfw_out_begin_compress(doc, id, 0);
    // Taken after begin_compress, so the length counts only the body bytes.
    doc->stream_start = pdfw_out_tell(doc);
    doc->stream_count += 1;
    // An overlay's streams are collected, so that equal ones can be shared.
    PdfwOutput& out = doc->output;
    out.capture_plain = pdfw_ask_layer(doc, &PdfwLayerHooks::overlay_capture_wanted, false);
    out.capture_overflow = false;
    out.captured.clear();
    return doc->stream_count;
}

void pdfw_content_end(PdfwDoc* doc)
{
    if (doc->stream_open == 0)
        return;
    // Any open text object is closed before compression ends, so its closing operators land inside
    // the stream.
    pdfw_call_layer(doc, &PdfwLayerHooks::content_end_text_object);
    doc->stream_open = 0;
    // Read before clearing, so the overlay hook runs only for a stream that was captured and did
    // not overflow.
    const bool captured = doc->output.capture_plain;
    doc->output.capture_plain = false;
    pdfw_out_end_compress(doc);
    const int64_t length = pdfw_out_tell(doc) - doc->stream_start;
    pdfw_out_puts(doc, "\rendstream endobj ");
    // Writes the length object promised by "/Length n 0 R" in pdfw_content_begin.
    pdfw_obj_begin(doc, doc->length_id);
    pdfw_out_printf(doc, "%ld endobj ", length);
    if (captured && !doc->output.capture_overflow)
        pdfw_call_layer(doc, &PdfwLayerHooks::overlay_stream_ended);
}

bool pdfw_content_drop_if_empty(PdfwDoc* doc)
{
    // An encrypted stream is never taken back.
    if (doc->stream_open == 0 || doc->stream_count < 1 || doc->crypt)
        return false;
    // Closing a text object may write bytes, so the position check must come after it.
    pdfw_call_layer(doc, &PdfwLayerHooks::content_end_text_object);
    PdfwOutput& out = doc->output;
    if (pdfw_out_tell(doc) != doc->stream_start)
        return false;
    // Data the compressor still holds, or a compressor that is not waiting, means the body is not
    // truly empty.
    if (out.compressing && (out.deflate_pending != 0 || !out.deflate_waiting))
        return false;
    if (out.sealing)
        return false;
    const auto index = static_cast<size_t>(doc->stream_count - 1);
    const int32_t id = doc->stream_ids[index];
    // Taken back only when its two numbers are the last given out and its
    // object's start is still in the buffer, so nothing is left numbered but
    // unwritten.
    if (doc->length_id != doc->obj_count || id != doc->length_id - 1)
        return false;
    const int64_t start = doc->obj_offsets[static_cast<size_t>(id)];
    // The object must start between the last flush and the current position; otherwise part of it
    // has already left the buffer.
    if (start < out.flushed || start > pdfw_out_tell(doc))
        return false;
    out.compressing = false;
    out.capture_plain = false;
    out.deflate_pending = 0;
    out.deflate_waiting = false;
    // Cuts the buffer back to the start of the stream object. Example: flushed 4096 and start 5000
    // leave used = 904.
    out.used = static_cast<size_t>(start - out.flushed);
    doc->obj_offsets[static_cast<size_t>(id)] = -1;
    // Gives back both ids, the stream's and its length's.
    doc->obj_count -= 2;
    doc->stream_open = 0;
    doc->stream_count -= 1;
    return true;
}

int pdfw_set_page_rotation(PdfwDoc* doc, int degrees)
{
    return pdfw_guard(doc, -1, 0, [&] {
        pdfw_scope_check(doc, PDFW_STATE_DOCUMENT | PDFW_STATE_PAGE, "pdfw_set_page_rotation");
        // page_rotation is not cleared by pdfw_page_enter, so a value set here applies to every
        // later page until it is changed.
        if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270)
            pdfw_report_error(doc, PDFW_ERR_ARGUMENT, "%d", degrees);
        doc->page_rotation = degrees;
        return 1;
    });
}

int pdfw_end_page(PdfwDoc* doc)
{
    return pdfw_guard(doc, -1, 0, [&] {
        pdfw_scope_check(doc, PDFW_STATE_PAGE, "pdfw_end_page");
        if (pdfw_ask_layer(doc, &PdfwLayerHooks::existing_page_open, false))
            pdfw_report_error(doc, PDFW_ERR_SEQUENCE, "a page of the file is open");
        // Every save must be matched by a restore before the page ends.
        if (doc->save_level > 0)
            pdfw_report_error(doc, PDFW_ERR_SEQUENCE, "%d", doc->save_level);
        // Everything is checked before anything is written or counted.
        check_boxes(doc);
        pdfw_call_layer(doc, &PdfwLayerHooks::content_reset_page_end);
        // The stream must be closed before page_dictionary lists stream_ids.
        pdfw_content_end(doc);
        int32_t page_id;
        int32_t parent_id;
        // An inserted page takes the id from its slot and the leaf that covers its position. An
        // appended page takes the last slot and counts itself into the leaves.
        if (doc->insert_position > 0) {
            page_id = doc->page_ids[static_cast<size_t>(doc->insert_position)];
            parent_id = pdfw_page_tree_parent_at(doc, doc->insert_position);
        } else {
            page_id = doc->page_ids[static_cast<size_t>(doc->page_count)];
            parent_id = pdfw_page_tree_count_page(doc);
        }
        PdfwPageObject kept;
        kept.number = int64_t{page_id} + doc->object_base;
        kept.text = page_dictionary(doc, page_id, parent_id);
        if (doc->page_objects.size() == doc->page_objects.capacity())
            doc->page_objects.reserve(doc->page_objects.capacity() * 2);
        // The dictionary is kept in memory rather than written here; only its text and number are
        // stored.
        doc->page_objects.push_back(std::move(kept));
        // Annotations are written, then resources, then the annotation list is freed.
        // page_dictionary has already referenced the annotations through the layer hook.
        pdfw_call_layer(doc, &PdfwLayerHooks::annot_write_all);
        write_resources(doc);
        pdfw_call_layer(doc, &PdfwLayerHooks::annot_list_free);
        doc->set_state(PDFW_STATE_DOCUMENT);
        // Bit 1 of flush_mode flushes the buffer after each page.
        if (doc->flush_mode & 1)
            pdfw_out_flush(doc);
        return 1;
    });
}

int pdfw_stamp_end_page(PdfwDoc* doc) { return pdfw_end_page(doc); }

// Flag bits 1, 2, 4 and 8 add ImageB, ImageC, ImageI and Text. Example: flags 9 give
// "/ProcSet[/PDF /ImageB/Text] ".
void pdfw_procset_write_resources(PdfwDoc* doc)
{
    std::string text = "/ProcSet[/PDF ";
    if (doc->procset_flags & 1)
        text += "/ImageB";
    if (doc->procset_flags & 2)
        text += "/ImageC";
    if (doc->procset_flags & 4)
        text += "/ImageI";
    if (doc->procset_flags & 8)
        text += "/Text";
    text += "] ";
    pdfw_out_puts(doc, text);
}

// The table through which the writer core reaches the layers above it. Each
// layer fills in the entries it owns (pdfw_font_layer_hooks,
// pdfw_content_layer_hooks, declared in their own headers; an image layer
// fills in the image entries); pdfw/library.cpp puts the table together,
// and every context made by the public calls points at it. The core calls an
// entry through pdfw_call_layer; an empty entry does nothing, so that the
// core also builds, links and runs alone.
#pragma once

#include <cstdint>
#include <string>

struct PdfwDoc;

struct PdfwLayerHooks {
    // Page content: its tables at the document's beginning and release, its
    // state at the beginning of a page, the text object before a content
    // stream ends, and the text and colour state at the end of a page.
    void (*content_reset_document)(PdfwDoc* doc) = nullptr;
    void (*content_release_document)(PdfwDoc* doc) = nullptr;
    void (*content_reset_page)(PdfwDoc* doc) = nullptr;
    void (*content_end_text_object)(PdfwDoc* doc) = nullptr;
    void (*content_reset_page_end)(PdfwDoc* doc) = nullptr;
    // Links: the /Annots entry of a new page's dictionary text (numbering the
    // links), their objects, and the list given back at the page's end.
    void (*annot_write_page_array)(PdfwDoc* doc, std::string& page_text) = nullptr;
    void (*annot_write_all)(PdfwDoc* doc) = nullptr;
    void (*annot_list_free)(PdfwDoc* doc) = nullptr;
    // The page's resource entries, in the order the page writes them.
    void (*xobject_write_resources)(PdfwDoc* doc) = nullptr;
    void (*colorspace_write_resources)(PdfwDoc* doc) = nullptr;
    void (*pattern_write_resources)(PdfwDoc* doc) = nullptr;
    void (*font_write_resources)(PdfwDoc* doc) = nullptr;
    // The font table and encoding slots of a document, and the font and
    // colour-space objects written at its end.
    void (*font_table_init)(PdfwDoc* doc) = nullptr;
    void (*font_table_free)(PdfwDoc* doc) = nullptr;
    void (*font_write_all)(PdfwDoc* doc) = nullptr;
    void (*colorspace_write_all)(PdfwDoc* doc) = nullptr;
    // Width (which 0), height (1), horizontal (2) or vertical (3) resolution
    // of image slot `index`: false when no such slot is in use.
    bool (*image_get_param)(PdfwDoc* doc, int64_t index, int which, double& value) = nullptr;
    // In-place updates: the close of a context that updates a file at text
    // level (true: finished so; false: the context writes a new file), and
    // the object number of page `page` (from 1) when links name the file's
    // own pages (false: they name the context's pages).
    bool (*finish_in_place)(PdfwDoc* doc) = nullptr;
    bool (*existing_page_object)(PdfwDoc* doc, int page, int64_t& number) = nullptr;
    // The generation of object `number` of the file being updated, for a
    // reference to it.
    int32_t (*input_generation)(PdfwDoc* doc, int64_t number) = nullptr;
    // The ids of the file's own pages put into page_ids, before the first use
    // of that table (an update lists them only when they are needed); the
    // number of them, which pages begun may be inserted among (0: the
    // file's pages are not in page_ids, pages begun follow them).
    int32_t (*existing_page_ids)(PdfwDoc* doc) = nullptr;
    // Whether a page begun with pdfw_begin_page would be on no page of the
    // file (an update whose close writes no page tree), and whether the page
    // open is one of the file's, which only its own end call ends.
    bool (*new_page_refused)(PdfwDoc* doc) = nullptr;
    bool (*existing_page_open)(PdfwDoc* doc) = nullptr;
    // Page copies: null objects for the ids held by pages never copied,
    // before a new file's tail; the trailer's /ID entry of a file whose
    // encryption was carried over from another (false: none was, the writer's
    // own identifier is written).
    void (*copy_finish)(PdfwDoc* doc) = nullptr;
    bool (*copy_trailer_id)(PdfwDoc* doc, std::string& entry) = nullptr;
    // The catalog of a new file when one was copied from another document
    // (false: none was, the writer's own is written); `pages_root` is the id
    // of the new page tree's root.
    bool (*copy_write_catalog)(PdfwDoc* doc, int32_t pages_root) = nullptr;
    // The entries of another document's information carried into a new
    // file's information object, written before the writer's own; those of
    // keys the writer writes itself are left out.
    void (*copy_info_entries)(PdfwDoc* doc, std::string& entries) = nullptr;
    // Whether the content streams of the current page are an overlay's whose
    // plain bytes the update wants (output.captured), and the end of such a
    // stream, written whole: the update may replace it by an equal stream
    // written before and take its objects back.
    bool (*overlay_capture_wanted)(PdfwDoc* doc) = nullptr;
    void (*overlay_stream_ended)(PdfwDoc* doc) = nullptr;
};

// The table with no entry: a core alone.
inline constexpr PdfwLayerHooks kPdfwNoLayerHooks{};

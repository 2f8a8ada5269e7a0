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
    // The close of a text-level update: catalog rewritten in place (update
    // mode 1) or incremental append (mode 2). Without them such a close is
    // refused with code 11.
    void (*finish_catalog_rewrite)(PdfwDoc* doc) = nullptr;
    void (*finish_append)(PdfwDoc* doc) = nullptr;
    // Page copies: null objects for the ids held by pages never copied,
    // before a new file's tail; the trailer's /ID entry of a file whose
    // encryption was carried over from another (false: none was, the writer's
    // own identifier is written).
    void (*copy_finish)(PdfwDoc* doc) = nullptr;
    bool (*copy_trailer_id)(PdfwDoc* doc, std::string& entry) = nullptr;
    // A content stream of a page overlaid in an update was written whole (its
    // plain bytes are in output.captured): the update may replace it by an
    // equal stream written before and take its objects back.
    void (*overlay_stream_ended)(PdfwDoc* doc) = nullptr;
};

// The table with no entry: a core alone.
inline constexpr PdfwLayerHooks kPdfwNoLayerHooks{};

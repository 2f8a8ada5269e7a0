// A page of a memory document written without compression, so that tests
// can read the content stream's bytes as they are written.
#pragma once

#include "pdfw/content/content_internal.h"
#include "pdfw/core/doc_internal.h"
#include "pdfw/fonts/core_fonts.h"
#include "pdfw_test_util.h"

#include <gtest/gtest.h>

#include <string>

class ContentPage : public ::testing::Test {
protected:
    PdfwDoc* doc = nullptr;

    void SetUp() override { open_page(14); }
    void TearDown() override { pdfw_delete(doc); }

    void open_page(int compatibility)
    {
        doc = pdfw_new();
        ASSERT_NE(doc, nullptr);
        doc->compatibility = compatibility;
        ASSERT_EQ(pdfw_open_file(doc, nullptr), 1);
        ASSERT_EQ(pdfw_set_value(doc, "compress", 0), 1);
        ASSERT_EQ(pdfw_begin_page(doc, 612, 792, 0), 1);
        prefix = doc->resource_prefix.data();
        taken = 0;
    }

    // Content bytes written since the last call (or since the stream began).
    std::string take()
    {
        const int64_t start = doc->stream_start + static_cast<int64_t>(taken);
        const int64_t end = pdfw_out_tell(doc);
        const auto from = static_cast<size_t>(start - doc->output.flushed);
        std::string bytes(reinterpret_cast<const char*>(doc->output.buffer) + from,
                          static_cast<size_t>(end - start));
        taken += bytes.size();
        return bytes;
    }

    // A core font in the document's font table (encoding key 0, winansi).
    int add_core_font(const char* name)
    {
        PdfwFont f;
        EXPECT_EQ(pdfw_font_load_core(f, name, name == std::string("Symbol") ? -1 : 0), 1);
        pdfw_font_state(doc).fonts.push_back(f);
        return static_cast<int>(pdfw_font_state(doc).fonts.size()) - 1;
    }

    // Ends the page and the document; the file's bytes.
    std::string finish()
    {
        EXPECT_EQ(pdfw_end_page(doc), 1);
        EXPECT_EQ(pdfw_close(doc), 1);
        return pdfw_test::buffer_bytes(doc);
    }

    std::string prefix;
    size_t taken = 0;
};

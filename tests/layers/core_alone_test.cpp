// The writer core linked alone (no content, font, image or update layer):
// a context with no layer entries writes a whole, valid file, and the
// closes that need a layer above it are refused.
#include "pdfw/core/doc_internal.h"
#include "tests/test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(CoreAlone, WritesAValidFileWithPagesBookmarksAndInfo)
{
    PdfwDoc* doc = pdfw_doc_create(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(pdfw_open_file(doc, nullptr), 1);
    ASSERT_EQ(pdfw_set_info(doc, "Title", "Core alone", 10), 1);
    for (int page = 0; page < 3; ++page) {
        ASSERT_EQ(pdfw_begin_page(doc, 595, 842, 0), 1);
        ASSERT_EQ(pdfw_add_bookmark(doc, "page", 0, 1), page + 1);
        ASSERT_EQ(pdfw_end_page(doc), 1);
    }
    ASSERT_EQ(pdfw_close(doc), 1);
    size_t size = 0;
    const uint8_t* bytes = pdfw_get_buffer(doc, &size);
    ASSERT_NE(bytes, nullptr);
    const fs::path file =
        fs::temp_directory_path() / ("core_alone_" + std::to_string(::getpid()) + ".pdf");
    qm_test_util::WriteWholeFile(file, std::string(reinterpret_cast<const char*>(bytes), size));
    pdfw_delete(doc);

    const auto check =
        qm_test_util::Capture("qpdf --check " + qm_test_util::ShellQuote(file.string()) + " 2>&1");
    EXPECT_EQ(check.status, 0) << check.output;
    const auto info =
        qm_test_util::Capture("pdfinfo " + qm_test_util::ShellQuote(file.string()) + " 2>&1");
    // The value of one "Name:   value" line of pdfinfo's output.
    auto field = [&](const std::string& name) {
        const size_t at = info.output.find(name + ":");
        if (at == std::string::npos)
            return std::string();
        const size_t from = info.output.find_first_not_of(' ', at + name.size() + 1);
        return info.output.substr(from, info.output.find('\n', from) - from);
    };
    EXPECT_EQ(field("Pages"), "3") << info.output;
    EXPECT_EQ(field("Title"), "Core alone") << info.output;
    fs::remove(file);
}

}  // namespace

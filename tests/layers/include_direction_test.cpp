// The layer direction of the sources (docs/architecture.md), as checked by
// tools/check_includes.py: the tree keeps it, and every kind of wrong
// include planted into a copy of the tree is found.
#include "tests/test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using qm_test_util::Capture;
using qm_test_util::CommandResult;
using qm_test_util::ShellQuote;

// Root of the source tree, taken from the QM_SOURCE_DIR macro that the build defines.
const std::string kSource = QM_SOURCE_DIR;

// Runs the include checker on `root` with stderr merged into the output. The result holds the exit
// status and all printed text.
CommandResult RunCheck(const std::string& root)
{
    return Capture("python3 " + ShellQuote(kSource + "/tools/check_includes.py") + " " +
                   ShellQuote(root) + " 2>&1");
}

// A copy of the checked folders in a scratch folder, removed afterwards.
class TreeCopy {
public:
    // mkdtemp replaces the XXXXXX of `pattern` in place. On failure root_ stays empty, the tests
    // assert on that, and the destructor then removes nothing.
    TreeCopy()
    {
        std::string pattern = (fs::temp_directory_path() / "qm-layers-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        root_ = pattern;
        // Only these five folders are copied, and every planted path below lies inside them.
        for (const char* folder : {"pdfw", "stamp", "app", "bench", "fuzz"})
            fs::copy(fs::path(kSource) / folder, fs::path(root_) / folder,
                     fs::copy_options::recursive);
    }
    // The error_code overload keeps remove_all from throwing out of the destructor.
    ~TreeCopy()
    {
        std::error_code ec;
        if (!root_.empty())
            fs::remove_all(root_, ec);
    }
    const std::string& root() const { return root_; }

private:
    std::string root_;
};

// The real tree must pass with exit status 0. On failure the checker's output is shown.
TEST(IncludeDirection, TheTreeKeepsTheLayers)
{
    const CommandResult result = RunCheck(kSource);
    EXPECT_EQ(result.status, 0) << result.output;
}

struct PlantedCase {
    const char* file;     // where the include is planted
    const char* include;  // the include line
};

TEST(IncludeDirection, EveryPlantedWrongIncludeIsFound)
{
    const PlantedCase cases[] = {
        {"pdfw/core/page.cpp", "#include \"pdfw/content/content_internal.h\""},
        {"pdfw/core/doc_internal.h", "#include \"pdfw/fonts/font.h\""},
        {"pdfw/crypt/rc4.cpp", "#include \"pdfw/lex/scan.h\""},
        {"pdfw/lex/scan.cpp", "#include \"pdfw/reader/reader_doc.h\""},
        {"pdfw/fonts/afm.cpp", "#include \"pdfw/content/content_internal.h\""},
        {"pdfw/content/text.cpp", "#include \"pdfw/update/overlay.h\""},
        {"pdfw/append/page_streams.cpp", "#include \"pdfw/update/overlay.h\""},
        {"pdfw/text_update/text_open.cpp", "#include \"pdfw/update/reader_update.h\""},
        {"pdfw/update/overlay.cpp", "#include \"pdfw/text_update/text_level.h\""},
        {"pdfw/update/object_text.cpp", "#include \"pdfw/copy/copy_state.h\""},
        {"pdfw/pdfw.h", "#include \"pdfw/core/doc_internal.h\""},
        {"stamp/stamp.cpp", "#include \"pdfw/core/doc_internal.h\""},
        {"app/post_process.cpp", "#include \"pdfw/reader/reader_doc.h\""},
        {"app/app_config.cpp", "#include \"app/gui/main_dlg.h\""},
        {"pdfw/fonts/afm.cpp", "#include <poppler/Object.h>"},
        {"pdfw/update/overlay.cpp", "#include <poppler/Stream.h>"},
        {"pdfw/update/object_text.h", "#include <poppler/Object.h>"},
        {"bench/page_copy_bench.cpp", "#include <poppler/PDFDoc.h>"},
        {"fuzz/page_copy_fuzz.cpp", "#include <poppler/Object.h>"},
        {"fuzz/sfnt_fuzz.cpp", "#include \"pdfw/reader/reader_doc.h\""},
    };
    // Each case gets a fresh copy, so exactly one wrong include is present when the checker runs,
    // and the copy is removed when `tree` leaves scope at the end of the iteration.
    for (const PlantedCase& c : cases) {
        TreeCopy tree;
        ASSERT_FALSE(tree.root().empty());
        const fs::path file = fs::path(tree.root()) / c.file;
        ASSERT_TRUE(fs::exists(file)) << c.file;
        // The include is appended after the file's existing content, on its own line.
        qm_test_util::WriteWholeFile(file, qm_test_util::ReadWholeFile(file) + c.include + "\n");
        const CommandResult result = RunCheck(tree.root());
        // The checker must fail with status 1, and its output must name the planted file followed
        // by a colon, so a failure caused by some other file does not count.
        EXPECT_EQ(result.status, 1) << c.file << ": " << c.include << "\n" << result.output;
        EXPECT_NE(result.output.find(std::string(c.file) + ":"), std::string::npos)
            << c.file << "\n"
            << result.output;
    }
}

}  // namespace

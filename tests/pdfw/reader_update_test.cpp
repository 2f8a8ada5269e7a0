// Incremental updates through the reader, checked with qpdf, pdfinfo and
// pdftotext on files made by the interpreter and qpdf at test time.

#include <csignal>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poppler/Catalog.h>
#include <poppler/Page.h>

#include "pdfw/core/doc_internal.h"
#include "pdfw/core/object_text.h"
#include "pdfw/core/reader_doc.h"
#include "pdfw/core/reader_update.h"
#include "pdfw/pdfw.h"
#include "tests/pdfw/reader_fixture.h"

namespace {

using pdfw::ReaderDoc;
using namespace reader_test;

std::string lastStartXref(const std::string& bytes)
{
    const auto at = bytes.rfind("startxref");
    if (at == std::string::npos)
        return {};
    std::size_t p = at + 9;
    while (p < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[p])))
        ++p;
    std::size_t e = p;
    while (e < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[e])))
        ++e;
    return bytes.substr(p, e - p);
}

std::string pdfText(const fs::path& pdf, const std::string& password = {})
{
    const std::string pw = password.empty() ? "" : " -upw " + password;
    return run("pdftotext" + pw + " " + quote(pdf) + " -").output;
}

std::string pdfInfo(const fs::path& pdf, const std::string& password = {})
{
    const std::string pw = password.empty() ? "" : " -upw " + password;
    return run("pdfinfo -f 1 -l 99" + pw + " " + quote(pdf)).output;
}

std::string infoLine(const std::string& info, const std::string& key)
{
    std::smatch m;
    if (std::regex_search(info, m, std::regex("(^|\n)" + key + ": *([^\n]*)")))
        return m[2];
    return {};
}

std::string pageSizes(const std::string& info)
{
    std::string out;
    std::regex line(R"(Page +\d+ size: *([^\n]*))");
    for (auto it = std::sregex_iterator(info.begin(), info.end(), line); it != std::sregex_iterator(); ++it)
        out += (*it)[1].str() + ";";
    return out;
}

struct UpdateResult {
    int open = 0;
    int close = 0;
};

// Opens the file for update, sets the title, lets `edit` work, closes.
template <class Edit>
UpdateResult updateFile(const fs::path& pdf, const std::string& title, const std::string& password, Edit&& edit)
{
    UpdateResult r;
    PdfwDoc* doc = pdfw_update_open_file(pdf.c_str(), nullptr, password.empty() ? nullptr : password.c_str(),
                                         nullptr, &r.open);
    if (doc == nullptr)
        return r;
    if (!title.empty())
        pdfw_set_info(doc, "Title", title.data(), title.size());
    edit(doc);
    r.close = pdfw_update_close(doc, nullptr);
    return r;
}

UpdateResult updateTitle(const fs::path& pdf, const std::string& title, const std::string& password = {})
{
    return updateFile(pdf, title, password, [](PdfwDoc*) {});
}

class ReaderUpdateTest : public ReaderTest {
public:
    // Checks one update of `pdf` whose bytes before were `before`.
    void checkUpdated(const fs::path& pdf, const std::string& before, const std::string& password,
                      const std::string& title, const std::string& text, const std::string& sizes,
                      const std::vector<std::string>& ids)
    {
        const std::string after = readBytes(pdf);
        ASSERT_GT(after.size(), before.size());
        EXPECT_EQ(after.compare(0, before.size(), before), 0) << "original bytes changed";
        const std::string pw = password.empty() ? "" : " --password=" + password;
        const auto check = run("qpdf --check" + pw + " " + quote(pdf) + " 2>&1");
        EXPECT_EQ(check.status, 0) << check.output;
        std::smatch m;
        const std::string trailer = qpdfTrailer(pdf, password);
        ASSERT_TRUE(std::regex_search(trailer, m, std::regex(R"(/Prev (\d+))"))) << trailer;
        EXPECT_EQ(m[1].str(), lastStartXref(before));
        EXPECT_EQ(qpdfIds(pdf, password), ids);
        EXPECT_EQ(pdfText(pdf, password), text);
        const std::string info = pdfInfo(pdf, password);
        EXPECT_EQ(infoLine(info, "Title"), title);
        EXPECT_EQ(pageSizes(info), sizes);
    }

    // Three updates in a row, each checked.
    void threeUpdates(const fs::path& pdf, const std::string& password, bool streamForm)
    {
        const std::string text = pdfText(pdf, password);
        const std::string sizes = pageSizes(pdfInfo(pdf, password));
        const auto ids = qpdfIds(pdf, password);
        ASSERT_FALSE(text.empty());
        for (int round = 1; round <= 3; ++round) {
            const std::string before = readBytes(pdf);
            const std::string title = "Round " + std::to_string(round);
            const UpdateResult r = updateTitle(pdf, title, password);
            ASSERT_EQ(r.open, 1) << "round " << round;
            ASSERT_EQ(r.close, 1) << "round " << round;
            checkUpdated(pdf, before, password, title, text, sizes, ids);
            const std::string added = readBytes(pdf).substr(before.size());
            EXPECT_EQ(added.find("/Type /XRef") != std::string::npos, streamForm) << added.substr(0, 400);
            EXPECT_EQ(added.find("\rxref\r") != std::string::npos, !streamForm);
        }
    }
};

TEST_F(ReaderUpdateTest, ClassicFileThreeUpdates)
{
    threeUpdates(makePdf("classic.pdf", 2), "", false);
}

TEST_F(ReaderUpdateTest, ObjectStreamsThreeUpdatesAsStreams)
{
    const fs::path streams = qpdf(makePdf("in.pdf", 3), "streams.pdf", "--object-streams=generate");
    threeUpdates(streams, "", true);
}

TEST_F(ReaderUpdateTest, InterpreterObjectStreams)
{
    const fs::path ps = path("in.ps");
    writeBytes(ps, pagesPostScript(2));
    const fs::path pdf = path("gs-streams.pdf");
    const auto r = run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dWriteXRefStm=true -dWriteObjStms=true "
                       "-sOutputFile=" + quote(pdf) + " " + quote(ps));
    if (r.status != 0 || readBytes(pdf).find("/XRef") == std::string::npos)
        GTEST_SKIP() << "this interpreter writes no cross-reference streams";
    threeUpdates(pdf, "", true);
}

struct CryptCase {
    const char* name;
    const char* args;
};

class ReaderUpdateCryptTest : public ReaderUpdateTest, public ::testing::WithParamInterface<CryptCase> {};

TEST_P(ReaderUpdateCryptTest, EncryptedFileOpensWithItsPasswords)
{
    const fs::path pdf = qpdf(makePdf("in.pdf", 2), "enc.pdf", GetParam().args);
    threeUpdates(pdf, "user", false);
    const auto owner = run("qpdf --check --password=owner " + quote(pdf) + " 2>&1");
    EXPECT_EQ(owner.status, 0) << owner.output;
    EXPECT_EQ(infoLine(pdfInfo(pdf, "user"), "Title"), "Round 3");
}

INSTANTIATE_TEST_SUITE_P(Ciphers, ReaderUpdateCryptTest,
                         ::testing::Values(CryptCase{"Rc4Bits40", "--object-streams=disable --encrypt user owner 40 --"},
                                           CryptCase{"Rc4Bits128", "--object-streams=disable --encrypt user owner 128 --use-aes=n --"},
                                           CryptCase{"Aes128", "--object-streams=disable --encrypt user owner 128 --use-aes=y --"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

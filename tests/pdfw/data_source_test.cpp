// Data sources and the ways of copying them into the output.
#include "fake_crypt.h"
#include "pdfw_test_util.h"

#include <gtest/gtest.h>

namespace {

using pdfw_test::DocPtr;
using pdfw_test::memory_doc;

// Exercises the data sources that feed stream bodies: a file source reads a window of a file, a
// memory source hands over one block, and pdfw_copy_source, its compressed and encrypted forms and
// pdfw_put_ascii_hex pull from a source into doc->output. Some tests drive a source by hand in the
// order init, fill until it returns 0, then terminate, reading available after each fill; others
// pass the source to a copy function without calling init. Failures surface as a PdfwError whose
// code error_code_of extracts. Expected bytes are built separately from pattern data, hex digits,
// zlib's uncompress or the FakeCryptStage keystream.
std::string pattern(size_t size)
{
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(i * 13 + i / 256);
    return s;
}

// Runs call and returns the code of the PdfwError it throws, or -1 when it returns normally, so a
// test can tell no error apart from any error code.
int error_code_of(const std::function<void()>& call)
{
    try {
        call();
    } catch (const PdfwError& e) {
        return e.code;
    }
    return -1;
}

class DataSource : public ::testing::Test {
protected:
    // Writes the bytes into the scratch directory and returns the path, ready to be named by a
    // file source.
    std::string make_file(const std::string& name, const std::string& bytes)
    {
        const std::string path = dir.file(name);
        pdfw_test::write_file(path, bytes);
        return path;
    }
    pdfw_test::ScratchDir dir;
};

TEST_F(DataSource, FileSourceFillsItsWindowUpToTheLength)
{
    DocPtr doc = memory_doc();
    PdfwDataSource src;
    // Offset 0 and length 2500 of a 3000-byte file: fills come in windows of at most 1024 bytes,
    // so 1024 + 1024 + 452 = 2500 and the last 500 bytes of the file are never handed over.
    pdfw_make_file_source(src, make_file("f.bin", pattern(3000)), 0, 2500);
    src.init(doc.get(), &src);
    std::vector<size_t> fills;
    while (src.fill(doc.get(), &src) != 0)
        fills.push_back(src.available);
    EXPECT_EQ(fills, (std::vector<size_t>{1024, 1024, 452}));
    EXPECT_NO_THROW(src.terminate(doc.get(), &src));
}

TEST_F(DataSource, ShortFileIsAnErrorAtTheEnd)
{
    DocPtr doc = memory_doc();
    PdfwDataSource src;
    // The window starts at offset 100 of a 50-byte file, so the first fill yields nothing; the
    // shortfall is reported as PDFW_ERR_IO only when terminate runs.
    pdfw_make_file_source(src, make_file("short.bin", pattern(50)), 100, 10);
    src.init(doc.get(), &src);
    EXPECT_EQ(src.fill(doc.get(), &src), 0);
    EXPECT_EQ(error_code_of([&] { src.terminate(doc.get(), &src); }), PDFW_ERR_IO);
}

TEST_F(DataSource, MissingFileIsAnError)
{
    DocPtr doc = memory_doc();
    PdfwDataSource src;
    // No init here: pdfw_copy_source meets the missing file itself and throws PDFW_ERR_IO.
    pdfw_make_file_source(src, dir.file("none.bin"), 0, 0);
    EXPECT_EQ(error_code_of([&] { pdfw_copy_source(doc.get(), &src); }), PDFW_ERR_IO);
}

// A folder opens but cannot be read: that is an error, not empty data.
TEST_F(DataSource, ReadErrorIsNotTheEndOfTheData)
{
    DocPtr doc = memory_doc();
    PdfwDataSource src;
    // An empty name gives the scratch folder itself, which init accepts but fill cannot read.
    pdfw_make_file_source(src, dir.file(""), 0, 0);
    ASSERT_NO_THROW(src.init(doc.get(), &src));
    EXPECT_EQ(error_code_of([&] { src.fill(doc.get(), &src); }), PDFW_ERR_IO);
    // Terminating after the failed fill is allowed; a whole copy afterwards fails the same way and
    // leaves the file handle null.
    src.terminate(doc.get(), &src);
    EXPECT_EQ(error_code_of([&] { pdfw_copy_source(doc.get(), &src); }), PDFW_ERR_IO);
    EXPECT_EQ(src.file, nullptr);
}

TEST_F(DataSource, MemorySourceHandsItsBlockOverOnce)
{
    DocPtr doc = memory_doc();
    const std::string block = "abc";
    PdfwDataSource src;
    pdfw_make_memory_source(
        src, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(block.data()), 3));
    src.init(doc.get(), &src);
    // The whole 3-byte block arrives in the first fill; every later fill returns 0.
    EXPECT_EQ(src.fill(doc.get(), &src), 1);
    EXPECT_EQ(src.available, 3u);
    EXPECT_EQ(src.fill(doc.get(), &src), 0);
    EXPECT_EQ(src.fill(doc.get(), &src), 0);
}

// An empty block ends at once instead of being handed over for ever.
TEST_F(DataSource, EmptyMemorySourceEndsAtOnce)
{
    DocPtr doc = memory_doc();
    PdfwDataSource src;
    pdfw_make_memory_source(src, {});
    src.init(doc.get(), &src);
    int ones = 0;
    for (int i = 0; i < 3; ++i)
        ones += src.fill(doc.get(), &src);
    EXPECT_EQ(ones, 0);
    // Copying an empty source must leave output.used where it was.
    const size_t start = doc->output.used;
    pdfw_copy_source(doc.get(), &src);
    EXPECT_EQ(doc->output.used, start);
}

TEST_F(DataSource, AsciiHexBreaksLinesAfter64Digits)
{
    DocPtr doc = memory_doc();
    const std::string block(40, '\xAB');
    PdfwDataSource src;
    pdfw_make_memory_source(
        src, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(block.data()), 40));
    size_t start = doc->output.used;
    // 40 bytes give 80 digits: a carriage return after the 64th digit (32 bytes), 16 more digits,
    // then the "> " end marker.
    pdfw_put_ascii_hex(doc.get(), &src);
    std::string hex;
    for (int i = 0; i < 32; ++i)
        hex += "AB";
    hex += '\r';
    for (int i = 0; i < 8; ++i)
        hex += "AB";
    EXPECT_EQ(pdfw_test::written(doc.get(), start), hex + "> ");
    PdfwDataSource empty;
    pdfw_make_memory_source(empty, {});
    start = doc->output.used;
    // An empty source still writes the end marker and nothing else.
    pdfw_put_ascii_hex(doc.get(), &empty);
    EXPECT_EQ(pdfw_test::written(doc.get(), start), "> ");
}

TEST_F(DataSource, CopiesPlainAndCompressed)
{
    DocPtr doc = memory_doc();
    const std::string data = pattern(5000);
    PdfwDataSource src;
    // Length 0 takes the whole 5000-byte file.
    pdfw_make_file_source(src, make_file("d.bin", data), 0, 0);
    size_t start = doc->output.used;
    pdfw_copy_source(doc.get(), &src);
    EXPECT_EQ(pdfw_test::written(doc.get(), start), data);
    start = doc->output.used;
    // The same source is copied a second time at level 3, and the bytes written must form a zlib
    // stream that uncompress turns back into the 5000 bytes.
    pdfw_copy_source_compressed(doc.get(), &src, 3, 0);
    const std::string packed = pdfw_test::written(doc.get(), start);
    std::vector<uint8_t> out(data.size() + 16);
    uLongf out_size = out.size();
    ASSERT_EQ(uncompress(out.data(), &out_size, reinterpret_cast<const Bytef*>(packed.data()),
                         packed.size()),
              Z_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), out_size), data);
}

TEST_F(DataSource, EncryptedCopyInPiecesEqualsEncryptingAtOnce)
{
    DocPtr doc = memory_doc();
    auto* stage = new FakeCryptStage(2);
    doc->crypt.reset(stage);
    const std::string data = pattern(3000);
    PdfwDataSource src;
    pdfw_make_file_source(src, make_file("e.bin", data), 0, 0);
    const size_t start = doc->output.used;
    // Object number 9; the 3000 bytes arrive in several fills, yet byte i of the output must equal
    // data byte i XOR keystream(i), so the keystream position carries on from one fill to the
    // next.
    pdfw_copy_source_encrypted(doc.get(), &src, 9, 0);
    std::string expected = data;
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = static_cast<char>(expected[i] ^ stage->keystream(i));
    EXPECT_EQ(pdfw_test::written(doc.get(), start), expected);
}

using pdfw_test::sink_write;

// The body sealed as a whole stays in the buffer while it is copied, even
// when the output would flush before growing.
TEST_F(DataSource, EncryptedAesCopyIsSealedWholeWhileFlushing)
{
    pdfw_test::sink() = {};
    DocPtr doc = memory_doc();
    doc->write_cb = sink_write;
    doc->flush_mode = 0x10;
    doc->crypt = std::make_unique<FakeCryptStage>(3);
    // Flushing the header first makes start mark where the stream bytes begin in the sink.
    pdfw_out_flush(doc.get());
    const size_t start = pdfw_test::sink().bytes.size();
    const std::string data = pattern(300000);
    PdfwDataSource src;
    pdfw_make_file_source(src, make_file("a.bin", data), 0, 0);
    pdfw_copy_source_encrypted(doc.get(), &src, 9, 0);
    pdfw_out_flush(doc.get());
    // One sealed body although 300000 bytes pass through an output that flushes as it goes.
    EXPECT_EQ(FakeCryptStage::bodies_sealed, 1);
    const std::string sealed = pdfw_test::sink().bytes.substr(start);
    // 300000 is a multiple of 16, so the size is 16 + 300000 + 16 = 300032: a 16-byte lead block,
    // the body, then a full block of padding.
    ASSERT_EQ(sealed.size(), 16 + data.size() + 16 - data.size() % 16);
    std::string body = sealed.substr(16, data.size());
    // The body follows the 16-byte lead; undoing the stage's XOR with 0x3C must give back the
    // data.
    for (char& c : body)
        c = static_cast<char>(c ^ 0x3C);
    EXPECT_EQ(body, data);
}

}  // namespace

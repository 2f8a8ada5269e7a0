// The output stream: buffering, flushing, Flate sections and the encryption seam.
#include "fake_crypt.h"
#include "pdfw_test_util.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

using pdfw_test::DocPtr;
using pdfw_test::memory_doc;

// Inflates one complete zlib stream 64 KiB of output at a time. The loop runs while inflate
// returns Z_OK, so a stream that is cut short stops with another code and fails the Z_STREAM_END
// check. The input is const_cast because zlib's next_in is not const here.
std::string inflate_all(const uint8_t* data, size_t size)
{
    z_stream zs{};
    EXPECT_EQ(inflateInit(&zs), Z_OK);
    std::string out;
    std::vector<uint8_t> buf(65536);
    zs.next_in = const_cast<uint8_t*>(data);
    zs.avail_in = static_cast<uInt>(size);
    int rc;
    do {
        zs.next_out = buf.data();
        zs.avail_out = static_cast<uInt>(buf.size());
        rc = inflate(&zs, Z_NO_FLUSH);
        // Appends only what this call produced: the buffer size less what is still free.
        out.append(reinterpret_cast<char*>(buf.data()), buf.size() - zs.avail_out);
    } while (rc == Z_OK);
    EXPECT_EQ(rc, Z_STREAM_END);
    inflateEnd(&zs);
    return out;
}

// Builds deterministic text that looks like path operators: a number below 1000, then " l " or "
// m\n", from a 32-bit linear congruential step that wraps. The final resize trims the last piece
// so the length is exact. A size of 0 never enters the loop and gives an empty string.
std::string sample_text(size_t size)
{
    std::string text;
    uint32_t x = 12345;
    while (text.size() < size) {
        x = x * 1103515245 + 12345;
        text += std::to_string(x % 1000) + (x % 7 == 0 ? " m\n" : " l ");
    }
    text.resize(size);
    return text;
}

// Writes 3 MiB through one Flate section and expects inflating the bytes added after `start` to
// give back the text.
TEST(Output, FlateSectionRoundTripsLargeDataInUnevenPieces)
{
    DocPtr doc = memory_doc();
    const size_t start = doc->output.used;
    const std::string text = sample_text(3 << 20);
    pdfw_out_begin_compress(doc.get(), 1, 0);
    size_t at = 0;
    // Piece lengths follow piece*3 % 70001 + 1, so they run 1, 4, 13, 40, 121 and so on. They are
    // uneven and cross any internal buffer boundary; the last piece is clipped to what is left.
    for (size_t piece = 1; at < text.size(); piece = piece * 3 % 70001 + 1) {
        const size_t n = std::min(piece, text.size() - at);
        pdfw_out_puts(doc.get(), std::string_view(text).substr(at, n));
        at += n;
    }
    pdfw_out_end_compress(doc.get());
    EXPECT_FALSE(doc->output.compressing);
    // A section stays in the buffer until it ends, so the test expects the buffer to have grown
    // past its initial size.
    EXPECT_GT(doc->output.capacity, kPdfwOutputBufferSize);
    EXPECT_EQ(inflate_all(doc->output.buffer + start, doc->output.used - start), text);
}

// One-shot compress2 at the given level, for comparison. compressBound gives enough room, and the
// result is cut to the size compress2 reports.
std::string deflate_at_once(const std::string& text, int level)
{
    std::vector<uint8_t> out(compressBound(static_cast<uLong>(text.size())));
    uLongf size = static_cast<uLongf>(out.size());
    EXPECT_EQ(compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()),
                        static_cast<uLong>(text.size()), level),
              Z_OK);
    return std::string(reinterpret_cast<char*>(out.data()), size);
}

// The deflate stream is kept for the document and reset per section; small
// writes are collected. Each section must still be exactly what a fresh
// deflate at its level makes of the whole text at once.
TEST(Output, SectionsInARowMatchAFreshDeflateAtTheirLevel)
{
    DocPtr doc = memory_doc();
    const struct {
        int level;
        size_t size;
    } sections[] = {{6, 5000}, {6, 200000}, {9, 3000}, {1, 70000}, {6, 1},
                    {6, 4500}, {3, 2000},   {5, 0},    {7, 9000},  {2, 100000}};
    // The sections mix levels with sizes of 0 and 1 byte, small texts and texts over 64 KiB,
    // written one after another into the same document.
    for (const auto& s : sections) {
        doc->compress_level = s.level;
        const std::string text = sample_text(s.size);
        const size_t start = doc->output.used;
        pdfw_out_begin_compress(doc.get(), 1, 0);
        // Pieces cycle through 1, 2, ..., 97, 1 because 97 % 97 + 1 is 1. substr clips the last
        // piece, and `at` may pass the end only as the loop finishes.
        for (size_t at = 0, piece = 1; at < text.size(); at += piece, piece = piece % 97 + 1)
            pdfw_out_puts(doc.get(), std::string_view(text).substr(at, piece));
        pdfw_out_end_compress(doc.get());
        const std::string written(reinterpret_cast<char*>(doc->output.buffer + start),
                                  doc->output.used - start);
        EXPECT_EQ(written, deflate_at_once(text, s.level))
            << "level " << s.level << ", " << s.size << " bytes";
    }
}

// A document's deflate stream goes on to the next document of the thread
// (the default hooks) and never to one with hooks of its own; each section
// of each document still matches a fresh deflate, at any level, also after
// a document ended in the middle of a section.
TEST(Output, DeflateStateKeptFromDocumentToDocument)
{
    const std::string text = sample_text(100000);  // more than the room: goes to deflate whole
    const int levels[] = {6, 9, 1, 6};
    for (int round = 0; round < 4; ++round) {
        // Each round makes a fresh document. The deflater found afterwards must have doc_hooks
        // false, which marks the state that passes from document to document.
        DocPtr doc = memory_doc();
        doc->compress_level = levels[round];
        const size_t start = doc->output.used;
        pdfw_out_begin_compress(doc.get(), 1, 0);
        pdfw_out_puts(doc.get(), text);
        pdfw_out_end_compress(doc.get());
        const std::string written(reinterpret_cast<char*>(doc->output.buffer + start),
                                  doc->output.used - start);
        EXPECT_EQ(written, deflate_at_once(text, levels[round])) << "document " << round;
        ASSERT_NE(doc->output.deflater, nullptr);
        EXPECT_FALSE(doc->output.deflater->doc_hooks);
        // Round 2 leaves a section open with 100000 bytes written, and its document is then
        // destroyed. Round 3 must still match a fresh deflate at level 6.
        if (round == 2) {
            // Left with a section open: the state is reset before the next use.
            pdfw_out_begin_compress(doc.get(), 2, 0);
            pdfw_out_puts(doc.get(), sample_text(100000));
        }
    }
}

// At compress level 0, begin_compress opens no section. The text lands in the buffer as written,
// and end_compress then has nothing to finish.
TEST(Output, LevelZeroOpensNoSection)
{
    DocPtr doc = memory_doc();
    doc->compress_level = 0;
    const size_t start = doc->output.used;
    pdfw_out_begin_compress(doc.get(), 1, 0);
    EXPECT_FALSE(doc->output.compressing);
    pdfw_out_puts(doc.get(), "plain");
    pdfw_out_end_compress(doc.get());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(doc->output.buffer + start), 5), "plain");
}

using pdfw_test::sink_write;

// Writes 1 MiB in 1000-byte pieces outside any section. Flushing to the sink before the buffer
// would grow keeps capacity at its initial size and calls the sink more than 10 times.
TEST(Output, FlushBeforeGrowthKeepsTheBufferSmallOutsideSections)
{
    pdfw_test::sink() = {};
    DocPtr doc = memory_doc();
    doc->write_cb = sink_write;
    doc->flush_mode = 0x10;
    const std::string text = sample_text(1 << 20);
    for (size_t at = 0; at < text.size(); at += 1000)
        pdfw_out_puts(doc.get(), std::string_view(text).substr(at, 1000));
    EXPECT_EQ(doc->output.capacity, kPdfwOutputBufferSize);
    EXPECT_GT(pdfw_test::sink().calls, 10);
    // The position reported by tell counts bytes already handed to the sink plus those still
    // buffered.
    EXPECT_EQ(pdfw_out_tell(doc.get()),
              static_cast<int64_t>(pdfw_test::sink().bytes.size() + doc->output.used));
}

TEST(Output, NoFlushWhileASectionIsOpen)
{
    pdfw_test::sink() = {};
    DocPtr doc = memory_doc();
    doc->write_cb = sink_write;
    doc->flush_mode = 0x10;
    // Empties the buffer first, so the call count taken next is the baseline.
    pdfw_out_flush(doc.get());
    const int before = pdfw_test::sink().calls;
    const std::string text = sample_text(2 << 20);
    pdfw_out_begin_compress(doc.get(), 1, 0);
    pdfw_out_puts(doc.get(), text);
    // With a section open, this flush must not reach the sink.
    pdfw_out_flush(doc.get());
    EXPECT_EQ(pdfw_test::sink().calls, before);
    // `out` is a reference, so it also sees the bytes delivered by the flush after the section
    // ends.
    const std::string& out = pdfw_test::sink().bytes;
    pdfw_out_end_compress(doc.get());
    pdfw_out_flush(doc.get());
    EXPECT_EQ(inflate_all(reinterpret_cast<const uint8_t*>(out.data()) + 15, out.size() - 15),
              text);
}

// ---------------------------------------------------------------------------
// The encryption seam, driven by a stand-in stage.

TEST(CryptSeam, StreamBytesAreEncryptedAsDeflateProducesThem)
{
    DocPtr doc = memory_doc();
    // doc->crypt takes ownership. The raw `stage` pointer is kept only to inspect the stage while
    // `doc` lives.
    auto* stage = new FakeCryptStage(2);
    doc->crypt.reset(stage);
    const size_t start = doc->output.used;
    const std::string text = sample_text(200000);
    pdfw_out_begin_compress(doc.get(), 7, 0);
    pdfw_out_puts(doc.get(), text);
    pdfw_out_end_compress(doc.get());
    // The object number given to begin_compress, 7 here, is recorded for the encryption stage.
    EXPECT_EQ(doc->output.crypt_number, 7);
    std::vector<uint8_t> body(doc->output.buffer + start, doc->output.buffer + doc->output.used);
    // XOR with the stage's keystream at each position undoes the encryption byte by byte.
    // Inflating the result then shows the deflate output was encrypted in order as it was
    // produced.
    for (size_t i = 0; i < body.size(); ++i)
        body[i] ^= stage->keystream(i);
    EXPECT_EQ(inflate_all(body.data(), body.size()), text);
}

// A short text gives one small body, which is expected to be sealed exactly once.
TEST(CryptSeam, AesSealsTheWholeCompressedBody)
{
    DocPtr doc = memory_doc();
    auto* stage = new FakeCryptStage(3);
    doc->crypt.reset(stage);
    const size_t start = doc->output.used;
    pdfw_out_begin_compress(doc.get(), 7, 0);
    pdfw_out_puts(doc.get(), "0 0 m 1 1 l S");
    pdfw_out_end_compress(doc.get());
    EXPECT_EQ(stage->bodies_sealed, 1);
    std::vector<uint8_t> sealed(doc->output.buffer + start, doc->output.buffer + doc->output.used);
    ASSERT_GE(sealed.size(), 32u);
    EXPECT_EQ(sealed.size() % 16, 0u);
    // The last byte gives the padding length. The body lies between the leading 16 bytes and that
    // padding, and XOR with 0x3C turns it back into deflate data.
    const size_t pad = sealed.back();
    std::vector<uint8_t> body(sealed.begin() + 16, sealed.end() - static_cast<long>(pad));
    for (uint8_t& b : body)
        b ^= 0x3C;
    EXPECT_EQ(inflate_all(body.data(), body.size()), "0 0 m 1 1 l S");
}

TEST(CryptSeam, HexStringsAreEncryptedForTheirObject)
{
    DocPtr doc = memory_doc();
    doc->crypt = std::make_unique<FakeCryptStage>(1);
    doc->object_base = 0x10;
    const size_t start = doc->output.used;
    // The expected text is each byte XOR 0x11 in upper-case hex: 00 gives 11, 41 gives 50, FF
    // gives EE.
    const uint8_t bytes[] = {0x00, 0x41, 0xFF};
    pdfw_put_hex_string(doc.get(), 1, 0, bytes);
    EXPECT_EQ(
        std::string(reinterpret_cast<char*>(doc->output.buffer + start), doc->output.used - start),
        "1150EE");
}

TEST(Strings, StringLengthGivenOnlyWithEncryption)
{
    DocPtr doc = memory_doc();
    const char text[] = "ab\0cd";
    size_t start = doc->output.used;
    // Without an encryption stage the written string stops at the embedded NUL, giving "(ab)".
    // With one, all 5 bytes are written, NUL included.
    pdfw_put_string_len(doc.get(), text, 5);
    EXPECT_EQ(
        std::string(reinterpret_cast<char*>(doc->output.buffer + start), doc->output.used - start),
        "(ab)");
    doc->crypt = std::make_unique<FakeCryptStage>(1);
    start = doc->output.used;
    pdfw_put_string_len(doc.get(), text, 5);
    EXPECT_EQ(
        std::string(reinterpret_cast<char*>(doc->output.buffer + start), doc->output.used - start),
        std::string("(ab\0cd)", 7));
}

// Once keys were derived from the file identifier it is never recomputed,
// also when its first byte is 0.
TEST(CryptSeam, FileIdStartingWithZeroIsKeptAtClose)
{
    pdfw_test::ScratchDir dir;
    const std::string path = dir.file("enc.pdf");
    PdfwDoc* doc = pdfw_new_document(path.c_str(), 14);
    auto* stage = new FakeCryptStage(1);
    doc->crypt.reset(stage);
    // Reads the file identifier before anything else is written, and expects its first byte to be
    // 0.
    const std::array<uint8_t, 16> derived_from = pdfw_file_id(doc);  // as key derivation does
    EXPECT_EQ(derived_from[0], 0);
    ASSERT_EQ(pdfw_set_info(doc, "Title", "AB", 2), 1);
    ASSERT_EQ(pdfw_begin_page(doc, 100, 100, 0), 1);
    ASSERT_EQ(pdfw_add_bookmark(doc, "T", 0, 1), 1);
    ASSERT_EQ(pdfw_end_page(doc), 1);
    EXPECT_EQ(stage->objects_begun, 1);
    ASSERT_EQ(pdfw_close_and_delete(doc), 1);
    // ids_made counts identifiers made across stages. It must stay at 1 after close, so the
    // identifier with a leading zero byte was not made again.
    EXPECT_EQ(FakeCryptStage::ids_made, 1);
    const std::string bytes = pdfw_test::read_file(path);
    const std::string hex = pdfw_hex_text(derived_from, true);
    // Both /ID entries must be the hex of the identifier the keys were derived from.
    EXPECT_NE(bytes.find("/ID[<" + hex + "><" + hex + ">] "), std::string::npos) << bytes;
    std::smatch m;
    // Finds the object holding the stage's encryption dictionary; the trailer's /Encrypt must
    // refer to that object number.
    ASSERT_TRUE(
        std::regex_search(bytes, m, std::regex("(\\d+) 0 obj  <</Filter /Fake >> endobj ")));
    EXPECT_NE(bytes.find("/Encrypt " + m[1].str() + " 0 R "), std::string::npos);
    // Info strings are written encrypted for the Info object, in hexadecimal.
    ASSERT_TRUE(std::regex_search(bytes, m, std::regex("/Info (\\d+) 0 R ")));
    const auto info = static_cast<uint8_t>(std::stoi(m[1].str()));
    // Each title byte is XORed with the low byte of the Info object's number. If Info were object
    // 5, 'A' (0x41) would become 0x44.
    const uint8_t title[] = {static_cast<uint8_t>('A' ^ info), static_cast<uint8_t>('B' ^ info)};
    EXPECT_NE(bytes.find("/Title <" + pdfw_hex_text(title, true) + "> "), std::string::npos);
    // 46 hex digits are 23 bytes, so the creation date is also written as an encrypted hex string.
    EXPECT_TRUE(std::regex_search(bytes, std::regex("/CreationDate <[0-9A-F]{46}> ")));
}

}  // namespace

// The reading library's view of a file through kept blocks: every way the
// library positions and reads gives the file's bytes, within the limits.
#include "pdfw/reader/reader_block_stream.h"
#include "pdfw_test_util.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <poppler/goo/gfile.h>

#include <string>

namespace {

class BlockStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each byte depends on its position, so a read from the wrong offset shows up as a
        // mismatch; for example, i = 1 gives 7 and i = 251 gives (1757 + 1) & 0xff = 222.
        for (int i = 0; i < 100000; ++i)
            bytes_ += static_cast<char>((i * 7 + i / 251) & 0xff);
        pdfw_test::write_file(path_, bytes_);
        file_ = GooFile::open(path_.string());
        // An ASSERT in SetUp ends SetUp only, and the test body then does not run because of the
        // fatal failure.
        ASSERT_NE(file_, nullptr);
        // The file is longer than what the reader may see.
        cache_ = std::make_shared<pdfw::ReaderBlockCache>(*file_, kSeen);
    }

    // Reads with getChar until EOF or until `max` characters are gathered.
    static std::string readAll(Stream& s, int max = 1 << 20)
    {
        std::string out;
        // The size check comes before getChar, so reaching `max` leaves the next character unread
        // in the stream.
        for (int c; static_cast<int>(out.size()) < max && (c = s.getChar()) != EOF;)
            out += static_cast<char>(c);
        return out;
    }

    // The cache is built with this length, so bytes 90000 to 99999 of the file lie outside what
    // the reader may see.
    static constexpr std::int64_t kSeen = 90000;
    // Declared before path_ because path_'s initializer uses scratch_.
    pdfw_test::ScratchDir scratch_;
    std::filesystem::path path_ = scratch_.path() / "bytes.bin";
    std::string bytes_;
    std::unique_ptr<GooFile> file_;
    // Declared after file_, so it is destroyed before the file it was built from.
    std::shared_ptr<pdfw::ReaderBlockCache> cache_;
};

TEST_F(BlockStreamTest, WholeStreamStopsAtTheSeenLength)
{
    // With no length given (false, 0), the test expects reading to stop at kSeen rather than at
    // the file's end of 100000.
    pdfw::ReaderBlockStream s(cache_, 0, false, 0, Object(objNull));
    s.reset();
    EXPECT_EQ(readAll(s), bytes_.substr(0, kSeen));
}

TEST_F(BlockStreamTest, SubStreamsAcrossBlocksAndInterleaved)
{
    pdfw::ReaderBlockStream base(cache_, 0, false, 0, Object(objNull));
    struct Case {
        Goffset start;
        Goffset length;
    } cases[] = {{16380, 10}, {0, 1}, {32767, 40000}, {89990, 100}, {5, 0}};
    for (const Case& c : cases) {
        std::unique_ptr<Stream> sub(base.makeSubStream(c.start, true, c.length, Object(objNull)));
        sub->reset();
        const std::string expected =
            bytes_.substr(static_cast<std::size_t>(c.start),
                          static_cast<std::size_t>(std::min(c.length, kSeen - c.start)));
        EXPECT_EQ(readAll(*sub), expected) << c.start << "+" << c.length;
    }
    // Two streams read in turns (one evicting the other's blocks).
    std::unique_ptr<Stream> a(base.makeSubStream(0, true, 80000, Object(objNull)));
    std::unique_ptr<Stream> b(base.makeSubStream(40000, true, 40000, Object(objNull)));
    a->reset();
    b->reset();
    std::string ra, rb;
    // Each loop step alternates one character from a and one from b, so neither stream can keep
    // its blocks between its own reads.
    for (int i = 0; i < 40000; ++i) {
        ra += static_cast<char>(a->getChar());
        rb += static_cast<char>(b->getChar());
    }
    EXPECT_EQ(ra, bytes_.substr(0, 40000));
    EXPECT_EQ(rb, bytes_.substr(40000, 40000));
}

TEST_F(BlockStreamTest, PositionsForwardAndFromTheEnd)
{
    pdfw::ReaderBlockStream s(cache_, 0, false, 0, Object(objNull));
    s.setPos(70000);
    EXPECT_EQ(s.getPos(), 70000);
    EXPECT_EQ(s.lookChar(), static_cast<unsigned char>(bytes_[70000]));
    EXPECT_EQ(readAll(s, 5), bytes_.substr(70000, 5));
    // Backward positioning counts from the end of what the reader sees.
    s.setPos(100, -1);
    EXPECT_EQ(s.getPos(), kSeen - 100);
    EXPECT_EQ(readAll(s), bytes_.substr(kSeen - 100, 100));
    // A distance larger than the seen length is expected to clamp to position 0 rather than go
    // negative.
    s.setPos(kSeen + 5000, -1);
    EXPECT_EQ(s.getPos(), 0);
    unsigned char buffer[300];
    EXPECT_EQ(s.doGetChars(300, buffer), 300);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 300), bytes_.substr(0, 300));
    // The test expects moveStart to shift the start by 1000, so a reset lands there instead of at
    // 0.
    s.moveStart(1000);
    s.reset();
    EXPECT_EQ(s.getPos(), 1000);
    EXPECT_EQ(readAll(s, 3), bytes_.substr(1000, 3));
}

// A file seen from a later byte on (bytes before a header): every position
// counts from there, sub-streams and the end included.
TEST_F(BlockStreamTest, FileSeenFromALaterByte)
{
    constexpr Goffset kSkip = 600;
    // The stream starts at file byte 600 with a length of 89400, so position p maps to file byte p
    // + 600.
    pdfw::ReaderBlockStream s(cache_, 0, true, kSeen - kSkip, Object(objNull), kSkip);
    s.reset();
    EXPECT_EQ(readAll(s, 10), bytes_.substr(kSkip, 10));
    s.setPos(0);
    EXPECT_EQ(s.getChar(), static_cast<unsigned char>(bytes_[kSkip]));
    // 89400 - 100 = 89300 in stream terms, which is file bytes 89900 to 89999.
    s.setPos(100, -1);
    EXPECT_EQ(s.getPos(), kSeen - kSkip - 100);
    EXPECT_EQ(readAll(s), bytes_.substr(kSeen - 100, 100));
    std::unique_ptr<Stream> sub(s.makeSubStream(20000, true, 50, Object(objNull)));
    sub->reset();
    // Sub-stream offsets count from the skipped start too, so 20000 reads from file byte 20600.
    EXPECT_EQ(readAll(*sub), bytes_.substr(20000 + kSkip, 50));
    std::unique_ptr<BaseStream> copy(s.copy());
    copy->reset();
    EXPECT_EQ(readAll(*copy, 5), bytes_.substr(kSkip, 5));
}

}  // namespace

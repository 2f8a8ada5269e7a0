// The reader document's file: header and startxref search, and appending
// through the read-write descriptor while the reading library reads.

#include <fcntl.h>
#include <unistd.h>

#include <poppler/PDFDoc.h>
#include <poppler/Stream.h>

#include "pdfw/pdfw_file.h"
#include "pdfw/reader/reader_doc.h"
#include "pdfw/reader/reader_file.h"
#include "tests/pdfw/reader_fixture.h"

namespace {

using pdfw::ReaderDoc;
using namespace reader_test;

// Views the string's bytes in place, with no copy, so the span is only good while `text` lives.
std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Appends through the file's own descriptor, as an update does.
bool append_through(pdfw::ReaderFile& file, std::span<const std::uint8_t> bytes)
{
    // Writes at currentLength(), so each call lands after everything already written. It fails
    // without writing once the descriptor is negative, as after close() or release().
    return file.descriptor() >= 0 && pdfw_write_all(file.descriptor(), bytes, file.currentLength());
}

TEST(ReaderFileSearch, HeaderIsFoundInTheFirstKilobyte)
{
    // Each row gives the head of a file, whether a header should be found, where "%PDF-" starts
    // and the version read after it, with 0 when no number follows.
    const struct {
        std::string head;
        bool found;
        std::int64_t offset;
        double version;
    } cases[] = {
        {"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", true, 0, 1.4},
        {"%PDF-1.7\r\n", true, 0, 1.7},
        {"junk\n%PDF-1.3 rest", true, 5, 1.3},
        {"%PDF-2.0", true, 0, 2.0},
        {"%PDF-x.y\n", true, 0, 0},
        {"%PDF-", false, 0, 0},  // nothing after the tag
        {"%PDF", false, 0, 0},
        {"", false, 0, 0},
        {std::string(1018, ' ') + "%PDF-1.5", true, 1018, 1},  // only "1" lies in the first 1024
        {std::string(1019, ' ') + "%PDF-1.5", false, 0, 0},
        {std::string("\0\0%PDF-1.6\n", 11), true, 2, 1.6},
    };
    // Only the first 1024 bytes are searched. With 1018 spaces, "%PDF-1" ends exactly at byte
    // 1024, so the version reads as 1. With 1019 spaces, only "%PDF-" fits, which counts as no
    // header, like the bare "%PDF-" row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head.substr(0, 20));
        const auto h = pdfw::findPdfHeader(bytesOf(c.head));
        EXPECT_EQ(h.found, c.found);
        EXPECT_EQ(h.offset, c.offset);
        EXPECT_DOUBLE_EQ(h.version, c.version);
    }
}

TEST(ReaderFileSearch, LastStartxrefValueIsTaken)
{
    const struct {
        std::string tail;
        std::int64_t value;
    } cases[] = {
        {"trailer\n<<>>\nstartxref\n1234\n%%EOF\n", 1234},
        {"startxref\r\n99\r\n%%EOF\r\nstartxref 5000\n%%EOF", 5000},
        {"startxref\n\n  42 %%EOF", 42},
        {"startxref\n%%EOF", -1},
        {"startxref\n-5\n", -1},
        {"no keyword here", -1},
        {"startxref\n99999999999999999999999\n", -1},
        {"startxref\n12345678901\n", 12345678901},
    };
    // The last keyword wins, and -1 stands for no keyword, no digits, a sign or a value too large
    // to hold. 12345678901 needs more than 32 bits, so the result is 64-bit.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail);
        EXPECT_EQ(pdfw::findStartXref(bytesOf(c.tail)), c.value);
    }
}

class ReaderFileTest : public ReaderTest { };

TEST_F(ReaderFileTest, AppendedBytesNeverReachTheLibrary)
{
    const fs::path file = makePdf("doc.pdf", 3);
    const fs::path other = makePdf("other.pdf", 5);
    const std::string original = read_file(file);

    ReaderDoc doc(file.string(), std::nullopt, std::nullopt);
    ASSERT_TRUE(doc.isOk());
    // openLength() is fixed at the size the file had when the document opened it.
    EXPECT_EQ(doc.file().openLength(), static_cast<std::int64_t>(original.size()));
    const int objects = doc.numObjects();
    std::vector<ObjType> before;
    for (int n = 0; n < objects; ++n)
        before.push_back(doc.fetch(n, 0).library().getType());

    // A whole other file with its own catalog and startxref goes after the
    // end, the way an update would.
    ASSERT_TRUE(append_through(doc.file(), bytesOf(read_file(other))));
    ASSERT_TRUE(append_through(doc.file(), bytesOf("\n% more\n")));
    // The 8 is the length of "\n% more\n".
    EXPECT_EQ(doc.file().currentLength(),
              static_cast<std::int64_t>(original.size() + read_file(other).size() + 8));

    // Object count and types are read again after the append and must match those taken before, so
    // the reading library never sees the appended catalog and startxref.
    EXPECT_EQ(doc.numObjects(), objects);
    for (int n = 0; n < objects; ++n)
        EXPECT_EQ(doc.fetch(n, 0).library().getType(), before[static_cast<std::size_t>(n)]) << n;
    EXPECT_EQ(doc.pageCount(), 3);
    EXPECT_TRUE(doc.pageObject(3).isDict());

    // Everything the library can read is the original file.
    std::unique_ptr<BaseStream> whole(doc.library()->getBaseStream()->copy());
    // The copy is reset so that reading starts from its first byte.
    whole->reset();
    std::string seen;
    for (int c; (c = whole->getChar()) != EOF;)
        seen += static_cast<char>(c);
    EXPECT_EQ(seen, original);

    // The file itself holds both, in order.
    const std::string now = read_file(file);
    // The original bytes must stay untouched at the front, with the appends after them.
    EXPECT_EQ(now.compare(0, original.size(), original), 0);
    EXPECT_EQ(now.substr(now.size() - 8), "\n% more\n");
}

TEST_F(ReaderFileTest, ReadingGoesOnAfterTheWriterClosedTheFile)
{
    const fs::path file = makePdf("doc.pdf", 2);
    {
        ReaderDoc doc(file.string(), std::nullopt, std::nullopt);
        ASSERT_TRUE(doc.isOk());
        ASSERT_TRUE(append_through(doc.file(), bytesOf("\n")));
        // Closing the writer's descriptor ends appending, yet pages and objects are still read
        // afterwards.
        EXPECT_TRUE(doc.file().close());
        EXPECT_FALSE(doc.file().isOpen());
        EXPECT_FALSE(append_through(doc.file(), bytesOf("x")));
        EXPECT_EQ(doc.pageCount(), 2);
        const pdfw::ReaderRef root = doc.trailer().root;
        EXPECT_TRUE(doc.fetch(root.num, root.gen).isDict());
    }
    int fd = -1;
    {
        ReaderDoc doc(file.string(), std::nullopt, std::nullopt);
        ASSERT_TRUE(doc.isOk());
        // release() hands the descriptor to the caller and leaves descriptor() at -1, so the
        // document's destructor must not close it. The fcntl check below tells whether it is still
        // open.
        fd = doc.file().release();
        ASSERT_GE(fd, 0);
        EXPECT_EQ(doc.file().descriptor(), -1);
    }
    // Released: the document closed nothing, the caller owns the descriptor.
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(::close(fd), 0);
}

TEST_F(ReaderFileTest, NoDescriptorOutlivesItsDocument)
{
    const fs::path good = makePdf("good.pdf", 2);
    write_file(path("bad.pdf"), "%PDF-1.4\nnothing else\n");
    const fs::path locked = qpdf(good, "locked.pdf", "--encrypt user owner 128 --");
    // Counts the entries of /proc/self/fd. The iterator's own descriptor is open during both
    // counts, so the two counts stay comparable.
    const auto openDescriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto before = openDescriptors();
    // Ten rounds over a good, a broken, an encrypted and a missing file, so that one descriptor
    // kept per open would make the final count grow.
    for (int i = 0; i < 10; ++i) {
        for (const fs::path& file : {good, path("bad.pdf"), locked, path("missing.pdf")}) {
            ReaderDoc doc(file.string(), std::nullopt, std::nullopt);
            if (doc.isOk()) {
                EXPECT_EQ(doc.pageCount(), 2);
            }
        }
    }
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(ReaderFileTest, ReadAtLeavesNoPositionBehind)
{
    write_file(path("f.bin"), "0123456789");
    pdfw::ReaderFile f;
    ASSERT_TRUE(f.open(path("f.bin").string()));
    std::array<std::uint8_t, 4> buf{};
    EXPECT_EQ(f.readAt(3, buf), 4);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), "3456");
    // Only 2 of the 4 asked-for bytes exist past offset 8 in the 10-byte file.
    EXPECT_EQ(f.readAt(8, buf), 2);
    EXPECT_EQ(f.readAt(-1, buf), -1);
    ASSERT_TRUE(append_through(f, bytesOf("ab")));
    // readAt sees the bytes appended after opening, while openLength() below stays at the size the
    // file had when opened.
    EXPECT_EQ(f.readAt(10, buf), 2);
    EXPECT_EQ(read_file(path("f.bin")), "0123456789ab");
    EXPECT_EQ(f.openLength(), 10);
    EXPECT_EQ(f.currentLength(), 12);
    // A missing path and a folder both fail to open.
    EXPECT_FALSE(pdfw::ReaderFile().open(path("none").string()));
    EXPECT_FALSE(pdfw::ReaderFile().open(dir_.string()));
}

}  // namespace

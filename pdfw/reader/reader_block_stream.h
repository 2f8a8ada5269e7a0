// The reading library's view of a reader document's file: streams that read
// through a few kept blocks of the file instead of one system call for every
// few hundred bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <poppler/Object.h>
#include <poppler/Stream.h>

class GooFile;

namespace pdfw {

// The first `length` bytes of a file, read in blocks; the last few blocks
// read are kept. Shared by every stream made over the same file.
class ReaderBlockCache {
public:
    // `file` must outlive the cache.
    ReaderBlockCache(const GooFile& file, std::int64_t length);

    std::int64_t length() const noexcept { return length_; }
    // Copies up to n bytes at offset into dst: the number copied, 0 at the
    // end, -1 when the file cannot be read.
    int read(char* dst, int n, std::int64_t offset);

private:
    struct Block {
        std::int64_t index = -1;  // block number, -1 when empty
        std::int64_t valid = 0;   // bytes read into it
        std::unique_ptr<char[]> bytes;
    };
    const Block* load(std::int64_t index);

    const GooFile& file_;
    std::int64_t length_;
    std::vector<Block> blocks_;
    std::size_t next_ = 0;  // the block replaced next
};

// A stream over a cached file with the behaviour of the library's own file
// stream (start, optional length limit, positions counted from the file's
// start, backward positioning from the end). With `skip`, the file is seen
// as beginning `skip` bytes in: position 0 is the file's byte `skip`.
class ReaderBlockStream : public BaseStream {
public:
    ReaderBlockStream(std::shared_ptr<ReaderBlockCache> cache, Goffset start, bool limited,
                      Goffset length, Object&& dict, Goffset skip = 0);
    ~ReaderBlockStream() override;

    BaseStream* copy() override;
    Stream* makeSubStream(Goffset start, bool limited, Goffset length, Object&& dict) override;
    StreamKind getKind() const override { return strWeird; }
    void reset() override;
    void close() override;
    int getChar() override
    {
        return (bufPtr_ >= bufEnd_ && !fillBuf()) ? EOF : (*bufPtr_++ & 0xff);
    }
    int lookChar() override { return (bufPtr_ >= bufEnd_ && !fillBuf()) ? EOF : (*bufPtr_ & 0xff); }
    Goffset getPos() override { return bufPos_ + (bufPtr_ - buf_); }
    void setPos(Goffset pos, int dir = 0) override;
    Goffset getStart() override { return start_; }
    void moveStart(Goffset delta) override;
    int getUnfilteredChar() override { return getChar(); }
    void unfilteredReset() override { reset(); }

private:
    static constexpr int kBufferSize = 256;

    bool fillBuf();
    bool hasGetChars() override { return true; }
    int getChars(int nChars, unsigned char* buffer) override;

    std::shared_ptr<ReaderBlockCache> cache_;
    Goffset skip_;
    Goffset offset_;
    Goffset start_;
    bool limited_;
    char buf_[kBufferSize];
    char* bufPtr_;
    char* bufEnd_;
    Goffset bufPos_;
    Goffset savePos_ = 0;
    bool saved_ = false;
};

}  // namespace pdfw

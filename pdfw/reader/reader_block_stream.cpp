/*
 * Serves the reading library's stream reads from a ring of four 16 KiB blocks shared by every
 * stream over one file. ReaderBlockCache::load returns a kept block or refills the next slot in
 * turn, and read copies across block edges. ReaderBlockStream buffers 256 bytes at a time from the
 * cache, shifted by skip, within its start and optional length limit. reset saves the read offset
 * and close restores it, so each reset should be followed by a close before the earlier position
 * is read on.
 */
#include "pdfw/reader/reader_block_stream.h"

#include <poppler/goo/gfile.h>

#include <algorithm>
#include <cstring>

namespace pdfw {
namespace {

// Block n covers file bytes n*16384 up to (n+1)*16384.
constexpr std::int64_t kBlockSize = 16384;
constexpr std::size_t kKeptBlocks = 4;

}  // namespace

ReaderBlockCache::ReaderBlockCache(const GooFile& file, std::int64_t length)
    : file_(file), length_(std::max<std::int64_t>(length, 0)), blocks_(kKeptBlocks)
{ }

const ReaderBlockCache::Block* ReaderBlockCache::load(std::int64_t index)
{
    for (const Block& b : blocks_)
        if (b.index == index)
            return &b;
    // Replacement is round-robin: the slot filled longest ago is overwritten, however recently it
    // was read.
    Block& b = blocks_[next_];
    next_ = (next_ + 1) % blocks_.size();
    if (!b.bytes)
        b.bytes.reset(new char[kBlockSize]);  // filled by the read below
    // Marks the slot empty before reading, so a failed read leaves no block claiming stale bytes
    // under its old index.
    b.index = -1;
    const std::int64_t at = index * kBlockSize;
    // The last block is short: for a length of 40000, block 2 starts at 32768 and wants 7232
    // bytes.
    const std::int64_t want = std::min(kBlockSize, length_ - at);
    std::int64_t got = 0;
    while (got < want) {
        const int n = file_.read(b.bytes.get() + got, static_cast<int>(want - got), at + got);
        if (n < 0)
            return nullptr;
        // A zero read means the file ends before length_; valid records only what arrived.
        if (n == 0)
            break;
        got += n;
    }
    b.index = index;
    b.valid = got;
    return &b;
}

int ReaderBlockCache::read(char* dst, int n, std::int64_t offset)
{
    if (n <= 0 || offset < 0 || offset >= length_)
        return 0;
    int copied = 0;
    while (copied < n && offset < length_) {
        const Block* b = load(offset / kBlockSize);
        // A failure after some bytes reports those bytes; only a failure with nothing copied gives
        // -1.
        if (b == nullptr)
            return copied > 0 ? copied : -1;
        const std::int64_t within = offset % kBlockSize;
        // The offset lies past what a short block holds, because the file ended early.
        if (within >= b->valid)
            break;
        const int take = static_cast<int>(std::min<std::int64_t>(n - copied, b->valid - within));
        std::memcpy(dst + copied, b->bytes.get() + within, static_cast<std::size_t>(take));
        copied += take;
        offset += take;
        // A short block is the last readable one, so no later block is tried.
        if (b->valid < kBlockSize)
            break;
    }
    return copied;
}

ReaderBlockStream::ReaderBlockStream(std::shared_ptr<ReaderBlockCache> cache, Goffset start,
                                     bool limited, Goffset length, Object&& dict, Goffset skip)
    : BaseStream(std::move(dict), length), cache_(std::move(cache)), skip_(skip), offset_(start),
      start_(start), limited_(limited), bufPtr_(buf_), bufEnd_(buf_), bufPos_(start)
{ }

ReaderBlockStream::~ReaderBlockStream() { close(); }

BaseStream* ReaderBlockStream::copy()
{
    return new ReaderBlockStream(cache_, start_, limited_, length, dict.copy(), skip_);
}

Stream* ReaderBlockStream::makeSubStream(Goffset start, bool limited, Goffset length, Object&& dict)
{
    return new ReaderBlockStream(cache_, start, limited, length, std::move(dict), skip_);
}

void ReaderBlockStream::reset()
{
    savePos_ = offset_;
    offset_ = start_;
    saved_ = true;
    bufPtr_ = bufEnd_ = buf_;
    bufPos_ = start_;
}

void ReaderBlockStream::close()
{
    if (saved_) {
        offset_ = savePos_;
        saved_ = false;
    }
}

bool ReaderBlockStream::fillBuf()
{
    // Moves the buffer's file position past the bytes already consumed before refilling.
    bufPos_ += bufEnd_ - buf_;
    bufPtr_ = bufEnd_ = buf_;
    if (limited_ && bufPos_ >= start_ + length)
        return false;
    // Reads up to the next 256-byte boundary: for bufPos_ 300 it asks for 256 - 44 = 212 bytes.
    Goffset n = kBufferSize - (bufPos_ % kBufferSize);
    if (limited_ && bufPos_ + n > start_ + length)
        n = start_ + length - bufPos_;
    // offset_ counts from the seen start; adding skip_ gives the cache's byte offset.
    const int got = cache_->read(buf_, static_cast<int>(n), offset_ + skip_);
    if (got <= 0)
        return false;
    offset_ += got;
    bufEnd_ = buf_ + got;
    return bufPtr_ < bufEnd_;
}

int ReaderBlockStream::getChars(int nChars, unsigned char* buffer)
{
    int n = 0;
    while (n < nChars) {
        if (bufPtr_ >= bufEnd_ && !fillBuf())
            break;
        const int m = std::min(static_cast<int>(bufEnd_ - bufPtr_), nChars - n);
        std::memcpy(buffer + n, bufPtr_, static_cast<std::size_t>(m));
        bufPtr_ += m;
        n += m;
    }
    return n;
}

void ReaderBlockStream::setPos(Goffset pos, int dir)
{
    if (dir >= 0) {
        offset_ = bufPos_ = pos;
    } else {
        // Backward positions count from the end of the file as seen after skip, clamped to its
        // start.
        const Goffset size = std::max<Goffset>(cache_->length() - skip_, 0);
        if (pos > size)
            pos = size;
        offset_ = size - pos;
        bufPos_ = offset_;
    }
    bufPtr_ = bufEnd_ = buf_;
}

void ReaderBlockStream::moveStart(Goffset delta)
{
    start_ += delta;
    bufPtr_ = bufEnd_ = buf_;
    bufPos_ = start_;
}

}  // namespace pdfw

/*
 * Decodes a zlib-wrapped buffer through zlib's inflate and hands each batch of output, at most 64
 * KiB, to the sink in order. It then reports whether the stream reached its end mark, stopped
 * short or hit bytes that do not decode. Input longer than zlib's 32-bit count is fed in slices.
 */
#include "pdfw/core/inflate.h"

#include <zlib.h>

#include <climits>
#include <new>
#include <vector>

PdfwInflateEnd pdfw_inflate(std::span<const uint8_t> data,
                            const std::function<void(std::string_view)>& sink)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw std::bad_alloc();
    std::vector<unsigned char> out(65536);
    z.next_in = const_cast<Bytef*>(data.data());
    int status = Z_OK;
    size_t left = data.size();
    do {
        if (z.avail_in == 0 && left > 0) {
            const size_t n = left < UINT_MAX ? left : UINT_MAX;
            z.avail_in = static_cast<uInt>(n);
            left -= n;
        }
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        status = inflate(&z, Z_NO_FLUSH);
        const size_t got = out.size() - z.avail_out;
        if (got > 0)
            sink(std::string_view(reinterpret_cast<const char*>(out.data()), got));
    } while (status == Z_OK && (z.avail_in > 0 || left > 0 || z.avail_out == 0));
    inflateEnd(&z);
    if (status == Z_MEM_ERROR)
        throw std::bad_alloc();
    if (status == Z_STREAM_END)
        return PdfwInflateEnd::whole;
    if (status == Z_DATA_ERROR || status == Z_NEED_DICT)
        return PdfwInflateEnd::damaged;
    return PdfwInflateEnd::short_of_end;
}

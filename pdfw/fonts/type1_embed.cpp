/*
 * Reads Type 1 font programs into a PdfwType1Program holding the program bytes and the lengths of
 * its clear-text, binary and trailer parts. pdfw_fontfile_load reads the whole file and hands it
 * to pdfw_fontfile_parse. That picks the segmented PFB reader when the first byte is 0x80, and the
 * hexadecimal PFA reader otherwise. The PFB reader copies its binary part as is, while the PFA
 * reader decodes its hex part into bytes. Both readers reset `out` first and report failure as 0
 * with `detail` set.
 */
#include "pdfw/fonts/type1_embed.h"

#include <string_view>

#include "pdfw/core/whole_file.h"

namespace {

bool starts_with_bytes(std::span<const std::uint8_t> data, std::string_view prefix)
{
    if (data.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (data[i] != static_cast<std::uint8_t>(prefix[i]))
            return false;
    return true;
}

// Lets a reader record the reason and return 0 in one statement.
int fail(std::string& detail, std::string why)
{
    detail = std::move(why);
    return 0;
}

int hex_digit(std::uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// NUL counts as blank. Line ends never reach here, because lines are split before this is used.
bool is_blank(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\f' || c == 0; }

bool only_zeros(std::span<const std::uint8_t> line)
{
    // An empty line is not a zero line, so a blank line inside the hex part does not end it.
    if (line.empty())
        return false;
    for (std::uint8_t c : line)
        if (c != '0')
            return false;
    return true;
}

}  // namespace

bool pdfw_fontfile_read_u32le(std::span<const std::uint8_t> data, std::size_t pos,
                              std::uint32_t& value)
{
    // Testing pos first keeps size − pos from wrapping. Bytes 10 00 00 00 read as 16.
    if (pos > data.size() || data.size() - pos < 4)
        return false;
    value = std::uint32_t{data[pos]} | std::uint32_t{data[pos + 1]} << 8 |
        std::uint32_t{data[pos + 2]} << 16 | std::uint32_t{data[pos + 3]} << 24;
    return true;
}

int pdfw_fontfile_read_pfb(std::span<const std::uint8_t> data, PdfwType1Program& out,
                           std::string& detail)
{
    out = PdfwType1Program{};
    // The expected order is one clear segment, one or more binary segments, a clear trailer, then
    // the type-3 end mark.
    enum { kClear, kFirstBinary, kBinaryOrTrailer, kEnd } expect = kClear;
    size_t pos = 0;
    for (;;) {
        // pos only grows by lengths already checked against the remaining size, so this
        // subtraction cannot wrap. A file without an end mark fails here.
        if (data.size() - pos < 2 || data[pos] != 0x80)
            return fail(detail, "segment header missing");
        const std::uint8_t type = data[pos + 1];
        if (type == 3) {
            if (expect != kEnd)
                return fail(detail, "end mark before the trailer segment");
            // Stops at the end mark, so bytes after it are ignored.
            break;
        }
        std::uint32_t length = 0;
        if (!pdfw_fontfile_read_u32le(data, pos + 2, length))
            return fail(detail, "segment length missing");
        pos += 6;
        if (length > data.size() - pos)
            return fail(detail, "segment longer than the file");
        switch (expect) {
        case kClear:
            if (type != 1 || length == 0)
                return fail(detail, "first segment is not clear text");
            out.length1 = length;
            expect = kFirstBinary;
            break;
        case kFirstBinary:
            if (type != 2 || length == 0)
                return fail(detail, "second segment is not binary");
            out.length2 = length;
            expect = kBinaryOrTrailer;
            break;
        case kBinaryOrTrailer:
            if (type == 2) {
                // Binary segments are concatenated, and length2 counts them all.
                out.length2 += length;
            } else if (type == 1) {
                out.length3 = length;
                expect = kEnd;
            } else {
                return fail(detail, "unknown segment type");
            }
            break;
        case kEnd:
            return fail(detail, "segment after the trailer");
        }
        const auto segment = data.subspan(pos, length);
        // Only the first segment is checked for "%!".
        if (out.bytes.empty() && !starts_with_bytes(segment, "%!"))
            return fail(detail, "not a Type 1 font program");
        out.bytes.insert(out.bytes.end(), segment.begin(), segment.end());
        pos += length;
    }
    return 1;
}

int pdfw_fontfile_read_pfa(std::span<const std::uint8_t> data, PdfwType1Program& out,
                           std::string& detail)
{
    out = PdfwType1Program{};
    if (!starts_with_bytes(data, "%!"))
        return fail(detail, "not a Type 1 font program");
    int section = 0;   // 0 clear text, 1 hexadecimal, 2 trailer
    int pending = -1;  // a hexadecimal digit waiting for its pair
    size_t pos = 0;
    while (pos < data.size()) {
        size_t end = pos;
        // A line ends at CR, at LF, or at a CRLF pair, which counts as one end.
        while (end < data.size() && data[end] != '\n' && data[end] != '\r')
            ++end;
        const auto line = data.subspan(pos, end - pos);
        bool ended = end < data.size();
        pos = end;
        if (ended)
            pos += (data[end] == '\r' && end + 1 < data.size() && data[end + 1] == '\n') ? 2 : 1;

        // A line of zeros with a line end closes the hex part. Falling through, that line itself
        // is copied into the trailer.
        if (section == 1 && ended && only_zeros(line)) {
            if (pending >= 0)
                return fail(detail, "odd number of hexadecimal digits");
            section = 2;
        }
        if (section == 1) {
            // A pair of hex digits may span lines, because `pending` carries over between them.
            for (std::uint8_t c : line) {
                if (is_blank(c))
                    continue;
                const int digit = hex_digit(c);
                if (digit < 0)
                    return fail(detail, "bad character in the hexadecimal section");
                if (pending < 0) {
                    pending = digit;
                } else {
                    out.bytes.push_back(static_cast<std::uint8_t>(pending << 4 | digit));
                    out.length2 += 1;
                    pending = -1;
                }
            }
            continue;
        }
        // Line ends become a single '\n'. So "abc\r\n" is stored as "abc\n", and the matching
        // length grows by 4.
        out.bytes.insert(out.bytes.end(), line.begin(), line.end());
        if (ended)
            out.bytes.push_back('\n');
        const auto count = static_cast<std::int64_t>(line.size() + (ended ? 1 : 0));
        (section == 0 ? out.length1 : out.length3) += count;
        // The eexec line itself stays in the clear text, and only the lines after it are read as
        // hex.
        if (section == 0 && starts_with_bytes(line, "currentfile eexec"))
            section = 1;
    }
    if (pending >= 0)
        return fail(detail, "odd number of hexadecimal digits");
    if (out.length2 == 0)
        return fail(detail, "no eexec section");
    return 1;
}

int pdfw_fontfile_parse(std::span<const std::uint8_t> data, PdfwType1Program& out,
                        std::string& detail)
{
    // Empty data goes to the PFA reader, which rejects it.
    if (!data.empty() && data[0] == 0x80)
        return pdfw_fontfile_read_pfb(data, out, detail);
    return pdfw_fontfile_read_pfa(data, out, detail);
}

int pdfw_fontfile_load(const std::string& file_name, PdfwType1Program& out, std::string& detail)
{
    std::string bytes;
    const int read = pdfw_read_whole_file(file_name, kPdfwType1MaxFile, bytes);
    if (read == 0) {
        detail = "cannot be opened";
        return 0;
    }
    // Failures in reading return 0, while a parse failure returns −1. In both cases `detail` says
    // why.
    if (read < 0) {
        detail = "cannot be read or is too large";
        return 0;
    }
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size());
    return pdfw_fontfile_parse(data, out, detail) == 1 ? 1 : -1;
}

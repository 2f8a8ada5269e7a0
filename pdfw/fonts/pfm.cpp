/*
 * Reads the fixed-offset header of a Windows PFM file into a PdfwFontMetrics record: it checks the
 * version, device name and the bounds of the name and width table, then fills in the encoding,
 * name, 256 widths and descriptor metrics. Every failure resets the record to the defaults and
 * gives 0. The loaders wrap the parser: they turn a failure into a code-3 report, fall back to the
 * requested name, add code-11 warnings and compute the descriptor flags, and pdfw_font_load_pfm
 * reads the file first.
 */
#include "pdfw/fonts/pfm.h"

#include <cmath>
#include <cstring>

#include "pdfw/core/whole_file.h"

namespace {

constexpr std::string_view kDeviceName = "PostScript";
// Every fixed offset read below lies inside the first kMinSize bytes (209), so the accessors need
// no bounds check of their own once the size test passes.
constexpr std::size_t kMinSize = kPdfwPfmDeviceName + kDeviceName.size();

std::uint32_t u8(std::span<const std::uint8_t> d, std::size_t at) { return d[at]; }
std::uint32_t u16(std::span<const std::uint8_t> d, std::size_t at)
{
    // PFM fields are little-endian: the low byte comes first.
    return static_cast<std::uint32_t>(d[at]) | static_cast<std::uint32_t>(d[at + 1]) << 8;
}
std::int32_t s16(std::span<const std::uint8_t> d, std::size_t at)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(u16(d, at)));
}
std::uint32_t u32(std::span<const std::uint8_t> d, std::size_t at)
{
    // Two 16-bit halves, low half first, e.g. bytes 10 20 30 40 give 0x40302010.
    return u16(d, at) | u16(d, at + 2) << 16;
}

}  // namespace

int pdfw_pfm_parse(std::span<const std::uint8_t> d, PdfwFontMetrics& rec, std::string* detail)
{
    pdfw_font_metrics_defaults(rec);
    // Every early exit goes through here, so a failed parse never leaves a half-filled record.
    auto failed = [&](const char* what) {
        if (detail)
            *detail = what;
        pdfw_font_metrics_defaults(rec);
        return 0;
    };
    if (d.size() < kMinSize)
        return failed("file too short");
    const std::uint32_t version = u16(d, kPdfwPfmVersion);
    if (version != 0x100 && version != 0x200)
        return failed("unknown version");
    if (std::memcmp(d.data() + kPdfwPfmDeviceName, kDeviceName.data(), kDeviceName.size()) != 0)
        return failed("not a PostScript font");
    const std::uint64_t size = d.size();
    const std::uint64_t driver_info = u32(d, kPdfwPfmDriverInfo);
    // DriverInfo holds the offset of the font name string, which must start inside the file.
    if (driver_info >= size)
        return failed("font name outside the file");
    const std::uint32_t first = u8(d, kPdfwPfmFirstChar);
    const std::uint32_t last = u8(d, kPdfwPfmLastChar);
    if (last < first)
        return failed("last character before the first");
    const std::uint64_t extents = u32(d, kPdfwPfmExtentTable);
    // Example: first 32 and last 255 give 224 widths of 2 bytes, so extents + 448 must not exceed
    // the file size; the 64-bit sum cannot overflow.
    if (extents + (std::uint64_t{last} - first + 1) * 2 > size)
        return failed("width table outside the file");

    const double weight = u16(d, kPdfwPfmWeight);
    // Example: weight 400 gives (400/65)^2 + 50 = 87.9, stored as 87; weight 700 gives 165.
    rec.std_vw = static_cast<std::int32_t>((weight / 65) * (weight / 65) + 50);

    std::uint32_t charset = u8(d, kPdfwPfmCharSet);
    // The family nibble picks a descriptor flag; the decorative family (0x50) is treated as a
    // symbol font whatever CharSet says.
    switch (u8(d, kPdfwPfmPitchAndFamily) & 0xF0) {
    case 0x10:
        rec.descriptor_flags |= kPdfwFlagSerif;
        break;
    case 0x40:
        rec.descriptor_flags |= kPdfwFlagScript;
        break;
    case 0x50:
        charset = 2;
        break;
    default:
        break;
    }
    // Only charsets 0 and 2 are accepted: 0 uses key 0 with the standard encoding, 2 uses key -1
    // with the font-specific one.
    if (charset == 0) {
        rec.encoding_key = 0;
        rec.encoding_name = "AdobeStandardEncoding";
    } else if (charset == 2) {
        rec.encoding_key = -1;
        rec.encoding_name = "FontSpecific";
    } else {
        return failed("unsupported character set");
    }

    const auto* name_begin = d.data() + driver_info;
    // The search is limited to the bytes from the name's offset to the end of the file, so a name
    // without a NUL is refused instead of read past the end.
    const auto* name_end =
        static_cast<const std::uint8_t*>(std::memchr(name_begin, 0, size - driver_info));
    if (!name_end)
        return failed("font name not terminated");
    rec.name.assign(reinterpret_cast<const char*>(name_begin),
                    static_cast<std::size_t>(name_end - name_begin));

    // Codes outside first..last keep the default width of 250.
    rec.widths.fill(250);
    bool same = true;
    for (std::uint32_t code = first; code <= last; ++code) {
        const std::int32_t w = static_cast<std::int32_t>(
            u16(d, static_cast<std::size_t>(extents + (code - first) * 2)));
        rec.widths[code] = w;
        // Compared with the first code's width, which the first pass sets; a one-character range
        // therefore counts as fixed pitch.
        if (w != rec.widths[first])
            same = false;
    }
    rec.fixed_pitch = same ? 1 : 0;

    // The slant is in tenths of a degree and is used only when the italic byte is set, e.g. a raw
    // -120 gives -12.0.
    rec.italic_angle =
        u8(d, kPdfwPfmItalic) ? static_cast<float>(s16(d, kPdfwPfmSlant) * 0.1) : 0.0f;
    rec.cap_height = s16(d, kPdfwPfmCapHeight);
    rec.x_height = s16(d, kPdfwPfmXHeight);
    rec.descender = -s16(d, kPdfwPfmLowerCaseDescent);
    rec.ascender = static_cast<std::int32_t>(u16(d, kPdfwPfmAscent));
    rec.underline_position = -s16(d, kPdfwPfmUnderlineOffset);
    rec.underline_thickness = s16(d, kPdfwPfmUnderlineWidth);
    // The box takes a fixed left edge of -200, the descender as bottom, MaxWidth as right and the
    // ascender as top.
    rec.font_bbox = {-200.0f, static_cast<float>(rec.descender),
                     static_cast<float>(u16(d, kPdfwPfmMaxWidth)),
                     static_cast<float>(rec.ascender)};
    return 1;
}

int pdfw_font_load_pfm_data(PdfwFontMetrics& rec, std::string_view font_name,
                            std::int32_t encoding_key, std::span<const std::uint8_t> data,
                            std::string_view file_name, PdfwFontReports& reports)
{
    std::string detail;
    if (!pdfw_pfm_parse(data, rec, &detail)) {
        reports.push_back({3, std::string(file_name), detail});
        return 0;
    }
    // An empty name happens when the DriverInfo offset points straight at a NUL; the requested
    // name then stands in, and with none the load fails.
    if (rec.name.empty()) {
        if (font_name.empty()) {
            reports.push_back({3, std::string(file_name), "no font name"});
            pdfw_font_metrics_defaults(rec);
            return 0;
        }
        rec.name = font_name;
    }
    // A mismatched key is only a warning: the record keeps the file's key, not the requested one.
    if (encoding_key != rec.encoding_key)
        reports.push_back(
            {11, rec.name, "the file's character set does not match the requested encoding"});
    if (!font_name.empty() && rec.name != font_name)
        reports.push_back(
            {11, std::string(file_name), "the font name differs from the requested name"});
    pdfw_font_compute_flags(rec);
    return 1;
}

int pdfw_font_load_pfm(PdfwFontMetrics& rec, std::string_view font_name, std::int32_t encoding_key,
                       const std::string& file_name, PdfwFontReports& reports)
{
    std::string data;
    // A return of 0 means the file could not be opened; the loader then returns without a report
    // and without touching the record.
    const int read = pdfw_read_whole_file(file_name, kPdfwPfmMaxFile, data);
    if (read == 0)
        return 0;
    if (read < 0) {
        reports.push_back({3, file_name, "file cannot be read or is too large"});
        pdfw_font_metrics_defaults(rec);
        return 0;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    return pdfw_font_load_pfm_data(rec, font_name, encoding_key, {bytes, data.size()}, file_name,
                                   reports);
}

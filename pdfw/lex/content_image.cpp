// Inline images of page content read as readers read them: the names their
// dictionaries are read by, what their data is and where it ends (through
// the first filter, Flate data inflated as it comes, then the first "EI").
#include "pdfw/lex/content_scan.h"
#include "pdfw/lex/color_space.h"
#include "pdfw/lex/content_tokens.h"
#include "pdfw/lex/scan.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

namespace {

using namespace pdfw_content_scan;

// The names an inline image's data is read by: keys of its dictionary
// (code - 1 is the key's index), colour spaces and filters.
enum ImageName : uint8_t {
    kOtherName = 0,
    kWidth,
    kW,
    kHeight,
    kH,
    kBitsPerComponent,
    kBPC,
    kImageMask,
    kIM,
    kColorSpace,
    kCS,
    kDecode,
    kD,
    kFilter,
    kF,
    kDecodeParms,
    kDP,
    kGray,
    kRGB,
    kCMYK,
    kIndexed,
    kHexFilter,
    kA85Filter,
    kLzwFilter,
    kRunLengthFilter,
    kFaxFilter,
    kDctFilter,
    kFlateFilter,
    kJbig2Filter,
    kJpxFilter,
    kCryptFilter,
};
// An array item that is no name.
constexpr uint8_t kItemNumber = 0xfe;
constexpr uint8_t kItemOther = 0xff;

struct NamedCode {
    std::string_view text;
    ImageName code;
};

constexpr NamedCode kImageNames[] = {
    {"Width", kWidth},
    {"W", kW},
    {"Height", kHeight},
    {"H", kH},
    {"BitsPerComponent", kBitsPerComponent},
    {"BPC", kBPC},
    {"ImageMask", kImageMask},
    {"IM", kIM},
    {"ColorSpace", kColorSpace},
    {"CS", kCS},
    {"Decode", kDecode},
    {"D", kD},
    {"Filter", kFilter},
    {"F", kF},
    {"DecodeParms", kDecodeParms},
    {"DP", kDP},
    {"G", kGray},
    {"DeviceGray", kGray},
    {"RGB", kRGB},
    {"DeviceRGB", kRGB},
    {"CMYK", kCMYK},
    {"DeviceCMYK", kCMYK},
    {"I", kIndexed},
    {"Indexed", kIndexed},
    {"AHx", kHexFilter},
    {"ASCIIHexDecode", kHexFilter},
    {"A85", kA85Filter},
    {"ASCII85Decode", kA85Filter},
    {"LZW", kLzwFilter},
    {"LZWDecode", kLzwFilter},
    {"RL", kRunLengthFilter},
    {"RunLengthDecode", kRunLengthFilter},
    {"CCF", kFaxFilter},
    {"CCITTFaxDecode", kFaxFilter},
    {"DCT", kDctFilter},
    {"DCTDecode", kDctFilter},
    {"Fl", kFlateFilter},
    {"FlateDecode", kFlateFilter},
    {"JBIG2Decode", kJbig2Filter},
    {"JPXDecode", kJpxFilter},
    {"Crypt", kCryptFilter},
};

ImageName image_name(std::string_view text)
{
    for (const NamedCode& n : kImageNames)
        if (n.text == text)
            return n.code;
    return kOtherName;
}

bool is_filter(uint8_t code) { return code >= kHexFilter && code <= kCryptFilter; }

// Blanks as the C library's isspace() sees them, which ASCIIHex data
// passes over (ASCII85 data passes over white space, NUL too).
constexpr bool is_c_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

// ---------------------------------------------------------------------------
// Flate data of inline images

struct PdfwImageInflate::State {
    z_stream z{};
    bool live = false;  // z is set up
    std::array<unsigned char, 4096> out{};
    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State()
    {
        if (live)
            inflateEnd(&z);
    }
};

PdfwImageInflate::PdfwImageInflate() = default;
PdfwImageInflate::~PdfwImageInflate() = default;
PdfwImageInflate::PdfwImageInflate(PdfwImageInflate&&) noexcept = default;
PdfwImageInflate& PdfwImageInflate::operator=(PdfwImageInflate&&) noexcept = default;

PdfwImageInflate::PdfwImageInflate(const PdfwImageInflate& other) : decoded_(other.decoded_)
{
    if (!other.state_)
        return;
    auto state = std::make_unique<State>();
    if (inflateCopy(&state->z, &other.state_->z) != Z_OK)
        throw std::bad_alloc();
    state->live = true;
    state_ = std::move(state);
}

PdfwImageInflate& PdfwImageInflate::operator=(const PdfwImageInflate& other)
{
    if (this != &other) {
        PdfwImageInflate copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void PdfwImageInflate::start()
{
    auto state = std::make_unique<State>();
    // Raw deflate data: the two header bytes are read by the scan, and the
    // checksum after the data is no part of it to readers.
    if (inflateInit2(&state->z, -MAX_WBITS) != Z_OK)
        throw std::bad_alloc();
    state->live = true;
    state_ = std::move(state);
    decoded_ = 0;
}

void PdfwImageInflate::stop() { state_.reset(); }

namespace {

enum class InflateRun { more, ended, full, damaged };

// Inflates what `z` is given, output thrown away, until the input or
// `limit` bytes of output are used up, the data ends or does not decode.
InflateRun inflate_run(z_stream& z, std::array<unsigned char, 4096>& out, int64_t& limit,
                       int64_t& decoded)
{
    while (z.avail_in > 0 && limit > 0) {
        const auto room =
            static_cast<uInt>(std::min<int64_t>(limit, static_cast<int64_t>(out.size())));
        z.next_out = out.data();
        z.avail_out = room;
        const int status = inflate(&z, Z_NO_FLUSH);
        if (status == Z_MEM_ERROR)
            throw std::bad_alloc();
        const int64_t made = room - z.avail_out;
        decoded += made;
        limit -= made;
        if (status == Z_STREAM_END)
            return InflateRun::ended;
        if (status != Z_OK && status != Z_BUF_ERROR)
            return InflateRun::damaged;
        if (status == Z_BUF_ERROR)
            break;
    }
    return limit <= 0 ? InflateRun::full : InflateRun::more;
}

}  // namespace

size_t PdfwImageInflate::take(const unsigned char* bytes, size_t size, int64_t& limit, bool& ended)
{
    ended = false;
    if (!state_) {
        ended = true;
        return 0;
    }
    // At most what one call of zlib takes.
    const size_t given = std::min<size_t>(size, size_t{1} << 30);
    // zlib reads ahead within what it is given: where the data ends is
    // taken as if it came byte by byte (the end of the deflate data is the
    // same either way; the byte that fills the output or shows the damage
    // is found again byte by byte from here).
    std::optional<PdfwImageInflate> saved;
    if (given > 1)
        saved.emplace(*this);
    const int64_t limit_before = limit;
    z_stream& z = state_->z;
    z.next_in = const_cast<unsigned char*>(bytes);
    z.avail_in = static_cast<uInt>(given);
    InflateRun run = inflate_run(z, state_->out, limit, decoded_);
    size_t used = given - z.avail_in;
    // (An end of the data reached with the output full may come after the
    // byte that filled it.)
    if (saved &&
        (run == InflateRun::full || run == InflateRun::damaged ||
         (run == InflateRun::ended && limit <= 0))) {
        *this = std::move(*saved);
        limit = limit_before;
        z_stream& again = state_->z;
        for (used = 0; used < given;) {
            again.next_in = const_cast<unsigned char*>(bytes + used);
            again.avail_in = 1;
            run = inflate_run(again, state_->out, limit, decoded_);
            used += 1 - again.avail_in;
            if (run != InflateRun::more)
                break;
        }
    }
    ended = run != InflateRun::more;
    return used;
}

// ---------------------------------------------------------------------------
// The scanner's inline images

void PdfwContentScanner::image_key_named()
{
    image_entries_ = std::min(image_entries_ + 1, static_cast<int>(kPdfwSortedDictEntries));
    const uint8_t code = token_length_ <= kTokenBytes
        ? image_name(std::string_view(token_.data(), token_length_))
        : kOtherName;
    image_key_ = code >= kWidth && code <= kDP ? code - 1 : -1;
}

PdfwContentScanner::ImageValue PdfwContentScanner::token_value(Token t) const
{
    ImageValue v;
    switch (t) {
    case Token::name:
        v.kind = ImageValue::Kind::name;
        v.name = token_length_ <= kTokenBytes
            ? image_name(std::string_view(token_.data(), token_length_))
            : kOtherName;
        return v;
    case Token::keyword:
        if (const uint64_t k = keyword(); k == kTrue || k == kFalse) {
            v.kind = ImageValue::Kind::boolean;
            v.truth = k == kTrue;
        } else {
            v.kind = k == kNull ? ImageValue::Kind::null : ImageValue::Kind::other;
        }
        return v;
    case Token::array_open:
        v.kind = ImageValue::Kind::array;
        return v;
    case Token::dict_open:
        v.kind = ImageValue::Kind::dict;
        return v;
    case Token::value:
        break;
    default:
        v.kind = ImageValue::Kind::other;
        return v;
    }
    if (!number_) {
        v.kind = ImageValue::Kind::other;
        return v;
    }
    // A number as Poppler's lexer reads it: an integer without a "." (one
    // beyond 32 bits is a 64-bit integer, neither integer nor real to the
    // image; one beyond 64 bits a real), else a real whose fraction passes
    // over "-".
    v.kind = ImageValue::Kind::unknown;
    if (token_length_ > kTokenBytes)
        return v;
    const std::string_view text(token_.data(), token_length_);
    size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        ++at;
    double whole = 0;
    for (; at < text.size() && is_digit(static_cast<unsigned char>(text[at])); ++at)
        whole = whole * 10 + (text[at] - '0');
    if (at == text.size()) {
        constexpr double kIntLimit = 2147483648.0;            // 2^31
        constexpr double kLongLimit = 9223372036854775808.0;  // 2^63
        if (whole < kIntLimit || (negative && whole == kIntLimit))
            v.kind = ImageValue::Kind::integer;
        else if (whole < kLongLimit)
            v.kind = ImageValue::Kind::other;
        else
            v.kind = ImageValue::Kind::real;
        v.number = negative ? -whole : whole;
        return v;
    }
    double scale = 0.1;
    for (++at; at < text.size(); ++at) {
        if (!is_digit(static_cast<unsigned char>(text[at])))
            continue;
        whole += scale * (text[at] - '0');
        scale *= 0.1;
    }
    v.kind = ImageValue::Kind::real;
    v.number = negative ? -whole : whole;
    return v;
}

// A value of the image's dictionary begins with token t.
void PdfwContentScanner::image_entry(Token t)
{
    if (image_key_ < 0)
        return;
    ImageValue& v = image_values_[static_cast<size_t>(image_key_)];
    // Readers take a key given twice at its last value, but in a dictionary
    // they sort.
    if (v.kind != ImageValue::Kind::absent)
        image_twice_ = true;
    v = token_value(t);
    if (t == Token::name && (image_key_ == kColorSpace - 1 || image_key_ == kCS - 1)) {
        const size_t which = image_key_ == kCS - 1 ? 1 : 0;
        space_name_lengths_[which] = token_length_;
        std::copy_n(token_.begin(), std::min(token_length_, kTokenBytes),
                    space_names_[which].begin());
    }
}

// An item of an array that is a value of the image's dictionary.
void PdfwContentScanner::image_item(Token t)
{
    if (image_key_ < 0)
        return;
    ImageValue& v = image_values_[static_cast<size_t>(image_key_)];
    if (v.kind != ImageValue::Kind::array)
        return;
    uint8_t item = kItemOther;
    if (t == Token::name)
        item = token_value(t).name;
    else if (t == Token::value && number_)
        item = kItemNumber;
    if (v.length < ImageValue::kItems)
        v.items[v.length] = item;
    ++v.length;
}

// How the image's data is read, as Poppler reads it (Gfx::doImage and the
// filters of Stream.cc): `bytes` the decoded bytes it takes (-1: all there
// are up to the data's end mark); `counted_flate` for Flate data of which
// only `bytes` are decoded.
PdfwContentScanner::ImageRead PdfwContentScanner::image_plan(int64_t& bytes,
                                                             bool& counted_flate) const
{
    using Kind = ImageValue::Kind;
    bytes = -1;
    counted_flate = false;
    const auto value = [this](uint8_t longer, uint8_t shorter) -> const ImageValue& {
        const ImageValue& v = image_values_[longer - 1u];
        return v.kind == Kind::absent || v.kind == Kind::null ? image_values_[shorter - 1u] : v;
    };
    const bool unsure = image_twice_ && image_entries_ >= static_cast<int>(kPdfwSortedDictEntries);

    // The filters: a name, or an array of them. A value of another kind is
    // no filter; an array item that is no name or a filter readers do not
    // know gives no data at all.
    const ImageValue& filter = value(kFilter, kF);
    std::array<uint8_t, ImageValue::kItems> chain{};
    size_t filters = 0;
    if (filter.kind == Kind::unknown || unsure)
        return ImageRead::guess;
    if (filter.kind == Kind::name) {
        chain[0] = filter.name;
        filters = 1;
    } else if (filter.kind == Kind::array) {
        if (filter.length > ImageValue::kItems)
            return ImageRead::guess;
        chain = filter.items;
        filters = filter.length;
    }
    uint8_t first = 0;
    size_t decoding = 0;  // filters that decode (Crypt does not here)
    for (size_t i = 0; i < filters; ++i) {
        if (!is_filter(chain[i]))
            return ImageRead::search;
        if (chain[i] == kCryptFilter)
            continue;
        if (decoding++ == 0)
            first = chain[i];
    }
    ImageRead read = ImageRead::raw;
    switch (first) {
    case 0:
        break;
    case kHexFilter:
        read = ImageRead::hex;
        break;
    case kA85Filter:
        read = ImageRead::a85;
        break;
    case kRunLengthFilter:
        read = ImageRead::run_length;
        break;
    case kFlateFilter:
        read = ImageRead::flate;
        break;
    default:
        // LZW, CCITT fax, DCT, JBIG2, JPX: not followed.
        return ImageRead::guess;
    }

    // The parameters: an image readers reject takes no data; one whose
    // parameters are not known here is read to its filter's end mark, or
    // guessed without a filter.
    const ImageRead unknown = read == ImageRead::raw ? ImageRead::guess : read;
    const auto size = [&](uint8_t longer, uint8_t shorter, int64_t& n) -> int {
        const ImageValue& v = value(longer, shorter);
        if (v.kind == Kind::integer || (v.kind == Kind::real && std::fabs(v.number) < INT_MAX)) {
            n = static_cast<int64_t>(v.number);
            return n >= 1 ? 1 : 0;
        }
        return v.kind == Kind::unknown ? -1 : 0;
    };
    int64_t width = 0;
    int64_t height = 0;
    const int w = size(kWidth, kW, width);
    const int h = size(kHeight, kH, height);
    if (w == 0 || h == 0)
        return ImageRead::search;
    if (w < 0 || h < 0)
        return unknown;
    const ImageValue& mask_value = value(kImageMask, kIM);
    bool mask = false;
    if (mask_value.kind == Kind::boolean)
        mask = mask_value.truth;
    else if (mask_value.kind == Kind::unknown)
        return unknown;
    else if (mask_value.kind != Kind::absent && mask_value.kind != Kind::null)
        return ImageRead::search;
    const ImageValue& bits_value = value(kBitsPerComponent, kBPC);
    int64_t bits = 0;
    if (bits_value.kind == Kind::integer)
        bits = static_cast<int64_t>(bits_value.number);
    else if (bits_value.kind == Kind::unknown)
        return unknown;
    else if (mask)
        bits = 1;
    else
        return ImageRead::search;
    const ImageValue& decode = value(kDecode, kD);
    if (decode.kind == Kind::unknown)
        return unknown;
    const bool no_decode = decode.kind == Kind::absent || decode.kind == Kind::null;
    int64_t components = 1;
    if (mask) {
        if (bits != 1 || (!no_decode && decode.kind != Kind::array))
            return ImageRead::search;
    } else {
        if (bits <= 0 || bits > 30)
            return ImageRead::search;
        const ImageValue& space = value(kColorSpace, kCS);
        uint8_t named = kOtherName;
        int resolved = 0;
        if (space.kind == Kind::name && color_spaces_.components != nullptr) {
            // Readers look a name up in the page's resources first.
            const size_t which = &space == &image_values_[kColorSpace - 1u] ? 0 : 1;
            const size_t length = space_name_lengths_[which];
            resolved = length > kTokenBytes
                ? kPdfwSpaceUnknown
                : color_spaces_.components(color_spaces_.context,
                                           std::string_view(space_names_[which].data(), length));
            if (resolved == kPdfwSpaceRejected)
                return ImageRead::search;
            if (resolved <= 0)
                return unknown;
        } else if (space.kind == Kind::name) {
            // Without the resources, the device spaces' names are taken as
            // those spaces.
            named = space.name;
        } else if (space.kind == Kind::array && space.length > 0) {
            named = space.items[0];
            if (named == kIndexed && space.length != 4)
                return unknown;
        } else {
            // None, an empty array or a value of another kind is no colour
            // space.
            return ImageRead::search;
        }
        if (resolved > 0) {
            components = resolved;
        } else {
            switch (named) {
            case kGray:
            case kIndexed:
                components = 1;
                break;
            case kRGB:
                components = 3;
                break;
            case kCMYK:
                components = 4;
                break;
            default:
                return unknown;
            }
            if (named == kIndexed && space.kind != Kind::array)
                return unknown;
        }
        if (!no_decode) {
            if (decode.kind != Kind::array || decode.length < static_cast<size_t>(2 * components))
                return ImageRead::search;
            // Items past those kept are not known here.
            if (static_cast<size_t>(2 * components) > ImageValue::kItems)
                return unknown;
            for (size_t i = 0; i < static_cast<size_t>(2 * components); ++i)
                if (decode.items[i] != kItemNumber)
                    return ImageRead::search;
        }
    }
    // Bytes per row and in all as readers count them in 32 bits.
    const int64_t row_bits = width * components * bits;
    if (row_bits > INT_MAX - 7)
        return unknown;
    const int64_t all = height * ((row_bits + 7) / 8);
    if (all > INT_MAX)
        return unknown;
    bytes = all;
    // Flate data with a predictor gives other bytes than it decodes to: its
    // parameters are a dictionary for a filter named alone, an array's item
    // for a filter in an array.
    const ImageValue& parms = value(kDecodeParms, kDP);
    counted_flate = read == ImageRead::flate && decoding == 1 &&
        parms.kind != (filter.kind == Kind::name ? Kind::dict : Kind::array);
    return read;
}

void PdfwContentScanner::begin_image_data()
{
    image_dict_ = false;
    lex_ = Lex::image_data;
    int64_t bytes = -1;
    bool counted = false;
    image_then_ = image_plan(bytes, counted);
    image_left_ = bytes;
    image_counted_ = counted;
    image_read_ = ImageRead::skip;
    image_step_ = 0;
    image_run_ = 0;
    image_made_ = 0;
    image_e_ = false;
    image_match_ = 0;
}

void PdfwContentScanner::end_image_data()
{
    inflate_.stop();
    lex_ = Lex::between;
}

// Reads inline image data from p on; the bytes read. The data ends with
// "EI" (lex_ goes back between tokens).
size_t PdfwContentScanner::image_data(const unsigned char* p, const unsigned char* const end)
{
    const unsigned char* const start = p;
    // `made` decoded bytes have been read: the data ends when they are all
    // it wants.
    const auto take = [this](int64_t made) {
        if (image_left_ < 0)
            return;
        image_left_ -= std::min(made, image_left_);
        if (image_left_ == 0)
            image_read_ = ImageRead::search;
    };
    while (p < end && lex_ == Lex::image_data && stop_ == PdfwContentStop::none) {
        const unsigned char c = *p;
        switch (image_read_) {
        case ImageRead::skip:
            ++p;
            image_read_ = image_then_;
            image_match_ = is_white(c) ? 1 : 0;
            break;
        case ImageRead::raw: {
            const int64_t n = std::min<int64_t>(image_left_, end - p);
            p += n;
            take(n);
            break;
        }
        case ImageRead::hex:
            // Pairs of digits, blanks passed over; ">" ends the data, and
            // after a first digit makes a last byte.
            ++p;
            if (is_c_space(c))
                break;
            if (image_step_ == 0) {
                if (c == '>')
                    image_read_ = ImageRead::search;
                else
                    image_step_ = 1;
                break;
            }
            image_step_ = 0;
            if (c == '>')
                image_read_ = ImageRead::search;
            else
                take(1);
            break;
        case ImageRead::a85:
            // Groups of five (or "z"), white space passed over; "~" ends the
            // data, also in a group (the bytes it makes are the last).
            ++p;
            if (is_white(c))
                break;
            if (c == '~') {
                image_read_ = ImageRead::search;
            } else if (image_step_ == 0 && c == 'z') {
                take(4);
            } else if (++image_step_ == 5) {
                image_step_ = 0;
                take(4);
            }
            break;
        case ImageRead::run_length:
            // A length byte and its run, read whole; 128 ends the data.
            if (image_run_ > 0) {
                const int64_t n = std::min<int64_t>(image_run_, end - p);
                p += n;
                image_run_ -= n;
                if (image_run_ == 0)
                    take(image_made_);
                break;
            }
            ++p;
            if (c == 0x80) {
                image_read_ = ImageRead::search;
            } else {
                image_run_ = c < 0x80 ? c + 1 : 1;
                image_made_ = c < 0x80 ? c + 1 : 0x101 - c;
            }
            break;
        case ImageRead::flate: {
            if (image_step_ < 2) {
                // The zlib header: a wrong one gives no data.
                ++p;
                if (image_step_++ == 0) {
                    image_first_ = c;
                    break;
                }
                if ((image_first_ & 0x0f) != 8 || ((image_first_ << 8) + c) % 31 != 0 ||
                    (c & 0x20) != 0)
                    image_read_ = ImageRead::search;
                else
                    inflate_.start();
                break;
            }
            const int64_t room = kPdfwContentMaxImageInflate - inflate_.decoded();
            const int64_t wanted = image_counted_ ? std::min(image_left_, room) : room;
            int64_t limit = wanted;
            bool ended = false;
            const size_t used = inflate_.take(p, static_cast<size_t>(end - p), limit, ended);
            p += used;
            // Data zlib takes nothing more of ends there.
            ended = ended || used == 0;
            if (image_counted_)
                image_left_ -= wanted - limit;
            if (!ended)
                break;
            if (inflate_.decoded() >= kPdfwContentMaxImageInflate &&
                !(image_counted_ && image_left_ == 0)) {
                stop_ = PdfwContentStop::large_image;
                break;
            }
            inflate_.stop();
            image_read_ = ImageRead::search;
            break;
        }
        case ImageRead::search:
            // The first "E" and "I" on: readers go on right after them.
            if (!image_e_) {
                const void* e = std::memchr(p, 'E', static_cast<size_t>(end - p));
                if (e == nullptr) {
                    p = end;
                    break;
                }
                p = static_cast<const unsigned char*>(e) + 1;
                image_e_ = true;
                break;
            }
            ++p;
            image_e_ = c == 'E';
            if (c == 'I')
                end_image_data();
            break;
        case ImageRead::guess:
            if (guess_image_end(c))
                ++p;
            break;
        }
    }
    return static_cast<size_t>(p - start);
}

// Guessed inline image data ends at a blank, "EI" and a blank or a
// delimiter (which is read again as content); false when byte c is not
// taken.
bool PdfwContentScanner::guess_image_end(unsigned char c)
{
    if (image_match_ == 3 && (is_white(c) || is_delimiter(c))) {
        end_image_data();
        return is_white(c);
    }
    if (is_white(c))
        image_match_ = 1;
    else if (c == 'E' && image_match_ == 1)
        image_match_ = 2;
    else if (c == 'I' && image_match_ == 2)
        image_match_ = 3;
    else
        image_match_ = 0;
    return true;
}

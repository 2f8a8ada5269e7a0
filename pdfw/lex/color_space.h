// The colour space an inline image names, as readers take it (Poppler's
// GfxColorSpace::parse and Gfx::doImage): its number of components, or
// that readers reject the image, or that it is not known here.
//
// The rule is written once over a value view that each update gives: the
// update through the reader on its read objects, the text level on object
// texts. A view `V` offers:
//   PdfwSpaceKind kind() const;
//   std::string_view name() const;            // a name's bytes, decoded
//   int64_t integer() const;                  // an integer's value
//   int length() const;                       // an array's items
//   V item(int i) const;                      // an array item, a reference fetched
//   V entry(const char* key) const;           // a dictionary's or stream's entry, fetched
//   int64_t string_length() const;            // a string's bytes; -1 not known
// A reference that cannot be fetched is null, as readers take it.
#pragma once

#include <cstdint>
#include <string_view>

// What a value is to the colour-space rule.
enum class PdfwSpaceKind : uint8_t {
    null,
    name,
    array,
    dict,
    stream,
    integer,
    real,
    string,
    other,
    unknown,  // cannot be read here (a dictionary readers read differently, too deep)
};

// Results besides a count of components.
inline constexpr int kPdfwSpaceRejected = -1;  // readers take no image colour space of it
inline constexpr int kPdfwSpaceUnknown = -2;   // not known here
inline constexpr int kPdfwSpacePattern = -3;   // the pattern space: no image colour space

// Most components of a colour space readers take.
inline constexpr int kPdfwSpaceMaxComponents = 32;

namespace pdfw_space {

inline constexpr int kDeepest = 8;

inline int device_components(std::string_view name)
{
    if (name == "DeviceGray" || name == "G")
        return 1;
    if (name == "DeviceRGB" || name == "RGB")
        return 3;
    if (name == "DeviceCMYK" || name == "CMYK")
        return 4;
    return 0;
}

inline const char* default_key(int components)
{
    return components == 1 ? "DefaultGray" : components == 3 ? "DefaultRGB" : "DefaultCMYK";
}

// An array of numbers; its length, or -1.
template <class V>
int numbers(const V& v)
{
    if (v.kind() != PdfwSpaceKind::array)
        return -1;
    for (int i = 0; i < v.length(); ++i) {
        const PdfwSpaceKind k = v.item(i).kind();
        if (k != PdfwSpaceKind::integer && k != PdfwSpaceKind::real)
            return -1;
    }
    return v.length();
}

// The outputs of a tint transform taking `inputs` values (0: any number,
// as a DeviceN space's transform is not checked): known for an exponential
// function, and for a sampled or PostScript calculator function by its
// /Range (a calculator's code is not read, and taken to be sound);
// kPdfwSpaceRejected for a value that is no function.
template <class V>
int tint_outputs(const V& f, int inputs)
{
    const PdfwSpaceKind kind = f.kind();
    if (kind == PdfwSpaceKind::name)
        return f.name() == "Identity" ? kPdfwSpaceUnknown : kPdfwSpaceRejected;
    if (kind != PdfwSpaceKind::dict && kind != PdfwSpaceKind::stream)
        return kind == PdfwSpaceKind::unknown ? kPdfwSpaceUnknown : kPdfwSpaceRejected;
    const V type = f.entry("FunctionType");
    if (type.kind() != PdfwSpaceKind::integer)
        return kPdfwSpaceUnknown;
    const int domain = numbers(f.entry("Domain"));
    const V range = f.entry("Range");
    if (type.integer() == 0 || type.integer() == 4) {
        const int outputs = numbers(range);
        if (kind != PdfwSpaceKind::stream || domain < 2 || domain % 2 != 0 || outputs < 2 ||
            outputs % 2 != 0)
            return kPdfwSpaceUnknown;
        if (type.integer() == 0) {
            const V size = f.entry("Size");
            const V bits = f.entry("BitsPerSample");
            if (numbers(size) != domain / 2 || bits.kind() != PdfwSpaceKind::integer)
                return kPdfwSpaceUnknown;
            switch (bits.integer()) {
            case 1:
            case 2:
            case 4:
            case 8:
            case 12:
            case 16:
            case 24:
            case 32:
                break;
            default:
                return kPdfwSpaceUnknown;
            }
        }
        return inputs > 0 && domain != 2 * inputs ? kPdfwSpaceRejected : outputs / 2;
    }
    if (type.integer() != 2)
        return kPdfwSpaceUnknown;
    const V n = f.entry("N");
    if (domain != 2 || (n.kind() != PdfwSpaceKind::integer && n.kind() != PdfwSpaceKind::real))
        return kPdfwSpaceUnknown;
    const V c0 = f.entry("C0");
    const V c1 = f.entry("C1");
    const int n0 = c0.kind() == PdfwSpaceKind::null ? 1 : numbers(c0);
    const int n1 = c1.kind() == PdfwSpaceKind::null ? 1 : numbers(c1);
    if (n0 < 1 || n0 != n1)
        return kPdfwSpaceUnknown;
    if (range.kind() != PdfwSpaceKind::null && numbers(range) != 2 * n0)
        return kPdfwSpaceUnknown;
    return n0;
}

// A colour space value; `defaults` looks up the resources' default spaces
// (null: none are looked up, as for a base or alternate space).
template <class V, class Defaults>
int components(const V& space, const Defaults* defaults, int depth)
{
    if (depth > kDeepest)
        return kPdfwSpaceUnknown;
    const auto device = [&](int n) {
        if (defaults == nullptr)
            return n;
        const V given = (*defaults)(default_key(n));
        if (given.kind() == PdfwSpaceKind::null)
            return n;
        const int d = components<V, Defaults>(given, nullptr, depth + 1);
        return d > 0 ? d : kPdfwSpaceUnknown;
    };
    const auto base = [&](const V& v) {
        const int n = components(v, defaults, depth + 1);
        return n == kPdfwSpacePattern ? kPdfwSpaceUnknown : n;
    };
    switch (space.kind()) {
    case PdfwSpaceKind::name: {
        const std::string_view name = space.name();
        if (const int n = device_components(name); n > 0)
            return device(n);
        return name == "Pattern" ? kPdfwSpacePattern : kPdfwSpaceRejected;
    }
    case PdfwSpaceKind::array:
        break;
    case PdfwSpaceKind::dict:
    case PdfwSpaceKind::unknown:
        return kPdfwSpaceUnknown;
    default:
        return kPdfwSpaceRejected;
    }
    const int length = space.length();
    if (length < 1)
        return kPdfwSpaceRejected;
    const V family_value = space.item(0);
    if (family_value.kind() != PdfwSpaceKind::name)
        return family_value.kind() == PdfwSpaceKind::unknown ? kPdfwSpaceUnknown
                                                             : kPdfwSpaceRejected;
    const std::string_view family = family_value.name();
    if (const int n = device_components(family); n > 0)
        return device(n);
    if (family == "CalGray" || family == "CalRGB" || family == "Lab") {
        if (length < 2)
            return kPdfwSpaceRejected;
        const V dict = space.item(1);
        if (dict.kind() != PdfwSpaceKind::dict)
            return dict.kind() == PdfwSpaceKind::unknown ? kPdfwSpaceUnknown : kPdfwSpaceRejected;
        if (numbers(dict.entry("WhitePoint")) != 3)
            return kPdfwSpaceUnknown;
        return family == "CalGray" ? 1 : 3;
    }
    if (family == "ICCBased") {
        if (length < 2)
            return kPdfwSpaceRejected;
        const V stream = space.item(1);
        if (stream.kind() != PdfwSpaceKind::stream)
            return stream.kind() == PdfwSpaceKind::unknown ? kPdfwSpaceUnknown : kPdfwSpaceRejected;
        const V n_value = stream.entry("N");
        if (n_value.kind() != PdfwSpaceKind::integer)
            return n_value.kind() == PdfwSpaceKind::unknown ? kPdfwSpaceUnknown
                                                            : kPdfwSpaceRejected;
        const int64_t n = n_value.integer() > 4 ? 4 : n_value.integer();
        const V alternate = stream.entry("Alternate");
        int alt = kPdfwSpaceRejected;
        if (alternate.kind() != PdfwSpaceKind::null)
            alt = components<V, Defaults>(alternate, nullptr, depth + 1);
        if (alt == kPdfwSpaceUnknown || alt == kPdfwSpacePattern)
            return kPdfwSpaceUnknown;
        if (alt == kPdfwSpaceRejected)
            return n == 1 || n == 3 || n == 4 ? static_cast<int>(n) : kPdfwSpaceRejected;
        return alt == n ? alt : kPdfwSpaceRejected;
    }
    if (family == "Indexed" || family == "I") {
        if (length != 4)
            return kPdfwSpaceRejected;
        const int n = base(space.item(1));
        if (n <= 0)
            return n;
        const V high_value = space.item(2);
        if (high_value.kind() != PdfwSpaceKind::integer)
            return high_value.kind() == PdfwSpaceKind::unknown ? kPdfwSpaceUnknown
                                                               : kPdfwSpaceRejected;
        int64_t high = high_value.integer();
        high = high < 0 ? 0 : high > 255 ? 255 : high;
        const V lookup = space.item(3);
        if (lookup.kind() == PdfwSpaceKind::stream)
            return 1;
        if (lookup.kind() != PdfwSpaceKind::string)
            return lookup.kind() == PdfwSpaceKind::unknown ? kPdfwSpaceUnknown : kPdfwSpaceRejected;
        const int64_t bytes = lookup.string_length();
        if (bytes < 0)
            return kPdfwSpaceUnknown;
        return bytes >= (high + 1) * n ? 1 : kPdfwSpaceRejected;
    }
    if (family == "Separation" || family == "DeviceN") {
        const bool separation = family == "Separation";
        if (separation ? length != 4 : length != 4 && length != 5)
            return kPdfwSpaceRejected;
        const V names = space.item(1);
        int count = 1;
        if (separation) {
            if (names.kind() != PdfwSpaceKind::name)
                return names.kind() == PdfwSpaceKind::unknown ? kPdfwSpaceUnknown
                                                              : kPdfwSpaceRejected;
        } else {
            if (names.kind() != PdfwSpaceKind::array)
                return names.kind() == PdfwSpaceKind::unknown ? kPdfwSpaceUnknown
                                                              : kPdfwSpaceRejected;
            count = names.length();
            if (count < 1 || count > kPdfwSpaceMaxComponents)
                return kPdfwSpaceRejected;
            for (int i = 0; i < count; ++i)
                if (names.item(i).kind() != PdfwSpaceKind::name)
                    return kPdfwSpaceUnknown;
        }
        const int alt = base(space.item(2));
        if (alt <= 0)
            return alt;
        const int outputs = tint_outputs(space.item(3), separation ? 1 : 0);
        if (outputs < 0)
            return outputs;
        return outputs >= alt ? count : kPdfwSpaceRejected;
    }
    if (family == "Pattern")
        return kPdfwSpacePattern;
    return kPdfwSpaceRejected;
}

}  // namespace pdfw_space

// The components of an inline image's colour space named `name` in page
// resources whose /ColorSpace dictionary gives `found` for it (null when
// it gives none): `found` taken when given, else the name itself.
// `defaults(key)` gives the resources' /DefaultGray, /DefaultRGB or
// /DefaultCMYK colour space (null when none). A count, kPdfwSpaceRejected
// (readers reject the image) or kPdfwSpaceUnknown.
template <class V, class Defaults>
int pdfw_color_space_components(std::string_view name, const V& found, const Defaults& defaults)
{
    int n = 0;
    if (found.kind() == PdfwSpaceKind::null) {
        const int device = pdfw_space::device_components(name);
        if (device == 0)
            return kPdfwSpaceRejected;
        const V given = defaults(pdfw_space::default_key(device));
        if (given.kind() == PdfwSpaceKind::null)
            return device;
        n = pdfw_space::components<V, Defaults>(given, nullptr, 1);
        return n > 0 ? n : kPdfwSpaceUnknown;
    }
    n = pdfw_space::components(found, &defaults, 0);
    return n == kPdfwSpacePattern ? kPdfwSpaceRejected : n;
}

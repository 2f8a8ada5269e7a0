/*
 * Holds fixed tables of CID collections, predefined CMaps and standard CJK fonts, with lookups by
 * name, and fills a font's metrics record for a standard CJK font shown through a predefined CMap.
 * pdfw_font_load_cjk checks the CMap against the caller's compatibility and the font's collection,
 * then copies the matching font row's descriptor metrics, falling back to a default row for font
 * names not in the table.
 */
#include "pdfw/fonts/cjk_fonts.h"

#include <string>

namespace {

constexpr PdfwCidCollection kCollections[] = {
    {"GB1", 0}, {"CNS1", 1}, {"Japan1", 2}, {"Korea1", 1}, {"Identity", 0},
};

// Each row gives a CMap name, the collection it belongs to, and the least compatibility at which
// pdfw_font_load_cjk accepts it.
constexpr PdfwCMapInfo kCMaps[] = {
    {"GB-EUC-H", 0, 12},
    {"GB-EUC-V", 0, 12},
    {"GBpc-EUC-H", 0, 12},
    {"GBpc-EUC-V", 0, 13},
    {"GBK-EUC-H", 0, 13},
    {"GBK-EUC-V", 0, 13},
    {"GBKp-EUC-H", 0, 14},
    {"GBKp-EUC-V", 0, 14},
    {"GBK2K-H", 0, 14},
    {"GBK2K-V", 0, 14},
    {"UniGB-UCS2-H", 0, 13},
    {"UniGB-UCS2-V", 0, 13},
    {"B5pc-H", 1, 12},
    {"B5pc-V", 1, 12},
    {"HKscs-B5-H", 1, 14},
    {"HKscs-B5-V", 1, 14},
    {"ETen-B5-H", 1, 12},
    {"ETen-B5-V", 1, 12},
    {"ETenms-B5-H", 1, 13},
    {"ETenms-B5-V", 1, 13},
    {"CNS-EUC-H", 1, 12},
    {"CNS-EUC-V", 1, 12},
    {"UniCNS-UCS2-H", 1, 13},
    {"UniCNS-UCS2-V", 1, 13},
    {"83pv-RKSJ-H", 2, 12},
    {"90ms-RKSJ-H", 2, 12},
    {"90ms-RKSJ-V", 2, 12},
    {"90msp-RKSJ-H", 2, 13},
    {"90msp-RKSJ-V", 2, 13},
    {"90pv-RKSJ-H", 2, 12},
    {"Add-RKSJ-H", 2, 12},
    {"Add-RKSJ-V", 2, 12},
    {"EUC-H", 2, 13},
    {"EUC-V", 2, 13},
    {"Ext-RKSJ-H", 2, 12},
    {"Ext-RKSJ-V", 2, 12},
    {"H", 2, 12},
    {"V", 2, 12},
    {"UniJIS-UCS2-H", 2, 13},
    {"UniJIS-UCS2-V", 2, 13},
    {"UniJIS-UCS2-HW-H", 2, 13},
    {"UniJIS-UCS2-HW-V", 2, 13},
    {"KSC-EUC-H", 3, 12},
    {"KSC-EUC-V", 3, 12},
    {"KSCms-UHC-H", 3, 12},
    {"KSCms-UHC-V", 3, 12},
    {"KSCms-UHC-HW-H", 3, 13},
    {"KSCms-UHC-HW-V", 3, 13},
    {"KSCpc-EUC-H", 3, 12},
    {"UniKS-UCS2-H", 3, 13},
    {"UniKS-UCS2-V", 3, 13},
    {"Identity-H", 4, 12},
    {"Identity-V", 4, 12},
};

// The Chinese system font names are PDF names of their GBK bytes.
#define QM_GB1_ROW(name)                                                                           \
    {                                                                                              \
        name, 0, 4, {-250, -143, 600, 857}, 857, 599, 857, -143, 91, 91                            \
    }
// pdfw_font_copy_descriptor_metrics copies a row's metrics into the record; the GB1 rows all share
// one set of metrics through the macro.
constexpr PdfwCjkFont kCjkFonts[] = {
    {"HeiseiKakuGo-W5", 2, 4, {-92, -250, 1010, 922}, 737, 553, 752, -221, 114, 0},
    {"HeiseiMin-W3", 2, 6, {-123, -257, 1001, 910}, 709, 450, 723, -241, 69, 0},
    {"HYGoThic-Medium", 3, 6, {-6, -145, 1003, 880}, 737, 553, 752, -271, 58, 0},
    {"HYSMyeongJo-Medium", 3, 6, {0, -148, 1001, 880}, 737, 553, 752, -271, 58, 0},
    {"MHei-Medium", 1, 6, {-45, -250, 1015, 887}, 737, 553, 752, -271, 58, 0},
    {"MSung-Light", 1, 6, {-160, -259, 1015, 888}, 737, 553, 752, -271, 58, 0},
    QM_GB1_ROW("STSong-Light"),
    QM_GB1_ROW("#B7#C2#CB#CE#5FGB2312"),  // FangSong_GB2312
    QM_GB1_ROW("#CB#CE#CC#E5"),           // SimSun
    QM_GB1_ROW("#C1#A5#CA#E9"),           // LiSu
    QM_GB1_ROW("#BF#AC#CC#E5#5FGB2312"),  // KaiTi_GB2312
    QM_GB1_ROW("#BA#DA#CC#E5"),           // SimHei
    QM_GB1_ROW("#D3#D7#D4#B2"),           // YouYuan
};
#undef QM_GB1_ROW

// Position of the STSong-Light row counting from 0; reordering kCjkFonts must keep this in step.
constexpr std::size_t kDefaultRow = 6;  // STSong-Light

// Only ASCII letters are folded; other bytes must match exactly, and strings of different lengths
// never match.
bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

}  // namespace

std::span<const PdfwCidCollection> pdfw_cid_collection_table() { return kCollections; }
std::span<const PdfwCMapInfo> pdfw_cmap_table() { return kCMaps; }
std::span<const PdfwCjkFont> pdfw_cjk_font_table() { return kCjkFonts; }

const PdfwCMapInfo* pdfw_cmap_find(std::string_view name)
{
    // Exact, case-sensitive match; the first row found is returned.
    for (const PdfwCMapInfo& cmap : kCMaps)
        if (cmap.name == name)
            return &cmap;
    return nullptr;
}

const PdfwCjkFont* pdfw_cjk_font_find(std::string_view name)
{
    // The first row equal to the name without regard to ASCII case is returned.
    for (const PdfwCjkFont& font : kCjkFonts)
        if (equal_ignoring_case(font.name, name))
            return &font;
    return nullptr;
}

int pdfw_font_load_cjk(PdfwFontMetrics& rec, std::string_view font_name, std::string_view cmap_name,
                       std::int32_t compatibility, PdfwFontReports& reports)
{
    const PdfwCMapInfo* cmap = pdfw_cmap_find(cmap_name);
    // An unknown CMap, or one needing more compatibility than given, fails with 0 and no report.
    if (!cmap || cmap->min_compatibility > compatibility)
        return 0;
    const PdfwCjkFont* font = pdfw_cjk_font_find(font_name);
    // A known font whose collection differs from the CMap's is refused with report 10 naming both;
    // an Identity CMap fits every font.
    if (font && cmap->collection != kPdfwCollectionIdentity &&
        cmap->collection != font->collection) {
        reports.push_back({10, std::string(font_name) + " " + std::string(cmap_name),
                           "the CMap's character collection does not fit the font"});
        return 0;
    }
    // An unknown font name is accepted with the default row's metrics while keeping the requested
    // name.
    if (!font)
        font = &kCjkFonts[kDefaultRow];
    // Defaults are set first so the fields not assigned below hold their default values.
    pdfw_font_metrics_defaults(rec);
    rec.name = font_name;
    rec.encoding_key = -2;
    rec.encoding_name = cmap_name;
    rec.font_type = kPdfwFontCid;
    rec.char_collection = font->collection;
    rec.descriptor_flags = font->descriptor_flags;
    rec.fixed_pitch = 1;
    pdfw_font_copy_descriptor_metrics(rec, *font);
    return 1;
}

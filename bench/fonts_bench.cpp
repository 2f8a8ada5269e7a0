// Font metric readers and glyph-list lookups. Compare the pairs as ratios:
// width setting by name against a plain linear search of the characters.
#include <benchmark/benchmark.h>

#include <string>

#include "pdfw/fonts/afm.h"
#include "pdfw/fonts/encodings.h"
#include "pdfw/fonts/glyph_list.h"

namespace {

// An AFM file of `count` characters named g0, g1, ... plus the winansi names.
std::string synthetic_afm(int count)
{
    std::string text = "StartFontMetrics 4.1\nFontName Bench\nStartCharMetrics " +
        std::to_string(count + 256) + "\n";
    // The glyph names of built-in encoding 0, indexed by character code 0 to 255; an empty entry
    // means the code has no name.
    const PdfwGlyphNames& names = *pdfw_builtin_encoding(0)->glyph_names;
    // Each synthetic glyph gets code -1, so it is unencoded, and a width of i % 1000; for example,
    // g1234 gets WX 234.
    for (int i = 0; i < count; ++i)
        text += "C -1 ; WX " + std::to_string(i % 1000) + " ; N g" + std::to_string(i) +
            " ; B 0 0 1 1 ;\n";
    // Every code gets width 500 under its encoding name, or under "x<code>" when the name is
    // empty, so each metric line carries a name.
    for (int code = 0; code < 256; ++code)
        text += "C " + std::to_string(code) + " ; WX 500 ; N " +
            (names[code].empty() ? "x" + std::to_string(code) : std::string(names[code])) + " ;\n";
    return text + "EndCharMetrics\nEndFontMetrics\n";
}

void BM_AfmParse(benchmark::State& state)
{
    const std::string text = synthetic_afm(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        PdfwFontMetrics rec;
        benchmark::DoNotOptimize(pdfw_afm_parse(text, rec));
    }
    // Bytes are the whole AFM text once per iteration, so the rate compares the 300- and
    // 3000-glyph inputs fairly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AfmParse)->Arg(300)->Arg(3000);

void BM_WidthsByName(benchmark::State& state)
{
    PdfwFontMetrics rec;
    pdfw_afm_parse(synthetic_afm(static_cast<int>(state.range(0))), rec);
    const PdfwGlyphNames* names = pdfw_builtin_encoding(0)->glyph_names;
    for (auto _ : state) {
        // Rewrites rec.widths in every iteration from the same parsed metrics, so only the width
        // setting is timed.
        pdfw_afm_set_widths(rec, names);
        benchmark::DoNotOptimize(rec.widths);
    }
}
BENCHMARK(BM_WidthsByName)->Arg(300)->Arg(3000);

void BM_WidthsByNameLinear(benchmark::State& state)
{
    PdfwFontMetrics rec;
    pdfw_afm_parse(synthetic_afm(static_cast<int>(state.range(0))), rec);
    const PdfwGlyphNames& names = *pdfw_builtin_encoding(0)->glyph_names;
    for (auto _ : state) {
        for (int code = 0; code < 256; ++code) {
            // A code keeps 250 when it has no name or no metric entry matches it; otherwise the
            // first match wins. The search scans char_metrics for each of the 256 codes.
            rec.widths[code] = 250;
            if (names[code].empty())
                continue;
            for (const auto& ch : rec.char_metrics)
                if (ch.glyph_name == names[code]) {
                    rec.widths[code] = ch.wx;
                    break;
                }
        }
        benchmark::DoNotOptimize(rec.widths);
    }
}
BENCHMARK(BM_WidthsByNameLinear)->Arg(300)->Arg(3000);

void BM_GlyphNameToUnicode(benchmark::State& state)
{
    const PdfwGlyphNames& names = *pdfw_builtin_encoding(0)->glyph_names;
    // Every entry is looked up, empty names included.
    for (auto _ : state)
        for (const auto& name : names)
            benchmark::DoNotOptimize(pdfw_glyph_name_to_unicode(name));
}
BENCHMARK(BM_GlyphNameToUnicode);

void BM_UnicodeToGlyphName(benchmark::State& state)
{
    // Covers 512 code points per iteration, from 0x20 up to 0x21F.
    for (auto _ : state)
        for (std::uint32_t v = 0x20; v < 0x220; ++v)
            benchmark::DoNotOptimize(pdfw_unicode_to_glyph_name(v));
}
BENCHMARK(BM_UnicodeToGlyphName);

}  // namespace

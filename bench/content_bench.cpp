// Page content speed: string widths through the public call against a plain
// sum of the widths, and pages of watermark-like text and shapes against
// empty pages. Compare the pairs as ratios.
#include "pdfw/content/content_internal.h"
#include "pdfw/core/doc_internal.h"
#include "pdfw/fonts/core_fonts.h"

#include <benchmark/benchmark.h>

namespace {

constexpr const char* kLine = "Confidential - printed 2026-12-14 for internal use only";

// The font is added as index 0, the index that pdfw_stringwidth and pdfw_setfont use below.
PdfwDoc* document_with_helvetica()
{
    PdfwDoc* doc = pdfw_new();
    pdfw_open_file(doc, nullptr);
    PdfwFont f;
    pdfw_font_load_core(f, "Helvetica", 0);
    pdfw_font_state(doc).fonts.push_back(f);
    return doc;
}

void BM_StringWidthCall(benchmark::State& state)
{
    PdfwDoc* doc = document_with_helvetica();
    for (auto _ : state)
        benchmark::DoNotOptimize(pdfw_stringwidth(doc, kLine, 0, 12));
    pdfw_delete(doc);
}
BENCHMARK(BM_StringWidthCall);

void BM_StringWidthPlainSum(benchmark::State& state)
{
    PdfwFontMetrics f;
    pdfw_font_load_core(f, "Helvetica", 0);
    for (auto _ : state) {
        long sum = 0;
        // Sums the same per-character widths and applies the same scaling, size 12 times 0.001, as
        // the call being compared.
        for (const char* p = kLine; *p; ++p)
            sum += f.widths[static_cast<unsigned char>(*p)];
        benchmark::DoNotOptimize(sum * 12 * 0.001);
    }
}
BENCHMARK(BM_StringWidthPlainSum);

void run_pages(benchmark::State& state, bool drawn)
{
    const auto pages = static_cast<int>(state.range(0));
    // Each iteration builds, closes and reads back a whole document, so the time covers document
    // setup as well as the pages.
    for (auto _ : state) {
        PdfwDoc* doc = document_with_helvetica();
        for (int i = 0; i < pages; ++i) {
            pdfw_begin_page(doc, 594, 792, 0);
            if (drawn) {
                // The save and restore keep the rotation and fill color from reaching the frame
                // rectangle drawn after them.
                pdfw_save(doc);
                pdfw_setcolor(doc, "fill", "rgb", 0.8f, 0.1f, 0.1f, 0);
                pdfw_rotate(doc, 45);
                pdfw_setfont(doc, 0, 36);
                pdfw_show_xy(doc, kLine, 100, 100);
                pdfw_restore(doc);
                pdfw_rect(doc, 20, 20, 554, 752);
                pdfw_stroke(doc);
            }
            pdfw_end_page(doc);
        }
        pdfw_close(doc);
        size_t size = 0;
        benchmark::DoNotOptimize(pdfw_get_buffer(doc, &size));
        pdfw_delete(doc);
    }
    // Throughput is counted in pages, so the drawn and empty runs compare per page.
    state.SetItemsProcessed(state.iterations() * pages);
}

void BM_DrawnPages(benchmark::State& state) { run_pages(state, true); }
BENCHMARK(BM_DrawnPages)->Arg(100);

void BM_EmptyPages(benchmark::State& state) { run_pages(state, false); }
BENCHMARK(BM_EmptyPages)->Arg(100);

}  // namespace

// Writer core speed: number formatting against the C library, and whole
// files of empty pages. Compare the pairs as ratios.
#include "pdfw/core/doc_internal.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Steps x by 1 + 1/1024, so the fraction changes on every call, and wraps back to 0.125 above
// 30000 to keep the values in one range.
void BM_FormatRealOwn(benchmark::State& state)
{
    PdfwDoc* doc = pdfw_new();
    std::string out;
    double x = 0.125;
    for (auto _ : state) {
        out.clear();
        pdfw_format_real(doc, out, x);
        x += 1.0009765625;
        if (x > 30000)
            x = 0.125;
        benchmark::DoNotOptimize(out.data());
    }
    pdfw_delete(doc);
}
BENCHMARK(BM_FormatRealOwn);

void BM_FormatRealSnprintf(benchmark::State& state)
{
    // The same sequence of values as BM_FormatRealOwn, formatted by the C library at four
    // decimals.
    char buf[64];
    double x = 0.125;
    for (auto _ : state) {
        std::snprintf(buf, sizeof buf, "%.4f", x);
        x += 1.0009765625;
        if (x > 30000)
            x = 0.125;
        benchmark::DoNotOptimize(buf);
    }
}
BENCHMARK(BM_FormatRealSnprintf);

void BM_EmptyPagesToMemory(benchmark::State& state)
{
    const auto pages = static_cast<int>(state.range(0));
    for (auto _ : state) {
        PdfwDoc* doc = pdfw_new();
        // Opened with no file name; the finished file is then read back through pdfw_get_buffer.
        pdfw_open_file(doc, nullptr);
        for (int i = 0; i < pages; ++i) {
            pdfw_begin_page(doc, 594, 792, 0);
            pdfw_end_page(doc);
        }
        pdfw_close(doc);
        size_t size = 0;
        benchmark::DoNotOptimize(pdfw_get_buffer(doc, &size));
        pdfw_delete(doc);
    }
    state.SetItemsProcessed(state.iterations() * pages);
}
BENCHMARK(BM_EmptyPagesToMemory)->Arg(10)->Arg(1000);

}  // namespace

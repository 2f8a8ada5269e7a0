// Cost of an incremental update: the changed-object set against a plain
// list scan, and the close of an information-only update of a small and a
// large file (the close should cost the same for both: it writes only what
// changed). Read the results as ratios between the rows.
#include "bench/bench_util.h"
#include "pdfw/append/append.h"
#include "pdfw/core/doc_internal.h"
#include "pdfw/pdfw.h"
#include "pdfw/pdfw_reader.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void BM_MarkChangedSet(benchmark::State& state)
{
    const auto n = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        PdfwDoc* doc = pdfw_new();
        pdfw_open_file(doc, nullptr);
        for (int round = 0; round < 2; ++round)
            for (int32_t i = 1; i <= n; ++i)
                pdfw_raw_mark_changed(doc, i);
        benchmark::DoNotOptimize(pdfw_append_state(doc).changed_count);
        doc->output.taken = true;
        pdfw_cleanup(doc);
        pdfw_delete(doc);
    }
    state.SetItemsProcessed(state.iterations() * n * 2);
}
BENCHMARK(BM_MarkChangedSet)->Arg(1000)->Arg(10000);

// The list walked on every mark, as a plain baseline.
void BM_MarkChangedListScan(benchmark::State& state)
{
    const auto n = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        std::vector<int32_t> list;
        for (int round = 0; round < 2; ++round)
            for (int32_t i = 1; i <= n; ++i) {
                bool found = false;
                for (int32_t v : list)
                    found = found || v == i;
                if (!found)
                    list.push_back(i);
            }
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * n * 2);
}
BENCHMARK(BM_MarkChangedListScan)->Arg(1000)->Arg(10000);

// A file of `pages` pages made by the interpreter, once per size.
fs::path inputFile(int pages)
{
    const fs::path pdf = bench::benchDir() / ("in" + std::to_string(pages) + ".pdf");
    if (fs::exists(pdf))
        return pdf;
    const std::string ps = "%!PS\n/Helvetica findfont 12 scalefont setfont\n1 1 " +
        std::to_string(pages) + " { 72 700 moveto (Page ) show 3 string cvs show showpage } for\n";
    if (!bench::interpret(ps, pdf))
        return {};
    return pdf;
}

void BM_InfoUpdateClose(benchmark::State& state)
{
    const fs::path pdf = inputFile(static_cast<int>(state.range(0)));
    if (pdf.empty()) {
        state.SkipWithError("no interpreter");
        return;
    }
    const auto length = fs::file_size(pdf);
    for (auto _ : state) {
        state.PauseTiming();
        int result = 0;
        // The reader outlives the timed close, which then writes the update only.
        pdfw::ReaderDoc* reader =
            pdfw_reader_open(pdf.c_str(), nullptr, nullptr, PDFW_READER_NORMAL, nullptr, nullptr);
        PdfwDoc* doc = pdfw_update_open(reader, nullptr, &result);
        pdfw_set_info(doc, "Title", "Bench", 5);
        state.ResumeTiming();
        const int closed = pdfw_update_close(doc, reader);
        state.PauseTiming();
        if (closed != 1) {
            state.SkipWithError(("update failed: open " + std::to_string(result) + " close " +
                                 std::to_string(closed))
                                    .c_str());
            break;
        }
        pdfw_reader_close(reader);
        fs::resize_file(pdf, length);
        state.ResumeTiming();
    }
    state.counters["file_bytes"] = static_cast<double>(length);
}
BENCHMARK(BM_InfoUpdateClose)->Arg(2)->Arg(400)->Unit(benchmark::kMicrosecond);

}  // namespace

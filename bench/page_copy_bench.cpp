// Copying every page of a 2,000-page interpreter file into a new file, beside
// qpdf doing the same ("qpdf --empty --pages in.pdf -- out.pdf") in the same
// run. Both rows include opening and reading the input and writing the
// output file; read the result as the ratio of the two rows.
#include "bench/bench_util.h"
#include "pdfw/pdfw.h"
#include "pdfw/pdfw_copy.h"
#include "pdfw/pdfw_reader.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kPages = 2000;

fs::path inputFile()
{
    const fs::path pdf = bench::benchDir() / "in.pdf";
    if (fs::exists(pdf))
        return pdf;
    const std::string ps = "%!PS\n/Helvetica findfont 12 scalefont setfont\n1 1 " +
        std::to_string(kPages) +
        " { 72 700 moveto (Page ) show 4 string cvs show 72 680 moveto "
        "(The quick brown fox jumps over the lazy dog.) show showpage } for\n";
    if (!bench::interpret(ps, pdf))
        return {};
    return pdf;
}

void BM_CopyAllPages(benchmark::State& state)
{
    const fs::path in = inputFile();
    if (in.empty()) {
        state.SkipWithError("no interpreter");
        return;
    }
    const fs::path out = bench::benchDir() / "ours.pdf";
    for (auto _ : state) {
        pdfw::ReaderDoc* reader =
            pdfw_reader_open(in.c_str(), nullptr, nullptr, PDFW_READER_NORMAL, nullptr, nullptr);
        PdfwDoc* doc = pdfw_new_document(out.c_str(), 14);
        const int source = pdfw_copy_register_source(doc, in.c_str(), 0);
        pdfw_copy_set_source(doc, source);
        bool ok = reader != nullptr;
        for (int i = 1; ok && i <= pdfw_reader_page_count(reader); ++i)
            ok = pdfw_copy_page(doc, reader, i) == 1;
        ok = pdfw_close_and_delete(doc) == 1 && ok;
        pdfw_reader_close(reader);
        if (!ok) {
            state.SkipWithError("copy failed");
            break;
        }
    }
    state.counters["pages"] = kPages;
}
BENCHMARK(BM_CopyAllPages)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_QpdfAllPages(benchmark::State& state)
{
    const fs::path in = inputFile();
    if (in.empty()) {
        state.SkipWithError("no interpreter");
        return;
    }
    const fs::path out = bench::benchDir() / "qpdf.pdf";
    const std::string command =
        "qpdf --empty --pages " + in.string() + " -- " + out.string() + " >/dev/null 2>&1";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("qpdf failed");
            break;
        }
    }
    state.counters["pages"] = kPages;
}
BENCHMARK(BM_QpdfAllPages)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

// Stamping by handle against the CPdfDocument overlay path: a one-line text
// box on every page of a 2,000-page interpreter file, each run opening the
// file, stamping and appending the update (the file is cut back between
// runs); and ten pages of the same file padded to about 200 MB (the time
// should not grow with the file's size). Read the rows as ratios.
#include "bench/bench_util.h"
#include "pdfw/pdfw.h"
#include "stamp/handle_stamps.h"
#include "stamp/pdf_document.h"
#include "stamp/stamp.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A PDF 1.4 file of `pages` text pages made by the interpreter, once.
fs::path pagesFile(int pages)
{
    const fs::path pdf = bench::benchDir() / ("stamp14_" + std::to_string(pages) + ".pdf");
    if (fs::exists(pdf))
        return pdf;
    const fs::path ps = bench::benchDir() / "stamp14.ps";
    std::ofstream(ps) << "%!PS\n/Helvetica findfont 12 scalefont setfont\n1 1 " << pages
                      << " { 72 700 moveto (Page ) show 6 string cvs show showpage } for\n";
    const std::string cmd = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite "
                            "-dCompatibilityLevel=1.4 -sOutputFile=" +
        pdf.string() + " " + ps.string();
    if (std::system(cmd.c_str()) != 0)
        return {};
    return pdf;
}

// The 2,000-page file with about `megabytes` of comment lines before its
// header's first object (offsets shifted by a qpdf rewrite), once.
fs::path paddedFile(int megabytes)
{
    const fs::path base = pagesFile(2000);
    const fs::path pdf =
        bench::benchDir() / ("stamp14_padded" + std::to_string(megabytes) + ".pdf");
    if (base.empty() || fs::exists(pdf))
        return base.empty() ? fs::path{} : pdf;
    // A large unused stream added by qpdf keeps a classic table.
    const fs::path blob = bench::benchDir() / "blob.bin";
    {
        std::ofstream out(blob, std::ios::binary);
        std::string chunk(1 << 20, 'x');
        for (int i = 0; i < megabytes; ++i)
            out << chunk;
    }
    const std::string cmd = "qpdf --object-streams=disable --compress-streams=n " + base.string() +
        " --add-attachment " + blob.string() + " -- " + pdf.string();
    if (std::system(cmd.c_str()) != 0)
        return {};
    return pdf;
}

// Times `stamp` (open, stamp `pages` pages, append) on `pdf`, which is cut
// back to its length after each run.
template <class Stamp>
void TimeRuns(benchmark::State& state, const fs::path& pdf, Stamp&& stamp)
{
    if (pdf.empty()) {
        state.SkipWithError("no input file");
        return;
    }
    const std::uintmax_t size = fs::file_size(pdf);
    for (auto _ : state) {
        if (!stamp())
            state.SkipWithError("stamping failed");
        state.PauseTiming();
        fs::resize_file(pdf, size);
        state.ResumeTiming();
    }
}

void StampByHandle(benchmark::State& state, const fs::path& pdf, int pages)
{
    TimeRuns(state, pdf, [&] {
        const int h = pdfw_stamp_open(pdf.c_str());
        pdfw_stamp_add_text(h, -6, -6, 0, 0, "Page \\p of \\c", 0xFF, 0, 0, 0, 0, 0, 0, 300,
                            nullptr, 10, 0, nullptr, 0);
        pdfw_stamp_select_pages(h, 1, pages);
        return pdfw_stamp_close(h) == 1;
    });
}

void StampByOverlay(benchmark::State& state, const fs::path& pdf, int pages)
{
    TimeRuns(state, pdf, [&] {
        CPdfDocument doc;
        doc.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0);
        for (int n = 1; n <= pages; ++n) {
            CPdfStamp stamp;
            StampTextElement text;
            text.font_name = "Helvetica";
            text.text = "Page \\p of \\c";
            text.x = text.y = -6;
            text.font_size = 10;
            stamp.AddTextElement(text);
            doc.ApplyStamp(&stamp, 1, n);
        }
        return doc.Save() == 1;
    });
}

void AllPagesByHandle(benchmark::State& s) { StampByHandle(s, pagesFile(2000), 2000); }
void AllPagesByOverlay(benchmark::State& s) { StampByOverlay(s, pagesFile(2000), 2000); }
void TenPagesByHandle(benchmark::State& s) { StampByHandle(s, pagesFile(2000), 10); }
void TenPagesPaddedByHandle(benchmark::State& s) { StampByHandle(s, paddedFile(200), 10); }

BENCHMARK(AllPagesByHandle)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(AllPagesByOverlay)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(TenPagesByHandle)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(TenPagesPaddedByHandle)->Unit(benchmark::kMillisecond)->MinTime(1);

}  // namespace

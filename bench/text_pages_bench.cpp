// Pages of Helvetica text, compressed, written to a file: this writer
// against libhpdf. Compare the two as a ratio (goal: ours at most 0.35).
// Both set the font once per page and place each line before showing it.
// Before any timing both files are written once and checked to hold the
// same text on every page; the program stops with an error when they do not.
#include "bench/peer_check.h"
#include "pdfw/pdfw.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef QM_HAVE_HPDF
#include <hpdf.h>
#endif

namespace {

constexpr int kPages = 2000;
constexpr int kLines = 50;

// libhpdf grows and gives back the heap all through a document; on some
// virtual machines that takes most of its time (20 times slower). A large
// top pad lets both writers run at their best.
struct HeapPad {
    HeapPad() { mallopt(M_TOP_PAD, 1 << 30); }
} const kHeapPad;

std::string line_text(int page, int line)
{
    return "Line " + std::to_string(line + 1) + " of page " + std::to_string(page + 1) +
        ": the quick brown fox jumps over the lazy dog.";
}

// The lines are made once, outside the timing, so that both writers are
// timed on writing alone.
const std::vector<std::string>& all_lines()
{
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> made;
        made.reserve(kPages * kLines);
        for (int page = 0; page < kPages; ++page)
            for (int line = 0; line < kLines; ++line)
                made.push_back(line_text(page, line));
        return made;
    }();
    return lines;
}

std::string out_path(const char* name) { return std::string("/tmp/qm_bench_") + name + ".pdf"; }

bool write_own(const std::string& path)
{
    const std::vector<std::string>& lines = all_lines();
    PdfwDoc* doc = pdfw_new();
    pdfw_open_file(doc, path.c_str());
    const int font = pdfw_findfont(doc, "Helvetica", "winansi", 0);
    for (int page = 0; page < kPages; ++page) {
        pdfw_begin_page(doc, 595, 842, 0);
        pdfw_setfont(doc, font, 10);
        for (int line = 0; line < kLines; ++line)
            pdfw_show_xy(doc, lines[page * kLines + line].c_str(), 50,
                         static_cast<float>(800.0 - line * 15.5));
        pdfw_end_page(doc);
    }
    const bool ok = pdfw_close(doc) == 1;
    pdfw_delete(doc);
    return ok;
}

void BM_TextPagesOwn(benchmark::State& state)
{
    const std::string path = out_path("own");
    for (auto _ : state)
        if (!write_own(path))
            state.SkipWithError("close failed");
    if (!std::getenv("QM_BENCH_KEEP"))
        std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_TextPagesOwn)->Unit(benchmark::kMillisecond);

#ifdef QM_HAVE_HPDF
void hpdf_error(HPDF_STATUS, HPDF_STATUS, void*) { }

bool write_hpdf(const std::string& path)
{
    const std::vector<std::string>& lines = all_lines();
    HPDF_Doc pdf = HPDF_New(hpdf_error, nullptr);
    HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
    HPDF_Font font = HPDF_GetFont(pdf, "Helvetica", "WinAnsiEncoding");
    for (int page = 0; page < kPages; ++page) {
        HPDF_Page p = HPDF_AddPage(pdf);
        HPDF_Page_SetWidth(p, 595);
        HPDF_Page_SetHeight(p, 842);
        HPDF_Page_BeginText(p);
        HPDF_Page_SetFontAndSize(p, font, 10);
        for (int line = 0; line < kLines; ++line) {
            HPDF_Page_SetTextMatrix(p, 1, 0, 0, 1, 50, static_cast<HPDF_REAL>(800.0 - line * 15.5));
            HPDF_Page_ShowText(p, lines[page * kLines + line].c_str());
        }
        HPDF_Page_EndText(p);
    }
    const bool ok = HPDF_SaveToFile(pdf, path.c_str()) == HPDF_OK;
    HPDF_Free(pdf);
    return ok;
}

void BM_TextPagesHpdf(benchmark::State& state)
{
    const std::string path = out_path("hpdf");
    for (auto _ : state)
        if (!write_hpdf(path))
            state.SkipWithError("save failed");
    if (!std::getenv("QM_BENCH_KEEP"))
        std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_TextPagesHpdf)->Unit(benchmark::kMillisecond);
#endif

// Before any timing: both files once; every page of ours must hold its
// lines, and libhpdf's the same text. False (the reason on standard error)
// when not.
bool check_same_work()
{
    const std::string own = out_path("check_own");
    if (!write_own(own))
        return bench::sameWork("ours", "it fails");
    bool same = bench::sameWork("ours", bench::checkMarkedPages(own, kPages, "quickbrownfox"));
#ifdef QM_HAVE_HPDF
    const std::string hpdf = out_path("check_hpdf");
    if (!write_hpdf(hpdf))
        same = same && bench::sameWork("libhpdf", "it fails");
    same = same && bench::sameWork("libhpdf", bench::checkSameText(own, hpdf, kPages));
    std::remove(hpdf.c_str());
#endif
    std::remove(own.c_str());
    return same;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!bench::startChecked(argc, argv, check_same_work))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

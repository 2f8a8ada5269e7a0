// Pages of Helvetica text, compressed, written to a file: this writer
// against libhpdf. Compare the two as a ratio (goal: ours at most 0.35).
// Both set the font once per page and place each line before showing it.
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

void BM_TextPagesOwn(benchmark::State& state)
{
    const std::string path = out_path("own");
    const std::vector<std::string>& lines = all_lines();
    for (auto _ : state) {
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
        if (pdfw_close(doc) != 1)
            state.SkipWithError("close failed");
        pdfw_delete(doc);
    }
    if (!std::getenv("QM_BENCH_KEEP"))
        std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_TextPagesOwn)->Unit(benchmark::kMillisecond);

#ifdef QM_HAVE_HPDF
void hpdf_error(HPDF_STATUS, HPDF_STATUS, void*) { }

void BM_TextPagesHpdf(benchmark::State& state)
{
    const std::string path = out_path("hpdf");
    const std::vector<std::string>& lines = all_lines();
    for (auto _ : state) {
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
                HPDF_Page_SetTextMatrix(p, 1, 0, 0, 1, 50,
                                        static_cast<HPDF_REAL>(800.0 - line * 15.5));
                HPDF_Page_ShowText(p, lines[page * kLines + line].c_str());
            }
            HPDF_Page_EndText(p);
        }
        if (HPDF_SaveToFile(pdf, path.c_str()) != HPDF_OK)
            state.SkipWithError("save failed");
        HPDF_Free(pdf);
    }
    if (!std::getenv("QM_BENCH_KEEP"))
        std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_TextPagesHpdf)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

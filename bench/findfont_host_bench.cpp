// Installed-font lookups: 10,000 pdfw_findfont_host calls over five faces,
// each call loading its face into a fresh document (a new document every
// five calls), against the first lookup of a face with an empty cache
// (fontconfig query, file mapping, table reading). The counters show that
// after the first round no query, no mapping and no table reading happen.
// Compare BM_FindFontHostCached per call with BM_FindFontHostFirst.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "pdfw/fonts/host_fonts.h"
#include "pdfw/pdfw.h"

namespace {

std::vector<std::string> installed_faces()
{
    std::vector<std::string> faces;
    for (const char* face : {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono", "Liberation Sans",
                             "WenQuanYi Zen Hei", "Droid Sans Fallback", "Liberation Serif"}) {
        std::string error;
        if (faces.size() < 5 && pdfw_host_face_open(face, error))
            faces.push_back(face);
    }
    return faces;
}

PdfwDoc* fresh_doc()
{
    PdfwDoc* doc = pdfw_new();
    pdfw_open_file(doc, nullptr);
    return doc;
}

void BM_FindFontHostCached(benchmark::State& state)
{
    const std::vector<std::string> faces = installed_faces();
    if (faces.empty()) {
        state.SkipWithError("no installed faces");
        return;
    }
    const PdfwHostFontStats before = pdfw_host_font_stats();
    constexpr int kCalls = 10000;
    for (auto _ : state) {
        PdfwDoc* doc = nullptr;
        for (int i = 0; i < kCalls; ++i) {
            if (i % 5 == 0) {
                if (doc != nullptr)
                    pdfw_delete(doc);
                doc = fresh_doc();
            }
            benchmark::DoNotOptimize(
                pdfw_findfont_host(doc, faces[static_cast<size_t>(i) % faces.size()].c_str(), 0));
        }
        pdfw_delete(doc);
    }
    const PdfwHostFontStats after = pdfw_host_font_stats();
    state.counters["calls"] = kCalls;
    state.counters["fc_queries"] =
        static_cast<double>(after.font_list_queries - before.font_list_queries);
    state.counters["files_mapped"] = static_cast<double>(after.files_mapped - before.files_mapped);
    state.counters["faces_read"] = static_cast<double>(after.faces_read - before.faces_read);
    state.counters["per_call"] =
        benchmark::Counter(static_cast<double>(kCalls) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FindFontHostCached)->Unit(benchmark::kMillisecond);

void BM_FindFontHostFirst(benchmark::State& state)
{
    const std::vector<std::string> faces = installed_faces();
    if (faces.empty()) {
        state.SkipWithError("no installed faces");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        pdfw_host_fonts_reset();
        PdfwDoc* doc = fresh_doc();
        state.ResumeTiming();
        benchmark::DoNotOptimize(pdfw_findfont_host(doc, faces.front().c_str(), 0));
        state.PauseTiming();
        pdfw_delete(doc);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FindFontHostFirst)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

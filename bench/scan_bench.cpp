// Speed of the text-level scanner, each beside a plain baseline over the
// same bytes, so that results read as ratios (bytes per second).
#include "pdfw/lex/scan.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Appends the same page-dictionary line until the string reaches `size`, then resize cuts it to
// exactly `size` bytes, so the last copy of the line may be partial.
std::string filler(std::size_t size)
{
    std::string s;
    while (s.size() < size)
        s += "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] /Contents 12 0 R >> ";
    s.resize(size);
    return s;
}

const std::string& text_1mb()
{
    // Built on the first call only and shared by both find benchmarks, so making the 1,048,576
    // bytes is never timed.
    static const std::string s = filler(1 << 20);
    return s;
}

void BM_FindKeyword(benchmark::State& state)
{
    const std::string& s = text_1mb();
    for (auto _ : state) {
        PdfwTextCursor cur{s, 0};
        // "/Resources" never occurs in the filler text, so the search runs over every byte, which
        // is what the bytes-processed figure assumes.
        benchmark::DoNotOptimize(pdfw_raw_find_keyword(cur, "/Resources"));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(s.size()));
}
BENCHMARK(BM_FindKeyword);

void BM_BaselineFind(benchmark::State& state)
{
    // A view over the same bytes, so the baseline searches without copying the string.
    std::string_view s = text_1mb();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.find("/Resources"));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(s.size()));
}
BENCHMARK(BM_BaselineFind);

// The read hook's position in `data`; it moves forward as the hook reads.
struct MemInput {
    const std::string* data;
    std::size_t pos = 0;
};

// The whole input through file-backed refills of `range(0)` bytes.
void BM_FileRefills(benchmark::State& state)
{
    const std::string data = filler(8 << 20);
    MemInput in{&data};
    PdfwScanHooks hooks;
    hooks.user = &in;
    // Copies up to `size` bytes from `pos`, advances it and returns the count; once all the data
    // is read, it returns 0.
    hooks.read = [](void* u, char* dst, std::size_t size) -> std::int64_t {
        auto* m = static_cast<MemInput*>(u);
        std::size_t n = std::min(size, m->data->size() - m->pos);
        std::memcpy(dst, m->data->data() + m->pos, n);
        m->pos += n;
        return static_cast<std::int64_t>(n);
    };
    for (auto _ : state) {
        // Rewinds the input, so each iteration reads all 8 MiB from the start.
        in.pos = 0;
        PdfwScanSource src = pdfw_scan_file(&hooks, static_cast<std::size_t>(state.range(0)));
        // Byte 1 never occurs in the filler, so this skip reads the whole input through refills of
        // range(0) bytes.
        benchmark::DoNotOptimize(pdfw_raw_skip_to_char(src, '\x01'));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_FileRefills)->Arg(PDFW_SCAN_BLOCK)->Arg(4096);

void BM_BaselineMemchr(benchmark::State& state)
{
    const std::string data = filler(8 << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(std::memchr(data.data(), '\x01', data.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_BaselineMemchr);

// /ProcSet merge into a large resource dictionary, beside a plain copy of it.
void BM_ProcSetMerge(benchmark::State& state)
{
    std::string dict = "<< /Font << ";
    for (int i = 0; i < 10000; ++i)
        dict += "/F" + std::to_string(i) + " " + std::to_string(i + 10) + " 0 R ";
    dict += ">> /ProcSet [/PDF] >>";
    for (auto _ : state) {
        // A fresh copy on each iteration, so every merge starts from the same dictionary; the
        // copy's own cost is measured by BM_BaselineCopy.
        std::string text = dict;
        benchmark::DoNotOptimize(pdfw_procset_merge_resources(nullptr, PDFW_PROCSET_TEXT, text));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(dict.size()));
}
BENCHMARK(BM_ProcSetMerge);

void BM_BaselineCopy(benchmark::State& state)
{
    std::string dict(200000, 'x');
    for (auto _ : state) {
        std::string text = dict;
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(dict.size()));
}
BENCHMARK(BM_BaselineCopy);

}  // namespace

// TrueType subsetting of WenQuanYi Zen Hei (fonts-wqy-zenhei) for 1,000
// distinct characters, beside hb-subset (libharfbuzz-bin) on the same
// characters in the same run.
//
// - SubsetOnly: the subset of a face already read (ours), against
//   hb-subset's own repeat loop (-n), whose face is opened once: the time of
//   (1 + N) runs less that of 1, per run.
// - ReadAndSubset: reading the face's tables, the cmap lookups and the subset
//   (ours), against one whole hb-subset process.
// The counter "bytes" is the size of the subset each one writes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pdfw/fonts/sfnt.h"
#include "pdfw/fonts/sfnt_collection.h"
#include "pdfw/fonts/truetype_subset.h"

namespace {

constexpr const char* kZenHei = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
constexpr size_t kChars = 1000;

struct Face {
    std::vector<uint8_t> member;  // member 0 as a standalone sfnt
    PdfwHostFont font;
    std::vector<uint32_t> chars;
    bool ok = false;
};

const Face& face()
{
    static const Face f = [] {
        Face f;
        std::ifstream in(kZenHei, std::ios::binary);
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        std::string error;
        if (file.empty() || !pdfw_collection_extract(file, 0, f.member, error) ||
            !pdfw_sfnt_read(f.member, f.font, error))
            return f;
        // Distinct characters the face has, spread over the CJK block.
        for (uint32_t c = 0x4E00; f.chars.size() < kChars && c < 0x9FA6; c += 7)
            if (pdfw_sfnt_glyph_for(f.font, c) != 0)
                f.chars.push_back(c);
        f.ok = f.chars.size() == kChars;
        return f;
    }();
    return f;
}

size_t subset_ours(const PdfwHostFont& font, std::span<const uint8_t> data,
                   const std::vector<uint32_t>& chars)
{
    std::vector<uint16_t> glyphs = {0};
    std::vector<uint32_t> unicode = {0};
    for (uint32_t c : chars) {
        glyphs.push_back(pdfw_sfnt_glyph_for(font, c));
        unicode.push_back(c);
    }
    PdfwSubset subset;
    std::string error;
    if (!pdfw_truetype_subset(font, data, glyphs, unicode, subset, error))
        return 0;
    return subset.bytes.size();
}

std::string hb_command(size_t runs, const std::string& out)
{
    std::string list;
    for (uint32_t c : face().chars) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%s%X", list.empty() ? "" : ",", c);
        list += hex;
    }
    return std::string("hb-subset --font-file=") + kZenHei + " --face-index=0 --unicodes=" + list +
        " --num-iterations=" + std::to_string(runs) + " --output-file='" + out +
        "' >/dev/null 2>&1";
}

double seconds_of(const std::string& command)
{
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool have_peer() { return std::system("command -v hb-subset >/dev/null 2>&1") == 0 && face().ok; }

void SubsetOnly_Ours(benchmark::State& state)
{
    if (!face().ok) {
        state.SkipWithError("fonts-wqy-zenhei not installed");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(bytes = subset_ours(face().font, face().member, face().chars));
    state.counters["bytes"] = static_cast<double>(bytes);
}

void SubsetOnly_HbSubset(benchmark::State& state)
{
    if (!have_peer()) {
        state.SkipWithError("hb-subset or fonts-wqy-zenhei not installed");
        return;
    }
    const std::string out =
        (std::filesystem::temp_directory_path() / "qm_hb_subset_bench.ttf").string();
    constexpr size_t kRepeat = 20;
    for (auto _ : state) {
        const double one = seconds_of(hb_command(1, out));
        const double many = seconds_of(hb_command(1 + kRepeat, out));
        if (one < 0 || many < 0) {
            state.SkipWithError("hb-subset failed");
            return;
        }
        state.SetIterationTime(std::max(0.0, many - one) / kRepeat);
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(out));
    std::filesystem::remove(out);
}

void ReadAndSubset_Ours(benchmark::State& state)
{
    if (!face().ok) {
        state.SkipWithError("fonts-wqy-zenhei not installed");
        return;
    }
    size_t bytes = 0;
    for (auto _ : state) {
        PdfwHostFont font;
        std::string error;
        pdfw_sfnt_read(face().member, font, error);
        benchmark::DoNotOptimize(bytes = subset_ours(font, face().member, face().chars));
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void ReadAndSubset_HbSubset(benchmark::State& state)
{
    if (!have_peer()) {
        state.SkipWithError("hb-subset or fonts-wqy-zenhei not installed");
        return;
    }
    const std::string out =
        (std::filesystem::temp_directory_path() / "qm_hb_subset_bench.ttf").string();
    for (auto _ : state) {
        const double one = seconds_of(hb_command(1, out));
        if (one < 0) {
            state.SkipWithError("hb-subset failed");
            return;
        }
        state.SetIterationTime(one);
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(out));
    std::filesystem::remove(out);
}

}  // namespace

BENCHMARK(SubsetOnly_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(SubsetOnly_HbSubset)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAndSubset_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAndSubset_HbSubset)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

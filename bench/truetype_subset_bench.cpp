// TrueType subsetting of WenQuanYi Zen Hei (fonts-wqy-zenhei) for 1,000
// distinct characters, beside hb-subset (libharfbuzz-bin) on the same
// characters in the same run.
//
// - SubsetOnly: the subset of a face already read (ours), against
//   hb-subset's own repeat loop (-n), whose face is opened once: the time of
//   (1 + N) runs less that of 1, per run.
// - ReadAndSubset: reading the face's tables, the cmap lookups and the subset
//   (ours, in this process; no peer row: hb-subset reads a face only as a
//   whole process, which the rounds at the end compare).
// The counter "bytes" is the size of the subset each one writes. At the end
// both run as whole processes in turns (QM_BENCH_ROUNDS rounds, default 5):
// ours is this program run again with a flag, doing all a subset program
// would (mapping the collection file, reading the member's tables where
// they stand, the cmap lookups, the subset and writing it), hb-subset its
// own command. Before any timing both subsets are checked to map the same
// 1,000 characters (as fc-query reads them) with the same glyph count; the
// program stops with an error when they do not.
#include <benchmark/benchmark.h>

#include "bench/peer_check.h"
#include "bench/process_timing.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <span>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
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

// The characters as hb-subset takes them: hexadecimal, comma-separated.
std::string unicode_list()
{
    std::string list;
    for (uint32_t c : face().chars) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%s%X", list.empty() ? "" : ",", c);
        list += hex;
    }
    return list;
}

std::string hb_command(size_t runs, const std::string& out)
{
    return std::string("hb-subset --font-file=") + kZenHei +
        " --face-index=0 --unicodes=" + unicode_list() +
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

}  // namespace

BENCHMARK(SubsetOnly_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(SubsetOnly_HbSubset)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAndSubset_Ours)->Unit(benchmark::kMillisecond);

namespace {

constexpr const char* kChildFlag = "--subset-to";
constexpr const char* kIdleFlag = "--idle";

// The child: the whole job from the collection file to the subset written
// to `out`, the file mapped and the member read where it stands, as the
// installed faces are; 0 on success.
int subsetFile(const char* out)
{
    const int fd = ::open(kZenHei, O_RDONLY | O_CLOEXEC);
    struct stat st { };
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size <= 0)
        return 1;
    const auto size = static_cast<size_t>(st.st_size);
    void* base = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (base == MAP_FAILED)
        return 1;
    const std::span<const uint8_t> collection(static_cast<const uint8_t*>(base), size);
    PdfwHostFont font;
    std::string error;
    const int64_t member = pdfw_collection_member_offset(collection, 0, error);
    if (member < 0 || !pdfw_sfnt_read(collection, font, error, static_cast<uint32_t>(member), 0))
        return 1;
    std::vector<uint16_t> glyphs = {0};
    std::vector<uint32_t> unicode = {0};
    for (uint32_t c = 0x4E00; unicode.size() <= kChars && c < 0x9FA6; c += 7) {
        const uint16_t glyph = pdfw_sfnt_glyph_for(font, c);
        if (glyph != 0) {
            glyphs.push_back(glyph);
            unicode.push_back(c);
        }
    }
    PdfwSubset subset;
    const bool made = pdfw_truetype_subset(font, collection, glyphs, unicode, subset, error);
    ::munmap(base, size);
    if (!made)
        return 1;
    std::ofstream file(out, std::ios::binary);
    file.write(reinterpret_cast<const char*>(subset.bytes.data()),
               static_cast<std::streamsize>(subset.bytes.size()));
    return file ? 0 : 1;
}

// The two commands of the comparison, each writing its subset to `out`.
std::vector<std::string> ours_command(const std::string& out)
{
    return {bench::selfPath(), kChildFlag, out};
}

std::vector<std::string> hb_subset_command(const std::string& out)
{
    return {"hb-subset", std::string("--font-file=") + kZenHei, "--face-index=0",
            "--unicodes=" + unicode_list(), "--output-file=" + out};
}

// The characters that the cmap of the font file `path` maps, as fc-query
// reads them (hexadecimal numbers and ranges).
std::optional<std::set<uint32_t>> mapped_chars(const std::string& path)
{
    const auto out =
        bench::commandOutput("fc-query --format='%{charset}' " + bench::shellQuoted(path));
    if (!out)
        return std::nullopt;
    std::set<uint32_t> chars;
    std::istringstream in(*out);
    std::string item;
    while (in >> item) {
        const size_t dash = item.find('-');
        const uint32_t first = static_cast<uint32_t>(std::stoul(item.substr(0, dash), nullptr, 16));
        const uint32_t last = dash == std::string::npos
            ? first
            : static_cast<uint32_t>(std::stoul(item.substr(dash + 1), nullptr, 16));
        for (uint32_t c = first; c <= last; ++c)
            chars.insert(c);
    }
    return chars;
}

// The glyph count in the 'maxp' table of the font file `path`; -1 when
// there is none.
long glyph_count(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    const auto be = [&](size_t at, int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | d[at + static_cast<size_t>(i)];
        return v;
    };
    if (d.size() < 12)
        return -1;
    const size_t tables = be(4, 2);
    for (size_t i = 0; i < tables && 12 + 16 * (i + 1) <= d.size(); ++i) {
        const size_t entry = 12 + 16 * i;
        const size_t at = be(entry + 8, 4);
        if (std::memcmp(&d[entry], "maxp", 4) == 0 && at + 6 <= d.size())
            return static_cast<long>(be(at + 4, 2));
    }
    return -1;
}

// Before any timing: both commands once; both subsets must map exactly
// the characters asked for, with as many glyphs. False (the reason on
// standard error) when they do not.
bool check_same_work()
{
    if (!have_peer())
        return true;
    const auto dir = std::filesystem::temp_directory_path();
    const std::string ours = (dir / "qm_subset_bench_check_ours.ttf").string();
    const std::string theirs = (dir / "qm_subset_bench_check_hb.ttf").string();
    const std::set<uint32_t> asked(face().chars.begin(), face().chars.end());
    std::string error;
    if (!bench::runProcess(ours_command(ours)).ok)
        error = "ours fails";
    else if (!bench::runProcess(hb_subset_command(theirs)).ok)
        error = "hb-subset fails";
    else if (mapped_chars(ours) != asked)
        error = ours + " does not map exactly the " + std::to_string(kChars) + " characters";
    else if (mapped_chars(theirs) != asked)
        error = theirs + " does not map exactly the " + std::to_string(kChars) + " characters";
    else if (glyph_count(ours) != glyph_count(theirs))
        error = "glyphs: ours " + std::to_string(glyph_count(ours)) + ", hb-subset " +
            std::to_string(glyph_count(theirs));
    std::filesystem::remove(ours);
    std::filesystem::remove(theirs);
    return bench::sameWork("the subsets", error);
}

void printInTurns()
{
    if (!have_peer())
        return;
    const auto dir = std::filesystem::temp_directory_path();
    const std::string ours = (dir / "qm_subset_bench_ours.ttf").string();
    const std::string theirs = (dir / "qm_subset_bench_hb.ttf").string();
    const std::string self = bench::selfPath();
    std::vector<bench::ProcessRow> rows{
        {"ours, 1,000 characters", [&] { return bench::runProcess(ours_command(ours)); }, {}},
        {"hb-subset, 1,000 characters",
         [&] { return bench::runProcess(hb_subset_command(theirs)); },
         {}},
        // The start-up of this program, which the first row includes.
        {"this program doing nothing",
         [&] {
             return bench::runProcess({self, kIdleFlag});
         },
         {}},
    };
    const int rounds = bench::envRounds(5);
    if (bench::runRounds(rows, rounds)) {
        bench::printRows(rows, rounds);
        bench::printRatio(rows[0], rows[1], "");
    }
    std::filesystem::remove(ours);
    std::filesystem::remove(theirs);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], kChildFlag) == 0)
        return subsetFile(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], kIdleFlag) == 0)
        return 0;
    if (!bench::startChecked(argc, argv, check_same_work))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printInTurns();
    return 0;
}

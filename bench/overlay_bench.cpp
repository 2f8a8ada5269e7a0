// Cost of overlaying existing pages in an update, in this process: every
// page of a 2,000-page file made by the interpreter (nothing drawn), and ten
// pages of a small file against the same ten pages of a file padded to about
// 200 MB (the ten-page time should not grow with the file). Each timed run
// opens the file, overlays and writes the update; the file is cut back to
// its old length between runs. At the end the every-page overlay, drawing a
// word on each page, runs against `qpdf --overlay` with a one-page stamp of
// the same word repeated on every page of the same file, as whole processes
// on both sides (ours as this program run again with a flag), in turns over
// QM_BENCH_ROUNDS rounds (default 5; qpdf with MALLOC_TOP_PAD_ large), with
// minimum, median and ratio. Before any timing both outputs are checked to
// carry the word on every page; the program stops with an error when one
// does not.
#include "bench/bench_util.h"
#include "bench/peer_check.h"
#include "bench/process_timing.h"
#include "pdfw/pdfw.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;
using bench::benchDir;
using bench::interpret;

void syncFile(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A file of `pages` text pages made by the interpreter, once.
fs::path pagesFile(int pages)
{
    const fs::path pdf = benchDir() / ("pages" + std::to_string(pages) + ".pdf");
    if (fs::exists(pdf))
        return pdf;
    const std::string ps = "%!PS\n/Helvetica findfont 12 scalefont setfont\n1 1 " +
        std::to_string(pages) +
        " { 72 700 moveto (Page ) show 6 string cvs show 72 680 moveto "
        "(The quick brown fox jumps over the lazy dog.) show 72 660 moveto "
        "(Pack my box with five dozen liquor jugs.) show 72 640 moveto "
        "(Sphinx of black quartz, judge my vow.) show showpage } for\n";
    if (!interpret(ps, pdf))
        return {};
    syncFile(pdf);
    return pdf;
}

// The 2,000-page file with an update appended that adds `megabytes` of
// unreferenced stream data in 4 MB objects of noise.
fs::path paddedFile(int megabytes)
{
    const fs::path base = pagesFile(2000);
    if (base.empty())
        return {};
    const fs::path pdf = benchDir() / ("padded" + std::to_string(megabytes) + ".pdf");
    if (fs::exists(pdf))
        return pdf;
    std::ifstream in(base, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::smatch m;
    const std::string tail = bytes.substr(bytes.size() - std::min<size_t>(bytes.size(), 4096));
    std::string prev, size, root;
    const std::regex startxref(R"(startxref\s+(\d+))");
    for (auto it = std::sregex_iterator(tail.begin(), tail.end(), startxref);
         it != std::sregex_iterator(); ++it)
        prev = (*it)[1];
    if (std::regex_search(tail, m, std::regex(R"(/Size (\d+))")))
        size = m[1];
    if (std::regex_search(tail, m, std::regex(R"(/Root (\d+ \d+ R))")))
        root = m[1];
    if (prev.empty() || size.empty() || root.empty())
        return {};
    std::ofstream out(pdf, std::ios::binary);
    out << bytes;
    if (bytes.back() != '\n')
        out << '\n';
    uint64_t offset = bytes.size() + (bytes.back() != '\n' ? 1 : 0);
    const int first = std::stoi(size);
    const int objects = megabytes / 4;
    std::vector<uint64_t> offsets;
    std::string data(4 << 20, '\0');
    uint64_t x = 88172645463325252ull;
    for (int i = 0; i < objects; ++i) {
        for (auto& c : data) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            c = static_cast<char>(x);
        }
        const std::string head = std::to_string(first + i) + " 0 obj\n<< /Length " +
            std::to_string(data.size()) + " >>\nstream\n";
        const std::string end = "\nendstream\nendobj\n";
        offsets.push_back(offset);
        out << head << data << end;
        offset += head.size() + data.size() + end.size();
    }
    out << "xref\n" << first << ' ' << objects << '\n';
    char line[32];
    for (uint64_t off : offsets) {
        std::snprintf(line, sizeof line, "%010llu 00000 n \n",
                      static_cast<unsigned long long>(off));
        out << line;
    }
    out << "trailer\n<< /Size " << first + objects << " /Root " << root << " /Prev " << prev
        << " >>\nstartxref\n"
        << offset << "\n%%EOF\n";
    out.close();
    syncFile(pdf);
    return pdf;
}

// The word the whole-process comparison draws on every page, and qpdf's
// one-page stamp that holds it at the same place.
constexpr const char* kMark = "OVERLAID";

fs::path stampFile()
{
    const fs::path stamp = benchDir() / "stamp.pdf";
    if (fs::exists(stamp) ||
        interpret("%!PS\n/Helvetica findfont 12 scalefont setfont 72 72 moveto (" +
                      std::string(kMark) + ") show showpage\n",
                  stamp))
        return stamp;
    return {};
}

bool drawMark(PdfwDoc* doc)
{
    const int font = pdfw_findfont(doc, "Helvetica", "winansi", 0);
    return font >= 0 && pdfw_setfont(doc, font, 12) == 1 && pdfw_show_xy(doc, kMark, 72, 72) == 1;
}

// Opens the file, overlays pages 1..pages with nothing drawn (or `kMark`
// when `mark`), writes.
int overlayPages(const fs::path& pdf, int pages, bool mark = false)
{
    int result = 0;
    PdfwDoc* doc = pdfw_update_open_file(pdf.c_str(), nullptr, nullptr, nullptr, &result);
    if (doc == nullptr)
        return result;
    for (int n = 1; n <= pages; ++n) {
        if (pdfw_update_begin_page(doc, n) != 1 || (mark && !drawMark(doc)) ||
            pdfw_update_end_page(doc, n) != 1) {
            pdfw_update_close(doc, nullptr);
            return -1;
        }
    }
    return pdfw_update_close(doc, nullptr);
}

void restore(const fs::path& pdf, uintmax_t length)
{
    fs::resize_file(pdf, length);
    syncFile(pdf);
}

void runOverlay(benchmark::State& state, const fs::path& pdf, int pages)
{
    if (pdf.empty()) {
        state.SkipWithError("no interpreter");
        return;
    }
    const auto length = fs::file_size(pdf);
    for (auto _ : state) {
        const int r = overlayPages(pdf, pages);
        state.PauseTiming();
        restore(pdf, length);
        if (r != 1) {
            state.SkipWithError(("update failed: " + std::to_string(r)).c_str());
            break;
        }
        state.ResumeTiming();
    }
    state.counters["file_bytes"] = static_cast<double>(length);
    state.counters["pages"] = pages;
}

void BM_OverlayEveryPage(benchmark::State& state) { runOverlay(state, pagesFile(2000), 2000); }
BENCHMARK(BM_OverlayEveryPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ten pages of the 2,000-page file (arg 0) and of the same file padded with
// 200 MB (arg 200).
void BM_OverlayTenPages(benchmark::State& state)
{
    const int padding = static_cast<int>(state.range(0));
    runOverlay(state, padding == 0 ? pagesFile(2000) : paddedFile(padding), 10);
}
BENCHMARK(BM_OverlayTenPages)->Arg(0)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr const char* kChildFlag = "--overlay-every-page";
// qpdf's heap is given this much room to grow without asking the system (as
// in the post-processing benchmark): its overlay spends about a third of
// its time growing the heap otherwise.
constexpr const char* kQpdfTopPad = "MALLOC_TOP_PAD_=1073741824";

// The two commands of the comparison: ours overlaying every page of `pdf`
// in place, qpdf stamping every page of `pdf` into `out`.
std::vector<std::string> oursCommand(const fs::path& pdf)
{
    return {bench::selfPath(), kChildFlag, pdf.string()};
}

std::vector<std::string> qpdfCommand(const fs::path& pdf, const fs::path& stamp,
                                     const fs::path& out)
{
    return {"qpdf", pdf.string(), "--overlay", stamp.string(), "--repeat=1", "--", out.string()};
}

// Before any timing: both commands once, on a copy for ours; every page of
// both outputs must carry the word. False (the reason on standard error)
// when one does not.
bool checkSameWork()
{
    const fs::path pdf = pagesFile(2000);
    const fs::path stamp = stampFile();
    if (pdf.empty() || stamp.empty())
        return true;  // the rows say there is no interpreter
    const fs::path ours = benchDir() / "check-ours.pdf";
    const fs::path peer = benchDir() / "check-qpdf.pdf";
    fs::copy_file(pdf, ours, fs::copy_options::overwrite_existing);
    if (!bench::runProcess(oursCommand(ours)).ok)
        return bench::sameWork("ours", "it fails");
    if (!bench::runProcess(qpdfCommand(pdf, stamp, peer), {kQpdfTopPad}).ok)
        return bench::sameWork("qpdf --overlay", "it fails");
    return bench::sameWork("ours", bench::checkMarkedPages(ours, 2000, kMark)) &&
        bench::sameWork("qpdf --overlay", bench::checkMarkedPages(peer, 2000, kMark));
}

void printInTurns()
{
    const fs::path pdf = pagesFile(2000);
    const fs::path stamp = stampFile();
    if (pdf.empty() || stamp.empty())
        return;
    const auto length = fs::file_size(pdf);
    const fs::path out = benchDir() / "qpdf-out.pdf";
    std::vector<bench::ProcessRow> rows{
        {"ours, 2,000 pages",
         [&] {
             const bench::ProcessRun r = bench::runProcess(oursCommand(pdf));
             restore(pdf, length);
             return r;
         },
         {}},
        {"qpdf --overlay, 2,000 pages",
         [&] { return bench::runProcess(qpdfCommand(pdf, stamp, out), {kQpdfTopPad}); },
         {}},
    };
    const int rounds = bench::envRounds(5);
    if (!bench::runRounds(rows, rounds))
        return;
    bench::printRows(rows, rounds);
    bench::printRatio(rows[0], rows[1], "");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], kChildFlag) == 0)
        return overlayPages(argv[2], 2000, true) == 1 ? 0 : 1;
    if (!bench::startChecked(argc, argv, checkSameWork))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printInTurns();
    return 0;
}

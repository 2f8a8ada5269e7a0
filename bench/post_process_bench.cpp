// Cost of the post-processing the program does after each conversion (six
// information strings and a centred watermark at 45 degrees on every page,
// written as an incremental update), on a 2,000-page file and on a batch of
// 100 four-page files made by the interpreter, beside `qpdf --overlay` with a
// one-page stamp file repeated on every page of the same inputs (run with
// MALLOC_TOP_PAD_ large, so that it does not spend its time growing its heap;
// before any timing both outputs are checked to carry the watermark on every
// page, the bench stopping with an error when one does not) and beside the
// interpreter's own conversion of the same documents (through the program's
// library binding).
//
// Each input is timed warm (in this process, after earlier runs) and cold (a
// fresh child process timed whole from outside, as qpdf's process is; the
// post-processing inside it and its first file are given beside); the child
// also reports its peak memory. At the end ours and qpdf run as whole
// processes in turns over several rounds (QM_BENCH_ROUNDS, default 5), with
// their minimum and median times and the ratios. Times are wall clock and processor time (user +
// system), both given because the machine may be shared. QM_BENCH_LARGE=1
// adds the peak memory for a file of about 1 GB. The summary after the rows
// gives per-page times, update bytes per page, peak memory and the ratios;
// the goals are at most a tenth of qpdf's time for 2,000 pages, at most 300
// update bytes per page, a batch under 2% of its conversion time and under
// 100 MB peak memory for the 1 GB file. A floor row times what the job cannot
// go below on the 2,000-page file (reading it, inflating and scanning every
// content stream, appending and syncing an update as large as ours); warm
// post-processing is given as a ratio to it (goal at most 2).
#include "app/conversion_run.h"
#include "app/interpreter_library.h"
#include "bench/peer_check.h"
#include "bench/process_timing.h"
#include "app/post_process.h"
#include "pdfw/lex/content_scan.h"
#include "stamp/pdf_document.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPages = 2000;
constexpr int kBatchFiles = 100;
constexpr int kBatchPages = 4;
constexpr const char* kChildFlag = "--post-process-files";
constexpr const char* kIdleFlag = "--idle";
// qpdf's heap is given this much room to grow without asking the system.
constexpr const char* kQpdfTopPad = "MALLOC_TOP_PAD_=1073741824";

// A scratch folder for the run, removed at exit.
struct ScratchDir {
    fs::path path =
        fs::temp_directory_path() / ("qm-post-process-bench-" + std::to_string(getpid()));
    ScratchDir() { fs::create_directories(path); }
    ~ScratchDir()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

fs::path benchDir()
{
    static const ScratchDir dir;
    return dir.path;
}

// Wall-clock and processor seconds of a piece of work.
struct Cost {
    double wall = 0;
    double cpu = 0;
    Cost& operator+=(const Cost& c)
    {
        wall += c.wall;
        cpu += c.cpu;
        return *this;
    }
};

double processCpu()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Times `work` in this process.
template <typename F>
Cost timed(F&& work)
{
    const auto start = Clock::now();
    const double cpu = processCpu();
    work();
    return {std::chrono::duration<double>(Clock::now() - start).count(), processCpu() - cpu};
}

// What a row measured per run, for the summary.
struct Figure {
    Cost cost;
    double runs = 0;
    double pages = 0;         // pages per run
    double update_bytes = 0;  // bytes appended per run (post-processing rows)
    double peak = 0;          // peak resident bytes (cold rows)
    Cost mean() const { return runs > 0 ? Cost{cost.wall / runs, cost.cpu / runs} : Cost{}; }
};

std::map<std::string, Figure>& figures()
{
    static std::map<std::string, Figure> f;
    return f;
}

Figure& record(const std::string& name, const Cost& cost, double runs, double pages)
{
    Figure& f = figures()[name];
    f.cost += cost;
    f.runs += runs;
    f.pages = pages;
    return f;
}

DocumentSettings documentSettings()
{
    DocumentSettings d;
    d.title = "Quarterly report";
    d.author = "Finance department";
    d.subject = "Results of the third quarter";
    d.keywords = "report, quarter, results";
    d.creator = "Quellmark";
    d.producer = "Quellmark PDF writer";
    return d;
}

WatermarkSettings watermarkSettings()
{
    WatermarkSettings w;
    w.use = 1;
    w.text = "CONFIDENTIAL";
    w.size = 48;
    w.color = 0x808080;
    w.position = 8;
    w.rotation = 45;
    return w;
}

// Text pages numbered from `first`.
std::string pagesSource(int pages, int first)
{
    return "%!PS\n/Helvetica findfont 12 scalefont setfont\n" + std::to_string(first) + " 1 " +
        std::to_string(first + pages - 1) +
        " { 72 700 moveto (Page ) show 6 string cvs show 72 680 moveto "
        "(The quick brown fox jumps over the lazy dog.) show 72 660 moveto "
        "(Pack my box with five dozen liquor jugs.) show 72 640 moveto "
        "(Sphinx of black quartz, judge my vow.) show showpage } for\n";
}

fs::path writeSource(const fs::path& ps, int pages, int first)
{
    if (!fs::exists(ps))
        std::ofstream(ps) << pagesSource(pages, first);
    return ps;
}

const CInterpreterLibrary* engine()
{
    static CInterpreterLibrary library;
    static const bool loaded = library.LoadEngine(kDefaultInterpreterLibrary) == 1;
    return loaded ? &library : nullptr;
}

// One conversion through the binding with the program's own arguments;
// the interpreter's banner goes to /dev/null.
bool convert(const fs::path& source, const fs::path& pdf)
{
    const CInterpreterLibrary* library = engine();
    if (library == nullptr)
        return false;
    std::vector<std::string> args = BuildOptionArguments(AppSettings{}, 1, pdf.string(), "");
    args.push_back(source.string());
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    const bool ok = AttemptSucceeded(library->RunAttempt(args));
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    ::close(null);
    return ok && fs::exists(pdf) && fs::file_size(pdf) > 0;
}

// The 2,000-page file as the interpreter writes it, made once.
fs::path convertedFile()
{
    const fs::path pdf = benchDir() / "pages.pdf";
    if (!fs::exists(pdf) && !convert(writeSource(benchDir() / "pages.ps", kPages, 1), pdf))
        return {};
    return pdf;
}

fs::path batchSource(int i)
{
    return writeSource(benchDir() / ("batch" + std::to_string(i) + ".ps"), kBatchPages,
                       1 + i * kBatchPages);
}

fs::path batchOriginal(int i)
{
    return benchDir() / "batch" / ("file" + std::to_string(i) + ".pdf");
}

// Converts the batch's sources (all of them); the time it took.
std::optional<Cost> convertBatch()
{
    fs::create_directories(benchDir() / "batch");
    std::vector<fs::path> sources;
    for (int i = 0; i < kBatchFiles; ++i)
        sources.push_back(batchSource(i));
    bool ok = true;
    const Cost cost = timed([&] {
        for (int i = 0; ok && i < kBatchFiles; ++i)
            ok = convert(sources[static_cast<std::size_t>(i)], batchOriginal(i));
    });
    if (!ok)
        return std::nullopt;
    return cost;
}

// The batch's 100 converted files, made once.
std::vector<fs::path> batchFiles()
{
    static bool made = false;
    if (!made && !fs::exists(batchOriginal(kBatchFiles - 1)) && !convertBatch())
        return {};
    made = true;
    std::vector<fs::path> files;
    for (int i = 0; i < kBatchFiles; ++i)
        files.push_back(batchOriginal(i));
    return files;
}

bool runInterpreterCommand(const std::string& postscript, const fs::path& pdf,
                           const std::string& options)
{
    const fs::path ps = pdf.string() + ".ps";
    std::ofstream(ps) << postscript;
    const std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite " + options +
        " -sOutputFile=" + pdf.string() + " " + ps.string() + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// qpdf's one-page stamp: the same text, centred and turned 45 degrees.
fs::path stampFile()
{
    const fs::path pdf = benchDir() / "stamp.pdf";
    if (fs::exists(pdf) ||
        runInterpreterCommand("%!PS\n/Times-Roman findfont 48 scalefont setfont "
                              "0.5 setgray 297 421 translate 45 rotate "
                              "(CONFIDENTIAL) dup stringwidth pop 2 div neg -16 moveto "
                              "show showpage\n",
                              pdf, ""))
        return pdf;
    return {};
}

// About 1 GB: 2,000 pages, each with an uncompressed 724 x 724 grey image
// of noise (no two alike) and a line of text.
fs::path largeFile()
{
    const fs::path pdf = benchDir() / "large.pdf";
    if (fs::exists(pdf))
        return pdf;
    const std::string ps = "%!PS\n/noise 65536 string def\n"
                           "0 1 65535 { noise exch rand -8 bitshift 255 and put } for\n"
                           "/Helvetica findfont 12 scalefont setfont\n1 1 " +
        std::to_string(kPages) +
        " { /p exch def noise 0 p 256 mod put noise 1 p 256 idiv put\n"
        "gsave 36 36 translate 540 720 scale\n"
        "724 724 8 [724 0 0 -724 0 724] { noise } image grestore\n"
        "72 750 moveto (Page ) show p 6 string cvs show showpage } for\n";
    if (!runInterpreterCommand(ps, pdf, "-dEncodeGrayImages=false -dAutoFilterGrayImages=false"))
        return {};
    return pdf;
}

// Fresh copies of `files` to post-process, in a folder of their own.
std::vector<fs::path> freshCopies(const std::vector<fs::path>& files, const std::string& folder)
{
    const fs::path dir = benchDir() / folder;
    fs::create_directories(dir);
    std::vector<fs::path> copies;
    for (const fs::path& f : files) {
        copies.push_back(dir / f.filename());
        fs::copy_file(f, copies.back(), fs::copy_options::overwrite_existing);
    }
    return copies;
}

double totalSize(const std::vector<fs::path>& files)
{
    double bytes = 0;
    for (const fs::path& f : files)
        bytes += static_cast<double>(fs::file_size(f));
    return bytes;
}

bool postProcess(const fs::path& file, int pages)
{
    const PostProcessResult r =
        PostProcessPdf(file.string(), documentSettings(), watermarkSettings());
    return r.ok && r.pages == pages;
}

void BM_Conversion(benchmark::State& state)
{
    if (engine() == nullptr) {
        state.SkipWithError("no interpreter library");
        return;
    }
    const fs::path source = writeSource(benchDir() / "pages.ps", kPages, 1);
    const fs::path pdf = benchDir() / "converted.pdf";
    Cost cost;
    for (auto _ : state) {
        bool ok = false;
        cost += timed([&] { ok = convert(source, pdf); });
        if (!ok) {
            state.SkipWithError("conversion failed");
            return;
        }
        fs::remove(pdf);
    }
    record("conversion, 2,000 pages", cost, static_cast<double>(state.iterations()), kPages);
}
BENCHMARK(BM_Conversion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_BatchConversion(benchmark::State& state)
{
    if (engine() == nullptr) {
        state.SkipWithError("no interpreter library");
        return;
    }
    for (auto _ : state) {
        const auto cost = convertBatch();
        if (!cost) {
            state.SkipWithError("conversion failed");
            return;
        }
        record("conversion, batch", *cost, 1, kBatchFiles * kBatchPages);
    }
}
BENCHMARK(BM_BatchConversion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Post-processes `originals` (fresh copies each run) in this process.
void runWarm(benchmark::State& state, const std::vector<fs::path>& originals, int pages,
             const std::string& name)
{
    if (originals.empty()) {
        state.SkipWithError("no interpreter library");
        return;
    }
    Cost cost;
    std::vector<fs::path> work;
    for (auto _ : state) {
        state.PauseTiming();
        work = freshCopies(originals, "warm");
        state.ResumeTiming();
        bool ok = true;
        cost += timed([&] {
            for (const fs::path& f : work)
                ok = postProcess(f, pages) && ok;
        });
        if (!ok) {
            state.SkipWithError("post-processing failed");
            return;
        }
    }
    Figure& f = record(name, cost, static_cast<double>(state.iterations()),
                       pages * static_cast<double>(work.size()));
    f.update_bytes = totalSize(work) - totalSize(originals);
}

void BM_PostProcess(benchmark::State& state)
{
    const fs::path pdf = convertedFile();
    runWarm(state, pdf.empty() ? std::vector<fs::path>{} : std::vector<fs::path>{pdf}, kPages,
            "2,000 pages, warm");
}
BENCHMARK(BM_PostProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The floor of the job: the file read whole, every Flate stream in it (the
// pages' content) inflated and scanned as content, and an update of
// `update_bytes` bytes of object text appended and synced. What the
// post-processing of the same file cannot go below.
bool floorWork(const fs::path& file, std::size_t update_bytes)
{
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    std::vector<unsigned char> out(65536);
    PdfwContentScanner scanner;
    std::size_t at = 0;
    while ((at = bytes.find("stream", at)) != std::string::npos) {
        std::size_t data = at + 6;
        const bool end = at >= 3 && bytes.compare(at - 3, 3, "end") == 0;
        at = data;
        if (end)
            continue;
        if (bytes.compare(data, 2, "\r\n") == 0)
            data += 2;
        else if (bytes.compare(data, 1, "\n") == 0)
            data += 1;
        else
            continue;
        if (inflateReset(&z) != Z_OK)
            break;
        z.next_in = reinterpret_cast<Bytef*>(bytes.data() + data);
        z.avail_in = static_cast<uInt>(bytes.size() - data);
        int status = Z_OK;
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            status = inflate(&z, Z_NO_FLUSH);
            scanner.feed(std::string_view(reinterpret_cast<const char*>(out.data()),
                                          out.size() - z.avail_out));
        } while (status == Z_OK);
        scanner.end_stream();
        at = data + (bytes.size() - data - z.avail_in);
    }
    inflateEnd(&z);
    (void)scanner.finish();
    std::string update;
    update.reserve(update_bytes + 64);
    for (int n = 1; update.size() < update_bytes; ++n)
        update += std::to_string(n) + " 0 obj << /Type /Page /Contents [ 1 0 R 2 0 R ] >> endobj\n";
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0)
        return false;
    const bool ok =
        ::write(fd, update.data(), update.size()) == static_cast<ssize_t>(update.size()) &&
        ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The floor on the 2,000-page file, with an update as large as ours.
void BM_Floor(benchmark::State& state)
{
    const fs::path pdf = convertedFile();
    if (pdf.empty()) {
        state.SkipWithError("no interpreter library");
        return;
    }
    const auto ours = figures().find("2,000 pages, warm");
    const std::size_t update = ours != figures().end() && ours->second.runs > 0
        ? static_cast<std::size_t>(ours->second.update_bytes)
        : 300 * static_cast<std::size_t>(kPages);
    Cost cost;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<fs::path> work = freshCopies({pdf}, "floor");
        state.ResumeTiming();
        bool ok = false;
        cost += timed([&] { ok = floorWork(work.front(), update); });
        if (!ok) {
            state.SkipWithError("floor failed");
            return;
        }
    }
    record("floor, 2,000 pages, warm", cost, static_cast<double>(state.iterations()), kPages);
}
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_PostProcessBatch(benchmark::State& state)
{
    runWarm(state, batchFiles(), kBatchPages, "batch, warm");
}
BENCHMARK(BM_PostProcessBatch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Runs this program as a child that post-processes `files`; it writes its
// peak resident size, the wall and processor seconds of its first file and
// of all files. False when it failed.
struct ChildReport {
    double peak_kb = 0;
    Cost first;
    Cost all;
    Cost process;  // the whole child, from its start to its end
};

std::optional<ChildReport> runChild(std::vector<std::string> args)
{
    const fs::path result = benchDir() / "child.txt";
    fs::remove(result);
    args.insert(args.begin() + 1, result.string());
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<char*> argv{self.data()};
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const auto start = Clock::now();
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return std::nullopt;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    ChildReport r;
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    r.process = {std::chrono::duration<double>(Clock::now() - start).count(),
                 seconds(usage.ru_utime) + seconds(usage.ru_stime)};
    std::ifstream in(result);
    if (!(in >> r.peak_kb >> r.first.wall >> r.first.cpu >> r.all.wall >> r.all.cpu))
        return std::nullopt;
    return r;
}

// This process's peak resident size in kB (VmHWM).
double ownPeakKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return static_cast<double>(std::strtoll(line.c_str() + 6, nullptr, 10));
    return -1;
}

// The child's side: argv = flag, result file, pages per file, files...
int childMain(int argc, char** argv)
{
    const int pages = std::atoi(argv[3]);
    // As the program's run does: the reading library is set up once.
    const CPdfLibraryScope scope;
    Cost first;
    bool ok = true;
    const Cost all = timed([&] {
        for (int i = 4; ok && i < argc; ++i) {
            const Cost one = timed([&] { ok = postProcess(argv[i], pages); });
            if (i == 4)
                first = one;
        }
    });
    const double peak = ownPeakKb();
    if (!ok || peak < 0)
        return 1;
    std::ofstream(argv[2]) << peak << ' ' << first.wall << ' ' << first.cpu << ' ' << all.wall
                           << ' ' << all.cpu << '\n';
    return 0;
}

void runCold(benchmark::State& state, const std::vector<fs::path>& originals, int pages,
             const std::string& name)
{
    if (originals.empty()) {
        state.SkipWithError("no interpreter");
        return;
    }
    ChildReport sum;
    double peak = 0;
    std::vector<fs::path> work;
    for (auto _ : state) {
        state.PauseTiming();
        work = freshCopies(originals, "cold");
        std::vector<std::string> args{kChildFlag, std::to_string(pages)};
        for (const fs::path& f : work)
            args.push_back(f.string());
        state.ResumeTiming();
        const auto r = runChild(args);
        if (!r) {
            state.SkipWithError("post-processing failed in the child");
            return;
        }
        sum.first += r->first;
        sum.all += r->all;
        sum.process += r->process;
        peak = std::max(peak, r->peak_kb * 1024.0);
    }
    const double runs = static_cast<double>(state.iterations());
    const double update = totalSize(work) - totalSize(originals);
    // The row is the whole process, as qpdf's is; the post-processing alone
    // inside it is given beside.
    Figure& all =
        record(name + ", cold", sum.process, runs, pages * static_cast<double>(work.size()));
    all.update_bytes = update;
    all.peak = peak;
    record(name + ", cold, inside", sum.all, runs, pages * static_cast<double>(work.size()));
    if (work.size() > 1)
        record(name + ", cold first file", sum.first, runs, pages);
    state.counters["peak_rss_mb"] = peak / 1048576.0;
}

void BM_PostProcessCold(benchmark::State& state)
{
    const fs::path pdf = convertedFile();
    runCold(state, pdf.empty() ? std::vector<fs::path>{} : std::vector<fs::path>{pdf}, kPages,
            "2,000 pages");
}
BENCHMARK(BM_PostProcessCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_PostProcessBatchCold(benchmark::State& state)
{
    runCold(state, batchFiles(), kBatchPages, "batch");
}
BENCHMARK(BM_PostProcessBatchCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PostProcessLargeCold(benchmark::State& state)
{
    const fs::path pdf = largeFile();
    runCold(state, pdf.empty() ? std::vector<fs::path>{} : std::vector<fs::path>{pdf}, kPages,
            "about 1 GB");
}

fs::path qpdfOutput(std::size_t i)
{
    return benchDir() / ("qpdf-out" + std::to_string(i) + ".pdf");
}

// qpdf overlaying the stamp on every page of each of `inputs` (its one page
// repeated), one process each (started directly, as ours are); the time of
// all of them.
std::optional<Cost> runQpdfProcesses(const std::vector<fs::path>& inputs, const fs::path& stamp)
{
    Cost cost;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const bench::ProcessRun r =
            bench::runProcess({"qpdf", "--overlay", stamp.string(), "--repeat=1", "--",
                               inputs[i].string(), qpdfOutput(i).string()},
                              {kQpdfTopPad});
        if (!r.ok)
            return std::nullopt;
        cost += Cost{r.wallMs * 1e-3, r.cpuMs * 1e-3};
    }
    return cost;
}

void runQpdf(benchmark::State& state, const std::vector<fs::path>& inputs, int pages,
             const std::string& name)
{
    const fs::path stamp = stampFile();
    if (inputs.empty() || stamp.empty()) {
        state.SkipWithError("no interpreter");
        return;
    }
    Cost cost;
    for (auto _ : state) {
        const auto c = runQpdfProcesses(inputs, stamp);
        if (!c) {
            state.SkipWithError("qpdf failed");
            return;
        }
        cost += *c;
    }
    record(name, cost, static_cast<double>(state.iterations()),
           pages * static_cast<double>(inputs.size()));
}

void BM_QpdfOverlay(benchmark::State& state)
{
    const fs::path pdf = convertedFile();
    runQpdf(state, pdf.empty() ? std::vector<fs::path>{} : std::vector<fs::path>{pdf}, kPages,
            "qpdf, 2,000 pages");
}
BENCHMARK(BM_QpdfOverlay)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_QpdfOverlayBatch(benchmark::State& state)
{
    runQpdf(state, batchFiles(), kBatchPages, "qpdf, batch");
}
BENCHMARK(BM_QpdfOverlayBatch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Ours and qpdf as whole processes, in turns: the 2,000-page file, and the
// batch (one process of ours for the hundred files, as the program's run
// does them; a qpdf process for each). Inputs are copied outside the timing.
void printInTurns()
{
    const fs::path pdf = convertedFile();
    const fs::path stamp = stampFile();
    if (pdf.empty() || stamp.empty())
        return;
    const std::vector<fs::path> batch = batchFiles();
    const std::string self = bench::selfPath();
    const auto ours = [&](const std::vector<fs::path>& originals, int pages) {
        const std::vector<fs::path> work = freshCopies(originals, "turns");
        std::vector<std::string> argv{self, kChildFlag, (benchDir() / "turns.txt").string(),
                                      std::to_string(pages)};
        for (const fs::path& f : work)
            argv.push_back(f.string());
        return bench::runProcess(argv);
    };
    const auto qpdf = [&](const std::vector<fs::path>& inputs) {
        bench::ProcessRun sum;
        const auto cost = runQpdfProcesses(inputs, stamp);
        sum.ok = cost.has_value();
        if (cost) {
            sum.wallMs = cost->wall * 1e3;
            sum.cpuMs = cost->cpu * 1e3;
        }
        return sum;
    };
    std::vector<bench::ProcessRow> rows{
        {"ours, 2,000 pages", [&] { return ours({pdf}, kPages); }, {}},
        {"qpdf, 2,000 pages", [&] { return qpdf({pdf}); }, {}},
    };
    if (!batch.empty()) {
        rows.push_back({"ours, batch", [&] { return ours(batch, kBatchPages); }, {}});
        rows.push_back({"qpdf, batch", [&] { return qpdf(batch); }, {}});
    }
    const int rounds = bench::envRounds(5);
    if (!bench::runRounds(rows, rounds))
        return;
    bench::printRows(rows, rounds);
    bench::printRatio(rows[0], rows[1], "(goal at most 0.1)");
    if (rows.size() == 4)
        bench::printRatio(rows[2], rows[3], "");
}

// Before any timing: ours and qpdf on the 2,000-page file and on the batch;
// every page of every output must carry the watermark. False (with the
// reason on standard error) when one does not.
bool checkSameWork()
{
    const fs::path pdf = convertedFile();
    const fs::path stamp = stampFile();
    if (pdf.empty() || stamp.empty())
        return true;  // the rows say there is no interpreter
    const char* mark = "CONFIDENTIAL";
    for (const auto& [originals, pages] :
         {std::pair{std::vector<fs::path>{pdf}, kPages}, std::pair{batchFiles(), kBatchPages}}) {
        if (originals.empty())
            continue;
        for (const fs::path& f : freshCopies(originals, "check")) {
            if (!postProcess(f, pages))
                return bench::sameWork("ours", "it fails on " + f.string());
            if (!bench::sameWork("ours", bench::checkMarkedPages(f, pages, mark)))
                return false;
        }
        if (!runQpdfProcesses(originals, stamp))
            return bench::sameWork("qpdf --overlay", "it fails");
        for (std::size_t i = 0; i < originals.size(); ++i)
            if (!bench::sameWork("qpdf --overlay",
                                 bench::checkMarkedPages(qpdfOutput(i), pages, mark)))
                return false;
    }
    return true;
}

void printRatio(const char* what, const char* ours, const char* peer, const char* goal)
{
    const auto& f = figures();
    const auto a = f.find(ours);
    const auto b = f.find(peer);
    if (a == f.end() || b == f.end() || b->second.mean().wall <= 0 || b->second.mean().cpu <= 0)
        return;
    std::printf("  %-44s %8.3f %8.3f  %s\n", what, a->second.mean().wall / b->second.mean().wall,
                a->second.mean().cpu / b->second.mean().cpu, goal);
}

void printSummary()
{
    std::printf("\nSummary (means per run; wall clock and processor time)\n");
    std::printf("  %-30s %10s %10s %9s %9s %8s %8s\n", "", "wall ms", "cpu ms", "wall us/p",
                "cpu us/p", "upd B/p", "peak MB");
    for (const auto& [name, f] : figures()) {
        const Cost m = f.mean();
        const double pages = f.pages > 0 ? f.pages : 1;
        std::printf("  %-30s %10.1f %10.1f %9.1f %9.1f", name.c_str(), m.wall * 1e3, m.cpu * 1e3,
                    m.wall * 1e6 / pages, m.cpu * 1e6 / pages);
        if (f.update_bytes > 0)
            std::printf(" %8.0f", f.update_bytes / pages);
        else
            std::printf(" %8s", "");
        if (f.peak > 0)
            std::printf(" %8.1f", f.peak / 1048576.0);
        std::printf("\n");
    }
    // Like against like only: warm rows and the conversion run in this
    // process, cold rows and qpdf are whole processes.
    std::printf("\n  %-44s %8s %8s\n", "ratio", "wall", "cpu");
    printRatio("2,000 pages warm / floor", "2,000 pages, warm", "floor, 2,000 pages, warm",
               "(goal at most 2)");
    printRatio("2,000 pages cold / qpdf", "2,000 pages, cold", "qpdf, 2,000 pages",
               "(goal at most 0.1)");
    printRatio("batch cold / qpdf", "batch, cold", "qpdf, batch", "");
    printRatio("2,000 pages warm / conversion", "2,000 pages, warm", "conversion, 2,000 pages", "");
    printRatio("batch warm / conversion", "batch, warm", "conversion, batch", "(goal under 0.02)");
    std::printf(
        "  goals: update at most 300 bytes per page; peak under 100 MB for the 1 GB file\n");
}

}  // namespace

int main(int argc, char** argv)
{
    // The child runs of the cold rows.
    if (argc == 3 && std::strcmp(argv[1], kIdleFlag) == 0) {
        const double peak = ownPeakKb();
        std::ofstream(argv[2]) << peak << " 0 0 0 0\n";
        return peak < 0 ? 1 : 0;
    }
    if (argc >= 5 && std::strcmp(argv[1], kChildFlag) == 0)
        return childMain(argc, argv);

    const char* large = std::getenv("QM_BENCH_LARGE");
    if (large != nullptr && std::strcmp(large, "1") == 0)
        benchmark::RegisterBenchmark("BM_PostProcessLargeCold", BM_PostProcessLargeCold)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);

    const CPdfLibraryScope scope;
    if (!bench::startChecked(argc, argv, checkSameWork))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (const auto idle = runChild({kIdleFlag}))
        std::printf("\nPeak memory of the program alone: %.1f MB\n", idle->peak_kb / 1024.0);
    printSummary();
    printInTurns();
    return 0;
}

// Cost of the post-processing the program does after each conversion (six
// information strings and a centred watermark at 45 degrees on every page,
// written as an incremental update) on a 2,000-page file made by the
// interpreter, beside `qpdf --overlay` with a one-page stamp file on the
// same input and beside the interpreter's own conversion of that document
// (through the program's library binding). Peak memory is read from a
// child process that post-processes the file once: the 2,000-page file
// always, a file of about 1 GB (2,000 pages with big images) only when
// QM_BENCH_LARGE=1. The summary after the rows gives the ratios; the goals
// are at most a quarter of qpdf's time, under 5% of the conversion time and
// under 100 MB peak memory for the 1 GB file.
#include "app/conversion_run.h"
#include "app/interpreter_library.h"
#include "app/post_process.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPages = 2000;
constexpr const char* kChildFlag = "--post-process-once";
constexpr const char* kIdleFlag = "--idle";

// A scratch folder for the run, removed at exit.
struct ScratchDir {
    fs::path path = fs::temp_directory_path() / ("qm-post-process-bench-" + std::to_string(getpid()));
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

// Seconds and iterations of each measured row over all repetitions, for
// the summary.
struct Figure {
    double seconds = 0;
    double iterations = 0;
    double mean() const { return iterations > 0 ? seconds / iterations : 0; }
};

std::map<std::string, Figure>& figures()
{
    static std::map<std::string, Figure> f;
    return f;
}

void record(const std::string& name, double seconds, benchmark::State& state)
{
    Figure& f = figures()[name];
    f.seconds += seconds;
    f.iterations += static_cast<double>(state.iterations());
}

// Peak resident sizes in bytes, for the summary.
std::map<std::string, double>& peaks()
{
    static std::map<std::string, double> p;
    return p;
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

// The text pages that the 2,000-page file is converted from.
fs::path sourceFile()
{
    const fs::path ps = benchDir() / "pages.ps";
    if (fs::exists(ps))
        return ps;
    std::ofstream(ps) << "%!PS\n/Helvetica findfont 12 scalefont setfont\n1 1 " << kPages
                      << " { 72 700 moveto (Page ) show 6 string cvs show 72 680 moveto "
                         "(The quick brown fox jumps over the lazy dog.) show 72 660 moveto "
                         "(Pack my box with five dozen liquor jugs.) show 72 640 moveto "
                         "(Sphinx of black quartz, judge my vow.) show showpage } for\n";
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
    if (!fs::exists(pdf) && !convert(sourceFile(), pdf))
        return {};
    return pdf;
}

bool runInterpreterCommand(const std::string& postscript, const fs::path& pdf, const std::string& options)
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
    if (fs::exists(pdf) || runInterpreterCommand("%!PS\n/Times-Roman findfont 48 scalefont setfont "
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

// A fresh copy of `pdf` to post-process, the old one removed first.
fs::path freshCopy(const fs::path& pdf)
{
    const fs::path work = benchDir() / "work.pdf";
    fs::copy_file(pdf, work, fs::copy_options::overwrite_existing);
    return work;
}

void BM_Conversion(benchmark::State& state)
{
    const fs::path source = sourceFile();
    const fs::path pdf = benchDir() / "converted.pdf";
    if (engine() == nullptr) {
        state.SkipWithError("no interpreter library");
        return;
    }
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const bool ok = convert(source, pdf);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        if (!ok) {
            state.SkipWithError("conversion failed");
            return;
        }
        state.PauseTiming();
        fs::remove(pdf);
        state.ResumeTiming();
    }
    record("conversion", seconds, state);
    state.counters["pages"] = kPages;
}
BENCHMARK(BM_Conversion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PostProcess(benchmark::State& state)
{
    const fs::path pdf = convertedFile();
    if (pdf.empty()) {
        state.SkipWithError("no interpreter library");
        return;
    }
    const DocumentSettings document = documentSettings();
    const WatermarkSettings watermark = watermarkSettings();
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path work = freshCopy(pdf);
        state.ResumeTiming();
        const auto start = Clock::now();
        const PostProcessResult r = PostProcessPdf(work.string(), document, watermark);
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        if (!r.ok || r.pages != kPages) {
            state.SkipWithError(("post-processing failed: " + std::to_string(r.save_result)).c_str());
            return;
        }
    }
    record("post-processing", seconds, state);
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(pdf));
    state.counters["update_bytes"] =
        static_cast<double>(fs::file_size(benchDir() / "work.pdf") - fs::file_size(pdf));
}
BENCHMARK(BM_PostProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_QpdfOverlay(benchmark::State& state)
{
    const fs::path pdf = convertedFile();
    const fs::path stamp = stampFile();
    if (pdf.empty() || stamp.empty()) {
        state.SkipWithError("no interpreter");
        return;
    }
    const fs::path out = benchDir() / "qpdf-out.pdf";
    const std::string command =
        "qpdf --overlay " + stamp.string() + " -- " + pdf.string() + " " + out.string() + " >/dev/null 2>&1";
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const int status = std::system(command.c_str());
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        if (status != 0) {
            state.SkipWithError("qpdf failed");
            return;
        }
    }
    record("qpdf", seconds, state);
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(pdf));
}
BENCHMARK(BM_QpdfOverlay)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Runs this program with `args` plus a result file and returns the peak
// resident size the child read from its own /proc/self/status (VmHWM) in
// bytes; negative when it failed. The child's rusage is not used: a spawned
// child's ru_maxrss also counts the parent's memory from before the exec.
double childPeak(std::vector<std::string> args)
{
    const fs::path result = benchDir() / "peak.txt";
    fs::remove(result);
    args.push_back(result.string());
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<char*> argv{self.data()};
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    double kb = -1;
    std::ifstream(result) >> kb;
    return kb < 0 ? -1 : kb * 1024.0;
}

// This process's peak resident size in kB (VmHWM), written to `path`.
bool writeOwnPeak(const char* path)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            std::ofstream(path) << std::strtoll(line.c_str() + 6, nullptr, 10) << '\n';
            return true;
        }
    }
    return false;
}

void runPeak(benchmark::State& state, const fs::path& pdf, const std::string& name)
{
    if (pdf.empty()) {
        state.SkipWithError("no interpreter");
        return;
    }
    double peak = 0;
    double idle = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path work = freshCopy(pdf);
        idle = childPeak({kIdleFlag});
        state.ResumeTiming();
        const auto start = Clock::now();
        peak = childPeak({kChildFlag, work.string()});
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        if (peak < 0 || idle < 0) {
            state.SkipWithError("post-processing failed in the child");
            return;
        }
    }
    peaks()[name] = peak;
    peaks()["program alone"] = idle;
    record(name + " (child)", seconds, state);
    state.counters["file_bytes"] = static_cast<double>(fs::file_size(pdf));
    state.counters["peak_rss_mb"] = peak / 1048576.0;
    state.counters["idle_rss_mb"] = idle / 1048576.0;
}

void BM_PostProcessPeakMemory(benchmark::State& state)
{
    runPeak(state, convertedFile(), "2,000 pages");
}
BENCHMARK(BM_PostProcessPeakMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_PostProcessPeakMemoryLarge(benchmark::State& state)
{
    runPeak(state, largeFile(), "about 1 GB");
}

void printSummary()
{
    const auto& f = figures();
    auto ms = [](double s) { return s * 1000.0; };
    std::printf("\nSummary (mean per run over all repetitions)\n");
    for (const auto& [name, figure] : f)
        std::printf("  %-28s %10.1f ms\n", name.c_str(), ms(figure.mean()));
    const auto post = f.find("post-processing");
    const auto qpdf = f.find("qpdf");
    const auto conv = f.find("conversion");
    if (post != f.end() && qpdf != f.end())
        std::printf("  post-processing / qpdf       %10.3f  (goal at most 0.25)\n", post->second.mean() / qpdf->second.mean());
    if (post != f.end() && conv != f.end())
        std::printf("  post-processing / conversion %10.3f  (goal under 0.05)\n", post->second.mean() / conv->second.mean());
    for (const auto& [name, bytes] : peaks())
        std::printf("  peak RSS, %-18s %10.1f MB%s\n", name.c_str(), bytes / 1048576.0,
                    name == "about 1 GB" ? "  (goal under 100 MB)" : "");
}

} // namespace

int main(int argc, char** argv)
{
    // The child runs of the memory rows.
    if (argc == 3 && std::strcmp(argv[1], kIdleFlag) == 0)
        return writeOwnPeak(argv[2]) ? 0 : 1;
    if (argc == 4 && std::strcmp(argv[1], kChildFlag) == 0) {
        const PostProcessResult r = PostProcessPdf(argv[2], documentSettings(), watermarkSettings());
        return r.ok && r.pages == kPages && writeOwnPeak(argv[3]) ? 0 : 1;
    }

    const char* large = std::getenv("QM_BENCH_LARGE");
    if (large != nullptr && std::strcmp(large, "1") == 0)
        benchmark::RegisterBenchmark("BM_PostProcessPeakMemoryLarge", BM_PostProcessPeakMemoryLarge)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(1);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printSummary();
    return 0;
}

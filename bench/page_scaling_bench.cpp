// Cost of stamping a few pages against the page count of the file: ten
// pages spread over a file of 2,000 pages and over one of 200,000 pages
// (classic cross-reference table, balanced page tree of ten kids a node,
// made here), through both update paths: the update through the reader
// (open, overlay of the ten pages with a line of text each, close, as the
// document wrapper does) and the text-level update. Each run is a whole
// process (this program run again as a child), timed from start to exit,
// with its peak memory; the rows take turns over several rounds. Two more
// rows name what a file's size costs whatever the pages asked for: the
// reading library opening the file (its whole cross-reference table) and a
// process that does nothing. QM_BENCH_ROUNDS sets the rounds (default 5),
// QM_BENCH_LARGE_PAGES the larger page count.
#include "bench/bench_util.h"
#include "pdfw/pdfw.h"
#include "pdfw/pdfw_reader.h"
#include "pdfw/pdfw_text_update.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kChildFlag = "--page-scaling-child";
constexpr int kSmallPages = 2000;
constexpr int kDefaultLargePages = 200000;
constexpr int kStampedPages = 10;
constexpr int kFanOut = 10;

int envInt(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    const int n = v != nullptr ? std::atoi(v) : 0;
    return n > 0 ? n : fallback;
}

// A file of `pages` pages, each with its own one-line content stream, under
// a page tree of kFanOut kids a node whose root holds the media box and the
// resources all pages inherit.
bool writePagesFile(const fs::path& pdf, int pages)
{
    // Objects: 1 catalog, 2 root, 3 resources, 4 font, then per page the
    // page and its content, then the nodes below the root.
    std::vector<std::string> objects(5);
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[3] = "<< /Font << /F1 4 0 R >> /ProcSet [/PDF /Text] >>";
    objects[4] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
    std::vector<int> level;
    for (int p = 0; p < pages; ++p) {
        const int page = static_cast<int>(objects.size());
        const std::string content =
            "BT /F1 12 Tf 72 700 Td (Page " + std::to_string(p + 1) + ") Tj ET";
        objects.push_back({});  // the page, its /Parent filled in below
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
                          content + "\nendstream");
        level.push_back(page);
    }
    // Kids, count and parent of each object of the tree.
    std::vector<int> parent;
    std::vector<int> count(objects.size(), 1);
    while (level.size() > static_cast<std::size_t>(kFanOut)) {
        std::vector<int> up;
        for (std::size_t i = 0; i < level.size(); i += kFanOut) {
            const int node = static_cast<int>(objects.size());
            objects.push_back({});
            count.push_back(0);
            parent.resize(objects.size(), 0);
            std::string kids;
            int below = 0;
            for (std::size_t k = i; k < std::min(level.size(), i + kFanOut); ++k) {
                kids += std::to_string(level[k]) + " 0 R ";
                parent[static_cast<std::size_t>(level[k])] = node;
                below += count[static_cast<std::size_t>(level[k])];
            }
            count[static_cast<std::size_t>(node)] = below;
            objects[static_cast<std::size_t>(node)] =
                "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(below) + " >>";
            up.push_back(node);
        }
        level = std::move(up);
    }
    parent.resize(objects.size(), 0);
    std::string rootKids;
    for (int n : level) {
        rootKids += std::to_string(n) + " 0 R ";
        parent[static_cast<std::size_t>(n)] = 2;
    }
    objects[2] = "<< /Type /Pages /Kids [" + rootKids + "] /Count " + std::to_string(pages) +
        " /MediaBox [0 0 612 792] /Resources 3 0 R >>";
    for (std::size_t n = 5; n < objects.size(); ++n) {
        const int p = parent[n];
        if (p == 0)
            continue;
        std::string& text = objects[n];
        if (text.empty())
            text = "<< /Type /Page /Parent " + std::to_string(p) + " 0 R /Contents " +
                std::to_string(n + 1) + " 0 R >>";
        else
            text.insert(text.size() - 2, "/Parent " + std::to_string(p) + " 0 R ");
    }
    std::string out = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
    std::vector<std::size_t> offsets(objects.size(), 0);
    for (std::size_t n = 1; n < objects.size(); ++n) {
        offsets[n] = out.size();
        out += std::to_string(n) + " 0 obj\n" + objects[n] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size()) + "\n0000000000 65535 f \n";
    char line[32];
    for (std::size_t n = 1; n < objects.size(); ++n) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[n]);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size()) + " /Root 1 0 R >>\nstartxref\n" +
        std::to_string(xref) + "\n%%EOF\n";
    std::ofstream file(pdf, std::ios::binary);
    file << out;
    file.close();
    return static_cast<bool>(file);
}

fs::path pagesFile(int pages)
{
    const fs::path pdf = bench::benchDir() / ("scaling" + std::to_string(pages) + ".pdf");
    if (!fs::exists(pdf) && !writePagesFile(pdf, pages))
        return {};
    return pdf;
}

// The pages stamped: ten spread over the file, 1-based.
std::vector<int> stampedPages(int pages)
{
    std::vector<int> out;
    for (int i = 0; i < kStampedPages; ++i)
        out.push_back(
            1 + static_cast<int>(static_cast<long long>(pages - 1) * i / (kStampedPages - 1)));
    return out;
}

// Child jobs; 0 on success.
int stampThroughReader(const char* name, int pages)
{
    PdfwReaderHold* hold = pdfw_reader_hold();
    int result = 0;
    pdfw::ReaderDoc* reader = pdfw_reader_open(
        name, nullptr, nullptr, PDFW_READER_NORMAL | PDFW_READER_NO_REPAIR, nullptr, &result);
    if (reader == nullptr)
        return 2;
    PdfwDoc* doc = pdfw_update_open(reader, nullptr, &result);
    int status = doc == nullptr || pdfw_reader_page_count(reader) != pages ? 3 : 0;
    for (int n : stampedPages(pages)) {
        if (status != 0)
            break;
        PdfwReaderPage page{};
        if (pdfw_reader_page(reader, n, &page) != 1 || pdfw_update_begin_page(doc, n) != 1) {
            status = 4;
            break;
        }
        const int font = pdfw_findfont(doc, "Helvetica", "winansi", 0);
        pdfw_setfont(doc, font, 24);
        pdfw_show_xy(doc, "Stamped", 100, 100);
        if (pdfw_update_end_page(doc, n) != 1)
            status = 5;
    }
    if (doc != nullptr && pdfw_update_close(doc, reader) != 1 && status == 0)
        status = 6;
    pdfw_reader_close(reader);
    pdfw_reader_release(hold);
    return status;
}

int stampAtTextLevel(const char* name, int pages)
{
    int result = 0;
    PdfwDoc* doc = pdfw_open_existing(name, &result);
    if (doc == nullptr)
        return 2;
    int status = pdfw_existing_page_count(doc) != pages ? 3 : 0;
    for (int n : stampedPages(pages)) {
        if (status != 0)
            break;
        if (pdfw_begin_existing_page(doc, n - 1) != 1) {
            status = 4;
            break;
        }
        const int font = pdfw_findfont(doc, "Helvetica", "winansi", 0);
        pdfw_setfont(doc, font, 24);
        pdfw_show_xy(doc, "Stamped", 100, 100);
        if (pdfw_end_existing_page(doc, n - 1) != 1)
            status = 5;
    }
    if (status != 0) {
        pdfw_delete(doc);
        return status;
    }
    return pdfw_close_and_delete(doc) == 1 ? 0 : 6;
}

int openOnly(const char* name)
{
    PdfwReaderHold* hold = pdfw_reader_hold();
    int result = 0;
    pdfw::ReaderDoc* reader =
        pdfw_reader_open(name, nullptr, nullptr, PDFW_READER_LIGHT, nullptr, &result);
    const int status = reader == nullptr ? 2 : 0;
    pdfw_reader_close(reader);
    pdfw_reader_release(hold);
    return status;
}

// The peak memory of this process in kB (its own, not the parent's before
// the exec); -1 when unknown.
long ownPeakKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

// argv: flag, peak file, job, file, pages.
int childMain(int argc, char** argv)
{
    const std::string job = argv[3];
    int status = 1;
    if (job == "idle") {
        status = 0;
    } else if (argc >= 6) {
        const char* name = argv[4];
        const int pages = std::atoi(argv[5]);
        if (job == "reader")
            status = stampThroughReader(name, pages);
        else if (job == "text")
            status = stampAtTextLevel(name, pages);
        else if (job == "open")
            status = openOnly(name);
    }
    std::ofstream(argv[2]) << ownPeakKb() << '\n';
    return status;
}

struct Run {
    double ms = 0;
    double peakMb = 0;
    bool ok = false;
};

// Runs this program as a child doing the job of `args`; wall time from the
// fork to the child's end, and the peak memory it reports.
Run runChild(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    static std::string self = fs::read_symlink("/proc/self/exe").string();
    static std::string peakFile = (bench::benchDir() / "peak").string();
    argv.push_back(self.data());
    std::vector<std::string> copy = args;
    copy.insert(copy.begin() + 1, peakFile);
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Run run;
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execv(self.c_str(), argv.data());
        _exit(127);
    }
    if (pid < 0)
        return run;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return run;
    run.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    long peakKb = -1;
    std::ifstream(peakFile) >> peakKb;
    run.peakMb = static_cast<double>(peakKb) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && peakKb > 0;
    return run;
}

struct Row {
    std::string name;
    std::vector<std::string> args;
    fs::path file;  // cut back to its length after each run
    std::vector<Run> runs;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Figures {
    double minMs = 0, medianMs = 0, peakMb = 0;
};

Figures figuresOf(const Row& row)
{
    std::vector<double> ms, peak;
    for (const Run& r : row.runs) {
        ms.push_back(r.ms);
        peak.push_back(r.peakMb);
    }
    Figures f;
    if (!ms.empty()) {
        f.minMs = *std::min_element(ms.begin(), ms.end());
        f.medianMs = median(ms);
        f.peakMb = *std::max_element(peak.begin(), peak.end());
    }
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::strcmp(argv[1], kChildFlag) == 0)
        return childMain(argc, argv);

    const int rounds = envInt("QM_BENCH_ROUNDS", 5);
    const int large = envInt("QM_BENCH_LARGE_PAGES", kDefaultLargePages);
    const auto made = Clock::now();
    const fs::path small = pagesFile(kSmallPages);
    const fs::path big = pagesFile(large);
    if (small.empty() || big.empty()) {
        std::fprintf(stderr, "cannot write the input files\n");
        return 1;
    }
    std::printf("inputs made in %.0f ms: %s (%ju bytes), %s (%ju bytes)\n",
                std::chrono::duration<double, std::milli>(Clock::now() - made).count(),
                small.filename().c_str(), static_cast<std::uintmax_t>(fs::file_size(small)),
                big.filename().c_str(), static_cast<std::uintmax_t>(fs::file_size(big)));

    const std::string smallPages = std::to_string(kSmallPages);
    const std::string largePages = std::to_string(large);
    std::vector<Row> rows{
        {"reader update, " + smallPages,
         {kChildFlag, "reader", small.string(), smallPages},
         small,
         {}},
        {"reader update, " + largePages, {kChildFlag, "reader", big.string(), largePages}, big, {}},
        {"text-level update, " + smallPages,
         {kChildFlag, "text", small.string(), smallPages},
         small,
         {}},
        {"text-level update, " + largePages,
         {kChildFlag, "text", big.string(), largePages},
         big,
         {}},
        {"library open, " + smallPages, {kChildFlag, "open", small.string(), smallPages}, {}, {}},
        {"library open, " + largePages, {kChildFlag, "open", big.string(), largePages}, {}, {}},
        {"process alone", {kChildFlag, "idle"}, {}, {}},
    };
    // A first run of each warms the page cache and is not counted.
    for (int round = 0; round <= rounds; ++round) {
        for (Row& row : rows) {
            const auto length = row.file.empty() ? 0 : fs::file_size(row.file);
            const Run run = runChild(row.args);
            if (!row.file.empty())
                fs::resize_file(row.file, length);
            if (!run.ok) {
                std::fprintf(stderr, "%s: the child failed\n", row.name.c_str());
                return 1;
            }
            if (round > 0)
                row.runs.push_back(run);
        }
    }

    std::printf("\n%d pages stamped, %d rounds, whole processes (wall clock)\n", kStampedPages,
                rounds);
    std::printf("  %-28s %10s %10s %10s\n", "", "min ms", "median ms", "peak MB");
    std::map<std::string, Figures> figures;
    for (const Row& row : rows) {
        const Figures f = figuresOf(row);
        figures[row.name] = f;
        std::printf("  %-28s %10.1f %10.1f %10.1f\n", row.name.c_str(), f.minMs, f.medianMs,
                    f.peakMb);
    }
    std::printf("\n  %-28s %10s %10s %10s\n", "ratio large / small", "min", "median", "peak");
    for (const char* path : {"reader update", "text-level update", "library open"}) {
        const Figures& s = figures[std::string(path) + ", " + smallPages];
        const Figures& l = figures[std::string(path) + ", " + largePages];
        std::printf("  %-28s %10.2f %10.2f %10.2f\n", path, l.minMs / s.minMs,
                    l.medianMs / s.medianMs, l.peakMb / s.peakMb);
    }
    std::printf("  goal: time within 5 times, peak memory within 2 times\n");
    return 0;
}

// Copying every page of a 2,000-page interpreter file into a new file, beside
// qpdf doing the same ("qpdf --empty --pages in.pdf -- out.pdf"). Both sides
// are whole processes: ours is this program run again with a flag, doing
// what a small copy program would (open the input, copy each page, write the
// output), qpdf its own command; the two take turns over several rounds
// (QM_BENCH_ROUNDS, default 5) and their minimum and median times are
// compared. Before the timing both outputs are checked to hold the 2,000
// pages with the input's text; the program stops with an error when one
// does not.
#include "bench/bench_util.h"
#include "bench/peer_check.h"
#include "bench/process_timing.h"
#include "pdfw/pdfw.h"
#include "pdfw/pdfw_copy.h"
#include "pdfw/pdfw_reader.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kPages = 2000;
constexpr const char* kChildFlag = "--copy-pages";
constexpr const char* kIdleFlag = "--idle";

fs::path inputFile()
{
    const fs::path pdf = bench::benchDir() / "in.pdf";
    if (fs::exists(pdf))
        return pdf;
    const std::string ps = "%!PS\n/Helvetica findfont 12 scalefont setfont\n1 1 " +
        std::to_string(kPages) +
        " { 72 700 moveto (Page ) show 4 string cvs show 72 680 moveto "
        "(The quick brown fox jumps over the lazy dog.) show showpage } for\n";
    if (!bench::interpret(ps, pdf))
        return {};
    return pdf;
}

// The child: copies every page of `in` into `out`; 0 on success.
int copyAllPages(const char* in, const char* out)
{
    PdfwReaderHold* hold = pdfw_reader_hold();
    pdfw::ReaderDoc* reader =
        pdfw_reader_open(in, nullptr, nullptr, PDFW_READER_NORMAL, nullptr, nullptr);
    PdfwDoc* doc = pdfw_new_document(out, 14);
    bool ok = reader != nullptr && doc != nullptr;
    if (ok) {
        const int source = pdfw_copy_register_source(doc, in, 0);
        pdfw_copy_set_source(doc, source);
        for (int i = 1; ok && i <= pdfw_reader_page_count(reader); ++i)
            ok = pdfw_copy_page(doc, reader, i) == 1;
    }
    ok = doc != nullptr && pdfw_close_and_delete(doc) == 1 && ok;
    pdfw_reader_close(reader);
    pdfw_reader_release(hold);
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], kChildFlag) == 0)
        return copyAllPages(argv[2], argv[3]);
    if (argc == 2 && std::strcmp(argv[1], kIdleFlag) == 0)
        return 0;
    const fs::path in = inputFile();
    if (in.empty()) {
        std::fprintf(stderr, "no interpreter\n");
        return 1;
    }
    const std::string self = bench::selfPath();
    const std::string ours = (bench::benchDir() / "ours.pdf").string();
    const std::string theirs = (bench::benchDir() / "qpdf.pdf").string();
    const std::vector<std::string> oursCommand{self, kChildFlag, in.string(), ours};
    const std::vector<std::string> qpdfCommand{"qpdf",      "--empty", "--pages",
                                               in.string(), "--",      theirs};
    // Both outputs once, before the timing: every page, with the input's text.
    if (!bench::runProcess(oursCommand).ok) {
        bench::sameWork("ours", "it fails");
        return 1;
    }
    if (!bench::runProcess(qpdfCommand).ok) {
        bench::sameWork("qpdf --pages", "it fails");
        return 1;
    }
    if (!bench::sameWork("ours", bench::checkSameText(ours, in, kPages)) ||
        !bench::sameWork("qpdf --pages", bench::checkSameText(theirs, in, kPages)))
        return 1;
    std::vector<bench::ProcessRow> rows{
        {"ours, 2,000 pages", [&] { return bench::runProcess(oursCommand); }, {}},
        {"qpdf --pages, 2,000 pages", [&] { return bench::runProcess(qpdfCommand); }, {}},
        // The start-up of this program, which the first row includes.
        {"this program doing nothing",
         [&] {
             return bench::runProcess({self, kIdleFlag});
         },
         {}},
    };
    const int rounds = bench::envRounds(5);
    if (!bench::runRounds(rows, rounds))
        return 1;
    bench::printRows(rows, rounds);
    bench::printRatio(rows[0], rows[1], "");
    return 0;
}

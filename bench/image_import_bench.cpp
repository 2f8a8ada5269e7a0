// Image import: 200 JPEG and 200 PNG photos of 1 to 4 megapixels, one per
// page into a new file. The images are made at run time (cjpeg, pnmtopng).
// BM_PdfwImages times it in this process and then compares the image
// streams with the source data they pass through; at the end ours (this
// program run again with a flag) and img2pdf run on the same images as
// whole processes in turns (QM_BENCH_ROUNDS rounds, default 3), with
// minimum, median and ratio. Before any timing both outputs are checked to
// hold the 400 pages and the same 400 image streams (size, colour, encoding
// and length as pdfimages lists them); the program stops with an error when
// they do not.
#include "bench/bench_util.h"
#include "bench/peer_check.h"
#include "bench/process_timing.h"

#include "pdfw/pdfw.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::benchDir;

constexpr const char* kChildFlag = "--write-images";
constexpr int kPerFormat = 200;
constexpr int kBases = 20;

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A photo-like picture: smooth colour fields, edges and a little noise.
void writeBase(const fs::path& ppm, int width, int height, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    const double fx = 2 + 6 * u(rng), fy = 2 + 6 * u(rng), phase = 6.28 * u(rng);
    std::ofstream out(ppm, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    std::uniform_int_distribution<int> noise(-3, 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double a = double(x) / width, b = double(y) / height;
            const double s = std::sin(fx * a + phase) * std::cos(fy * b);
            const int edge = ((x / 97 + y / 131) % 5 == 0) ? 40 : 0;
            const int v[3] = {int(128 + 100 * s) + edge, int(90 + 120 * a * b),
                              int(200 - 150 * b + 30 * s)};
            for (int c = 0; c < 3; ++c)
                row[size_t(x) * 3 + c] = uint8_t(std::clamp(v[c] + noise(rng), 0, 255));
        }
        out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
    }
}

// The 400 image files, made once: JPEG i and PNG i come from base i % 20
// with their own quality or compression level.
const std::vector<fs::path>& images()
{
    static std::vector<fs::path> files;
    if (!files.empty())
        return files;
    const fs::path dir = benchDir() / "images";
    fs::create_directories(dir);
    static const int kSizes[][2] = {
        {1000, 1000}, {1280, 960}, {1600, 1200}, {2048, 1536}, {2304, 1728}};
    for (int k = 0; k < kBases; ++k) {
        const int* size = kSizes[k % 5];
        writeBase(dir / ("base" + std::to_string(k) + ".ppm"), size[0], size[1], unsigned(k + 1));
    }
    std::string jobs;
    for (int i = 0; i < kPerFormat; ++i) {
        const std::string base = (dir / ("base" + std::to_string(i % kBases) + ".ppm")).string();
        const std::string n = std::to_string(i);
        jobs += "cjpeg -quality " + std::to_string(70 + i % 25) + " " + base + " > " +
            (dir / ("p" + n + ".jpg")).string() + "\n";
        jobs += "pnmtopng -compression " + std::to_string(1 + i % 9) + " " + base + " > " +
            (dir / ("p" + n + ".png")).string() + " 2>/dev/null\n";
    }
    std::ofstream(dir / "jobs.txt") << jobs;
    const std::string command =
        "xargs -P 4 -d '\\n' -I{} sh -c '{}' < " + (dir / "jobs.txt").string();
    if (std::system(command.c_str()) != 0)
        return files;
    for (int i = 0; i < kPerFormat; ++i) {
        files.push_back(dir / ("p" + std::to_string(i) + ".jpg"));
        files.push_back(dir / ("p" + std::to_string(i) + ".png"));
    }
    return files;
}

// One page per image, each page the image's size.
bool writeWithPdfw(const fs::path& pdf, const std::vector<fs::path>& files)
{
    PdfwDoc* doc = pdfw_new_document(pdf.c_str(), 14);
    if (doc == nullptr)
        return false;
    bool ok = true;
    for (const fs::path& file : files) {
        const char* type = file.extension() == ".jpg" ? "jpeg" : "png";
        const int image = pdfw_open_image_file(doc, type, file.c_str(), "", 0);
        if (image < 0) {
            ok = false;
            break;
        }
        const float w = pdfw_get_image_size(doc, 1, image);
        const float h = pdfw_get_image_size(doc, 2, image);
        ok = pdfw_begin_page(doc, w, h, 0) == 1 && pdfw_place_image(doc, image, 0, 0, 1) == 1 &&
            pdfw_end_page(doc) == 1 && pdfw_close_image(doc, image) == 1;
        if (!ok)
            break;
    }
    ok = pdfw_close(doc) == 1 && ok;
    pdfw_delete(doc);
    return ok;
}

// The IDAT payloads of a PNG file, concatenated.
std::string idatData(const std::string& png)
{
    std::string idat;
    for (size_t p = 8; p + 12 <= png.size();) {
        const uint32_t len = (uint32_t(uint8_t(png[p])) << 24) |
            (uint32_t(uint8_t(png[p + 1])) << 16) | (uint32_t(uint8_t(png[p + 2])) << 8) |
            uint8_t(png[p + 3]);
        if (png.compare(p + 4, 4, "IDAT") == 0)
            idat.append(png, p + 8, len);
        p += size_t(len) + 12;
    }
    return idat;
}

// Every image stream of `pdf`, in order, equals the data it passes through.
bool passThroughIdentical(const fs::path& pdf)
{
    const std::string bytes = readAll(pdf);
    size_t at = 0;
    for (const fs::path& file : images()) {
        at = bytes.find("/Subtype /Image", at);
        const size_t s = bytes.find("stream\r\n", at);
        const size_t e = bytes.find("\rendstream", s);
        if (at == std::string::npos || s == std::string::npos || e == std::string::npos)
            return false;
        const std::string source = readAll(file);
        const std::string expected = file.extension() == ".jpg" ? source : idatData(source);
        if (bytes.compare(s + 8, e - s - 8, expected) != 0)
            return false;
        at = e;
    }
    return true;
}

void BM_PdfwImages(benchmark::State& state)
{
    if (images().size() != 2 * kPerFormat) {
        state.SkipWithError("cannot make the images (cjpeg, pnmtopng)");
        return;
    }
    const fs::path pdf = benchDir() / "pdfw.pdf";
    for (auto _ : state) {
        if (!writeWithPdfw(pdf, images())) {
            state.SkipWithError("writing failed");
            return;
        }
    }
    state.counters["bytes_identical"] = passThroughIdentical(pdf) ? 1 : 0;
    state.counters["MB"] = double(fs::file_size(pdf)) / 1e6;
}
BENCHMARK(BM_PdfwImages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The images of `pdf` as pdfimages lists them, one line each: page, type,
// width, height, colour, components, bits, encoding and stream length.
std::optional<std::vector<std::string>> imageList(const fs::path& pdf)
{
    const auto out = bench::commandOutput("pdfimages -list " + bench::shellQuoted(pdf));
    if (!out)
        return std::nullopt;
    std::vector<std::string> lines;
    std::istringstream in(*out);
    std::string line;
    for (int skip = 0; skip < 2 && std::getline(in, line); ++skip) { }
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f{std::istream_iterator<std::string>(fields), {}};
        if (f.size() < 15)
            return std::nullopt;
        lines.push_back(f[0] + " " + f[2] + " " + f[3] + " " + f[4] + " " + f[5] + " " + f[6] +
                        " " + f[7] + " " + f[8] + " " + f[14]);
    }
    return lines;
}

// Empty when `pdf` has one page for each image and lists `expected`
// (or, with none given, one image a page).
std::string checkImages(const fs::path& pdf, const std::vector<std::string>* expected)
{
    const auto texts = bench::pageTexts(pdf);
    const auto list = imageList(pdf);
    if (!texts || !list)
        return pdf.string() + ": pdftotext or pdfimages cannot read it";
    if (texts->size() != images().size() || list->size() != images().size())
        return pdf.string() + ": " + std::to_string(texts->size()) + " pages and " +
            std::to_string(list->size()) + " images, not " + std::to_string(images().size());
    for (std::size_t i = 0; expected != nullptr && i < list->size(); ++i)
        if ((*list)[i] != (*expected)[i])
            return pdf.string() + ": image " + std::to_string(i + 1) + " is \"" + (*list)[i] +
                "\", ours \"" + (*expected)[i] + "\"";
    return {};
}

// Before any timing: both commands once; both outputs must hold the same
// images one a page. False (the reason on standard error) when not.
bool checkSameWork(const std::vector<std::string>& ours, const std::vector<std::string>& peer)
{
    const fs::path oursOut = ours[2];
    const fs::path peerOut = peer[2];
    if (!bench::runProcess(ours).ok)
        return bench::sameWork("ours", "it fails");
    if (!bench::runProcess(peer).ok)
        return bench::sameWork("img2pdf", "it fails");
    const auto expected = imageList(oursOut);
    return bench::sameWork("ours", checkImages(oursOut, nullptr)) &&
        bench::sameWork("img2pdf", checkImages(peerOut, &*expected));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], kChildFlag) == 0)
        return writeWithPdfw(argv[2], std::vector<fs::path>(argv + 3, argv + argc)) ? 0 : 1;
    std::vector<std::string> ours{bench::selfPath(), kChildFlag,
                                  (benchDir() / "ours.pdf").string()};
    std::vector<std::string> theirs{"img2pdf", "-o", (benchDir() / "img2pdf.pdf").string()};
    const auto check = [&] {
        for (const fs::path& file : images()) {
            ours.push_back(file.string());
            theirs.push_back(file.string());
        }
        return images().size() != 2 * kPerFormat || checkSameWork(ours, theirs);
    };
    if (!bench::startChecked(argc, argv, check))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (images().size() != 2 * kPerFormat)
        return 0;
    std::vector<bench::ProcessRow> rows{
        {"ours, 400 images", [&] { return bench::runProcess(ours); }, {}},
        {"img2pdf, 400 images", [&] { return bench::runProcess(theirs); }, {}},
    };
    const int rounds = bench::envRounds(3);
    if (!bench::runRounds(rows, rounds))
        return 1;
    bench::printRows(rows, rounds);
    bench::printRatio(rows[0], rows[1], "");
    return 0;
}

// Image import and placement: fixtures made with real tools at test time,
// each output checked with qpdf, listed with pdfimages and rendered with
// pdftoppm at one pixel per image pixel against the decoded source.
#include "pdfw/images/image.h"
#include "tests/pdfw/pdfw_test_util.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

using namespace pdfw_test;
namespace fs = std::filesystem;

// Exercises the image importer end to end. Tests have shell tools or the fixture script write a
// source into a scratch folder, import it into a new or updated document, and inspect the output
// three ways: as raw bytes, through pdfimages listings, and through pdftoppm renders compared with
// an independent decode. The ImagesTest fixture supplies the shared steps. make runs a generator,
// write_one builds a one-page file sized to the image, and render and decoded turn output and
// source into comparable Pixels. Two parameterised tables drive the import and refusal suites; the
// other tests call writer entries directly.
const std::string kFixtures = quote(fs::path(QM_SOURCE_DIR) / "tests/pdfw/image_fixtures.py");

// Decoded picture with rgb holding width * height pixels row by row, three bytes each; a default
// Pixels (0 x 0, empty) marks a failed read.
struct Pixels {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// A binary PPM (P6, maxval 255).
Pixels read_ppm(const std::string& bytes)
{
    Pixels p;
    std::istringstream in(bytes);
    std::string magic;
    int maxval = 0;
    in >> magic >> p.width >> p.height >> maxval;
    // Consumes the single whitespace byte that ends the header, so the read below starts at the
    // first sample.
    in.get();
    // Only 8-bit binary RGB is accepted; anything else returns an empty Pixels, which
    // max_difference then reports as -1.
    if (magic != "P6" || maxval != 255)
        return {};
    // Three bytes per pixel; width is widened to size_t before multiplying so the product is
    // computed in size_t, not int.
    p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
    // A short file leaves the tail of rgb at the zeros resize put there rather than shrinking the
    // vector.
    in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
    return p;
}

// Largest difference of two pictures of one size; -1 when the sizes differ.
int max_difference(const Pixels& a, const Pixels& b)
{
    // The empty check means two failed reads give -1 instead of comparing equal with 0.
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size() || a.rgb.empty())
        return -1;
    int worst = 0;
    // Compares byte by byte, so the result is the largest single-channel deviation: pixels
    // (10,20,30) and (12,19,30) give 2.
    for (size_t i = 0; i < a.rgb.size(); ++i)
        worst = std::max(worst, std::abs(int{a.rgb[i]} - int{b.rgb[i]}));
    return worst;
}

// One row of `pdfimages -list`.
struct ListedImage {
    // Text columns of the listing: image type, colour space name (rgb, gray, cmyk, index or sep in
    // these tests) and encoding.
    std::string type, color, enc;
    int width = 0, height = 0, bpc = 0;
};

// Runs pdfimages -list on a file with stderr discarded and parses each data row.
std::vector<ListedImage> list_images(const std::string& pdf)
{
    std::vector<ListedImage> out;
    std::istringstream in(capture("pdfimages -list " + quote(pdf) + " 2>/dev/null").output);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        // The first two lines are the listing's header, not image rows.
        if (++n <= 2)
            continue;
        std::istringstream f(line);
        ListedImage li;
        int page = 0, num = 0, comp = 0;
        // Columns in listing order: page, image number, type, width, height, colour, components,
        // bits per component and encoding; later columns are not read.
        f >> page >> num >> li.type >> li.width >> li.height >> li.color >> comp >> li.bpc >>
            li.enc;
        // Rows that fail to parse are skipped instead of adding a zeroed entry.
        if (f)
            out.push_back(li);
    }
    return out;
}

// Shared fixture: a scratch folder per test plus helpers that create sources, write one-image
// files and turn files into Pixels for comparison.
class ImagesTest : public ::testing::Test {
protected:
    // Holds sources and outputs; path() maps a bare name into it.
    ScratchDir dir;
    std::string path(const std::string& name) const { return dir.file(name); }

    // Runs a shell command in the scratch folder; fails the test when it fails.
    void make(const std::string& command)
    {
        std::string output;
        // The cd makes generator commands write relative names such as a.jpg into the scratch
        // folder; on failure the command and its output are printed.
        ASSERT_EQ(run("cd " + quote(dir.path()) + " && " + command, &output), 0) << command << "\n"
                                                                                 << output;
    }

    // A new file with one page of the image's size and the image at (0, 0)
    // scale 1; the image's index, or the importer's -1 (the file is then still
    // finished, with an empty page).
    int write_one(const std::string& pdf, const std::string& type, const std::string& image,
                  const std::string& options = "", int number = 0, int compatibility = 14)
    {
        PdfwDoc* doc = pdfw_new_document(pdf.c_str(), compatibility);
        EXPECT_NE(doc, nullptr);
        // -2 distinguishes a document that never opened from the importer's -1.
        if (doc == nullptr)
            return -2;
        // The 612 x 792 page is resized below to the image's own size, so the rendered page
        // matches the image pixel for pixel.
        EXPECT_EQ(pdfw_begin_page(doc, 612, 792, 0), 1);
        const int index =
            pdfw_open_image_file(doc, type.c_str(), image.c_str(), options.c_str(), number);
        // Read right after the import call, before later calls can change the document's last
        // error.
        last_error = doc->last_error_code;
        if (index >= 0) {
            // Selectors 1 and 2 give width and height; at scale 1 they are also the page size in
            // points.
            const float w = pdfw_get_image_size(doc, 1, index);
            const float h = pdfw_get_image_size(doc, 2, index);
            // Resolutions of this image, kept in res for the Resolutions test.
            res = {pdfw_get_value(doc, "resx", static_cast<float>(index)),
                   pdfw_get_value(doc, "resy", static_cast<float>(index))};
            EXPECT_EQ(pdfw_set_value(doc, "pagewidth", w), 1);
            EXPECT_EQ(pdfw_set_value(doc, "pageheight", h), 1);
            // Origin (0, 0) and scale 1 make one image pixel one point.
            EXPECT_EQ(pdfw_place_image(doc, index, 0, 0, 1), 1);
        }
        // The page is ended and the file closed on a refusal too, so expect_sound always has a
        // finished file to check.
        EXPECT_EQ(pdfw_end_page(doc), 1);
        EXPECT_EQ(pdfw_close_and_delete(doc), 1);
        return index;
    }

    void expect_sound(const std::string& pdf)
    {
        std::string output;
        // A zero exit status from qpdf --check is the soundness test; its output is shown on
        // failure.
        EXPECT_EQ(run("qpdf --check " + quote(pdf), &output), 0) << output;
    }

    // The first page rendered with one 4 x 4 block of device pixels per point
    // (Splash replicates image pixels from four times on, where it would
    // otherwise interpolate), read back at one pixel per point.
    Pixels render(const std::string& pdf)
    {
        const std::string prefix = pdf + ".render";
        // 288 dpi is 4 x 72, so each point becomes a 4 x 4 block; antialiasing is off so block
        // edges are not blended.
        EXPECT_EQ(pdftoppm("-r 288 -aa no -aaVector no -singlefile", pdf, prefix), 0);
        const Pixels big = read_ppm(read_file(prefix + ".ppm"));
        Pixels p;
        // Integer division drops any partial block at the right or bottom edge.
        p.width = big.width / 4;
        p.height = big.height / 4;
        p.rgb.resize(static_cast<size_t>(p.width) * p.height * 3);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                for (int c = 0; c < 3; ++c)
                    p.rgb[(static_cast<size_t>(y) * p.width + x) * 3 + c] =
                        big.rgb[(static_cast<size_t>(4 * y + 2) * big.width + 4 * x + 2) * 3 + c];
        return p;
    }

    // The source decoded by ImageMagick (or a given command) to a PPM.
    Pixels decoded(const std::string& command)
    {
        // Runs in the scratch folder so relative names resolve, and parses the command's output as
        // PPM.
        return read_ppm(capture("cd " + quote(dir.path()) + " && " + command).output);
    }
    Pixels convert_ppm(const std::string& image)
    {
        // Alpha is dropped and depth forced to 8 so the result is P6 with maxval 255, the only
        // form read_ppm accepts.
        return decoded("convert " + quote(image) + " -alpha off -depth 8 ppm:-");
    }

    // Stays -1 until write_one has run.
    int last_error = -1;
    // Horizontal and vertical resolution from the last successful write_one; a refusal leaves it
    // unchanged.
    std::pair<float, float> res{0, 0};
};

// ---------------------------------------------------------------------------
// Import paths: how each file comes out and that it renders as its source.

struct ImportCase {
    // Test name suffix and stem of the output file.
    const char* name;
    const char* make;  // shell command writing `file`
    // Name the make command writes, relative to the scratch folder.
    const char* file;
    // Type word passed to the importer.
    const char* type;
    const char* color;  // pdfimages colour
    // Expected bits per component in every pdfimages row.
    int bpc;
    const char* filter;  // "/Filter[/...]" in the file; "" none
    int tolerance;       // -1: no pixel comparison
    const char* decode;  // command printing the source as PPM; "" = convert
};

// Commands may use $FIX, which ImportTest sets to the fixture script. Cases named _decoded expect
// a bare Flate filter with no DecodeParms instead of the source data passed through, and
// png_16bit_alpha_decoded expects 8 bits with a tolerance of 1. tiff_g4_strips cuts 150 rows into
// 64-row strips, hence /Rows 64. gif_one_byte_blocks decodes g0.gif, the file g1.gif is derived
// from.
const ImportCase kImportCases[] = {
    {"jpeg_rgb", "convert -size 64x48 gradient:red-blue -depth 8 ppm:- | cjpeg -quality 95 > a.jpg",
     "a.jpg", "jpeg", "rgb", 8, "/Filter[/DCTDecode] /DecodeParms[<<>>] ", 2, "djpeg -pnm a.jpg"},
    {"jpeg_gray", "convert -size 40x30 gradient: -depth 8 pgm:- | cjpeg -grayscale > g.jpg",
     "g.jpg", "jpeg", "gray", 8, "/Filter[/DCTDecode] ", 2, "djpeg -pnm g.jpg | convert - ppm:-"},
    {"jpeg_progressive",
     "convert -size 48x32 gradient:green-white -depth 8 ppm:- | cjpeg -progressive > pr.jpg",
     "pr.jpg", "jpeg", "rgb", 8, "/Filter[/DCTDecode] ", 2, "djpeg -pnm pr.jpg"},
    {"jpeg_cmyk_adobe", "convert -size 16x16 gradient:cyan-yellow -colorspace cmyk -depth 8 ck.jpg",
     "ck.jpg", "jpeg", "cmyk", 8,
     "/ColorSpace/DeviceCMYK /Length 5 0 R /Filter[/DCTDecode] /DecodeParms[<<>>] /Decode[1 0 1 0 "
     "1 0 1 0] ",
     -1, ""},
    {"png_rgb_passed", "convert -size 37x21 gradient:yellow-navy -depth 8 PNG24:c.png", "c.png",
     "png", "rgb", 8, "/Filter[/FlateDecode] /DecodeParms[<</Predictor 15/Columns 37/Colors 3>>] ",
     0, ""},
    {"png_palette_4bit", "python3 $FIX png-palette-4bit p.png", "p.png", "png", "index", 4,
     "/Predictor 15/Columns 30/BitsPerComponent 4>>] ", 0, ""},
    {"png_gray_1bit", "convert -size 33x9 pattern:checkerboard -monochrome PNG:m.png", "m.png",
     "png", "gray", 1, "/Predictor 15/Columns 33/BitsPerComponent 1>>] ", 0, ""},
    {"png_interlaced_decoded",
     "convert -size 37x21 gradient:yellow-navy -depth 8 -interlace PNG PNG24:i.png", "i.png", "png",
     "rgb", 8, "/Filter[/FlateDecode] >> ", 0, ""},
    {"png_16bit_alpha_decoded",
     "convert -size 25x17 gradient:green-white -depth 16 -alpha on PNG64:h.png", "h.png", "png",
     "rgb", 8, "/Filter[/FlateDecode] >> ", 1, ""},
    {"png_split_idat", "python3 $FIX png-split-idat s.png", "s.png", "png", "rgb", 8,
     "/Predictor 15", 0, ""},
    {"tiff_g4_strips",
     "convert -size 100x150 pattern:checkerboard -monochrome -depth 1 f.tif && tiffcp -c g4 -r 64 "
     "f.tif g4.tif",
     "g4.tif", "tiff", "gray", 1,
     "/Filter[/CCITTFaxDecode] /DecodeParms[<</K -1/BlackIs1 true/Columns 100/Rows 64>>] ", 0, ""},
    {"tiff_g4_fill_order_2",
     "convert -size 64x40 pattern:checkerboard -monochrome -depth 1 f2.tif && tiffcp -c g4 -f "
     "lsb2msb f2.tif g4r.tif",
     "g4r.tif", "tiff", "gray", 1, "/K -1", 0, ""},
    {"tiff_g3_min_is_black",
     "convert -size 64x40 pattern:checkerboard -monochrome -depth 1 -define "
     "tiff:photometric=min-is-black f3.tif && "
     "tiffcp -c g3 f3.tif g3.tif",
     "g3.tif", "tiff", "gray", 1, "/BlackIs1 true", 0, ""},
    {"tiff_lzw_predictor",
     "convert -size 50x40 gradient:red-cyan -depth 8 r.tif && tiffcp -c lzw:2 r.tif l.tif", "l.tif",
     "tiff", "rgb", 8, "/Filter[/LZWDecode] /DecodeParms[<</Predictor 2/Columns 50/Colors 3>>] ", 0,
     ""},
    {"tiff_deflate_gray",
     "convert -size 50x40 gradient: -depth 8 -type grayscale gz.tif && tiffcp -c zip gz.tif z.tif",
     "z.tif", "tiff", "gray", 8, "/Filter[/FlateDecode] /DecodeParms[<<>>] ", 0, ""},
    {"tiff_packbits_palette",
     "convert -size 30x20 plasma:fractal -seed 5 -colors 16 -depth 4 -type palette pp.tif && "
     "tiffcp -c packbits pp.tif pb.tif",
     "pb.tif", "tiff", "index", 4, "/Filter[/RunLengthDecode] ", 0, ""},
    {"tiff_plain_decoded",
     "convert -size 31x19 gradient:orange-purple -depth 8 -compress none u.tif", "u.tif", "tiff",
     "rgb", 8, "/Filter[/FlateDecode] >> ", 0, ""},
    {"tiff_cmyk_decoded",
     "convert -size 20x10 gradient:red-blue -colorspace cmyk -depth 8 -compress none k.tif",
     "k.tif", "tiff", "cmyk", 8, "/ColorSpace/DeviceCMYK /Length", -1, ""},
    {"tiff_packbits_noop_decoded", "python3 $FIX tiff-packbits-noop n.tif", "n.tif", "tiff", "gray",
     8, "/Filter[/FlateDecode] >> ", 0, ""},
    {"gif_256", "convert -size 40x30 plasma:fractal -seed 7 -colors 256 gf.gif", "gf.gif", "gif",
     "index", 8, "/Filter[/LZWDecode] /DecodeParms[<</EarlyChange 0>>] ", 0, ""},
    {"gif_full_tables", "convert -size 300x200 plasma:fractal -seed 9 -colors 256 gl.gif", "gl.gif",
     "gif", "index", 8, "/EarlyChange 0", 0, ""},
    {"gif_one_byte_blocks",
     "convert -size 40x30 plasma:fractal -seed 8 -colors 200 g0.gif && python3 $FIX gif-reblock "
     "g1.gif g0.gif 1",
     "g1.gif", "gif", "index", 8, "/EarlyChange 0", 0, "convert g0.gif -alpha off -depth 8 ppm:-"},
};

// Import suite parameterised over kImportCases.
class ImportTest : public ImagesTest, public ::testing::WithParamInterface<ImportCase> { };

TEST_P(ImportTest, ComesOutAsItsSource)
{
    const ImportCase& c = GetParam();
    // Defining FIX in the same shell lets a case's command say python3 $FIX.
    make("FIX=" + kFixtures + "; " + c.make);
    const std::string pdf = path(std::string(c.name) + ".pdf");
    const std::string image = path(c.file);
    // A refusal fails the test and prints the recorded error code.
    ASSERT_GE(write_one(pdf, c.type, image), 0) << "error " << last_error;
    expect_sound(pdf);
    const std::string bytes = read_file(pdf);
    // A substring of the image dictionary shows which filter and parameters were written; an empty
    // filter string would match anywhere.
    EXPECT_NE(bytes.find(c.filter), std::string::npos) << c.filter;
    const std::vector<ListedImage> listed = list_images(pdf);
    ASSERT_FALSE(listed.empty());
    // Every row is checked because striped TIFFs list several images.
    for (const ListedImage& li : listed) {
        EXPECT_EQ(li.color, c.color);
        EXPECT_EQ(li.bpc, c.bpc);
    }
    // Cases with tolerance -1, the CMYK ones, skip the pixel check.
    if (c.tolerance < 0)
        return;
    // An empty decode string selects ImageMagick; otherwise the case's own command decodes the
    // source.
    const Pixels source = *c.decode ? decoded(c.decode) : convert_ppm(image);
    const Pixels shown = render(pdf);
    const int diff = max_difference(source, shown);
    // A -1 from max_difference means the sizes differed or a read failed.
    EXPECT_GE(diff, 0) << "sizes differ: " << source.width << "x" << source.height << " vs "
                       << shown.width << "x" << shown.height;
    EXPECT_LE(diff, c.tolerance);
}

// Test names come from the case name field.
INSTANTIATE_TEST_SUITE_P(Images, ImportTest, ::testing::ValuesIn(kImportCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Pass-through data is the source's own bytes.

// The stream data of the first image XObject of a file.
std::string first_image_stream(const std::string& pdf)
{
    // Relies on the keyword stream being followed by CR LF and endstream preceded by CR; the 8
    // bytes skipped below are "stream\r\n".
    const size_t at = pdf.find("/Subtype /Image");
    const size_t s = pdf.find("stream\r\n", at);
    const size_t e = pdf.find("\rendstream", s);
    // A missing marker gives an empty string, which never equals a non-empty source.
    if (at == std::string::npos || s == std::string::npos || e == std::string::npos)
        return {};
    return pdf.substr(s + 8, e - s - 8);
}

TEST_F(ImagesTest, PassedThroughDataIsByteIdentical)
{
    // junk.jpg is j.jpg behind 100 zero bytes, so the passed-through stream must start at the JPEG
    // itself and equal j.jpg exactly.
    make("convert -size 30x20 gradient:red-blue -depth 8 ppm:- | cjpeg > j.jpg && "
         "(head -c 100 /dev/zero; cat j.jpg) > junk.jpg");
    // The upper-case type word checks that type words ignore case.
    ASSERT_GE(write_one(path("j.pdf"), "JPEG", path("junk.jpg")), 0) << "type words ignore case";
    EXPECT_EQ(first_image_stream(read_file(path("j.pdf"))), read_file(path("j.jpg")));

    // The expected stream for this PNG is every IDAT payload joined in file order.
    make("python3 " + kFixtures + " png-split-idat s.png");
    ASSERT_GE(write_one(path("s.pdf"), "png", path("s.png")), 0);
    // The IDAT payloads of the fixture, concatenated.
    const std::string png = read_file(path("s.png"));
    std::string idat;
    // Starts after the 8-byte signature; each chunk is a 4-byte big-endian length, a 4-byte type,
    // the data and a 4-byte CRC, hence the step of 12 + len.
    for (size_t p = 8; p + 8 <= png.size();) {
        // Bytes go through uint8_t first so a high byte does not sign-extend: 00 00 01 2C gives
        // 300.
        const uint32_t len = (uint8_t(png[p]) << 24) | (uint8_t(png[p + 1]) << 16) |
            (uint8_t(png[p + 2]) << 8) | uint8_t(png[p + 3]);
        // The loop condition keeps p + 8 within the file, so the four type bytes are present.
        if (png.compare(p + 4, 4, "IDAT") == 0)
            idat += png.substr(p + 8, len);
        p += 12 + len;
    }
    EXPECT_EQ(first_image_stream(read_file(path("s.pdf"))), idat);
}

// ---------------------------------------------------------------------------
// Refusals

struct RefusalCase {
    const char* name;
    const char* make;
    const char* file;
    const char* type;
    // Option string handed to the importer.
    const char* options;
    // Number argument of the import call, for example the page for the page option or the colour
    // entry for colorize.
    int number;
    // Compatibility passed to pdfw_new_document: 12 in the progressive-JPEG case, 14 elsewhere.
    int compatibility;
    int error;  // error code reported, -1 = none
};

// Error 9 appears with unknown type words and bad option words or values, for example the
// capitalised Page, and 11 with jpeg_too_many_pixels; the other refusals leave the code at -1.
const RefusalCase kRefusals[] = {
    {"unknown_type", "printf 'BM' > x.bmp", "x.bmp", "bmp", "", 0, 14, 9},
    {"not_a_png", "printf 'hello world' > x.png", "x.png", "png", "", 0, 14, -1},
    {"png_huge_chunk_length", "python3 $FIX png-huge-chunk x.png", "x.png", "png", "", 0, 14, -1},
    {"jpeg_progressive_pdf12", "convert -size 8x8 xc:red ppm:- | cjpeg -progressive > x.jpg",
     "x.jpg", "jpeg", "", 0, 12, -1},
    {"jpeg_start_beyond_768",
     "convert -size 8x8 xc:red ppm:- | cjpeg > y.jpg && (head -c 1000 /dev/zero; cat y.jpg) > "
     "x.jpg",
     "x.jpg", "jpeg", "", 0, 14, -1},
    {"jpeg_segment_length_below_2",
     "printf "
     "'\\377\\330\\377\\341\\000\\001\\377\\300\\000\\013\\010\\000\\010\\000\\010\\001\\001\\021\\"
     "000' > x.jpg",
     "x.jpg", "jpeg", "", 0, 14, -1},
    {"jpeg_file_ends_in_segment", "printf '\\377\\330\\377\\341\\100\\000abc' > x.jpg", "x.jpg",
     "jpeg", "", 0, 14, -1},
    {"jpeg_too_many_pixels",
     "printf "
     "'\\377\\330\\377\\300\\000\\013\\010\\377\\377\\377\\377\\001\\001\\021\\000\\377\\331' > "
     "x.jpg",
     "x.jpg", "jpeg", "", 0, 14, 11},
    {"jpeg_mask_option", "convert -size 8x8 xc:red ppm:- | cjpeg > x.jpg", "x.jpg", "jpeg", "mask",
     0, 14, 9},
    {"jpeg_colorize_out_of_range", "convert -size 8x8 xc:gray ppm:- | cjpeg -grayscale > x.jpg",
     "x.jpg", "jpeg", "colorize", -4, 14, 9},
    {"png_masked_out_of_range", "convert -size 8x8 xc:red PNG24:x.png", "x.png", "png", "masked",
     1000, 14, 9},
    {"tiff_page_word_case", "convert -size 8x8 xc:red x.tif", "x.tif", "tiff", "Page", 1, 14, 9},
    {"tiff_page_missing", "convert -size 8x8 xc:red -depth 8 x.tif", "x.tif", "tiff", "page", 2, 14,
     -1},
    {"tiff_ycbcr",
     "convert -size 8x8 xc:red ppm:- | cjpeg > y.jpg && convert y.jpg -compress jpeg x.tif",
     "x.tif", "tiff", "", 0, 14, -1},
    {"tiff_16bit", "convert -size 8x8 gradient: -depth 16 x.tif", "x.tif", "tiff", "", 0, 14, -1},
    {"tiff_lzw_tiled",
     "convert -size 64x64 gradient: -depth 8 t.tif && tiffcp -c lzw -t -w 16 -l 16 t.tif x.tif",
     "x.tif", "tiff", "", 0, 14, -1},
    {"tiff_strip_byte_count_beyond_file", "python3 $FIX tiff-huge-bytecount x.tif", "x.tif", "tiff",
     "", 0, 14, -1},
    {"gif_interlaced", "convert -size 20x20 plasma:fractal -colors 256 -interlace GIF x.gif",
     "x.gif", "gif", "", 0, 14, -1},
    {"gif_code_size_4", "convert -size 20x20 plasma:fractal -colors 16 x.gif", "x.gif", "gif", "",
     0, 14, -1},
    {"gif_masked_negative", "convert -size 20x20 plasma:fractal -colors 256 x.gif", "x.gif", "gif",
     "masked", -1, 14, 9},
    {"gif_table_full_without_clear", "python3 $FIX gif-full-table x.gif", "x.gif", "gif", "", 0, 14,
     -1},
};

// Refusal suite parameterised over kRefusals.
class RefusalTest : public ImagesTest, public ::testing::WithParamInterface<RefusalCase> { };

TEST_P(RefusalTest, GivesMinusOneAndASoundFile)
{
    const RefusalCase& c = GetParam();
    make("FIX=" + kFixtures + "; " + c.make);
    const std::string pdf = path("r.pdf");
    // Every case expects index -1; write_one still ends the page and closes the file.
    EXPECT_EQ(write_one(pdf, c.type, path(c.file), c.options, c.number, c.compatibility), -1);
    EXPECT_EQ(last_error, c.error);
    expect_sound(pdf);
    // No image XObject may be written for the refused import.
    EXPECT_EQ(read_file(pdf).find("/Subtype /Image"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Images, RefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// Largest single size handed to the counting allocators since the test reset it.
size_t g_largest_request = 0;

// Forwards to malloc after recording the size; the document and tag arguments are unused.
void* counting_alloc(PdfwDoc*, size_t size, const char*)
{
    g_largest_request = std::max(g_largest_request, size);
    return std::malloc(size);
}
// Same as counting_alloc for growing blocks.
void* counting_realloc(PdfwDoc*, void* block, size_t size, const char*)
{
    g_largest_request = std::max(g_largest_request, size);
    return std::realloc(block, size);
}
void counting_free(PdfwDoc*, void* block) { std::free(block); }

// A chunk's length is what the file claims: a file cut inside a chunk that
// claims almost 2 GB is refused without that much being asked for.
TEST_F(ImagesTest, ClaimedChunkLengthIsNotAllocated)
{
    make("python3 " + kFixtures + " png-large-text-chunk big.png");
    g_largest_request = 0;
    // Installs the counting hooks so every allocation the document makes passes through them.
    PdfwDoc* doc = pdfw_new_ex(nullptr, counting_alloc, counting_realloc, counting_free, nullptr);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(pdfw_open_file(doc, nullptr), 1);
    ASSERT_EQ(pdfw_begin_page(doc, 612, 792, 0), 1);
    EXPECT_EQ(pdfw_open_image_file(doc, "png", path("big.png").c_str(), "", 0), -1);
    // 16 << 20 bytes, 16 MiB, is the ceiling any single request must stay under.
    EXPECT_LT(g_largest_request, size_t{16} << 20);
    EXPECT_EQ(pdfw_end_page(doc), 1);
    EXPECT_EQ(pdfw_close(doc), 1);
    pdfw_delete(doc);
}

// ---------------------------------------------------------------------------
// Masks, palettes, keys and resolution

TEST_F(ImagesTest, ColourKeysAndMasks)
{
    // A 16-bit gray key takes the high byte (the image is decoded to 8 bits).
    make("python3 " + kFixtures + " png-gray16-trns k16.png");
    ASSERT_GE(write_one(path("k16.pdf"), "png", path("k16.png")), 0);
    EXPECT_NE(read_file(path("k16.pdf")).find("/Mask[171 171] "), std::string::npos);
    // GIF transparency, and "ignoremask" turning it off.
    make(
        "convert -size 20x20 plasma:fractal -seed 2 -colors 256 -transparent-color black t0.gif && "
        "convert t0.gif -fill black -draw 'point 0,0' -transparent black t.gif");
    ASSERT_GE(write_one(path("t.pdf"), "gif", path("t.gif")), 0);
    EXPECT_NE(read_file(path("t.pdf")).find("/Mask["), std::string::npos);
    // The same file with ignoremask must carry no colour key.
    ASSERT_GE(write_one(path("t2.pdf"), "gif", path("t.gif"), "ignoremask"), 0);
    EXPECT_EQ(read_file(path("t2.pdf")).find("/Mask["), std::string::npos);
    // A 1-bit image as stencil mask of a colour image.
    make("convert -size 16x16 pattern:checkerboard -monochrome PNG:mk.png && convert -size 16x16 "
         "xc:red PNG24:red.png");
    PdfwDoc* doc = pdfw_new_document(path("m.pdf").c_str(), 14);
    ASSERT_EQ(pdfw_begin_page(doc, 16, 16, 0), 1);
    const int mask = pdfw_open_image_file(doc, "png", path("mk.png").c_str(), "mask", 0);
    ASSERT_GE(mask, 0);
    // The mask image's index goes in as the number argument with the masked option.
    const int red = pdfw_open_image_file(doc, "png", path("red.png").c_str(), "masked", mask);
    ASSERT_GE(red, 0);
    // Only the coloured image is placed; the mask reaches the page through the /Mask reference.
    EXPECT_EQ(pdfw_place_image(doc, red, 0, 0, 1), 1);
    EXPECT_EQ(pdfw_end_page(doc), 1);
    EXPECT_EQ(pdfw_close_and_delete(doc), 1);
    expect_sound(path("m.pdf"));
    const std::string bytes = read_file(path("m.pdf"));
    EXPECT_NE(bytes.find("/ImageMask true "), std::string::npos);
    EXPECT_NE(bytes.find("/Mask 4 0 R "), std::string::npos);
    // 16 x 16 points at one pixel per point.
    const Pixels shown = render(path("m.pdf"));
    ASSERT_EQ(shown.width, 16);
    int reds = 0, whites = 0;
    // Red is R 255 G 0; white is R 255 G 255, the page showing where the checkerboard masks the
    // red out.
    for (size_t i = 0; i < shown.rgb.size(); i += 3) {
        reds += shown.rgb[i] == 255 && shown.rgb[i + 1] == 0;
        whites += shown.rgb[i] == 255 && shown.rgb[i + 1] == 255;
    }
    EXPECT_GT(reds, 0);
    EXPECT_GT(whites, 0);
}

TEST_F(ImagesTest, ColorizedGrayUsesTheSpotColour)
{
    make("convert -size 12x8 gradient: -depth 8 pgm:- | cjpeg -grayscale > s.jpg");
    PdfwDoc* doc = pdfw_new_document(path("spot.pdf").c_str(), 14);
    ASSERT_EQ(pdfw_begin_page(doc, 12, 8, 0), 1);
    PdfwColor base;
    base.space = PDFW_CS_DEVICE_CMYK;
    // CMYK base colour for the Gold separation.
    base.value = {0, 0.2f, 1, 0};
    const int entry = pdfw_colorspace_add(doc, PDFW_CS_SEPARATION, "Gold", base);
    // entry + 1 names no colour space entry, so colorize refuses it.
    EXPECT_EQ(pdfw_open_image_file(doc, "jpeg", path("s.jpg").c_str(), "colorize", entry + 1), -1);
    const int image = pdfw_open_image_file(doc, "jpeg", path("s.jpg").c_str(), "colorize", entry);
    ASSERT_GE(image, 0);
    EXPECT_EQ(pdfw_place_image(doc, image, 0, 0, 1), 1);
    EXPECT_EQ(pdfw_end_page(doc), 1);
    EXPECT_EQ(pdfw_close_and_delete(doc), 1);
    expect_sound(path("spot.pdf"));
    const std::string bytes = read_file(path("spot.pdf"));
    EXPECT_NE(bytes.find("/Separation/Gold"), std::string::npos);
    EXPECT_NE(bytes.find("/Decode[1 0] "), std::string::npos) << "a tint of 1 is full ink";
    const std::vector<ListedImage> listed = list_images(path("spot.pdf"));
    ASSERT_EQ(listed.size(), 1u);
    // pdfimages reports the separation space as sep.
    EXPECT_EQ(listed[0].color, "sep");
}

TEST_F(ImagesTest, EncryptedImagesAndPalettes)
{
    make("python3 " + kFixtures +
         " png-palette-4bit p.png && "
         "convert -size 30x20 gradient:red-blue -depth 8 ppm:- | cjpeg -quality 95 > j.jpg");
    // Modes 2 and 3 of pdfw_set_security with the same other arguments, each written to its own
    // file.
    for (int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        const std::string pdf = path("enc" + std::to_string(mode) + ".pdf");
        PdfwDoc* doc = pdfw_new_document(pdf.c_str(), 16);
        ASSERT_EQ(pdfw_set_security(doc, mode, 0, 16, "owner", ""), 1);
        // The 30 x 40 page holds the 30 x 20 palette image at y 20 above the 30 x 20 JPEG at y 0.
        ASSERT_EQ(pdfw_begin_page(doc, 30, 40, 0), 1);
        const int palette = pdfw_open_image_file(doc, "png", path("p.png").c_str(), "", 0);
        const int jpeg = pdfw_open_image_file(doc, "jpeg", path("j.jpg").c_str(), "", 0);
        ASSERT_GE(palette, 0);
        ASSERT_GE(jpeg, 0);
        EXPECT_EQ(pdfw_place_image(doc, palette, 0, 20, 1), 1);
        EXPECT_EQ(pdfw_place_image(doc, jpeg, 0, 0, 1), 1);
        EXPECT_EQ(pdfw_end_page(doc), 1);
        EXPECT_EQ(pdfw_close_and_delete(doc), 1);
        expect_sound(pdf);
        // Rendered rows run top down, so the first 30 * 20 pixels are the palette image.
        const Pixels shown = render(pdf);
        const Pixels source = convert_ppm(path("p.png"));
        ASSERT_EQ(shown.width, 30);
        ASSERT_EQ(source.width, 30);
        int worst = 0;
        // source.rgb.size() is 30 * 20 * 3 = 1800 bytes, the top half only.
        for (size_t i = 0; i < source.rgb.size(); ++i)
            worst = std::max(worst, std::abs(int{shown.rgb[i]} - int{source.rgb[i]}));
        EXPECT_EQ(worst, 0) << "the palette image in the top half";
        const Pixels photo = decoded("djpeg -pnm j.jpg");
        worst = 0;
        for (size_t i = 0; i < photo.rgb.size(); ++i)
            worst = std::max(worst,
                             std::abs(int{shown.rgb[source.rgb.size() + i]} - int{photo.rgb[i]}));
        EXPECT_LE(worst, 2) << "the JPEG in the bottom half";
    }
}

TEST_F(ImagesTest, GrayWithSignificantBitsIsNotDarkened)
{
    make("python3 " + kFixtures + " png-gray-sbit-interlaced sb.png");
    ASSERT_GE(write_one(path("sb.pdf"), "png", path("sb.png")), 0);
    // Exact equality: any change to the gray samples would show as a difference.
    EXPECT_EQ(max_difference(convert_ppm(path("sb.png")), render(path("sb.pdf"))), 0);
}

TEST_F(ImagesTest, Resolutions)
{
    // Three sources: 300 per inch for the JPEG, 300 per centimetre for the TIFF and 2835 per
    // centimetre for the PNG.
    make("convert -size 10x10 xc:red -density 300 -units PixelsPerInch ppm:- | cjpeg > d.jpg && "
         "convert -size 10x10 xc:red -depth 8 -density 300 -units PixelsPerCentimeter -compress "
         "none d.tif && "
         "convert -size 10x10 xc:red -density 2835 -units PixelsPerCentimeter PNG24:d.png");
    ASSERT_GE(write_one(path("d1.pdf"), "jpeg", path("d.jpg")), 0);
    // This first JPEG reads back -1 as its horizontal resolution.
    EXPECT_FLOAT_EQ(res.first, -1) << "cjpeg writes a 1:1 aspect ratio without unit";
    // A JPEG written by ImageMagick itself keeps the 300 per inch.
    make("convert -size 10x10 xc:red -density 300 -units PixelsPerInch dd.jpg");
    ASSERT_GE(write_one(path("d2.pdf"), "jpeg", path("dd.jpg")), 0);
    EXPECT_FLOAT_EQ(res.first, 300);
    EXPECT_FLOAT_EQ(res.second, 300);
    ASSERT_GE(write_one(path("d3.pdf"), "tiff", path("d.tif")), 0);
    // 300 per centimetre is 300 * 2.54 = 762 per inch.
    EXPECT_NEAR(res.first, 762, 0.01);
    ASSERT_GE(write_one(path("d4.pdf"), "png", path("d.png")), 0);
    // 2835 per centimetre is 2835 * 2.54 = 7200.9 per inch.
    EXPECT_NEAR(res.first, 7200.9, 0.1);
}

TEST_F(ImagesTest, PhotoshopResolutionRecords)
{
    // Appends the low n bytes of v, most significant first: be(s, 0x0404, 2) adds 04 04.
    auto be = [](std::string& s, uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i)
            s += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // The identifier string and its terminating NUL take 14 bytes, which the truncated copies
    // below keep.
    std::string seg = std::string("Photoshop 3.0") + '\0';
    seg += "8BIM";
    // A first record of type 0x0404 with a two-byte empty name and 3 data bytes plus a pad byte,
    // so the walk must round odd sizes up to reach the next record.
    be(seg, 0x0404, 2);
    seg += std::string("\0\0", 2);
    be(seg, 3, 4);
    seg += std::string("abc\0", 4);
    seg += "8BIM";
    // A second record of type 0x03ED with 16 data bytes: 300 shifted left by 16 for x, the word
    // 0x00010001, then the same for y; both must read back as 300.
    be(seg, 0x03ED, 2);
    seg += std::string("\0\0", 2);
    be(seg, 16, 4);
    be(seg, 300u << 16, 4);
    be(seg, 0x00010001, 4);
    be(seg, 300u << 16, 4);
    be(seg, 0x00010001, 4);
    // Views a string's bytes as the span the parser takes.
    const auto span = [](const std::string& s) {
        return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    double x = 0, y = 0;
    EXPECT_TRUE(pdfw_jpeg_photoshop_resolution(span(seg), x, y));
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 300);
    // Sizes that reach beyond the segment end the walk.
    std::string bad =
        seg.substr(0, 14) + "8BIM" + std::string("\x03\xED\x00\x00\xFF\xFF\xFF\xF0", 8);
    EXPECT_FALSE(pdfw_jpeg_photoshop_resolution(span(bad), x, y));
    bad = seg.substr(0, 14) + "8BIM" + std::string("\x03\xED\xFF", 3);
    EXPECT_FALSE(pdfw_jpeg_photoshop_resolution(span(bad), x, y));
}

// ---------------------------------------------------------------------------
// Strips, placement, reuse and closing

TEST_F(ImagesTest, StripsAreStackedFromTheTop)
{
    // 100 rows in 30-row strips give strips of 30, 30, 30 and 10 rows, each listed as its own
    // image.
    make("convert -size 40x100 gradient: -monochrome -depth 1 f.tif && tiffcp -c g4 -r 30 f.tif "
         "s.tif");
    const std::string pdf = path("s.pdf");
    ASSERT_GE(write_one(pdf, "tiff", path("s.tif")), 0);
    expect_sound(pdf);
    const std::vector<ListedImage> listed = list_images(pdf);
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0].height, 30);
    EXPECT_EQ(listed[3].height, 10);
    const std::string bytes = read_file(pdf);
    // The short last strip carries its own row count.
    EXPECT_NE(bytes.find("/Rows 10>>"), std::string::npos);
    // Stacking strips from the top makes the render equal the source exactly.
    EXPECT_EQ(max_difference(convert_ppm(path("s.tif")), render(pdf)), 0);
}

TEST_F(ImagesTest, OneCopyOnManyPagesAndClosing)
{
    make("convert -size 20x10 gradient:red-blue PNG24:a.png");
    PdfwDoc* doc = pdfw_new_document(path("two.pdf").c_str(), 14);
    // Uncompressed content keeps the cm operator searchable at the end.
    ASSERT_EQ(pdfw_set_value(doc, "compress", 0), 1);
    ASSERT_EQ(pdfw_begin_page(doc, 100, 100, 0), 1);
    const int image = pdfw_open_image_file(doc, "png", path("a.png").c_str(), nullptr, 0);
    ASSERT_GE(image, 0);
    // 20 x 10 at scale 2 and (10, 10) gives the matrix 40 0 0 20 10 10 searched for below.
    EXPECT_EQ(pdfw_place_image(doc, image, 10, 10, 2), 1);
    EXPECT_EQ(pdfw_place_image(doc, image, 10, 10, 0), -1) << "scale 0";
    EXPECT_EQ(pdfw_end_page(doc), 1);
    ASSERT_EQ(pdfw_begin_page(doc, 100, 100, 0), 1);
    EXPECT_EQ(pdfw_place_image(doc, image, 0, 0, 1), 1);
    EXPECT_EQ(pdfw_get_value(doc, "imagewidth", static_cast<float>(image)), 20);
    // After closing, the slot rejects placing and closing and reports width 0.
    EXPECT_EQ(pdfw_close_image(doc, image), 1);
    EXPECT_EQ(pdfw_place_image(doc, image, 0, 0, 1), -1);
    EXPECT_EQ(pdfw_close_image(doc, image), -1);
    EXPECT_EQ(pdfw_get_value(doc, "imagewidth", static_cast<float>(image)), 0);
    EXPECT_EQ(pdfw_open_image_file(doc, "png", path("a.png").c_str(), "", 0), image)
        << "slot reused";
    EXPECT_EQ(pdfw_end_page(doc), 1);
    EXPECT_EQ(pdfw_close_and_delete(doc), 1);
    expect_sound(path("two.pdf"));
    const std::string bytes = read_file(path("two.pdf"));
    // Two image objects: the first image, shared by both pages, and the reopened copy.
    EXPECT_EQ(count_of(bytes, "/Subtype /Image"), 2u);
    EXPECT_EQ(list_images(path("two.pdf")).size(), 2u) << "one listing per page";
    EXPECT_NE(bytes.find("40 0 0 20 10 10 cm /I"), std::string::npos);
}

TEST_F(ImagesTest, ManyImagesGrowTheTables)
{
    make("convert -size 2x2 xc:blue PNG24:b.png");
    PdfwDoc* doc = pdfw_new_document(path("many.pdf").c_str(), 14);
    ASSERT_EQ(pdfw_begin_page(doc, 100, 100, 0), 1);
    // Slot indices must come out in order 0 to 299.
    for (int i = 0; i < 300; ++i) {
        const int image = pdfw_open_image_file(doc, "png", path("b.png").c_str(), "", 0);
        ASSERT_EQ(image, i);
        ASSERT_EQ(
            pdfw_place_image(doc, image, static_cast<float>(i % 50), static_cast<float>(i / 50), 1),
            1);
    }
    EXPECT_EQ(pdfw_end_page(doc), 1);
    EXPECT_EQ(pdfw_close_and_delete(doc), 1);
    expect_sound(path("many.pdf"));
    EXPECT_EQ(list_images(path("many.pdf")).size(), 300u);
}

TEST_F(ImagesTest, DataErrorDuringCopyLeavesASoundFile)
{
    make("python3 " + kFixtures + " png-cut-idat cut.png && convert -size 4x4 xc:red PNG24:ok.png");
    PdfwDoc* doc = pdfw_new_document(path("cut.pdf").c_str(), 14);
    ASSERT_EQ(pdfw_begin_page(doc, 100, 100, 0), 1);
    // The cut PNG is refused and reports PDFW_ERR_LIMIT.
    EXPECT_EQ(pdfw_open_image_file(doc, "png", path("cut.png").c_str(), "", 0), -1);
    EXPECT_EQ(doc->last_error_code, PDFW_ERR_LIMIT);
    const int ok = pdfw_open_image_file(doc, "png", path("ok.png").c_str(), "", 0);
    EXPECT_EQ(ok, 0) << "the failed image's slot is free again";
    // The file must still pass qpdf after the failed copy.
    EXPECT_EQ(pdfw_place_image(doc, ok, 0, 0, 1), 1);
    EXPECT_EQ(pdfw_end_page(doc), 1);
    EXPECT_EQ(pdfw_close_and_delete(doc), 1);
    expect_sound(path("cut.pdf"));
}

TEST_F(ImagesTest, OpeningInsideATextObjectEndsTheStream)
{
    make("convert -size 4x4 xc:red PNG24:a.png");
    PdfwDoc* doc = pdfw_new_document(path("t.pdf").c_str(), 14);
    ASSERT_EQ(pdfw_begin_page(doc, 100, 100, 0), 1);
    const int font = pdfw_findfont(doc, "Helvetica", "winansi", 0);
    ASSERT_GE(font, 0);
    ASSERT_EQ(pdfw_setfont(doc, font, 10), 1);
    // Text is shown before the image is opened and again after it is placed; both strings must
    // extract and the file must pass qpdf.
    ASSERT_EQ(pdfw_show_xy(doc, "before", 10, 50), 1);
    const int image = pdfw_open_image_file(doc, "png", path("a.png").c_str(), "", 0);
    ASSERT_GE(image, 0);
    EXPECT_EQ(pdfw_place_image(doc, image, 0, 0, 5), 1);
    ASSERT_EQ(pdfw_show_xy(doc, "after", 10, 70), 1);
    EXPECT_EQ(pdfw_end_page(doc), 1);
    EXPECT_EQ(pdfw_close_and_delete(doc), 1);
    expect_sound(path("t.pdf"));
    const std::string text = pdf_text(path("t.pdf"));
    EXPECT_NE(text.find("before"), std::string::npos);
    EXPECT_NE(text.find("after"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Writer entries without an importer of their own

TEST_F(ImagesTest, ExternalReferenceNamesAreEscaped)
{
    DocPtr doc = memory_doc();
    ASSERT_EQ(pdfw_begin_page(doc.get(), 100, 100, 0), 1);
    // The slot is filled by hand instead of by an importer, with a file name holding parentheses
    // and a backslash.
    const int32_t slot = pdfw_image_table_take_slot(doc.get());
    PdfwImage& img = pdfw_image_slot(doc.get(), slot);
    img.file_name = "a(b)\\c.tif";
    img.reference = 1;
    img.width = 1728;
    img.height = 20;
    img.bits = 1;
    img.components = 1;
    img.filter = PDFW_FILTER_CCITT;
    img.decode_parms = "/K -1";
    img.in_use = true;
    // A reader that yields no data, so the stream body is empty and /Length is 0.
    struct None : PdfwImageReader {
        std::span<const uint8_t> next(PdfwDoc*) override { return {}; }
    } none;
    // The expected bytes show /Rows 20 from the 20 passed here, written before the slot's
    // decode_parms.
    pdfw_image_write_xobject(doc.get(), slot, true, 20, &none);
    const std::string bytes = written(doc.get());
    EXPECT_NE(bytes.find("/FFilter[/CCITTFaxDecode] /FDecodeParms[<</Rows 20/K -1>>] "),
              std::string::npos)
        << bytes;
    // Parentheses and the backslash in /F are each escaped with a backslash.
    EXPECT_NE(bytes.find("/F(a\\(b\\)\\\\c.tif)/Length 0"), std::string::npos);
}

TEST_F(ImagesTest, TemplatesArePlacedWithTheirMatrix)
{
    DocPtr doc = memory_doc();
    ASSERT_EQ(pdfw_set_value(doc.get(), "compress", 0), 1);
    ASSERT_EQ(pdfw_begin_page(doc.get(), 100, 100, 0), 1);
    // A template XObject instead of image data; the slot only points at it.
    const int32_t k = pdfw_xobject_alloc(doc.get(), PDFW_XOBJECT_TEMPLATE, 77);
    const int32_t slot = pdfw_image_table_take_slot(doc.get());
    PdfwImage& img = pdfw_image_slot(doc.get(), slot);
    img.in_use = true;
    img.width = img.height = 10;
    img.xobject = k;
    // Remembering the output position lets written() return only what place_image adds.
    const size_t from = doc->output.used;
    EXPECT_EQ(pdfw_place_image(doc.get(), slot, 5, 6, 2), 1);
    const std::string drawn = written(doc.get(), from);
    // For this 10 x 10 slot the matrix is 2 0 0 2 5 6, the scale alone, whereas images get width
    // and height times scale.
    EXPECT_NE(drawn.find("q 2 0 0 2 5 6 cm /I"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find(" Do Q "), std::string::npos);
    EXPECT_EQ(pdfw_end_page(doc.get()), 1);
    // Ending the page lists the template in the page's XObject resources.
    EXPECT_NE(written(doc.get()).find("/XObject <</I"), std::string::npos);
}

TEST_F(ImagesTest, UsedXObjectsMergeIntoADictionary)
{
    DocPtr doc = memory_doc();
    ASSERT_EQ(pdfw_begin_page(doc.get(), 100, 100, 0), 1);
    const int32_t k = pdfw_xobject_alloc(doc.get(), PDFW_XOBJECT_IMAGE, 40);
    std::string text = "<< /IX 3 0 R >>";
    // Without a used entry the dictionary is left alone and 0 comes back.
    EXPECT_EQ(pdfw_xobject_merge_dict(doc.get(), text), 0) << "nothing used";
    // Marks the entry as used on the current page.
    pdfw_image_state(doc.get()).xobjects[static_cast<size_t>(k)].flags |= PDFW_XOBJECT_ON_PAGE;
    // Existing entries survive and an /I<prefix>0 entry pointing to object 40 is added.
    EXPECT_EQ(pdfw_xobject_merge_dict(doc.get(), text), 1);
    EXPECT_NE(text.find("/IX 3 0 R"), std::string::npos);
    EXPECT_NE(text.find(pdfw_sprintf(doc.get(), "/I%s0 40 0 R", doc->resource_prefix.data())),
              std::string::npos)
        << text;
    // Merging clears the on-page flag, so a second merge has nothing to add.
    EXPECT_EQ(pdfw_xobject_merge_dict(doc.get(), text), 0) << "flags cleared";
}

// ---------------------------------------------------------------------------
// Images on an overlaid page of an existing file

TEST_F(ImagesTest, ImageOnAnOverlaidPage)
{
    const std::string pdf = path("base.pdf");
    {
        PdfwDoc* doc = pdfw_new_document(pdf.c_str(), 14);
        ASSERT_EQ(pdfw_begin_page(doc, 200, 200, 0), 1);
        const int font = pdfw_findfont(doc, "Helvetica", "winansi", 0);
        ASSERT_EQ(pdfw_setfont(doc, font, 12), 1);
        ASSERT_EQ(pdfw_show_xy(doc, "page text", 20, 150), 1);
        ASSERT_EQ(pdfw_end_page(doc), 1);
        ASSERT_EQ(pdfw_close_and_delete(doc), 1);
    }
    make("convert -size 30x20 gradient:red-blue PNG24:o.png");
    int result = 0;
    PdfwDoc* doc = pdfw_update_open_file(pdf.c_str(), nullptr, nullptr, nullptr, &result);
    ASSERT_NE(doc, nullptr);
    // Overlays page 1 of the existing file.
    ASSERT_EQ(pdfw_update_begin_page(doc, 1), 1);
    const int image = pdfw_open_image_file(doc, "png", path("o.png").c_str(), "", 0);
    ASSERT_GE(image, 0);
    EXPECT_EQ(pdfw_place_image(doc, image, 50, 50, 1), 1);
    ASSERT_EQ(pdfw_update_end_page(doc, 1), 1);
    ASSERT_EQ(pdfw_update_close(doc, nullptr), 1);
    expect_sound(pdf);
    const std::vector<ListedImage> listed = list_images(pdf);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].width, 30);
    // The original text must survive the update.
    EXPECT_NE(pdf_text(pdf).find("page text"), std::string::npos);
    const Pixels shown = render(pdf);
    ASSERT_EQ(shown.width, 200);
    // The image's top-left pixel lands at (50, 200 - 50 - 20) and is red.
    const size_t at = (static_cast<size_t>(130) * 200 + 50) * 3;
    // The gradient starts red at the top, so that pixel is high in red and low in blue.
    EXPECT_GT(shown.rgb[at], 200);
    EXPECT_LT(shown.rgb[at + 2], 60);
}

}  // namespace

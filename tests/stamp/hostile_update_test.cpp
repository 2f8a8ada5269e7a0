// Updates of hand-made files whose trailer, references or page entries are
// odd: each either gives a complete, valid update or is refused with the
// file left as it was. Checked with qpdf, pdfinfo and pdftotext.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <sstream>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "pdfw/core/context.h"
#include "pdfw/lex/object_numbers.h"
#include "pdfw/pdfw_copy.h"
#include "pdfw/pdfw_reader.h"
#include "pdfw/pdfw_text_update.h"
#include "pdfw/reader/reader_doc.h"
#include "stamp/handle_stamps.h"
#include "stamp/pdf_document.h"
#include "update_files.h"

namespace {

using namespace stamp_test;

// Number of the object a trailer key names, -1 when none.
int TrailerRef(const fs::path& pdf, const std::string& key, const std::string& password = {})
{
    const std::string pw = password.empty() ? "" : " --password=" + password;
    const std::string trailer =
        RunCommand("qpdf" + pw + " --show-object=trailer " + Quote(pdf)).output;
    std::smatch m;
    if (std::regex_search(trailer, m, std::regex("/" + key + R"( (\d+) \d+ R)")))
        return std::stoi(m[1]);
    return -1;
}

std::string TrailerText(const fs::path& pdf, const std::string& password = {})
{
    const std::string pw = password.empty() ? "" : " --password=" + password;
    return RunCommand("qpdf" + pw + " --show-object=trailer " + Quote(pdf)).output;
}

// Appends a section that lists no object and a trailer with `entries`:
// the file's trailer changed by an update of its own.
void AppendTrailer(const fs::path& pdf, const std::string& entries)
{
    std::string bytes = ReadBytes(pdf);
    std::smatch m;
    std::string prev;
    const std::regex startxref(R"(startxref\s+(\d+))");
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), startxref);
         it != std::sregex_iterator(); ++it)
        prev = (*it)[1];
    if (bytes.back() != '\n')
        bytes += '\n';
    const std::size_t at = bytes.size();
    bytes += "xref\n0 1\n0000000000 65535 f \ntrailer\n<< " + entries + " /Prev " + prev +
        " >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
    WriteBytes(pdf, bytes);
}

// The trailer entries /Size, /Root, /Encrypt and /ID of a file as qpdf
// shows them.
std::string KeptTrailerEntries(const fs::path& pdf, const std::string& password)
{
    const std::string trailer = TrailerText(pdf, password);
    std::string out;
    std::smatch m;
    for (const char* re :
         {R"(/Size \d+)", R"(/Root \d+ \d+ R)", R"(/Encrypt \d+ \d+ R)", R"(/ID \[[^\]]*\])"})
        if (std::regex_search(trailer, m, std::regex(re)))
            out += m[0].str() + " ";
    return out;
}

// A file from object bodies (object i + 1 is objects[i]) whose table is an
// uncompressed cross-reference stream, with "/Root 1 0 R /Info 6 0 R". When
// `held` is not 0, the last body is an object stream holding that many
// objects, numbered after it; the table lists them in it.
std::string XrefStreamPdf(const std::vector<std::string>& objects, int held = 0)
{
    std::string out = "%PDF-1.5\n";
    std::string rows(7, '\0');  // entry 0: free
    const auto row = [&rows](int type, std::size_t field, int index) {
        rows += static_cast<char>(type);
        for (int shift = 24; shift >= 0; shift -= 8)
            rows += static_cast<char>((field >> shift) & 0xFF);
        rows += static_cast<char>(index >> 8);
        rows += static_cast<char>(index & 0xFF);
    };
    for (std::size_t i = 0; i < objects.size(); ++i) {
        row(1, out.size(), 0);
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    for (int i = 0; i < held; ++i)
        row(2, objects.size(), i);
    const std::size_t xref = out.size();
    row(1, xref, 0);
    const std::size_t number = objects.size() + static_cast<std::size_t>(held) + 1;
    out += std::to_string(number) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(number + 1) +
        " /W [1 4 2] /Root 1 0 R /Info 6 0 R /Length " + std::to_string(rows.size()) +
        " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) +
        "\n%%EOF\n";
    return out;
}

// One section of a file: the objects it gives (number and body), the
// number of its cross-reference stream, its /Size and further trailer
// entries.
struct Section {
    std::map<int, std::string> objects;
    int stream = 0;
    int size = 0;
    std::string trailer;
};

// A file of `sections`, each an update of the ones before it, with a
// classic table or, when `streams`, a cross-reference stream for each; each
// lists only its own objects (the first also object 0), in subsections of
// consecutive numbers.
std::string SectionsPdf(const std::vector<Section>& sections, bool streams)
{
    std::string out = "%PDF-1.5\n";
    std::size_t prev = 0;
    for (std::size_t s = 0; s < sections.size(); ++s) {
        const Section& section = sections[s];
        std::map<int, std::size_t> offsets;
        for (const auto& [number, body] : section.objects) {
            offsets[number] = out.size();
            out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
        }
        const std::size_t at = out.size();
        if (streams)
            offsets[section.stream] = at;
        if (s == 0)
            offsets[0] = 0;
        std::vector<std::pair<int, int>> runs;
        for (const auto& entry : offsets) {
            if (!runs.empty() && runs.back().first + runs.back().second == entry.first)
                ++runs.back().second;
            else
                runs.emplace_back(entry.first, 1);
        }
        std::string entries = "/Size " + std::to_string(section.size) + " /Root 1 0 R " +
            (s > 0 ? "/Prev " + std::to_string(prev) + " " : "") + section.trailer;
        if (streams) {
            std::string index;
            std::string rows;
            for (const auto& [first, count] : runs) {
                index += std::to_string(first) + " " + std::to_string(count) + " ";
                for (int n = first; n < first + count; ++n) {
                    const std::size_t offset = offsets[n];
                    rows += n == 0 ? '\0' : '\1';
                    for (int shift = 24; shift >= 0; shift -= 8)
                        rows += static_cast<char>((offset >> shift) & 0xFF);
                    rows += n == 0 ? "\xFF\xFF" : std::string(2, '\0');
                }
            }
            out += std::to_string(section.stream) + " 0 obj\n<< /Type /XRef " + entries +
                " /W [1 4 2] /Index [" + index + "] /Length " + std::to_string(rows.size()) +
                " >>\nstream\n" + rows + "\nendstream\nendobj\n";
        } else {
            out += "xref\n";
            for (const auto& [first, count] : runs) {
                out += std::to_string(first) + " " + std::to_string(count) + "\n";
                for (int n = first; n < first + count; ++n) {
                    char line[32];
                    std::snprintf(line, sizeof line, "%010zu %s \n", offsets[n],
                                  n == 0 ? "65535 f" : "00000 n");
                    out += line;
                }
            }
            out += "trailer\n<< " + entries + " >>\n";
        }
        out += "startxref\n" + std::to_string(at) + "\n%%EOF\n";
        prev = at;
    }
    return out;
}

class HostileUpdateTest : public FilesTest {
public:
    // The update succeeded and gave a valid file holding the old text, the
    // stamp and the new title.
    void ExpectGoodUpdate(const fs::path& pdf, const std::string& before, const Outcome& o,
                          const std::string& password = {})
    {
        EXPECT_EQ(o.open, 1);
        EXPECT_EQ(o.apply, 1);
        EXPECT_EQ(o.save, 1);
        const std::string after = ReadBytes(pdf);
        EXPECT_EQ(after.compare(0, before.size(), before), 0) << "original bytes changed";
        const std::string pw = password.empty() ? "" : " --password=" + password;
        const auto check = RunCommand("qpdf --check" + pw + " " + Quote(pdf) + " 2>&1");
        EXPECT_EQ(check.status, 0) << check.output;
        const std::string upw = password.empty() ? "" : " -upw " + password;
        const std::string text = RunCommand("pdftotext" + upw + " " + Quote(pdf) + " -").output;
        EXPECT_NE(text.find("Hand made"), std::string::npos) << text;
        EXPECT_NE(text.find("STAMPED"), std::string::npos) << text;
        EXPECT_EQ(InfoLine(RunCommand("pdfinfo" + upw + " " + Quote(pdf)).output, "Title"),
                  "New title");
    }

    // The update was refused and the file is as it was.
    void ExpectRefused(const fs::path& pdf, const std::string& before, const Outcome& o)
    {
        EXPECT_EQ(o.open, kPdfDocUnsupported);
        EXPECT_EQ(ReadBytes(pdf), before);
    }

    fs::path Write(const std::string& name, const std::string& bytes)
    {
        const fs::path pdf = Path(name);
        WriteBytes(pdf, bytes);
        return pdf;
    }

    // The number of an object stream of a file (from qpdf's table), -1 when none.
    int ObjectStreamOf(const fs::path& pdf)
    {
        const std::string xref = RunCommand("qpdf --show-xref " + Quote(pdf)).output;
        std::smatch m;
        if (std::regex_search(xref, m, std::regex(R"(compressed; stream = (\d+))")))
            return std::stoi(m[1]);
        return -1;
    }
};

// /Info naming an object that is no information dictionary: the update
// writes a new information object and leaves that object alone.
TEST_F(HostileUpdateTest, InfoNamingAnotherObjectGetsANewOne)
{
    struct Case {
        const char* name;
        int info;
    };
    for (const Case c : {Case{"catalog", 1}, Case{"page tree", 2}, Case{"page", 3},
                         Case{"content stream", 4}, Case{"font", 5}}) {
        SCOPED_TRACE(c.name);
        const fs::path pdf = Write(
            "info.pdf", ClassicPdf(HandObjects(), "/Info " + std::to_string(c.info) + " 0 R"));
        const std::string before = ReadBytes(pdf);
        ExpectGoodUpdate(pdf, before, Update(pdf));
        EXPECT_GT(TrailerRef(pdf, "Info"), 6);
    }

    // An object stream.
    const fs::path packed = Qpdf(Write("plain.pdf", ClassicPdf(HandObjects(), "/Info 6 0 R")),
                                 "packed.pdf", "--object-streams=generate");
    const int stream = ObjectStreamOf(packed);
    ASSERT_GT(stream, 0);
    AppendTrailer(packed,
                  KeptTrailerEntries(packed, "") + "/Info " + std::to_string(stream) + " 0 R");
    const std::string before = ReadBytes(packed);
    ExpectGoodUpdate(packed, before, Update(packed));
    EXPECT_NE(TrailerRef(packed, "Info"), stream);
}

// /Info naming the encryption dictionary: rewriting it there would leave
// the file opening without any password.
TEST_F(HostileUpdateTest, InfoNamingTheEncryptionDictionary)
{
    const fs::path enc =
        Qpdf(Write("plain.pdf", ClassicPdf(HandObjects(), "/Info 6 0 R")), "enc.pdf",
             "--object-streams=disable --encrypt u o 128 --use-aes=n --");
    const int encrypt = TrailerRef(enc, "Encrypt", "u");
    ASSERT_GT(encrypt, 0);
    AppendTrailer(enc, KeptTrailerEntries(enc, "u") + "/Info " + std::to_string(encrypt) + " 0 R");
    const std::string before = ReadBytes(enc);
    ExpectGoodUpdate(enc, before, Update(enc, "u"), "u");
    EXPECT_NE(TrailerRef(enc, "Info", "u"), encrypt);
    EXPECT_NE(RunCommand("qpdf --check " + Quote(enc)).status, 0) << "opens without the password";
    EXPECT_EQ(RunCommand("qpdf --check --password=o " + Quote(enc)).status, 0);
}

// An /Info reference of generation 1 to an object inside an object stream
// (whose generation is 0): the update writes one generation throughout.
TEST_F(HostileUpdateTest, InfoWithAnotherGenerationInAnObjectStream)
{
    const fs::path packed = Qpdf(Write("plain.pdf", ClassicPdf(HandObjects(), "/Info 6 0 R")),
                                 "packed.pdf", "--object-streams=generate");
    AppendTrailer(packed, KeptTrailerEntries(packed, "") + "/Info 6 1 R");
    const std::string before = ReadBytes(packed);
    ExpectGoodUpdate(packed, before, Update(packed));
    // The values of the old dictionary come along.
    EXPECT_EQ(InfoLine(RunCommand("pdfinfo " + Quote(packed)).output, "Author"), "Someone");
}

// /Encrypt in the trailer of a file the reader reads as unencrypted: an
// update in the clear would make the whole file unreadable.
TEST_F(HostileUpdateTest, EncryptionTheReaderDoesNotApplyIsRefused)
{
    const fs::path plain = Write("plain.pdf", ClassicPdf(HandObjects(), "/Info 6 0 R"));
    struct Case {
        const char* name;
        const char* args;
        std::regex from;
        const char* to;
    };
    const Case cases[] = {
        // A /UE of 31 bytes; the blanks keep every offset.
        {"AES-256 with a short /UE", "--encrypt u o 256 --",
         std::regex(R"((/UE <[0-9a-f]{62})[0-9a-f]{2}>)"), "$1  >"},
        {"unknown crypt method", "--encrypt u o 128 --use-aes=y --", std::regex("/CFM /AESV2"),
         "/CFM /AESV9"},
        {"/Encrypt naming no dictionary", nullptr, std::regex("/Info 6 0 R"), "/Encrypt 9 0 R"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes =
            ReadBytes(c.args != nullptr ? Qpdf(plain, "enc.pdf",
                                               std::string("--object-streams=disable ") + c.args)
                                        : plain);
        const std::string edited =
            std::regex_replace(bytes, c.from, c.to, std::regex_constants::format_first_only);
        ASSERT_NE(edited, bytes);
        const fs::path pdf = Write("edited.pdf", edited);
        ExpectRefused(pdf, edited, Update(pdf, "u"));
    }
}

// References to object 0 or to negative numbers and bare keywords in a
// dictionary or array that the update writes again are written as null:
// the entries after them keep their keys.
TEST_F(HostileUpdateTest, ValuesWithoutTextAreWrittenAsNull)
{
    const fs::path pdf =
        Write("odd.pdf",
              ClassicPdf(HandObjects("/Zero 0 0 R /Negative -1 0 R /Bare foo "
                                     "/List [ 0 0 R -3 2 R bar 5 0 R ] /Gen -2 -1 R"),
                         "/Info 6 0 R"));
    const std::string before = ReadBytes(pdf);
    ExpectGoodUpdate(pdf, before, Update(pdf));
    const std::string added = ReadBytes(pdf).substr(before.size());
    for (const char* entry : {"/Zero null ", "/Negative null ", "/Bare null ",
                              "/List [ null null null 5 0 R ] ", "/Gen null "})
        EXPECT_NE(added.find(entry), std::string::npos) << entry << "\n" << added.substr(0, 2000);
    EXPECT_NE(RunCommand("pdffonts " + Quote(pdf)).output.find("Helvetica"), std::string::npos);
}

// /ProcSet given by reference: to an array wherever the resources stand, to
// a name, to nothing (absent, or of another generation).
TEST_F(HostileUpdateTest, ProcSetGivenByReference)
{
    struct Case {
        const char* name;
        std::string page_resources;
        std::string pages_extra;
        std::vector<std::string> more;
    };
    const Case cases[] = {
        {"in the page", "<< /ProcSet 7 0 R /Font << /F1 5 0 R >> >>", "", {"[ /PDF /Text ]"}},
        {"in a resource object",
         "8 0 R",
         "",
         {"[ /PDF ]", "<< /Font << /F1 5 0 R >> /ProcSet 7 0 R >>"}},
        {"inherited",
         "",
         "/Resources << /ProcSet 7 0 R /Font << /F1 5 0 R >> >>",
         {"[ /PDF /ImageB ]"}},
        {"to a name", "<< /ProcSet 7 0 R /Font << /F1 5 0 R >> >>", "", {"/PDF"}},
        {"to a missing object", "<< /ProcSet 9 0 R /Font << /F1 5 0 R >> >>", "", {"[ /PDF ]"}},
        {"of another generation", "<< /ProcSet 7 1 R /Font << /F1 5 0 R >> >>", "", {"[ /PDF ]"}},
        {"in an object stream",
         "<< /ProcSet 7 0 R /Font << /F1 5 0 R >> >>",
         "",
         {"[ /PDF /Text ]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path pdf = Write(
            "procset.pdf",
            ClassicPdf(HandObjects("", c.page_resources, c.more, c.pages_extra), "/Info 6 0 R"));
        if (std::string_view(c.name) == "in an object stream")
            pdf = Qpdf(pdf, "packed.pdf", "--object-streams=generate");
        const std::string before = ReadBytes(pdf);
        ExpectGoodUpdate(pdf, before, Update(pdf));
    }
}

// Files readers show only after a repair (a rebuilt table, a trailer read
// past where it seems to end): the application's update and a page
// inserted before page 2 are refused, the file left byte for byte.
TEST_F(HostileUpdateTest, FilesReadersRepairAreRefused)
{
    for (const reader_test::RepairedFile& c : reader_test::filesReadersRepair()) {
        SCOPED_TRACE(c.name);
        const fs::path pdf = Write("repaired.pdf", c.bytes);
        const Outcome o = Update(pdf);
        EXPECT_TRUE(o.open != 1 || o.save != 1);
        EXPECT_EQ(ReadBytes(pdf), c.bytes);

        CPdfDocument doc;
        if (doc.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0) == 1) {
            InsertStampedPage(doc, 2);
            EXPECT_NE(doc.Save(), 1);
        }
        EXPECT_EQ(ReadBytes(pdf), c.bytes);
    }
}

// A page naming its font dictionary, an object of an object stream, at
// generation 2: readers take it whatever the generation and show the text.
// Written again as it stands, the reference would name nothing once the
// update gives that object a place of its own: the update is refused.
TEST_F(HostileUpdateTest, ObjectOfAnObjectStreamNamedAtAnotherGeneration)
{
    const std::string text = "BT /F1 24 Tf 72 700 Td (Original) Tj ET";
    const std::string held = "<< /F1 5 0 R >>";
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font 8 2 R >> >>",
        "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Title (Old title) >>",
        "<< /Type /ObjStm /N 1 /First 4 /Length " + std::to_string(4 + held.size()) +
            " >>\nstream\n8 0 " + held + "\nendstream",
    };
    const std::string bytes = XrefStreamPdf(objects, 1);
    const fs::path pdf = Write("streams.pdf", bytes);
    ASSERT_NE(RunCommand("pdftotext " + Quote(pdf) + " -").output.find("Original"),
              std::string::npos);
    const Outcome o = Update(pdf);
    EXPECT_TRUE(o.open != 1 || o.save != 1);
    EXPECT_EQ(ReadBytes(pdf), bytes);
}

// A page whose /Contents names a generation the classic table does not
// list: readers showing it rebuild the table by scanning lines, and would
// then miss the objects an update appends (page 2's new content among
// them). The update is refused.
TEST_F(HostileUpdateTest, ContentsReadersFindOnlyByRebuildingAreRefused)
{
    const std::string second = "BT /F1 24 Tf 20 200 Td (Second) Tj ET";
    std::vector<std::string> objects = HandObjects();
    objects[1] = "<< /Type /Pages /Kids [3 0 R 7 0 R] /Count 2 >>";
    objects[2].replace(objects[2].find("/Contents 4 0 R"), 15, "/Contents 4 7 R");
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 8 0 R "
                      "/Resources << /Font << /F1 5 0 R >> >> >>");
    objects.push_back("<< /Length " + std::to_string(second.size()) + " >>\nstream\n" + second +
                      "\nendstream");
    const fs::path pdf = Write("contents.pdf", ClassicPdf(objects, "/Info 6 0 R"));
    const std::string before = ReadBytes(pdf);
    ASSERT_NE(RunCommand("pdftotext " + Quote(pdf) + " -").output.find("Second"),
              std::string::npos);
    const Outcome o = Update(pdf);
    EXPECT_TRUE(o.open != 1 || o.save != 1);
    EXPECT_EQ(ReadBytes(pdf), before);
}

// A file-size limit met in the middle of the append: the write fails, the
// file is cut back, the process goes on (SIGXFSZ is not raised on it).
TEST_F(HostileUpdateTest, FileSizeLimitDuringTheAppend)
{
    const fs::path pdf = Write("limit.pdf", ClassicPdf(HandObjects(), "/Info 6 0 R"));
    const std::string before = ReadBytes(pdf);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_DFL);
        struct rlimit limit { };
        limit.rlim_cur = limit.rlim_max = before.size() + 100;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const Outcome o = Update(pdf);
        ::_exit(o.open == 1 && o.save == kPdfDocFailed ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status))
        << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(pdf), before);
    ExpectGoodUpdate(pdf, before, Update(pdf));
}

// A file whose highest object number is close to the limit: no update is
// written beyond it, and the file is left as it was. The file's
// cross-reference stream lists every number up to the highest, most of them
// free (a compressed stream keeps the file small), so that it is refused
// already when opened.
TEST_F(HostileUpdateTest, ObjectNumberLimitCountsTheNewObjects)
{
    const fs::path script = Path("high.py");
    WriteBytes(script, R"(import sys, zlib
high = int(sys.argv[2])
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length 40 >>\nstream\nBT /F1 24 Tf 20 200 Td (Hand made) Tj ET\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", b"<< /Title (Old title) >>"]
out = b"%PDF-1.5\n"
offsets = {}
for i, o in enumerate(objs):
    offsets[i + 1] = len(out)
    out += b"%d 0 obj\n%s\nendobj\n" % (i + 1, o)
offsets[high - 1] = len(out)
out += b"%d 0 obj\n(far)\nendobj\n" % (high - 1)
offsets[high] = len(out)
rows = bytearray(5 * (high + 1))
rows[4] = 255
for n, off in offsets.items():
    rows[5 * n:5 * n + 5] = bytes([1]) + off.to_bytes(3, "big") + b"\0"
data = zlib.compress(bytes(rows), 9)
out += b"%d 0 obj\n<< /Type /XRef /Size %d /W [1 3 1] /Root 1 0 R /Info 6 0 R /Filter /FlateDecode " \
       b"/Length %d >>\nstream\n" % (high, high + 1, len(data))
out += data + b"\nendstream\nendobj\nstartxref\n%d\n%%%%EOF\n" % offsets[high]
open(sys.argv[1], "wb").write(out)
)");
    const fs::path pdf = Path("high.pdf");
    ASSERT_EQ(RunCommand("python3 " + Quote(script) + " " + Quote(pdf) + " 8388605").status, 0);
    ASSERT_EQ(RunCommand("qpdf --check " + Quote(pdf)).status, 0);
    const std::string bytes = ReadBytes(pdf);
    // Its /Size claims more object numbers than a file of its length may:
    // refused before the reading library makes a table of millions of entries.
    const Outcome stamped = Update(pdf);
    EXPECT_NE(stamped.open, 1);
    EXPECT_EQ(ReadBytes(pdf), bytes);
}

// A small file with damaged cross-reference data and one object of a very
// high number: refused without the reading library rebuilding a table for
// every number up to it (which takes most of a gigabyte).
TEST_F(HostileUpdateTest, DamagedTableIsRefusedBeforeARebuild)
{
    std::string bytes = ClassicPdf(HandObjects(), "/Info 6 0 R");
    const std::size_t table = bytes.rfind("\nxref\n") + 1;
    bytes.insert(table, "20000000 0 obj\n<< >>\nendobj\n");  // the table's offset is now wrong
    const fs::path pdf = Write("damaged.pdf", bytes);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const Outcome o = Update(pdf);
        ::_exit(o.open == kPdfDocUnsupported ? 0 : 1);
    }
    int status = 0;
    struct rusage usage { };
    ::wait4(child, &status, 0, &usage);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_LT(usage.ru_maxrss, 200 * 1024) << "kilobytes at the peak";
    EXPECT_EQ(ReadBytes(pdf), bytes);

    // Damage of other kinds in the sections that a reader follows.
    struct Case {
        const char* name;
        std::regex from;
        const char* to;
    };
    const std::string good = ClassicPdf(HandObjects(), "/Info 6 0 R");
    const Case cases[] = {
        {"entry cut short", std::regex(" 00000 n \n"), " 00000 \n\n\n"},
        {"count beyond the file", std::regex("\n0 7\n"), "\n0 9\n"},
        {"/Prev to nowhere", std::regex("/Info 6 0 R"), "/Prev 99 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string edited =
            std::regex_replace(good, c.from, c.to, std::regex_constants::format_first_only);
        ASSERT_NE(edited, good);
        const fs::path bad = Write("bad.pdf", edited);
        pdfw::ReaderDoc reader(bad.string(), std::nullopt, std::nullopt,
                               pdfw::ReaderDoc::kOpenNormal, nullptr, false);
        EXPECT_FALSE(reader.isOk());
        EXPECT_TRUE(reader.xrefDamaged());
        EXPECT_EQ(ReadBytes(bad), edited);
    }
}

// A table entry that points at another object (the reading library would
// rebuild its table when the page's content is read): the update is refused
// at the open.
TEST_F(HostileUpdateTest, TableRebuiltAfterTheOpenIsRefused)
{
    std::string bytes = ClassicPdf(HandObjects(), "/Info 6 0 R");
    // Object 4's entry gets the offset of object 5 (both offsets have ten digits).
    const std::size_t table = bytes.rfind("\nxref\n") + 1;
    const std::size_t entries = bytes.find('\n', bytes.find('\n', table) + 1) + 1;
    const std::string fifth = bytes.substr(entries + 5 * 20, 10);
    bytes.replace(entries + 4 * 20, 10, fifth);
    const fs::path pdf = Write("moved.pdf", bytes);
    ExpectRefused(pdf, bytes, Update(pdf));
}

// A stream whose header names another object, in a file with
// cross-reference streams: the reading library reads it as null, but readers
// that rebuild the table by scanning take it for that other object and miss
// what the update appends; the update is refused.
TEST_F(HostileUpdateTest, HeaderNamingAnotherObjectIsRefused)
{
    const fs::path plain = Write("plain.pdf", ClassicPdf(HandObjects(), "/Info 6 0 R"));
    struct Case {
        const char* name;
        const char* args;
        const char* user;
    };
    const Case cases[] = {
        {"AES-128", "--encrypt u o 128 --use-aes=y -- --object-streams=generate", "u"},
        {"unencrypted", "--object-streams=generate", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = ReadBytes(Qpdf(plain, "streams.pdf", c.args));
        // The content stream's one-digit number becomes 1, another object's.
        const std::string edited =
            std::regex_replace(bytes, std::regex(R"(\n\d 0 obj\n(<< /Length \d+ /Filter))"),
                               "\n1 0 obj\n$1", std::regex_constants::format_first_only);
        ASSERT_NE(edited, bytes);
        const fs::path pdf = Write("edited.pdf", edited);
        ExpectRefused(pdf, edited, Update(pdf, c.user));
    }
}

// The font's header gives another generation than the classic table: readers
// rebuild the table to read it, and may then miss what an update appends.
// Both updates refuse the file and leave it as it was.
TEST_F(HostileUpdateTest, HeaderOfAnotherGenerationIsRefused)
{
    std::string bytes = ClassicPdf(HandObjects(), "/Info 6 0 R");
    const size_t header = bytes.find("\n5 0 obj\n");
    ASSERT_NE(header, std::string::npos);
    bytes.replace(header, 9, "\n5 1 obj\n");
    const fs::path pdf = Write("edited.pdf", bytes);
    ExpectRefused(pdf, bytes, Update(pdf));
    PdfwDoc* doc = pdfw_open_existing(pdf.c_str(), nullptr);
    if (doc != nullptr) {
        if (pdfw_begin_existing_page(doc, 0) == 1) {
            pdfw_setfont(doc, pdfw_findfont(doc, "Helvetica", "host", 0), 12);
            pdfw_show_xy(doc, "STAMPED", 72, 72);
            pdfw_end_existing_page(doc, 0);
        }
        EXPECT_NE(pdfw_close_and_delete(doc), 1);
    }
    EXPECT_EQ(ReadBytes(pdf), bytes);
}

// A catalog readers read no page tree from (a stray "<" before its
// dictionary): no page is inserted, as a tree of the new page alone would
// hide the pages other readers still find, and the file stays as it was.
TEST_F(HostileUpdateTest, InsertIntoAFileReadersShowNoPageOfIsRefused)
{
    std::vector<std::string> objects = HandObjects();
    objects[0] = "<< /Metadata 6 0 R /Pages 2 0 R /Type /Catalog >>";
    std::string bytes = ClassicPdf(objects, "/Info 6 0 R");
    const size_t catalog = bytes.find("1 0 obj\n<<");
    ASSERT_NE(catalog, std::string::npos);
    bytes.replace(catalog, 10, "1 0 obj<<<");
    const fs::path pdf = Write("catalog.pdf", bytes);
    ASSERT_EQ(RunCommand("qpdf --show-npages " + Quote(pdf) + " 2>/dev/null").output, "1\n");
    CPdfDocument doc;
    if (doc.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0) == kPdfDocOk) {
        EXPECT_EQ(doc.GetPageCount(), 0);
        EXPECT_EQ(InsertStampedPage(doc, 1), kPdfDocFailed);
        doc.Save();
    }
    EXPECT_EQ(ReadBytes(pdf), bytes);
}

// Sound files of every form pass the check of their sections.
TEST_F(HostileUpdateTest, IntactSectionsPassTheCheck)
{
    const fs::path plain = Write("plain.pdf", ClassicPdf(HandObjects(), "/Info 6 0 R"));
    const fs::path files[] = {
        plain,
        MakePdf("gs.pdf", 2),
        Qpdf(plain, "streams.pdf", "--object-streams=generate"),
        Qpdf(plain, "linear.pdf", "--linearize"),
        Qpdf(plain, "enc.pdf", "--encrypt u o 128 --use-aes=y --"),
    };
    for (const fs::path& pdf : files) {
        SCOPED_TRACE(pdf.filename().string());
        pdfw::ReaderDoc reader(pdf.string(), std::nullopt, std::string("u"),
                               pdfw::ReaderDoc::kOpenNormal, nullptr, false);
        EXPECT_TRUE(reader.isOk());
        EXPECT_FALSE(reader.xrefDamaged());
    }
}

// A /Rotate that is no multiple of 90 is turned to the nearest right angle
// for the stamp, as viewers show the page: the stamp is drawn as on a page
// of that right angle.
TEST_F(HostileUpdateTest, RotationIsTheNearestRightAngle)
{
    struct Case {
        int rotate;
        int shown;
    };
    const auto drawing = [this](int rotate) {
        const fs::path pdf =
            Write("rot" + std::to_string(rotate) + ".pdf",
                  ClassicPdf(HandObjects("/Rotate " + std::to_string(rotate)), "/Info 6 0 R"));
        EXPECT_EQ(Update(pdf).save, 1);
        // The stamp's streams: everything after the file's own content, before
        // the table; the update's resource names differ from run to run.
        const std::string qdf = Content(pdf);
        const std::size_t own = qdf.find(kPageText);
        if (own == std::string::npos)
            return std::string();
        const std::size_t from = qdf.find("endstream", own);
        const std::string drawn = qdf.substr(from, qdf.rfind("\nxref\n") - from);
        return std::regex_replace(drawn, std::regex(R"(/F[A-Z]{5}\d+)"), "/F");
    };
    for (const Case c : {Case{17, 0}, Case{80, 90}, Case{-100, 270}, Case{200, 180}}) {
        SCOPED_TRACE(c.rotate);
        const std::string odd = drawing(c.rotate);
        const std::string right = drawing(c.shown);
        ASSERT_NE(odd.find("STAMPED"), std::string::npos);
        const std::regex dates(R"(\(D:[^)]*\))");
        const std::regex rotate(R"(/Rotate -?\d+)");
        EXPECT_EQ(std::regex_replace(std::regex_replace(odd, dates, ""), rotate, ""),
                  std::regex_replace(std::regex_replace(right, dates, ""), rotate, ""));
    }
}

// An object an update writes: its number, generation and body.
struct UpdatedObject {
    int num;
    int gen;
    std::string body;
};

// `bytes` with an update appended: the objects given, and a classic section
// listing them and, free with the next generation given, the numbers in
// `freed`; its trailer carries the last /Root and /ID of `bytes`.
std::string WithUpdate(std::string bytes, const std::vector<UpdatedObject>& objects,
                       const std::vector<std::pair<int, int>>& freed = {})
{
    const auto last = [&bytes](const std::regex& re) {
        std::string found;
        for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), re);
             it != std::sregex_iterator(); ++it)
            found = (*it)[0];
        return found;
    };
    const std::string prev = last(std::regex(R"(startxref\s+\d+)")).substr(10);
    const std::string root = last(std::regex(R"(/Root \d+ \d+ R)"));
    const std::string id = last(std::regex(R"(/ID\s*\[[^\]]*\])"));
    const std::regex size_entry(R"(/Size (\d+))");
    int size = 0;
    for (auto it = std::sregex_iterator(bytes.begin(), bytes.end(), size_entry);
         it != std::sregex_iterator(); ++it)
        size = std::max(size, std::stoi((*it)[1]));
    std::map<int, std::string> entries;
    char line[32];
    for (const UpdatedObject& o : objects) {
        std::snprintf(line, sizeof line, "%010zu %05d n \n", bytes.size(), o.gen);
        entries[o.num] = line;
        bytes +=
            std::to_string(o.num) + " " + std::to_string(o.gen) + " obj\n" + o.body + "\nendobj\n";
    }
    // The free numbers chained from object 0.
    int next = 0;
    for (auto it = freed.rbegin(); it != freed.rend(); ++it) {
        std::snprintf(line, sizeof line, "%010d %05d f \n", next, it->second);
        entries[it->first] = line;
        next = it->first;
    }
    if (!freed.empty()) {
        std::snprintf(line, sizeof line, "%010d 65535 f \n", next);
        entries[0] = line;
    }
    const size_t table = bytes.size();
    bytes += "xref\n";
    for (auto it = entries.begin(); it != entries.end();) {
        auto end = it;
        int count = 0;
        while (end != entries.end() && end->first == it->first + count) {
            ++end;
            ++count;
        }
        bytes += std::to_string(it->first) + " " + std::to_string(count) + "\n";
        for (; it != end; ++it)
            bytes += it->second;
        size = std::max(size, std::prev(end)->first + 1);
    }
    return bytes + "trailer\n<< /Size " + std::to_string(size) + " " + root + " " + id + " /Prev " +
        prev + " >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
}

// Page trees against every engine that writes a file's pages again: the
// application's update, the text-level update, a page inserted (through the
// update with a new page tree, or the rewrite for a cross-reference stream)
// and page copying. Each either keeps every page readers showed or refuses.
class PageTreeEnginesTest : public FilesTest {
public:
    // One engine run over a file; true when it reported success. `out` is
    // the file written (the file itself, or the copy).
    struct Engine {
        const char* name;
        bool (*run)(const fs::path& pdf, const fs::path& out);
        int added_pages;
    };

    static bool Application(const fs::path& pdf, const fs::path&)
    {
        const Outcome o = Update(pdf);
        return o.open == 1 && o.apply == 1 && o.save == 1;
    }

    static bool TextLevel(const fs::path& pdf, const fs::path&)
    {
        int result = 0;
        PdfwDoc* doc = pdfw_open_existing(pdf.c_str(), &result);
        if (doc == nullptr)
            return false;
        pdfw_set_info(doc, "Title", "New title", 9);
        bool ok = pdfw_begin_existing_page(doc, 0) == 1;
        if (ok) {
            pdfw_setfont(doc, pdfw_findfont(doc, "Helvetica", "host", 0), 12);
            pdfw_show_xy(doc, "STAMPED", 72, 72);
            // A link to the file's second page.
            ok = pdfw_add_locallink(doc, 72, 72, 144, 96, 2, nullptr) == 1 &&
                pdfw_end_existing_page(doc, 0) == 1;
        }
        return pdfw_close_and_delete(doc) == 1 && ok;
    }

    static bool TextLevelAppend(const fs::path& pdf, const fs::path&)
    {
        return AppendPageAtTextLevel(pdf, 612, 792, 700);
    }

    // A page stamped "INSERTED" before page `before` (after the last page
    // when there is none).
    static bool InsertBefore(const fs::path& pdf, int before)
    {
        CPdfDocument doc;
        if (doc.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0) != kPdfDocOk)
            return false;
        CPdfStamp stamp(StampPageConfig{});
        StampTextElement e;
        e.font_name = "Helvetica";
        e.text = "INSERTED";
        e.x = e.y = -9;
        // A link to the file's first page.
        e.link_kind = kStampLinkPage;
        e.link_page = 1;
        stamp.AddTextElement(e);
        const int applied = doc.ApplyStamp(&stamp, 0, before);
        return doc.Save() == kPdfDocOk && applied == kPdfDocOk;
    }

    static bool Insert(const fs::path& pdf, const fs::path&) { return InsertBefore(pdf, 2); }

    static bool Append(const fs::path& pdf, const fs::path&) { return InsertBefore(pdf, 99); }

    // Every page selected and stamped at once (through the rewrite for a
    // cross-reference stream).
    static bool Selection(const fs::path& pdf, const fs::path&)
    {
        CPdfDocument doc;
        if (doc.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0) != kPdfDocOk)
            return false;
        const std::string selected(static_cast<size_t>(doc.GetPageCount()), '\1');
        CPdfStamp stamp(StampPageConfig{});
        StampTextElement e;
        e.font_name = "Helvetica";
        e.text = "STAMPED";
        e.x = e.y = -9;
        stamp.AddTextElement(e);
        const bool applied = doc.SetOption(312, 0, 0, selected.c_str(), nullptr) == 1 &&
            doc.ApplyStamp(&stamp, 1, 0) == kPdfDocOk;
        return doc.Save() == kPdfDocOk && applied;
    }

    static bool Copy(const fs::path& pdf, const fs::path& out)
    {
        pdfw::ReaderDoc* reader =
            pdfw_reader_open(pdf.c_str(), nullptr, nullptr, PDFW_READER_NORMAL, nullptr, nullptr);
        if (reader == nullptr)
            return false;
        PdfwDoc* doc = pdfw_new_document(out.c_str(), 14);
        pdfw_copy_set_source(doc, pdfw_copy_register_source(doc, pdf.c_str(), 0));
        // At least the first page: a tree of no page counted copies nothing.
        const int pages = std::max(pdfw_reader_page_count(reader), 1);
        bool ok = true;
        for (int i = 1; ok && i <= pages; ++i)
            ok = pdfw_copy_page(doc, reader, i) == 1;
        ok = pdfw_close(doc) == 1 && ok;
        pdfw_delete(doc);
        pdfw_reader_close(reader);
        return ok;
    }

    static constexpr Engine kEngines[] = {
        {"application update", Application, 0},
        {"text level", TextLevel, 0},
        {"text-level page append", TextLevelAppend, 1},
        {"page insertion", Insert, 1},
        {"page copying", Copy, 0},
    };

    // The rewrite's other ways in, besides the insert before page 2.
    static constexpr Engine kRewriteEngines[] = {
        {"page append", Append, 1},
        {"page selection", Selection, 0},
    };

    static int PdfinfoPages(const fs::path& pdf)
    {
        const std::string pages = InfoLine(PdfInfo(pdf), "Pages");
        return pages.empty() ? -1 : std::stoi(pages);
    }

    // Runs each of `engines` over a copy of `bytes`: a success leaves a file
    // that checks clean and shows every page and text readers showed before;
    // a refusal leaves the file as it was. `refused` names the engines that
    // must refuse; `also` checks further what one that succeeded wrote.
    void RunEngines(const std::string& bytes, const std::vector<std::string>& refused,
                    std::span<const Engine> engines = kEngines,
                    const std::function<void(const Engine&, const fs::path&)>& also = nullptr)
    {
        const fs::path before = Path("before.pdf");
        WriteBytes(before, bytes);
        const int pages = PdfinfoPages(before);
        ASSERT_GT(pages, 0);
        const std::string text = RunCommand("pdftotext " + Quote(before) + " -").output;
        for (const Engine& e : engines) {
            SCOPED_TRACE(e.name);
            const fs::path pdf = Path("in.pdf");
            const fs::path out = Path("copy.pdf");
            WriteBytes(pdf, bytes);
            fs::remove(out);
            const bool copy = e.run == Copy;
            const bool ok = e.run(pdf, out);
            EXPECT_EQ(ReadBytes(pdf) == bytes, !ok || copy);
            const bool must_refuse =
                std::find(refused.begin(), refused.end(), e.name) != refused.end();
            EXPECT_EQ(ok, !must_refuse);
            if (!ok)
                continue;
            const fs::path result = copy ? out : pdf;
            const auto check = RunCommand("qpdf --check " + Quote(result) + " 2>&1");
            EXPECT_EQ(check.status, 0) << check.output;
            EXPECT_EQ(PdfinfoPages(result), pages + e.added_pages);
            const std::string shown = RunCommand("pdftotext " + Quote(result) + " -").output;
            for (const char* page : {"Page one", "Page two", "Page three"})
                EXPECT_EQ(shown.find(page) != std::string::npos,
                          text.find(page) != std::string::npos)
                    << page << " in " << shown;
            if (e.added_pages > 0) {
                EXPECT_NE(shown.find("INSERTED"), std::string::npos) << shown;
            }
            if (also)
                also(e, result);
        }
    }

    // Every engine over `objects` (those of reader_test::inheritingPageObjects()
    // or like them) in a file with a classic table or, when `streams`, with a
    // cross-reference stream (where a page is inserted through the rewrite):
    // page 1 keeps its text, `size` and `rotate`, and no key is written twice.
    void RunInheriting(const std::vector<std::string>& objects, bool streams,
                       const std::string& size = "842 x 595", int rotate = 90)
    {
        const std::string bytes = streams
            ? XrefStreamPdf(objects)
            : reader_test::classicPdf(objects, "%PDF-1.4\n", "/Info 6 0 R", "\n");
        for (const Engine& e : kEngines) {
            // The text-level update reads classic tables only.
            if (streams && (e.run == TextLevel || e.run == TextLevelAppend))
                continue;
            SCOPED_TRACE(std::string(streams ? "stream, " : "classic, ") + e.name);
            const fs::path pdf = Path("in.pdf");
            const fs::path out = Path("copy.pdf");
            WriteBytes(pdf, bytes);
            reader_test::expectInheritedPageOne(pdf, false, size, rotate);
            const bool clean = RunCommand("qpdf --check " + Quote(pdf)).status == 0;
            ASSERT_TRUE(e.run(pdf, out));
            const fs::path result = e.run == Copy ? out : pdf;
            // A page appended leaves the file's own pages as they are.
            reader_test::expectInheritedPageOne(result, clean || e.run != TextLevelAppend, size,
                                                rotate);
            EXPECT_EQ(PdfinfoPages(result), 2 + e.added_pages);
            EXPECT_NE(RunCommand("pdftotext " + Quote(result) + " -").output.find("Second"),
                      std::string::npos);
        }
    }

    // The first `pages` of "Page one" to "Page three" under a root whose
    // /Count says `root_count`.
    static std::vector<std::string> TreeObjects(int pages, const std::string& root_count)
    {
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
        std::string kids;
        for (int i = 0; i < pages; ++i)
            kids += std::to_string(4 + 2 * i) + " 0 R ";
        objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + root_count + " >>");
        objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
        const char* names[] = {"Page one", "Page two", "Page three"};
        for (int i = 0; i < pages; ++i) {
            const std::string content =
                std::string("BT /F1 24 Tf 72 700 Td (") + names[i] + ") Tj ET";
            objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                              std::to_string(5 + 2 * i) +
                              " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
            objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
                              content + "\nendstream");
        }
        return objects;
    }

    // Stamps "CENTRED" on page 1 of `bytes` at text level through a stamp
    // handle, anchored at the centre: the file shows it at the centre of
    // `shown` (llx lly urx ury) to both readers, and a rendering changed there.
    void ExpectCentredInShownBox(const std::string& bytes, const std::array<double, 4>& shown)
    {
        SCOPED_TRACE("centred at text level");
        const fs::path pdf = Path("centred.pdf");
        WriteBytes(pdf, bytes);
        const GreyPage before = RenderGrey(pdf, 1);
        const int h = pdfw_stamp_open(pdf.c_str());
        ASSERT_GT(h, 0);
        ASSERT_EQ(pdfw_stamp_add_text(h, -9, -9, 0, 0, "CENTRED", 0, 0, 0, 0, 0, 0, 0, 300, nullptr,
                                      12, 0, nullptr, 0),
                  1);
        ASSERT_EQ(pdfw_stamp_select_pages(h, 1, 1), 1);
        ASSERT_EQ(pdfw_stamp_close(h), 1);
        EXPECT_TRUE(QpdfCheck(pdf));
        // pdftotext's words stand in the crop box Poppler shows, from its top left.
        std::smatch m;
        const std::string box = RunCommand("pdfinfo -box " + Quote(pdf)).output;
        ASSERT_TRUE(
            std::regex_search(box, m, std::regex(R"(CropBox:\s+(\S+)\s+\S+\s+\S+\s+(\S+))")))
            << box;
        const double left = std::stod(m[1]);
        const double top = std::stod(m[2]);
        const std::vector<Word> words = Words(pdf, 1);
        const Word* w = FindWord(words, "CENTRED");
        ASSERT_NE(w, nullptr);
        EXPECT_NEAR((w->x_min + w->x_max) / 2, (shown[0] + shown[2]) / 2 - left, 2);
        EXPECT_NEAR((w->y_min + w->y_max) / 2, top - (shown[1] + shown[3]) / 2, 8);
        EXPECT_GT(InkChangedWithin(before, RenderGrey(pdf, 1), *w), 0u);
        EXPECT_NE(
            RunCommand("mutool draw -F text -o - " + Quote(pdf) + " 1").output.find("CENTRED"),
            std::string::npos);
    }

    // "Page one" to "Page three" in three sections, with few entries each,
    // numbered up to `size`: the second gives page 1 anew with its content at
    // a number in the middle (the first one's content shows other text), the
    // third the information dictionary at the top.
    static std::string SparseNumbers(bool streams, int size)
    {
        const std::vector<std::string> objects = TreeObjects(3, "3");
        Section first{{}, 10, streams ? 11 : 10, ""};
        for (std::size_t i = 0; i < objects.size(); ++i)
            first.objects[static_cast<int>(i) + 1] = objects[i];
        first.objects[5].replace(first.objects[5].find("Page one"), 8, "Old page");
        const int middle = size / 2;
        std::string page = objects[3];
        page.replace(page.find("/Contents 5 0 R"), 15,
                     "/Contents " + std::to_string(middle) + " 0 R");
        const Section second{
            {{4, page}, {middle, objects[4]}}, middle + 1, streams ? middle + 2 : middle + 1, ""};
        const int info = streams ? size - 2 : size - 1;
        const Section third{{{info, "<< /Title (Sparse numbers) >>"}},
                            size - 1,
                            size,
                            "/Info " + std::to_string(info) + " 0 R"};
        return SectionsPdf({first, second, third}, streams);
    }

    // `plain` linearized by qpdf (with `options`), its page-tree root's
    // dictionary then replaced by `damage` of the same length (the offsets
    // kept).
    std::string LinearizedWithRoot(const std::string& plain, const std::string& options,
                                   const std::function<std::string(std::string)>& damage)
    {
        const fs::path in = Path("plain.pdf");
        const fs::path linear = Path("linear.pdf");
        WriteBytes(in, plain);
        EXPECT_EQ(RunCommand("qpdf --linearize " + options + " " + Quote(in) + " " + Quote(linear))
                      .status,
                  0);
        std::string bytes = ReadBytes(linear);
        std::smatch m;
        const std::regex root(R"(<< /Count \d+ /Kids \[[^\]]*\] /Type /Pages >>)");
        EXPECT_TRUE(std::regex_search(bytes, m, root));
        const std::string damaged = damage(m[0].str());
        EXPECT_EQ(damaged.size(), static_cast<size_t>(m.length(0)));
        bytes.replace(static_cast<size_t>(m.position(0)), damaged.size(), damaged);
        return bytes;
    }
};

// Pages, their content and the page-tree root of generation 1: every
// reference written to them names that generation.
TEST_F(PageTreeEnginesTest, ObjectsOfGenerationOne)
{
    std::string bytes = ClassicPdf(TreeObjects(2, "2"), "");
    for (int num : {2, 4, 5, 6, 7})
        reader_test::setGenerationOne(bytes, num);
    RunEngines(bytes, {});
    // What the updates append names them with generation 1, never 0.
    const std::regex generation_zero(R"((^|[^0-9])[24567] 0 R)");
    for (const Engine& e : kEngines) {
        if (e.run == Copy)
            continue;
        SCOPED_TRACE(e.name);
        const fs::path pdf = Path("in.pdf");
        WriteBytes(pdf, bytes);
        ASSERT_TRUE(e.run(pdf, Path("copy.pdf")));
        const std::string appended = ReadBytes(pdf).substr(bytes.size());
        std::smatch m;
        EXPECT_FALSE(std::regex_search(appended, m, generation_zero)) << m[0];
        EXPECT_TRUE(std::regex_search(appended, std::regex("(^|[^0-9])[24567] 1 R")));
    }
}

// A root /Count that is no count of pages over two kids (qpdf passes the
// file, the reading library shows no page, other readers the two): every
// engine refuses.
TEST_F(PageTreeEnginesTest, RootCountThatIsNoCountOfPages)
{
    for (const char* count : {"0", "-1", "2147483648", "4294967297"}) {
        SCOPED_TRACE(count);
        const std::string bytes = ClassicPdf(TreeObjects(2, count), "");
        const fs::path pdf = Path("count.pdf");
        WriteBytes(pdf, bytes);
        EXPECT_TRUE(QpdfCheck(pdf));
        const fs::path in = Path("in.pdf");
        for (const Engine& e : kEngines) {
            SCOPED_TRACE(e.name);
            WriteBytes(in, bytes);
            EXPECT_FALSE(e.run(in, Path("copy.pdf")));
            EXPECT_EQ(ReadBytes(in), bytes);
        }
    }
}

// Cross-reference data as qpdf writes it: a classic table, or streams (the
// page tree in an object stream left uncompressed, so that it can be damaged
// in place; page insertion then takes the rewrite path, the text level
// refuses).
const struct {
    const char* name;
    const char* options;
    std::vector<std::string> refused;
} kLinearizations[] = {
    {"classic table", "", {}},
    {"cross-reference streams",
     "--object-streams=generate --compress-streams=n --decode-level=generalized",
     {"text level", "text-level page append"}},
};

// Linearized files whose page-tree root readers do not use (they reach the
// three pages through the linearization): a root that is no dictionary,
// and a root whose /Count says one page. Every engine refuses.
TEST_F(PageTreeEnginesTest, LinearizedRootReadersDoNotUse)
{
    const std::string plain = ClassicPdf(TreeObjects(3, "3"), "");
    const std::vector<std::string> all = {"application update", "text level",
                                          "text-level page append", "page insertion",
                                          "page copying"};
    for (const auto& l : kLinearizations) {
        SCOPED_TRACE(l.name);
        const std::string not_dictionary =
            LinearizedWithRoot(plain, l.options, [](const std::string& root) {
                return "[]" + std::string(root.size() - 2, ' ');
            });
        const std::string count_one = LinearizedWithRoot(plain, l.options, [](std::string root) {
            root.replace(root.find("/Count 3"), 8, "/Count 1");
            return root;
        });
        RunEngines(not_dictionary, all);
        RunEngines(count_one, all);
    }
}

// A sound linearized file of three pages passes every engine that takes
// its cross-reference data.
TEST_F(PageTreeEnginesTest, SoundLinearizedFileIsUpdated)
{
    for (const auto& l : kLinearizations) {
        SCOPED_TRACE(l.name);
        RunEngines(LinearizedWithRoot(ClassicPdf(TreeObjects(3, "3"), ""), l.options,
                                      [](const std::string& root) { return root; }),
                   l.refused);
    }
}

// A file whose last update is hybrid-reference (a classic section that
// lists nothing, its trailer naming a cross-reference stream that moves the
// catalog, a page and a font into an object stream) reads as it stands,
// also when the stream's own entry gives another object's offset. Every
// engine that takes it keeps each page's size and every word readers
// showed, and adds what it stamps; the text-level update, which reads
// classic tables only, refuses it and leaves it byte for byte.
TEST_F(PageTreeEnginesTest, HybridUpdateKeepsWhatReadersShow)
{
    for (const bool elsewhere : {false, true}) {
        SCOPED_TRACE(elsewhere ? "stream listed elsewhere" : "stream listed at its place");
        const auto sizes = [](const fs::path& pdf) {
            const std::string info =
                RunCommand("pdfinfo -f 1 -l 100 " + Quote(pdf) + " 2>/dev/null").output;
            std::vector<std::string> found;
            const std::regex size(R"(Page +\d+ size: +([^\n]*))");
            for (auto it = std::sregex_iterator(info.begin(), info.end(), size);
                 it != std::sregex_iterator(); ++it)
                found.push_back((*it)[1]);
            return found;
        };
        const auto words = [](const fs::path& pdf, int page) {
            std::istringstream text(RunCommand("pdftotext -f " + std::to_string(page) + " -l " +
                                               std::to_string(page) + " " + Quote(pdf) + " -")
                                        .output);
            std::vector<std::string> found;
            for (std::string word; text >> word;)
                found.push_back(word);
            return found;
        };
        const std::string bytes = reader_test::hybridUpdatePdf(elsewhere);
        const fs::path input = Path("hybrid.pdf");
        WriteBytes(input, bytes);
        // Sound as it stands: qpdf warns of nothing, the reading library says nothing.
        const auto check = RunCommand("qpdf --check " + Quote(input) + " 2>&1");
        ASSERT_EQ(check.status, 0) << check.output;
        ASSERT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
        ASSERT_EQ(RunCommand("pdfinfo " + Quote(input) + " 2>&1 >/dev/null").output, "");
        const std::vector<std::string> shown_sizes = sizes(input);
        ASSERT_EQ(shown_sizes.size(), 3u);
        std::vector<std::vector<std::string>> shown_words;
        for (int page = 1; page <= 3; ++page)
            shown_words.push_back(words(input, page));
        ASSERT_EQ(shown_words[1], (std::vector<std::string>{"Second", "page", "moved"}));

        struct Case {
            std::string_view engine;
            bool taken;
            int inserted;       // the page an inserted page becomes, 0 when none
            const char* stamp;  // shown on every page of the file, or on the inserted one
        };
        const Case cases[] = {
            {"application update", true, 0, "STAMPED"},
            {"text level", false, 0, nullptr},
            {"text-level page append", false, 0, nullptr},
            {"page insertion", true, 2, "INSERTED"},
            {"page copying", true, 0, nullptr},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.engine);
            const Engine* engine =
                std::find_if(std::begin(kEngines), std::end(kEngines),
                             [&c](const Engine& e) { return e.name == c.engine; });
            ASSERT_NE(engine, std::end(kEngines));
            const fs::path pdf = Path("in.pdf");
            const fs::path out = Path("copy.pdf");
            WriteBytes(pdf, bytes);
            fs::remove(out);
            const bool copy = engine->run == Copy;
            ASSERT_EQ(engine->run(pdf, out), c.taken);
            EXPECT_EQ(ReadBytes(pdf) == bytes, !c.taken || copy);
            if (!c.taken)
                continue;
            const fs::path result = copy ? out : pdf;
            const auto written = RunCommand("qpdf --check " + Quote(result) + " 2>&1");
            EXPECT_EQ(written.status, 0) << written.output;
            EXPECT_EQ(written.output.find("WARNING"), std::string::npos) << written.output;
            std::vector<std::string> kept = sizes(result);
            ASSERT_EQ(kept.size(), shown_sizes.size() + (c.inserted > 0 ? 1 : 0));
            if (c.inserted > 0) {
                const std::vector<std::string> added = words(result, c.inserted);
                EXPECT_NE(std::find(added.begin(), added.end(), c.stamp), added.end());
                kept.erase(kept.begin() + (c.inserted - 1));
            }
            EXPECT_EQ(kept, shown_sizes);
            for (int page = 1; page <= 3; ++page) {
                SCOPED_TRACE(page);
                const int at = c.inserted > 0 && page >= c.inserted ? page + 1 : page;
                const std::vector<std::string> now = words(result, at);
                for (const std::string& word : shown_words[static_cast<size_t>(page - 1)])
                    EXPECT_NE(std::find(now.begin(), now.end(), word), now.end()) << word;
                if (c.stamp != nullptr && c.inserted == 0) {
                    EXPECT_NE(std::find(now.begin(), now.end(), c.stamp), now.end());
                }
            }
        }
    }
}

// A page's inheritable entries that readers pass over (null, naming
// nothing, of another kind, given again) count as absent in every engine:
// page 1 keeps the text, size and rotation the page tree gives it.
TEST_F(PageTreeEnginesTest, InheritableEntriesReadersPassOver)
{
    for (const bool streams : {false, true}) {
        for (const reader_test::PassedOverEntries& c : reader_test::passedOverEntries()) {
            SCOPED_TRACE(c.name);
            RunInheriting(reader_test::inheritingPageObjects(c.entries, c.more), streams);
        }
    }
}

// Boxes and a rotation the page inherits that readers resolve in their own
// way (a crop box larger than the media box, a rotation no right angle):
// every engine keeps what they show.
TEST_F(PageTreeEnginesTest, InheritedGeometryKeepsWhatReadersShow)
{
    for (const bool streams : {false, true}) {
        for (const reader_test::InheritedGeometry& c : reader_test::inheritedGeometry()) {
            SCOPED_TRACE(c.name);
            RunInheriting(reader_test::inheritedGeometryObjects(c), streams, c.size, c.rotate);
        }
    }
}

// A font name given twice in page 1's resources: the reading library draws
// with the first font of the name it can use, qpdf and MuPDF with the last.
// The insert (which writes every page again, through the rewrite for a
// cross-reference stream) and page copying keep the one font all draw with,
// or refuse where they draw with different ones.
TEST_F(PageTreeEnginesTest, FontNameGivenTwice)
{
    const struct {
        const char* name;
        const char* fonts;
        bool refused;
    } cases[] = {
        {"usable font, then null", "/F1 3 0 R /F1 null", true},
        {"null, then usable font", "/F1 null /F1 3 0 R", false},
        {"two fonts", "/F1 3 0 R /F1 << /Type /Font /Subtype /Type1 /BaseFont /Courier >>", true},
    };
    const std::span<const Engine> writers = std::span(kEngines).subspan(3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> objects = TreeObjects(3, "3");
        const std::string from = "/Font << /F1 3 0 R >>";
        objects[3].replace(objects[3].find(from), from.size(),
                           std::string("/Font << ") + c.fonts + " >>");
        std::vector<std::string> refused;
        if (c.refused)
            refused = {"page insertion", "page copying"};
        RunEngines(ClassicPdf(objects, ""), refused, writers);
        // The same with a cross-reference stream (naming no information).
        std::string streams = XrefStreamPdf(objects);
        const std::string info = "/Info 6 0 R";
        streams.replace(streams.find(info), info.size(), info.size(), ' ');
        RunEngines(streams, refused, writers);
    }
}

// Page copying writes the entry of a key given twice that qpdf and MuPDF
// take, the last; among 32 entries or more the reading library may take
// another, so page copying refuses such a dictionary, as the updates do:
// the page's, its resources' and its content stream's.
TEST_F(PageTreeEnginesTest, CopyRefusesKeyTwiceAmongManyEntries)
{
    std::string pad;
    for (int i = 0; i < 40; ++i)
        pad += "/Pad" + std::to_string(i) + " " + std::to_string(i) + " ";
    const std::string resources = "<< /Font << /F1 3 0 R >> >>";
    const struct {
        const char* name;
        std::string entries;    // added to page 1
        std::string resources;  // page 1's resources
        std::string stream;     // added to page 1's content stream dictionary
    } cases[] = {
        {"MediaBox", pad + "/MediaBox [0 0 300 400]", resources, ""},
        {"Contents", pad + "/Contents 7 0 R", resources, ""},
        {"Contents escaped", pad + "/Cont#65nts 7 0 R", resources, ""},
        {"Rotate", "/Rotate 90 " + pad + "/Rotate 0", resources, ""},
        {"Resources", pad + "/Resources << >>", resources, ""},
        {"Properties", "",
         "<< /Font << /F1 3 0 R >> /Properties << >> " + pad + "/Properties << /MC0 << >> >> >>",
         ""},
        {"DecodeParms", "", resources,
         "/DecodeParms << /Predictor 1 >> " + pad + "/DecodeParms null "},
    };
    const std::span<const Engine> copying = std::span(kEngines).subspan(4);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> objects = TreeObjects(3, "3");
        objects[3].replace(objects[3].find(resources), resources.size(), c.resources);
        objects[3].insert(objects[3].size() - 2, c.entries + " ");
        objects[4].insert(2, " " + c.stream);
        RunEngines(ClassicPdf(objects, ""), {"page copying"}, copying);
    }
}

// How the two pages of ObjectStreamObjects name what an object stream holds
// for them: their font, their whole resources or their annotations, at
// another generation than 0.
struct HeldShape {
    const char* name;
    const char* entries;
};

class ObjectStreamObjects : public PageTreeEnginesTest,
                            public ::testing::WithParamInterface<HeldShape> {
public:
    static constexpr char kLink[] = "http://example.com/";

    // Two pages with the entries `entries`; object 8 is an object stream
    // holding their font (9), a resource dictionary naming it (10) and an
    // array of a link annotation (11); the table is a cross-reference stream.
    static std::string Pdf(const std::string& entries)
    {
        const auto page = [&](int contents) {
            return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                std::to_string(contents) + " 0 R " + entries + " >>";
        };
        const auto content = [](const std::string& text) {
            const std::string data = "BT /F1 24 Tf 72 700 Td (" + text + ") Tj ET";
            return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                "\nendstream";
        };
        const std::vector<std::string> held = {
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            "<< /Font << /F1 9 0 R >> >>",
            "[ << /Type /Annot /Subtype /Link /Rect [72 600 200 620] /Border [0 0 1] "
            "/A << /S /URI /URI (" +
                std::string(kLink) + ") >> >> ]",
        };
        std::string head;
        std::string body;
        for (size_t i = 0; i < held.size(); ++i) {
            head += std::to_string(9 + i) + " " + std::to_string(body.size()) + " ";
            body += held[i] + " ";
        }
        return XrefStreamPdf(
            {
                "<< /Type /Catalog /Pages 2 0 R >>",
                "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
                page(4),
                content("Page one"),
                page(7),
                "<< /Title (Old title) >>",
                content("Page two"),
                "<< /Type /ObjStm /N " + std::to_string(held.size()) + " /First " +
                    std::to_string(head.size()) + " /Length " +
                    std::to_string(head.size() + body.size()) + " >>\nstream\n" + head + body +
                    "\nendstream",
            },
            static_cast<int>(held.size()));
    }

    static size_t Links(const fs::path& pdf)
    {
        return CountOf(RunCommand("pdfinfo -url " + Quote(pdf)).output, kLink);
    }
};

// Pages naming their font, resources or annotations, objects of an object
// stream, at generation 1 or 2: readers take them whatever the generation
// and show the text and the links. The update through the reader refuses
// the file, the text level reads no cross-reference stream; the rewrite (an
// insert, an append, a page selection) and page copying take the objects as
// readers do: every page keeps its text and, in the rewrite, which copies
// annotations too, its links.
TEST_P(ObjectStreamObjects, NamedAtAnotherGenerationAreKept)
{
    const std::string bytes = Pdf(GetParam().entries);
    const fs::path pdf = Path("held.pdf");
    WriteBytes(pdf, bytes);
    ASSERT_TRUE(QpdfCheck(pdf));
    const std::string shown = RunCommand("pdftotext " + Quote(pdf) + " -").output;
    ASSERT_NE(shown.find("Page one"), std::string::npos) << shown;
    ASSERT_NE(shown.find("Page two"), std::string::npos) << shown;
    const size_t links = Links(pdf);
    const auto same_links = [links](const Engine& e, const fs::path& result) {
        if (links > 0 && e.run != Copy) {
            EXPECT_EQ(Links(result), links);
        }
    };
    std::vector<Engine> engines(std::begin(kEngines), std::end(kEngines));
    engines.insert(engines.end(), std::begin(kRewriteEngines), std::end(kRewriteEngines));
    RunEngines(bytes, {"application update", "text level", "text-level page append"}, engines,
               same_links);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ObjectStreamObjects,
    ::testing::Values(HeldShape{"FontAtGenerationOne", "/Resources << /Font << /F1 9 1 R >> >>"},
                      HeldShape{"FontAtGenerationTwo", "/Resources << /Font << /F1 9 2 R >> >>"},
                      HeldShape{"ResourcesAtGenerationOne", "/Resources 10 1 R"},
                      HeldShape{"ResourcesAtGenerationTwo", "/Resources 10 2 R"},
                      HeldShape{"AnnotationsAtGenerationOne", "/Resources 10 0 R /Annots 11 1 R"}),
    [](const auto& info) { return std::string(info.param.name); });

// An information object shared with another dictionary (the pages'
// resources, their font dictionary) or holding entries besides the
// information strings, values given by reference: every engine keeps what
// readers showed, the pages' text and the entries alike. An information
// dictionary that is something else too (typed) gives its entries to a new
// one. A dictionary with a token readers pass over where a key stands is
// refused by the text level, which does not read such a dictionary, and kept
// by the others. One holding a value nested deeper than readers read is
// refused by every engine that would write it again. With object streams,
// where a page is inserted through a copy of the file, the copy carries
// every entry too.
TEST_F(PageTreeEnginesTest, InformationSharedOrWithOtherEntriesIsKept)
{
    struct Case {
        const char* name;
        std::string resources;  // of every page
        std::string info;       // object 10, the trailer's /Info
        bool generation_one;
        std::string encryption;  // qpdf options, empty for none
        std::vector<std::string> refused = {};
    };
    // Object 11 is the author's name, 12 the department's.
    const std::string others = "/Title (Old title) /Author 11 0 R /Company (ACME \\(Europe\\)) "
                               "/SourceModified (D:20200102030405) /Trapped /False "
                               "/Department 12 0 R /Kind /Draft";
    const Case cases[] = {
        {"the pages' resources", "10 0 R", "<< /Font << /F1 3 0 R >> >>", false, ""},
        {"their font dictionary", "<< /Font 10 0 R >>", "<< /F1 3 0 R >>", false, ""},
        {"resources of generation 1", "10 1 R", "<< /Font << /F1 3 0 R >> >>", true, ""},
        {"other entries", "<< /Font << /F1 3 0 R >> >>", "<< " + others + " >>", false, ""},
        {"other entries, encrypted", "<< /Font << /F1 3 0 R >> >>", "<< " + others + " >>", false,
         "--allow-weak-crypto --encrypt \"\" o 128 --use-aes=n --"},
        {"a typed dictionary", "<< /Font << /F1 3 0 R >> >>",
         "<< /Type /Metadata /Subtype /Info " + others + " >>", false, ""},
        // The text level keeps entries as they stand, encrypted for their
        // object: it cannot move them into a new one.
        {"a typed dictionary, encrypted",
         "<< /Font << /F1 3 0 R >> >>",
         "<< /Type /Metadata " + others + " >>",
         false,
         "--allow-weak-crypto --encrypt \"\" o 128 --use-aes=n --",
         {"text level", "text-level page append"}},
        {"a token where a key stands",
         "<< /Font << /F1 3 0 R >> >>",
         "<< \xD2Title (Seed) " + others + " >>",
         false,
         "",
         {"text level", "text-level page append"}},
        // Readers stop parsing it at /Deep: they show the entries before it,
        // and would show none once it is written first.
        {"a value nested deeper than readers read",
         "<< /Font << /F1 3 0 R >> >>",
         "<< /Author (Someone) /CreationDate (D:20200102) /Deep " + std::string(600, '[') +
             std::string(600, ']') + " /Producer (Seed) >>",
         false,
         "",
         {"application update", "text level", "text-level page append", "page insertion"}},
    };
    for (const bool streams : {false, true}) {
        for (const Case& c : cases) {
            // qpdf renumbers what it writes, drops a token it cannot read
            // and nests no value that deep.
            if (streams &&
                (c.generation_one || c.info.find('\xD2') != std::string::npos ||
                 c.info.find("/Deep") != std::string::npos))
                continue;
            SCOPED_TRACE(std::string(streams ? "object streams, " : "classic, ") + c.name);
            std::vector<std::string> objects = TreeObjects(3, "3");
            for (std::string& object : objects) {
                const std::string inline_resources = "<< /Font << /F1 3 0 R >> >>";
                if (const size_t at = object.find(inline_resources); at != std::string::npos)
                    object.replace(at, inline_resources.size(), c.resources);
            }
            objects.push_back(c.info);
            objects.push_back("(Someone)");
            objects.push_back("(Finance)");
            std::string bytes = ClassicPdf(objects, "/Info 10 0 R");
            if (c.generation_one)
                reader_test::setGenerationOne(bytes, 10);
            if (!c.encryption.empty() || streams) {
                const fs::path plain = Path("plain.pdf");
                WriteBytes(plain, bytes);
                bytes = ReadBytes(Qpdf(plain, "enc.pdf",
                                       std::string(streams ? "--object-streams=generate "
                                                           : "--object-streams=disable ") +
                                           c.encryption));
            }
            std::vector<std::string> refused = c.refused;
            // The text level reads classic tables only.
            if (streams)
                refused = {"text level", "text-level page append"};
            const bool kept = c.info.find("/Company") != std::string::npos;
            // A copy is a new document of the pages alone.
            RunEngines(
                bytes, refused, kEngines, [&c, kept](const Engine& e, const fs::path& result) {
                    if (e.run == Copy)
                        return;
                    // The mark drawn with a font the update added to the resources.
                    const std::string mark = e.added_pages > 0 ? "INSERTED" : "STAMPED";
                    EXPECT_NE(RunCommand("pdftotext " + Quote(result) + " -").output.find(mark),
                              std::string::npos);
                    // The object keeps its generation, which the pages name.
                    if (c.generation_one) {
                        EXPECT_NE(TrailerText(result).find("/Info 10 1 R"), std::string::npos)
                            << TrailerText(result);
                    }
                    if (!kept)
                        return;
                    const std::string custom =
                        RunCommand("pdfinfo -custom " + Quote(result)).output;
                    EXPECT_EQ(InfoLine(custom, "Author"), "Someone") << custom;
                    EXPECT_EQ(InfoLine(custom, "Company"), "ACME (Europe)") << custom;
                    EXPECT_EQ(InfoLine(custom, "SourceModified"), "D:20200102030405") << custom;
                    EXPECT_EQ(InfoLine(custom, "Department"), "Finance") << custom;
                    const std::string info =
                        RunCommand("qpdf --show-object=" +
                                   std::to_string(TrailerRef(result, "Info")) + " " + Quote(result))
                            .output;
                    EXPECT_NE(info.find("/Trapped /False"), std::string::npos) << info;
                    EXPECT_NE(info.find("/Kind /Draft"), std::string::npos) << info;
                });
        }
    }
}

// Box numbers given one by one by reference (readers resolve each): every
// engine keeps the size they show, for a page's own media box and crop box
// and for a box the page inherits.
TEST_F(PageTreeEnginesTest, BoxNumbersGivenByReference)
{
    struct Case {
        const char* name;
        std::string root;  // in place of the root's box and rotation, when given
        std::string page;
    };
    const std::string numbers = "[9 0 R 10 0 R 11 0 R 12 0 R]";
    const Case cases[] = {
        {"media box", "", "/MediaBox " + numbers},
        {"crop box", "", "/CropBox " + numbers},
        {"inherited", "/MediaBox " + numbers + " /Rotate 90", ""},
    };
    for (const bool streams : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::vector<std::string> objects =
                reader_test::inheritingPageObjects(c.page, {"0", "0", "300", "500"});
            if (!c.root.empty()) {
                const std::string from = "/MediaBox [0 0 842 595] /Rotate 90";
                objects[1].replace(objects[1].find(from), from.size(), c.root);
            }
            RunInheriting(objects, streams, "300 x 500");
        }
    }
}

// Page 1's /Contents names an object the classic table does not give (a
// number beyond it, a free entry, another generation), in the page or in an
// array object: readers showing page 1 rebuild the table, and would then
// miss what an update appends for the other pages. Every engine refuses, the
// text level also when only the other pages are stamped.
TEST_F(PageTreeEnginesTest, ContentsNamingAnObjectTheTableDoesNotGive)
{
    struct Case {
        const char* name;
        std::string contents;
        std::vector<std::string> more;  // objects 10 and on
        bool free_entry;                // object 10 listed as free
    };
    const Case cases[] = {
        {"beyond the table", "[99 0 R 5 0 R]", {}, false},
        {"beyond the table, in an array object", "11 0 R", {"<< >>", "[99 0 R 5 0 R]"}, false},
        {"a free entry", "[10 0 R 5 0 R]", {"<< >>"}, true},
        {"another generation", "[5 0 R 10 1 R]", {"<< >>"}, false},
    };
    const std::vector<std::string> all = {"application update", "text level",
                                          "text-level page append", "page insertion",
                                          "page copying"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> objects = TreeObjects(3, "3");
        objects[3].replace(objects[3].find("/Contents 5 0 R"), 15, "/Contents " + c.contents);
        objects.insert(objects.end(), c.more.begin(), c.more.end());
        std::string bytes = ClassicPdf(objects, "");
        if (c.free_entry) {
            const size_t first = bytes.find('\n', bytes.rfind("\nxref\n") + 6) + 1;
            const size_t entry = first + 10 * 20;
            ASSERT_EQ(bytes.compare(entry + 10, 9, " 00000 n "), 0);
            bytes.replace(entry + 10, 9, " 00000 f ");
        }
        RunEngines(bytes, all);

        // Only pages 2 and 3 stamped at text level.
        const fs::path pdf = Path("in.pdf");
        WriteBytes(pdf, bytes);
        int result = 0;
        PdfwDoc* doc = pdfw_open_existing(pdf.c_str(), &result);
        if (doc != nullptr) {
            const int font = pdfw_findfont(doc, "Helvetica", "host", 0);
            for (const int n : {1, 2}) {
                ASSERT_EQ(pdfw_begin_existing_page(doc, n), 1);
                pdfw_setfont(doc, font, 12);
                pdfw_show_xy(doc, "STAMPED", 72, 72);
                ASSERT_EQ(pdfw_end_existing_page(doc, n), 1);
            }
            result = pdfw_close_and_delete(doc);
        }
        EXPECT_EQ(result, -1);
        EXPECT_EQ(ReadBytes(pdf), bytes);
    }
}

// Files readers read as they stand, each of a shape some writer makes: a
// catalog naming an object the table lists as free and that the file does
// not hold, or numbers beyond /Size (readers read such references as null;
// a page is inserted with a new catalog that writes them so); a table
// whose subsections list only the objects in use (the numbers between them
// free); bytes before the header, with the table's offsets counted from the
// header, in a classic and a linearized file; sections whose /Size is far
// beyond the file's length, listing few entries (sparse numbers; the text
// level reads classic tables only); a crop box reaching past the
// media box, where readers show the part of it inside the media box. Every
// engine that reads the file through the reading library takes it; the text
// level keeps its own rule of a header within the file's first bytes. A
// stamp centred at text level stands at the centre of the box readers show.
TEST_F(PageTreeEnginesTest, FilesReadersReadAsTheyStand)
{
    const std::vector<std::string> objects = TreeObjects(3, "3");
    // The catalog naming object 10 (free, and not in the file) or 40 and 41
    // (beyond /Size): object 10's body is blanked and listed free.
    const auto catalog_naming = [&objects](const std::string& entries) {
        std::vector<std::string> named = objects;
        named[0] = "<< /Type /Catalog /Pages 2 0 R " + entries + " >>";
        named.push_back("null");
        std::string bytes = ClassicPdf(named, "");
        const std::string body = "10 0 obj\nnull\nendobj";
        bytes.replace(bytes.find(body), body.size(), "%" + std::string(body.size() - 1, ' '));
        const size_t first = bytes.find('\n', bytes.rfind("\nxref\n") + 6) + 1;
        bytes.replace(first + 10 * 20, 18, "0000000000 00001 f");
        return bytes;
    };
    // Objects 1 to 9 numbered 1, 2, 3, 7, 8, 9, 20, 21, 22, listed in four
    // subsections with /Size 23.
    const auto gapped = [&objects] {
        const int numbers[] = {1, 2, 3, 7, 8, 9, 20, 21, 22};
        std::string bytes = "%PDF-1.4\n";
        std::vector<size_t> offsets;
        for (size_t i = 0; i < objects.size(); ++i) {
            // References renumbered.
            std::string body;
            const std::regex reference(R"((\d+) 0 R)");
            size_t done = 0;
            for (auto it = std::sregex_iterator(objects[i].begin(), objects[i].end(), reference);
                 it != std::sregex_iterator(); ++it) {
                body += objects[i].substr(done, static_cast<size_t>(it->position(0)) - done);
                body += std::to_string(numbers[std::stoi((*it)[1]) - 1]) + " 0 R";
                done = static_cast<size_t>(it->position(0) + it->length(0));
            }
            body += objects[i].substr(done);
            offsets.push_back(bytes.size());
            bytes += std::to_string(numbers[i]) + " 0 obj\n" + body + "\nendobj\n";
        }
        const size_t table = bytes.size();
        bytes += "xref\n0 1\n0000000000 65535 f \n";
        for (const auto& [first, count] :
             std::vector<std::pair<size_t, size_t>>{{0, 3}, {3, 3}, {6, 3}}) {
            bytes += std::to_string(numbers[first]) + " " + std::to_string(count) + "\n";
            for (size_t i = first; i < first + count; ++i) {
                char line[32];
                std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[i]);
                bytes += line;
            }
        }
        return bytes + "trailer\n<< /Size 23 /Root 1 0 R >>\nstartxref\n" + std::to_string(table) +
            "\n%%EOF\n";
    };
    // Page 1's media box replaced by `page` entries, `root` entries added to
    // the page-tree root.
    const auto boxes = [&objects](const std::string& page, const std::string& root) {
        std::vector<std::string> boxed = objects;
        if (!page.empty())
            boxed[3].replace(boxed[3].find("/MediaBox [0 0 612 792]"), 23, page);
        boxed[1].insert(boxed[1].rfind(">>"), root + " ");
        return ClassicPdf(boxed, "");
    };
    const std::string classic = ClassicPdf(objects, "");
    const fs::path plain = Path("plain.pdf");
    WriteBytes(plain, classic);
    const std::string linearized = ReadBytes(Qpdf(plain, "linear.pdf", "--linearize"));
    const std::vector<std::string> text_level = {"text level", "text-level page append"};
    // A page's content (or the page itself) deleted in one update, its
    // number used again at generation 1 in the next.
    const auto reused = [this](const std::string& bytes, int page, int content, bool whole_page) {
        WriteBytes(Path("reused.pdf"), bytes);
        const auto shown = [this](int num) {
            const std::string text = RunCommand("qpdf --show-object=" + std::to_string(num) + " " +
                                                Quote(Path("reused.pdf")))
                                         .output;
            return text.substr(0, text.find_last_not_of('\n') + 1);
        };
        const std::string page_text = shown(page);
        const std::string old_ref = std::to_string(content) + " 0 R";
        const std::string new_ref = std::to_string(content) + " 1 R";
        const std::string text = "BT /F1 24 Tf 72 700 Td (Page two) Tj ET";
        const std::string stream =
            "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream";
        if (!whole_page) {
            const std::string without =
                std::regex_replace(page_text, std::regex("/Contents " + old_ref), "");
            const std::string with = std::regex_replace(page_text, std::regex(old_ref), new_ref);
            return WithUpdate(WithUpdate(bytes, {{page, 0, without}}, {{content, 1}}),
                              {{page, 0, with}, {content, 1, stream}});
        }
        // The page's number used again: its parent lists it anew.
        const std::string parent_ref =
            std::regex_replace(page_text, std::regex(R"(.*/Parent (\d+) 0 R.*)"), "$1");
        const int parent = std::stoi(parent_ref);
        const std::string parent_text = shown(parent);
        const std::string listed = std::to_string(page) + " 0 R";
        std::string dropped = parent_text;
        dropped.replace(dropped.find(listed), listed.size(), "");
        dropped = std::regex_replace(dropped, std::regex(R"(/Count \d+)"), "/Count 2");
        std::string relisted = parent_text;
        relisted.replace(relisted.find(listed), listed.size(), std::to_string(page) + " 1 R");
        return WithUpdate(WithUpdate(bytes, {{parent, 0, dropped}}, {{page, 1}}),
                          {{parent, 0, relisted}, {page, 1, page_text}});
    };
    // Page one's content gets a second stream in an update.
    const auto appended = [&objects] {
        const std::string text = "BT /F1 24 Tf 72 600 Td (Appended) Tj ET";
        std::string page = objects[3];
        page.replace(page.find("5 0 R"), 5, "[5 0 R 10 0 R]");
        return WithUpdate(ClassicPdf(objects, ""),
                          {{4, 0, page},
                           {10, 0,
                            "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text +
                                "\nendstream"}});
    };
    // The catalog's outlines deleted in an update after the reuse: the
    // table lists object 10 free, its old text still in the file.
    const auto outlines_deleted = [&objects, &reused] {
        std::vector<std::string> outlined = objects;
        outlined[0] = "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R >>";
        outlined.push_back("<< /Type /Outlines /Count 0 >>");
        return WithUpdate(reused(ClassicPdf(outlined, ""), 6, 7, false), {}, {{10, 1}});
    };
    // Page two's object and its content in the linearized file.
    const std::string pages = RunCommand("qpdf --show-pages " + Quote(Path("linear.pdf"))).output;
    std::smatch second;
    ASSERT_TRUE(std::regex_search(pages, second,
                                  std::regex(R"(page 2: (\d+) 0 R\n\s*content:\n\s*(\d+) 0 R)")));
    const int linear_page = std::stoi(second[1]);
    const int linear_content = std::stoi(second[2]);
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> refused;
        // The box readers show of page 1 (llx lly urx ury), where it is not its media box.
        std::optional<std::array<double, 4>> shown = std::nullopt;
    } cases[] = {
        {"catalog naming a free object", catalog_naming("/Outlines 10 0 R"), {}},
        {"catalog naming numbers beyond /Size",
         catalog_naming("/Dangling 40 0 R /More [40 0 R 41 0 R]"),
         {}},
        {"subsections listing the objects in use", gapped(), {}},
        {"14 bytes before the header", std::string(13, 'x') + "\n" + classic, text_level},
        {"600 bytes before the header", std::string(599, 'x') + "\n" + classic, text_level},
        {"14 bytes before a linearized file", std::string(13, 'x') + "\n" + linearized, text_level},
        {"600 bytes before a linearized file", std::string(599, 'x') + "\n" + linearized,
         text_level},
        {"sparse numbers", SparseNumbers(true, 156342), text_level},
        {"sparse numbers, classic tables", SparseNumbers(false, 156342), {}},
        {"sparse numbers up to what any file may claim",
         SparseNumbers(true, kPdfwSparseObjectNumbers), text_level},
        {"sparse numbers up to what any file may claim, classic tables",
         SparseNumbers(false, kPdfwSparseObjectNumbers),
         {}},
        {"a crop box past the media box",
         boxes("/MediaBox [0 0 595.28 841.89] /CropBox [0 0 1687.41 2386.46]", ""),
         {},
         std::array<double, 4>{0, 0, 595.28, 841.89}},
        {"an inherited crop box past the media box's corner",
         boxes("", "/CropBox [300 100 1300 1500]"),
         {},
         std::array<double, 4>{300, 100, 612, 792}},
        {"a content stream's number used again at generation 1", reused(classic, 6, 7, false), {}},
        {"a linearized file, a page's number used again at generation 1",
         reused(linearized, linear_page, linear_content, true),
         {}},
        {"a page's content given a second stream in an update", appended(), {}},
        {"a number used again at generation 1, the catalog naming an object deleted after",
         outlines_deleted(),
         {}},
    };
    std::vector<Engine> engines(std::begin(kEngines), std::end(kEngines));
    engines.insert(engines.end(), std::begin(kRewriteEngines), std::end(kRewriteEngines));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path pdf = Path("shape.pdf");
        WriteBytes(pdf, c.bytes);
        // Sound as it stands: qpdf warns of nothing, the reading library says nothing.
        const auto check = RunCommand("qpdf --check " + Quote(pdf) + " 2>&1");
        ASSERT_EQ(check.status, 0) << check.output;
        ASSERT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
        ASSERT_EQ(RunCommand("pdfinfo " + Quote(pdf) + " 2>&1 >/dev/null").output, "");
        RunEngines(c.bytes, c.refused, engines, [](const Engine& e, const fs::path& result) {
            if (e.run == Copy || e.run == Selection)
                return;
            // What the update appends counts from the header as the file's own offsets do.
            const auto written = RunCommand("qpdf --check " + Quote(result) + " 2>&1");
            EXPECT_EQ(written.output.find("WARNING"), std::string::npos) << written.output;
            const std::string mark = e.added_pages > 0 ? "INSERTED" : "STAMPED";
            EXPECT_NE(RunCommand("pdftotext " + Quote(result) + " -").output.find(mark),
                      std::string::npos);
        });
        if (c.shown)
            ExpectCentredInShownBox(c.bytes, *c.shown);
    }
}

// Tiny files whose sections claim more object numbers than any file may
// claim (the reading library would make a table entry for each), 60,000,000
// or one more than the bound: every engine refuses, the file left as it was.
TEST_F(PageTreeEnginesTest, ObjectNumbersBeyondWhatAnyFileMayClaimAreRefused)
{
    std::vector<Engine> engines(std::begin(kEngines), std::end(kEngines));
    engines.insert(engines.end(), std::begin(kRewriteEngines), std::end(kRewriteEngines));
    for (const bool streams : {true, false}) {
        for (const int size : {60000000, static_cast<int>(kPdfwSparseObjectNumbers) + 1}) {
            SCOPED_TRACE(std::string(streams ? "streams, " : "classic, ") + std::to_string(size));
            const std::string bytes = SparseNumbers(streams, size);
            ASSERT_LT(bytes.size(), 4096u);
            for (const Engine& e : engines) {
                SCOPED_TRACE(e.name);
                const fs::path pdf = Path("in.pdf");
                WriteBytes(pdf, bytes);
                EXPECT_FALSE(e.run(pdf, Path("copy.pdf")));
                EXPECT_EQ(ReadBytes(pdf), bytes);
            }
        }
    }
}

// A page whose crop box and media box share no area: readers differ on what
// they show of it (Poppler nothing, mutool what lies beyond the media box),
// so the text level refuses it, and stamps the file's other pages; with no
// other page stamped the file stays as it was.
TEST_F(PageTreeEnginesTest, CropBoxApartFromTheMediaBoxIsRefusedAtTextLevel)
{
    std::vector<std::string> objects = TreeObjects(2, "2");
    objects[3].insert(objects[3].rfind(">>"), "/CropBox [700 900 900 1100] ");
    const std::string bytes = ClassicPdf(objects, "");
    const fs::path pdf = Path("apart.pdf");
    for (const bool other : {false, true}) {
        SCOPED_TRACE(other ? "page 2 stamped too" : "page 1 alone");
        WriteBytes(pdf, bytes);
        int result = 0;
        PdfwDoc* doc = pdfw_open_existing(pdf.c_str(), &result);
        ASSERT_NE(doc, nullptr);
        const int font = pdfw_findfont(doc, "Helvetica", "host", 0);
        EXPECT_NE(pdfw_begin_existing_page(doc, 0), 1);
        if (other) {
            ASSERT_EQ(pdfw_begin_existing_page(doc, 1), 1);
            pdfw_setfont(doc, font, 12);
            pdfw_show_xy(doc, "STAMPED", 72, 72);
            ASSERT_EQ(pdfw_end_existing_page(doc, 1), 1);
        }
        result = pdfw_close_and_delete(doc);
        if (!other) {
            EXPECT_NE(result, 1);
            EXPECT_EQ(ReadBytes(pdf), bytes);
            continue;
        }
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(QpdfCheck(pdf));
        EXPECT_EQ(ReadBytes(pdf).compare(0, bytes.size(), bytes), 0);
        const std::vector<std::vector<Word>> words = PageWords(pdf);
        ASSERT_EQ(words.size(), 2u);
        EXPECT_EQ(FindWord(words[0], "STAMPED"), nullptr);
        EXPECT_NE(FindWord(words[1], "STAMPED"), nullptr);
    }
}

// --- Page content readers stop drawing part-way ---------------------------------

// A page's own content after its text: sound, or such that readers stop
// drawing it part-way (and with it whatever is drawn after it).
struct ContentShape {
    const char* name;
    const char* content;
    bool stops;
};

// How a file is stamped, and how its page content is stored.
struct StampWay {
    const char* name;
    bool text_level;  // else the application's update, through the reader
    bool flate;
    bool rc4;  // encrypted with RC4 and an empty user password
};

constexpr StampWay kStampWays[] = {
    {"update, plain", false, false, false},       {"update, Flate", false, true, false},
    {"text level, plain", true, false, false},    {"text level, Flate", true, true, false},
    {"text level, Flate, RC4", true, true, true},
};

// What a file holds besides its two pages: catalog entries, entries of the
// first page's resources, and objects 8 and on.
struct FileExtras {
    std::string catalog;
    std::string resources;
    std::vector<std::string> objects;
};

class ContentStopTest : public FilesTest {
public:
    // Two pages: the first shows "Hand made" and then has `content`, the
    // second shows "Page two" and has `fonts_two` among its fonts. A stored
    // way's first page names `filter`.
    fs::path TwoPages(const StampWay& way, const std::string& content,
                      const std::string& filter_entry = "", const std::string& fonts_two = "",
                      const FileExtras& extras = {})
    {
        const auto stream = [&way](const std::string& data, const std::string& stored_filter) {
            std::string body = data;
            std::string filter = stored_filter;
            if (way.flate) {
                uLongf size = compressBound(static_cast<uLong>(data.size()));
                body.assign(size, '\0');
                EXPECT_EQ(compress(reinterpret_cast<Bytef*>(body.data()), &size,
                                   reinterpret_cast<const Bytef*>(data.data()),
                                   static_cast<uLong>(data.size())),
                          Z_OK);
                body.resize(size);
                filter = " /Filter /FlateDecode";
            }
            return "<< /Length " + std::to_string(body.size()) + filter + " >>\nstream\n" + body +
                "\nendstream";
        };
        const auto page = [](const std::string& fonts, const std::string& resources) {
            return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] "
                   "/Resources << /Font << /F1 3 0 R " +
                fonts + ">> " + resources + ">> /Contents ";
        };
        std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R " + extras.catalog + ">>",
            "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            page("", extras.resources) + "5 0 R >>",
            stream(std::string(kPageText) + " " + content, filter_entry),
            page(fonts_two, "") + "7 0 R >>",
            stream("BT /F1 24 Tf 20 200 Td (Page two) Tj ET", "")};
        objects.insert(objects.end(), extras.objects.begin(), extras.objects.end());
        const std::string bytes = ClassicPdf(objects, "");
        const fs::path pdf = Path("in.pdf");
        if (!way.rc4) {
            WriteBytes(pdf, bytes);
            return pdf;
        }
        const fs::path plain = Path("plain.pdf");
        WriteBytes(plain, bytes);
        EXPECT_EQ(
            RunCommand("qpdf --allow-weak-crypto --decode-level=none --encrypt \"\" owner 128 "
                       "--use-aes=n -- " +
                       Quote(plain) + " " + Quote(pdf))
                .status,
            0);
        return pdf;
    }

    // Stamps "STAMPED" on `pages` (1-based) and saves: whether each page
    // took the stamp; `saved` the result of the save or close.
    std::vector<bool> Stamp(const StampWay& way, const fs::path& pdf, const std::vector<int>& pages,
                            int& saved)
    {
        std::vector<bool> took;
        if (!way.text_level) {
            CPdfDocument doc;
            saved = doc.Open(pdf.c_str(), nullptr, nullptr, nullptr, 0);
            if (saved != kPdfDocOk)
                return took;
            for (const int n : pages) {
                CPdfStamp stamp(StampPageConfig{});
                StampTextElement e;
                e.font_name = "Helvetica";
                e.text = "STAMPED";
                e.x = e.y = -9;
                stamp.AddTextElement(e);
                took.push_back(doc.ApplyStamp(&stamp, 1, n) == kPdfDocOk);
            }
            saved = doc.Save();
            return took;
        }
        PdfwDoc* doc = pdfw_open_existing(pdf.c_str(), &saved);
        if (doc == nullptr)
            return took;
        const int font = pdfw_findfont(doc, "Helvetica", "host", 0);
        for (const int n : pages) {
            const bool begun = pdfw_begin_existing_page(doc, n - 1) == 1;
            if (begun) {
                pdfw_setfont(doc, font, 12);
                pdfw_show_xy(doc, "STAMPED", 72, 72);
            }
            took.push_back(begun && pdfw_end_existing_page(doc, n - 1) == 1);
        }
        saved = pdfw_close_and_delete(doc);
        return took;
    }

    // Stamps page content `shape` every way: a page whose content readers
    // stop drawing part-way is refused (the file left as it was when nothing
    // else is stamped) and the other page stamped; a sound one takes the
    // stamp, drawn where it is drawn on the other page.
    // A `filter` entry other than a Flate one goes on stored ways only.
    void StampEveryWay(const ContentShape& shape, const std::string& filter = "")
    {
        for (const StampWay& way : kStampWays) {
            if (way.flate && !filter.empty())
                continue;
            SCOPED_TRACE(way.name);
            const fs::path pdf = TwoPages(way, shape.content, filter);
            const std::string before = ReadBytes(pdf);
            // qpdf warns of the content that stops readers and of an odd
            // filter; the update adds no warning.
            const std::string check = shape.stops || !filter.empty() ? Check(pdf) : "0\n";
            int saved = 0;
            if (shape.stops) {
                EXPECT_EQ(Stamp(way, pdf, {1}, saved), std::vector<bool>{false});
                EXPECT_EQ(ReadBytes(pdf), before);
            }
            EXPECT_EQ(Stamp(way, pdf, {1, 2}, saved), (std::vector<bool>{!shape.stops, true}));
            EXPECT_EQ(saved, 1);
            const std::string after = ReadBytes(pdf);
            EXPECT_GT(after.size(), before.size());
            EXPECT_EQ(after.compare(0, before.size(), before), 0) << "original bytes changed";
            const std::string checked = Check(pdf);
            EXPECT_EQ(checked.substr(0, check.size()), check) << checked;
            if (shape.stops) {
                EXPECT_EQ(checked, check);
            }
            const std::vector<std::vector<Word>> words = PageWords(pdf);
            ASSERT_EQ(words.size(), 2u);
            const std::vector<Word>& first = words[0];
            const std::vector<Word>& second = words[1];
            EXPECT_NE(FindWord(first, "made"), nullptr);
            EXPECT_NE(FindWord(second, "two"), nullptr);
            const Word* shown = FindWord(second, "STAMPED");
            ASSERT_NE(shown, nullptr);
            const Word* own = FindWord(first, "STAMPED");
            ASSERT_EQ(own != nullptr, !shape.stops);
            if (own != nullptr) {
                EXPECT_NEAR(own->x_min, shown->x_min, 1);
                EXPECT_NEAR(own->y_min, shown->y_min, 1);
            }
        }
    }

    static std::string Check(const fs::path& pdf)
    {
        const auto r = qm_test_util::Capture("qpdf --check " + Quote(pdf) + " 2>&1");
        return std::to_string(r.status) + "\n" + r.output;
    }
};

// Sound content, also content whose saves and restores do not pair up or
// that ends in a comment, takes the stamp on every way.
TEST_F(ContentStopTest, SoundContentTakesTheStamp)
{
    const ContentShape shapes[] = {
        {"plain", "", false},
        {"marked text with arrays and dictionaries",
         "/P << /MCID 0 /A [1 (x]) <41>] >> BDC [3 1] 0 d 10 10 50 50 re S "
         "BT /F#31 10 Tf .5 -3. Td (a \\(b\\) (nested) c) Tj [(x) -250 <4142>] TJ ET EMC",
         false},
        {"inline image", "q 20 0 0 20 100 100 cm BI /W 2 /H 2 /BPC 8 /CS /G ID \x01\xff(\x80 EI Q",
         false},
        {"unbalanced saves", "Q q 2 0 0 2 0 0 cm q", false},
        {"scaled, ending in a comment", "0.5 0 0 0.5 0 0 cm % the end", false},
    };
    for (const ContentShape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        StampEveryWay(shape);
    }
}

// Content readers stop drawing part-way is refused on every way.
TEST_F(ContentStopTest, ContentReadersStopDrawingIsRefused)
{
    const ContentShape shapes[] = {
        {"too few operands", "0 0 m 1 l S", true},
        {"mangled font name", "BT F1 24 Tf (x) Tj ET", true},
        {"open string", "BT /F1 12 Tf (unclosed Tj ET", true},
        {"open array", "BT [(a) -5 (b) TJ ET", true},
        {"open dictionary", "/P << /MCID 0 BDC EMC", true},
        {"open inline image", "BI /W 1 /H 1 /BPC 8", true},
    };
    for (const ContentShape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        StampEveryWay(shape);
    }
}

// Page 2's fonts name an object beyond the table: readers rebuild the
// table to show that page, and the rebuilt table does not read an update
// as written (in an encrypted file its new streams no longer decrypt).
// Every way refuses the file and leaves it as it was.
TEST_F(ContentStopTest, FontNamingAnObjectBeyondTheTableIsRefused)
{
    for (const StampWay& way : kStampWays) {
        SCOPED_TRACE(way.name);
        const fs::path pdf = TwoPages(way, "", "", "/R7 3 0 R ");
        std::string bytes = ReadBytes(pdf);
        // The reference made to name a number past the table, in as many bytes.
        static const std::regex font("/R7 ([0-9]+) 0 R ");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(bytes, m, font));
        bytes.replace(static_cast<size_t>(m.position(0)), static_cast<size_t>(m.length(0)),
                      "/R7 " + std::string(static_cast<size_t>(m.length(1)) + 1, '9') + " 0 R");
        WriteBytes(pdf, bytes);
        const std::string shown =
            qm_test_util::Capture("pdftotext " + Quote(pdf) + " - 2>&1 >/dev/null").output;
        ASSERT_NE(shown.find("reconstruct"), std::string::npos) << shown;
        int saved = 0;
        Stamp(way, pdf, {1, 2}, saved);
        EXPECT_NE(saved, 1);
        EXPECT_EQ(ReadBytes(pdf), bytes);
    }
}

// A /Filter that is neither a name nor an array names no filter readers
// know: they read the data as it stands, and so does every way.
TEST_F(ContentStopTest, DataUnderAFilterReadersDoNotKnowIsReadAsItStands)
{
    const ContentShape sound{"sound", "", false};
    const ContentShape stops{"too few operands", "0 0 m 1 l S", true};
    for (const char* filter : {" /Filter (FlateDecode)", " /Filter FlateDecode", " /Filter 1"}) {
        SCOPED_TRACE(filter);
        StampEveryWay(sound, filter);
        StampEveryWay(stops, filter);
    }
}

// Page 1's resources are named at a generation the table does not list
// (readers resolve such a reference to no object), or its fonts are a
// stream (readers take no fonts from it): no stamp goes into that object,
// so a page whose stamp would need it is refused or the file left as it
// was, and as many pages show the stamp as took it. Resources or fonts that
// are a page object take the stamp's font and keep it, or are refused.
TEST_F(ContentStopTest, ResourcesReadersDoNotTakeAreNotMergedInto)
{
    struct Case {
        const char* name;
        std::string resources;
        std::vector<std::string> more;  // objects 8 and on
    };
    const Case cases[] = {
        {"font category", "<< /Font 8 1 R >>", {"<< /F1 3 0 R >>"}},
        {"resource dictionary", "8 1 R", {"<< /Font << /F1 3 0 R >> >>"}},
        {"font category of a resource object", "8 0 R", {"<< /Font 9 4 R >>", "<< /F1 3 0 R >>"}},
        {"procedure sets", "<< /Font << /F1 3 0 R >> /ProcSet 8 2 R >>", {"[/PDF /Text]"}},
        {"fonts in a stream",
         "<< /Font 8 0 R >>",
         {"<< /F1 3 0 R /Length 2 >>\nstream\nxx\nendstream"}},
        {"fonts that are the page itself", "<< /Font 4 0 R >>", {}},
        {"fonts that are the next page", "<< /Font 6 0 R >>", {}},
        {"resources that are the page itself", "4 0 R", {}},
        {"resources that are the next page", "6 0 R", {}},
    };
    const auto stream = [](const std::string& data) {
        return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] /Contents ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            page + "5 0 R /Resources " + c.resources + " >>",
            stream("BT /F1 24 Tf 20 200 Td (Hand made) Tj ET"),
            page + "7 0 R /Resources << /Font << /F1 3 0 R >> >> >>",
            stream("BT /F1 24 Tf 20 200 Td (Page two) Tj ET")};
        objects.insert(objects.end(), c.more.begin(), c.more.end());
        const std::string bytes = ClassicPdf(objects, "");
        const fs::path pdf = Path("in.pdf");
        for (const StampWay& way : kStampWays) {
            if (way.flate)
                continue;
            SCOPED_TRACE(way.name);
            WriteBytes(pdf, bytes);
            int saved = 0;
            const std::vector<bool> took = Stamp(way, pdf, {1, 2}, saved);
            if (saved != 1) {
                EXPECT_EQ(ReadBytes(pdf), bytes);
                continue;
            }
            EXPECT_EQ(Check(pdf).substr(0, 2), "0\n");
            const std::vector<std::vector<Word>> words = PageWords(pdf);
            ASSERT_EQ(words.size(), 2u);
            ASSERT_EQ(took.size(), 2u);
            EXPECT_NE(FindWord(words[1], "two"), nullptr);
            // The text level numbers the pages it can edit (a page without
            // usable resources is none): the stamps are counted.
            const auto shown = std::count_if(words.begin(), words.end(), [](const auto& page) {
                return FindWord(page, "STAMPED") != nullptr;
            });
            EXPECT_EQ(shown, std::count(took.begin(), took.end(), true));
        }
    }
}

// --- What a page's content leaves open ----------------------------------------

// The decoded data of page n's content streams, in order: qpdf's reading,
// written out in its QDF form (decrypted, streams as they decode).
std::vector<std::string> PageStreams(const fs::path& pdf, int n)
{
    const fs::path qdf = pdf.string() + "-qdf";
    RunCommand("qpdf --qdf --object-streams=disable --decrypt " + Quote(pdf) + " " + Quote(qdf));
    const std::string bytes = ReadBytes(qdf);
    const std::string pages = RunCommand("qpdf --show-pages " + Quote(qdf)).output;
    const std::size_t from = pages.find("page " + std::to_string(n) + ":");
    const std::size_t to = pages.find("page " + std::to_string(n + 1) + ":");
    const std::size_t listed = pages.find("content:", from);
    std::vector<std::string> streams;
    if (from == std::string::npos || listed == std::string::npos || listed > to)
        return streams;
    const std::string refs = pages.substr(listed, to == std::string::npos ? to : to - listed);
    static const std::regex content(R"((\d+) (\d+) R)");
    for (auto it = std::sregex_iterator(refs.begin(), refs.end(), content);
         it != std::sregex_iterator(); ++it) {
        const std::size_t object = bytes.find("\n" + (*it)[1].str() + " 0 obj\n");
        const std::size_t data = bytes.find("stream\n", object);
        const std::size_t end = bytes.find("endstream", data);
        if (object == std::string::npos || data == std::string::npos || end == std::string::npos)
            return {};
        streams.push_back(bytes.substr(data + 7, end - data - 7));
    }
    return streams;
}

// Whether the "q" and "Q" and the marked-content operators of `content`
// nest (each closing what was opened last) and close all they open. Its
// strings hold no such word alone and no parenthesis; inline image data,
// from "ID" to the first word ending in "EI" with more before it, is passed
// over.
bool NestsAndCloses(const std::string& content)
{
    std::vector<bool> open;  // true: marked content
    std::istringstream in(content);
    bool data = false;
    for (std::string word; in >> word;) {
        if (data) {
            data = word.size() <= 2 || word.compare(word.size() - 2, 2, "EI") != 0;
        } else if (word == "ID") {
            data = true;
        } else if (word == "q" || word == "BMC" || word == "BDC") {
            open.push_back(word != "q");
        } else if (word == "Q" || word == "EMC") {
            if (open.empty() || open.back() != (word == "EMC"))
                return false;
            open.pop_back();
        }
    }
    return open.empty();
}

// Page 1 with `content` stamped every way: it shows the stamp at the place
// it has on page 2, drawn (its rendering changed where the word stands),
// after content that nests and closes everything the page opened.
void ExpectStampOutsideThePage(ContentStopTest& t, const std::string& content,
                               const FileExtras& extras = {})
{
    // Page 1 unstamped looks the same every way.
    GreyPage unstamped;
    for (const StampWay& way : kStampWays) {
        SCOPED_TRACE(way.name);
        const fs::path pdf = t.TwoPages(way, content, "", "", extras);
        const std::string before = ReadBytes(pdf);
        if (unstamped.pixels.empty())
            unstamped = RenderGrey(pdf, 1);
        int saved = 0;
        EXPECT_EQ(t.Stamp(way, pdf, {1, 2}, saved), (std::vector<bool>{true, true}));
        EXPECT_EQ(saved, 1);
        const std::string after = ReadBytes(pdf);
        EXPECT_EQ(after.compare(0, before.size(), before), 0) << "original bytes changed";
        EXPECT_EQ(ContentStopTest::Check(pdf).substr(0, 2), "0\n");
        const std::vector<std::vector<Word>> words = PageWords(pdf);
        ASSERT_EQ(words.size(), 2u);
        EXPECT_NE(FindWord(words[0], "made"), nullptr);
        const Word* reference = FindWord(words[1], "STAMPED");
        ASSERT_NE(reference, nullptr);
        const Word* own = FindWord(words[0], "STAMPED");
        ASSERT_NE(own, nullptr) << "no stamp shown on page 1";
        EXPECT_NEAR(own->x_min, reference->x_min, 1);
        EXPECT_NEAR(own->y_min, reference->y_min, 1);
        EXPECT_GT(InkChangedWithin(unstamped, RenderGrey(pdf, 1), *own), 0u)
            << "the stamp is not drawn on page 1";
        // What stands before the stamp's stream closes all the page opened.
        const std::vector<std::string> streams = PageStreams(pdf, 1);
        std::string preceding;
        bool found = false;
        for (const std::string& data : streams) {
            if (data.find("STAMPED") != std::string::npos) {
                found = true;
                break;
            }
            preceding += data + "\n";
        }
        ASSERT_TRUE(found) << streams.size() << " streams";
        EXPECT_TRUE(NestsAndCloses(preceding)) << preceding;
    }
}

// Page content that leaves something open after which the stamp went
// astray, and what the file holds besides.
struct LeftOpenCase {
    const char* name;
    std::string content;
    int group = 0;  // an optional-content group /L1 of page 1: 0 none, 1 off, 2 on
    // Entries of page 1's resources and objects after the group's (8 and on
    // without one).
    FileExtras extras = {};
};

void PrintTo(const LeftOpenCase& c, std::ostream* os) { *os << c.name; }

class LeftOpenTest : public ContentStopTest, public ::testing::WithParamInterface<LeftOpenCase> { };

TEST_P(LeftOpenTest, StampStandsOutsideIt)
{
    const std::string properties = "/Properties << /L1 8 0 R >> ";
    FileExtras extras = GetParam().extras;
    if (GetParam().group != 0) {
        extras.catalog = GetParam().group == 1
            ? "/OCProperties << /OCGs [8 0 R] /D << /OFF [8 0 R] >> >> "
            : "/OCProperties << /OCGs [8 0 R] /D << /ON [8 0 R] >> >> ";
        extras.resources = properties + extras.resources;
        extras.objects.insert(extras.objects.begin(), "<< /Type /OCG /Name (Layer) >>");
    }
    ExpectStampOutsideThePage(*this, GetParam().content, extras);
}

const std::string kSquare = "0 0 1 rg 100 300 50 50 re f";

// The page's content ends inside marked content: an optional-content group
// that is off, or one that is on, or a span; nested in a "q" level it
// leaves open or holding one. The stamp stands outside all of it, so that
// it neither vanishes with the group nor goes with it.
INSTANTIATE_TEST_SUITE_P(
    MarkedContent, LeftOpenTest,
    ::testing::Values(
        LeftOpenCase{"GroupOffInASave", "q /OC /L1 BDC " + kSquare, 1},
        LeftOpenCase{"GroupOffAroundASave", "/OC /L1 BDC q " + kSquare, 1},
        LeftOpenCase{"GroupOffTwiceInTurn", "q /OC /L1 BDC q /OC /L1 BDC " + kSquare, 1},
        LeftOpenCase{"GroupOnAroundASave", "/OC /L1 BDC q " + kSquare, 2},
        LeftOpenCase{"SpanAroundASave", "/Span << /ActualText (x) >> BDC q " + kSquare, 1}),
    [](const auto& info) { return std::string(info.param.name); });

std::string FlateOf(const std::string& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    if (compress(reinterpret_cast<Bytef*>(out.data()), &size,
                 reinterpret_cast<const Bytef*>(data.data()),
                 static_cast<uLong>(data.size())) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

const std::string kImage = "q 40 0 0 40 100 100 cm BI /W 2 /H 1 /CS /G /BPC 8 ";

// Inline image data that runs straight into its "EI" (the data of a
// filter that ends it, or the bytes its dictionary gives, holding "EI"
// or not): the "Q" after it is the page's own, and the stamp after the
// page is drawn.
INSTANTIATE_TEST_SUITE_P(
    InlineImages, LeftOpenTest,
    ::testing::Values(LeftOpenCase{"ASCIIHex", kImage + "/F /AHx ID 00ff00ff>EI Q"},
                      LeftOpenCase{"ASCII85HoldingEI", kImage + "/F /A85 ID )EI~>EI Q"},
                      LeftOpenCase{"ASCII85AndFlate",
                                   kImage + "/F [/A85 /Fl] ID Gar:=%fcV2!<<~>EI Q"},
                      LeftOpenCase{"BinaryHoldingEI", kImage + "ID EIEI Q"},
                      LeftOpenCase{"Flate", kImage + "/F /Fl ID " + FlateOf("\x80\x40") + "EI Q"}),
    [](const auto& info) { return std::string(info.param.name); });

const std::string kNamedImage = "q 40 0 0 40 100 100 cm BI /H 1 /BPC 8 /CS /Cs1 ";

// Inline images whose colour space is a name of the page's resources, their
// data holding " EI " and an operator: the data the colour space gives is
// read through, so that neither a "q" nor an "EMC" in it counts, and the
// stamp is drawn outside the group the page leaves open.
INSTANTIATE_TEST_SUITE_P(
    NamedColourSpaces, LeftOpenTest,
    ::testing::Values(
        LeftOpenCase{"Directly", kNamedImage + "/W 4 ID a EI q bbbbbEI Q", 0,
                     FileExtras{"", "/ColorSpace << /Cs1 /DeviceRGB >> ", {}}},
        LeftOpenCase{
            "ByReferenceInAGroup",
            "/OC /L1 BDC " + kNamedImage + "/W 4 ID a EI EMC bbbEI Q " + kSquare, 1,
            FileExtras{"",
                       "/ColorSpace << /Cs1 9 0 R >> ",
                       {"[/ICCBased 10 0 R]", "<< /N 3 /Length 4 >>\nstream\nxxxx\nendstream"}}},
        LeftOpenCase{
            "Indexed", kNamedImage + "/W 8 ID a EI q bEI Q", 0,
            FileExtras{"", "/ColorSpace << /Cs1 [/Indexed /DeviceRGB 1 <ff000000ff00>] >> ", {}}},
        LeftOpenCase{"CalRGBInAGroup",
                     "/OC /L1 BDC " + kNamedImage + "/W 4 ID a EI EMC bbbEI Q " + kSquare, 1,
                     FileExtras{"",
                                "/ColorSpace 9 0 R ",
                                {"<< /Cs1 [/CalRGB << /WhitePoint [0.9505 1 1.089] >>] >>"}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// XMP metadata of an update: the packet edit, read back with a test-only
// reader, and whole updates of files the interpreter wrote, read back with
// exiftool and qpdf.
#include "pdfw/update/update_xmp.h"

#include <gtest/gtest.h>

#include <regex>

#include "pdfw/pdfw.h"
#include "tests/pdfw/pdfw_test_util.h"
#include "tests/pdfw/xmp_reader.h"

namespace {

using namespace pdfw_test;
using xmp_test::kDc;
using xmp_test::kPdf;
using xmp_test::kRdf;
using xmp_test::kXmp;
using xmp_test::kXmpMM;
using xmp_test::Packet;

// The date every edit is asked to write. ModifyDate and MetadataDate are compared against it
// character for character.
constexpr const char* kDate = "2026-12-14T10:30:00+01:00";

// What the interpreter writes (attribute and element forms, one
// description per namespace, a filter instruction, padding).
const std::string kInterpreterPacket =
    "<?xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
    "<?adobe-xap-filters esc=\"CRLF\"?>\n"
    "<x:xmpmeta xmlns:x='adobe:ns:meta/' x:xmptk='XMP toolkit 2.9.1-13, framework 1.6'>\n"
    "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' "
    "xmlns:iX='http://ns.adobe.com/iX/1.0/'>\n"
    "<rdf:Description rdf:about=\"\" xmlns:pdf='http://ns.adobe.com/pdf/1.3/' pdf:Producer='GPL "
    "Ghostscript'/>\n"
    "<rdf:Description rdf:about=\"\" xmlns:xmp='http://ns.adobe.com/xap/1.0/'>"
    "<xmp:ModifyDate>2026-12-14T10:00:00Z</xmp:ModifyDate>\n"
    "<xmp:CreateDate>2026-12-14T10:00:00Z</xmp:CreateDate>\n"
    "<xmp:CreatorTool>UnknownApplication</xmp:CreatorTool></rdf:Description>\n"
    "<rdf:Description rdf:about=\"\" xmlns:xapMM='http://ns.adobe.com/xap/1.0/mm/' "
    "xapMM:DocumentID='uuid:acad8cc8'/>\n"
    "<rdf:Description rdf:about=\"\" xmlns:dc='http://purl.org/dc/elements/1.1/' "
    "dc:format='application/pdf'>"
    "<dc:title><rdf:Alt><rdf:li "
    "xml:lang='x-default'>Untitled</rdf:li></rdf:Alt></dc:title></rdf:Description>\n"
    "</rdf:RDF>\n"
    "</x:xmpmeta>\n" +
    std::string(200, ' ') + "\n<?xpacket end='w'?>";

std::span<const uint8_t> bytes(const std::string& s)
{
    // Views the string's bytes without copying. Each caller passes a string that outlives the edit
    // call, so the span never dangles.
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

PdfwXmpTexts all_texts()
{
    // The order matches kMirrors and the keys in update(): Title, Author, Subject, Keywords,
    // Creator, Producer. The title mixes non-ASCII text with <, & and quotes, so a matching
    // read-back shows the edit escapes markup.
    return {std::string("标题 <Title> & \"more\""),
            std::string("作者 Author"),
            std::string("Subject é"),
            std::string("k1, k2"),
            std::string("Creator app"),
            std::string("Producer lib")};
}

struct Mirror {
    const char* ns;
    const char* name;
};
// Maps each text slot to the XMP property that mirrors it: Title to dc:title, Author to
// dc:creator, Subject to dc:description, Keywords and Producer to pdf, Creator to xmp:CreatorTool.
constexpr Mirror kMirrors[6] = {{kDc, "title"},     {kDc, "creator"},      {kDc, "description"},
                                {kPdf, "Keywords"}, {kXmp, "CreatorTool"}, {kPdf, "Producer"}};

void expect_mirrors(const Packet& p, const PdfwXmpTexts& texts)
{
    for (size_t i = 0; i < 6; ++i) {
        // Empty slots are skipped because an absent text leaves its property as it was instead of
        // clearing it.
        if (!texts[i])
            continue;
        // Value is empty when a property has zero or several values, so this also catches an edit
        // that added a second copy instead of replacing the first.
        EXPECT_EQ(p.Value(kMirrors[i].ns, kMirrors[i].name), texts[i]) << kMirrors[i].name;
    }
}

TEST(XmpEdit, InterpreterPacketTakesTheTextsAndKeepsTheRest)
{
    const PdfwXmpTexts texts = all_texts();
    // readable says the packet parsed; changed says the result differs from the input. Both must
    // hold before the output is inspected.
    const PdfwXmpEdit e = pdfw_xmp_edit(bytes(kInterpreterPacket), texts, kDate);
    ASSERT_TRUE(e.readable);
    ASSERT_TRUE(e.changed);
    const Packet p(e.packet);
    ASSERT_TRUE(p.WellFormed()) << e.packet;
    expect_mirrors(p, texts);
    // The given date replaces ModifyDate and is also written as MetadataDate, while CreateDate
    // below must keep its old value.
    EXPECT_EQ(p.Value(kXmp, "ModifyDate"), kDate);
    EXPECT_EQ(p.Value(kXmp, "MetadataDate"), kDate);
    // Everything else as it was.
    EXPECT_EQ(p.Value(kXmp, "CreateDate"), "2026-12-14T10:00:00Z");
    EXPECT_EQ(p.Value(kXmpMM, "DocumentID"), "uuid:acad8cc8");
    EXPECT_EQ(p.Value(kDc, "format"), "application/pdf");
    // The toolkit attribute survives but comes back in double quotes where the input used single
    // ones, so the search uses the new quoting.
    EXPECT_NE(e.packet.find("x:xmptk=\"XMP toolkit 2.9.1-13, framework 1.6\""), std::string::npos);
    // Instructions lists only document-level processing instructions. The two xpacket wrappers and
    // the filter instruction must therefore all stay outside x:xmpmeta, in their original order.
    EXPECT_EQ(
        p.Instructions(),
        (std::vector<std::string>{"xpacket begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'",
                                  "adobe-xap-filters esc=\"CRLF\"", "xpacket end='w'"}));
    // rfind(..., 0) matches only at offset 0, which forbids an XML declaration or any other byte
    // ahead of the opening instruction.
    EXPECT_EQ(e.packet.rfind("<?xpacket begin=", 0), 0u) << "no declaration before the packet";
    // The namespaces keep their prefixes; none is declared twice.
    EXPECT_EQ(count_of(e.packet, "xmlns:pdf="), 1u) << e.packet;
    EXPECT_EQ(count_of(e.packet, "xmlns:xmp="), 1u);
    EXPECT_EQ(count_of(e.packet, "xmlns:dc="), 1u);
}

TEST(XmpEdit, SameTextsAgainChangeNothing)
{
    const PdfwXmpEdit first = pdfw_xmp_edit(bytes(kInterpreterPacket), all_texts(), kDate);
    ASSERT_TRUE(first.changed);
    // The second edit gets a different date yet must report no change. An edit whose only
    // difference would be the dates is not counted as a change.
    const PdfwXmpEdit again =
        pdfw_xmp_edit(bytes(first.packet), all_texts(), "2030-01-01T00:00:00+00:00");
    EXPECT_TRUE(again.readable);
    EXPECT_FALSE(again.changed);

    // Only the three properties the interpreter packet already holds are given, with its exact
    // values. The other slots stay empty and are left alone, so nothing differs.
    PdfwXmpTexts as_written{};
    as_written[0] = "Untitled";
    as_written[5] = "GPL Ghostscript";
    as_written[4] = "UnknownApplication";
    const PdfwXmpEdit same = pdfw_xmp_edit(bytes(kInterpreterPacket), as_written, kDate);
    EXPECT_TRUE(same.readable);
    EXPECT_FALSE(same.changed);
}

TEST(XmpEdit, AbsentTextsLeaveTheirProperties)
{
    // Only slot 0 is set. creator and Keywords were absent from the packet and must stay absent
    // rather than be written empty.
    PdfwXmpTexts texts{};
    texts[0] = "Only the title";
    const PdfwXmpEdit e = pdfw_xmp_edit(bytes(kInterpreterPacket), texts, kDate);
    ASSERT_TRUE(e.changed);
    const Packet p(e.packet);
    EXPECT_EQ(p.Value(kDc, "title"), "Only the title");
    EXPECT_EQ(p.Value(kPdf, "Producer"), "GPL Ghostscript");
    EXPECT_EQ(p.Value(kXmp, "CreatorTool"), "UnknownApplication");
    EXPECT_TRUE(p.Values(kDc, "creator").empty());
    EXPECT_TRUE(p.Values(kPdf, "Keywords").empty());
}

// Packets of other writers: other prefixes, properties in several places,
// no x:xmpmeta, prefixes taken by other namespaces.
struct PacketCase {
    // Also used as the instantiated test's name, so it must hold only letters, digits and
    // underscores.
    const char* name;
    std::string packet;
    std::vector<std::pair<std::string, std::string>> prefixes;  // prefix, URI afterwards
};

// Every packet in this suite carries o:kept in urn:other, a property with no mirror that each edit
// must keep.
class XmpEditPackets : public ::testing::TestWithParam<PacketCase> { };

TEST_P(XmpEditPackets, EveryMirroredPropertyHoldsOneNewValue)
{
    const PacketCase& c = GetParam();
    const PdfwXmpTexts texts = all_texts();
    const PdfwXmpEdit e = pdfw_xmp_edit(bytes(c.packet), texts, kDate);
    ASSERT_TRUE(e.readable);
    // Each packet lacks at least one given text or holds a different value, so the edit must
    // change it.
    ASSERT_TRUE(e.changed);
    const Packet p(e.packet);
    ASSERT_TRUE(p.WellFormed()) << e.packet;
    expect_mirrors(p, texts);
    EXPECT_EQ(p.Value(kXmp, "ModifyDate"), kDate) << e.packet;
    EXPECT_EQ(p.Value("urn:other", "kept"), "yes") << e.packet;
    // Prefixes the packet bound to other namespaces, or the old xap prefix, must still map to the
    // same URI afterwards. The edit must therefore put its own properties under other prefixes
    // rather than rebind these.
    for (const auto& [prefix, uri] : c.prefixes)
        EXPECT_EQ(p.PrefixUri(prefix.c_str()), uri) << prefix;
    // A second edit with the same texts must find nothing to change, which also shows the first
    // left exactly one value per property.
    EXPECT_FALSE(pdfw_xmp_edit(bytes(e.packet), texts, kDate).changed);
}

const std::string kRdfOpen = "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>";

// OldPrefixAndDuplicates holds CreatorTool both as an attribute and as an element, and dc:title
// twice, yet each must end with one value. The last argument names each instantiation after
// PacketCase::name.
INSTANTIATE_TEST_SUITE_P(
    Writers, XmpEditPackets,
    ::testing::Values(
        PacketCase{
            "OldPrefixAndDuplicates",
            "<x:xmpmeta xmlns:x='adobe:ns:meta/'>" + kRdfOpen +
                "<rdf:Description rdf:about='' xmlns:xap='http://ns.adobe.com/xap/1.0/' "
                "xmlns:o='urn:other' o:kept='yes' xap:CreatorTool='one'/>"
                "<rdf:Description rdf:about='' xmlns:xap='http://ns.adobe.com/xap/1.0/' "
                "xmlns:dc='http://purl.org/dc/elements/1.1/'><xap:CreatorTool>two</xap:CreatorTool>"
                "<dc:title><rdf:Alt><rdf:li xml:lang='de'>Titel</rdf:li><rdf:li "
                "xml:lang='x-default'>T"
                "</rdf:li></rdf:Alt></dc:title><dc:title><rdf:Alt><rdf:li "
                "xml:lang='x-default'>Again"
                "</rdf:li></rdf:Alt></dc:title>"
                "<dc:creator><rdf:Seq><rdf:li>A</rdf:li><rdf:li>B</rdf:li></rdf:Seq></dc:creator>"
                "</rdf:Description></rdf:RDF></x:xmpmeta>",
            {{"xap", kXmp}}},
        PacketCase{
            "BareRdfWithoutDescriptions",
            "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' xmlns:o='urn:other'>"
            "<rdf:Description rdf:about='' o:kept='yes'/></rdf:RDF>",
            {}},
        PacketCase{
            "PrefixesTakenByOtherNamespaces",
            "<x:xmpmeta xmlns:x='adobe:ns:meta/' xmlns:pdf='urn:not-pdf' xmlns:dc='urn:not-dc'>" +
                kRdfOpen +
                "<rdf:Description rdf:about='' xmlns:o='urn:other' o:kept='yes' "
                "pdf:Producer='not the producer'/></rdf:RDF></x:xmpmeta>",
            {{"pdf", "urn:not-pdf"}, {"dc", "urn:not-dc"}}},
        PacketCase{"PropertyDeclaringItsOwnNamespace",
                   kRdfOpen +
                       "<rdf:Description rdf:about='' xmlns:o='urn:other' o:kept='yes'>"
                       "<pdf:Producer xmlns:pdf='http://ns.adobe.com/pdf/1.3/'>old</pdf:Producer>"
                       "</rdf:Description></rdf:RDF>",
                   {}},
        PacketCase{"Utf16Packet",
                   [] {
                       const std::string ascii =
                           "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' "
                           "xmlns:o='urn:other'><rdf:Description o:kept='yes'/></rdf:RDF>";
                       // Starts with the bytes FE FF, then writes each ASCII character as a zero
                       // byte followed by the character, one big-endian UTF-16 unit each.
                       std::string wide = "\xFE\xFF";
                       for (char ch : ascii) {
                           wide += '\0';
                           wide += ch;
                       }
                       return wide;
                   }(),
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XmpEdit, UnreadablePacketsAreRefused)
{
    // Each must be refused: empty input, non-XML, an unclosed element, no rdf:RDF, an undeclared
    // prefix, and document types that declare entities.
    const std::string cases[] = {
        "",
        "not xml at all",
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='" + std::string(kRdf) +
            "'>",                                 // not closed
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>",  // no rdf:RDF
        // A prefix without its namespace.
        "<rdf:RDF xmlns:rdf='" + std::string(kRdf) + "'><rdf:Description dc:format='x'/></rdf:RDF>",
        // A document type with entities: refused, never expanded.
        "<!DOCTYPE r [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>]>"
        "<rdf:RDF xmlns:rdf='" +
            std::string(kRdf) + "'><rdf:Description>&b;</rdf:Description></rdf:RDF>",
        // An external entity is never fetched.
        "<!DOCTYPE r [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><rdf:RDF xmlns:rdf='" +
            std::string(kRdf) + "'><rdf:Description>&e;</rdf:Description></rdf:RDF>",
    };
    for (const std::string& packet : cases) {
        const PdfwXmpEdit e = pdfw_xmp_edit(bytes(packet), all_texts(), kDate);
        EXPECT_FALSE(e.readable) << packet;
        // On refusal the packet is empty, so nothing from a packet that could not be parsed can be
        // written back.
        EXPECT_TRUE(e.packet.empty());
    }
}

TEST(XmpEdit, NewPacketHoldsTheTextsAndDates)
{
    PdfwXmpTexts texts = all_texts();
    // Keywords is emptied to show that a new packet leaves out any property whose text is absent.
    texts[3].reset();
    const std::string packet = pdfw_xmp_new_packet(texts, kDate);
    const Packet p(packet);
    ASSERT_TRUE(p.WellFormed()) << packet;
    expect_mirrors(p, texts);
    EXPECT_TRUE(p.Values(kPdf, "Keywords").empty());
    EXPECT_EQ(p.Value(kXmp, "MetadataDate"), kDate);
    // The packet opens with an xpacket begin instruction and closes with end="w", in double
    // quotes.
    EXPECT_EQ(p.Instructions().front().rfind("xpacket begin=", 0), 0u);
    EXPECT_EQ(p.Instructions().back(), "xpacket end=\"w\"");
}

TEST(XmpEdit, DateIsLocalTimeWithItsOffset)
{
    // The pattern fixes only the shape, because the machine's zone is unknown. The exact text is
    // checked below once TZ is forced to UTC, where the offset must read +00:00.
    EXPECT_TRUE(std::regex_match(pdfw_xmp_date_text(1800000000),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
        << pdfw_xmp_date_text(1800000000);
    // Setting TZ takes effect only after tzset reloads it. It is unset again afterwards, so later
    // tests run without this override.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(pdfw_xmp_date_text(1800000000), "2027-01-15T08:00:00+00:00");
    unsetenv("TZ");
    tzset();
}

// Whole updates of files the interpreter wrote.
class XmpUpdate : public ::testing::Test {
protected:
    // A one-page file; `options` go to the interpreter (encryption, -dOmitXMP).
    std::string interpreter_file(const std::string& options = {})
    {
        // The page sets a font and shows one word. -dSAFER limits what the interpreter may touch,
        // and `options` is pasted in unquoted so several flags can be passed.
        const std::string ps = scratch_.file("in.ps");
        write_file(
            ps,
            "%!PS\n/Helvetica findfont 20 scalefont setfont 72 700 moveto (Hello) show showpage\n");
        const std::string pdf = scratch_.file("out.pdf");
        EXPECT_EQ(run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite " + options +
                      " -sOutputFile=" + quote(pdf) + " " + quote(ps)),
                  0);
        return pdf;
    }

    // Opens, sets the six texts as information and XMP, closes.
    int update(const std::string& pdf, const PdfwXmpTexts& texts, const char* password = nullptr)
    {
        int result = 0;
        // Opens the file for an update in place. If opening fails, its result code is returned
        // instead of the close status.
        PdfwDoc* doc = pdfw_update_open_file(pdf.c_str(), nullptr, password, nullptr, &result);
        if (doc == nullptr)
            return result;
        // Each given text is set twice: as an information dictionary entry and as one field of the
        // PdfwXmpInfo handed to the update. Empty slots stay zeroed in `given`.
        const char* keys[] = {"Title", "Author", "Subject", "Keywords", "Creator", "Producer"};
        PdfwXmpText given[6] = {};
        for (size_t i = 0; i < 6; ++i) {
            if (!texts[i])
                continue;
            EXPECT_EQ(pdfw_set_info(doc, keys[i], texts[i]->data(), texts[i]->size()), 1);
            given[i] = PdfwXmpText{texts[i]->data(), texts[i]->size()};
        }
        const PdfwXmpInfo info{given[0], given[1], given[2], given[3], given[4], given[5]};
        EXPECT_EQ(pdfw_update_set_xmp_info(doc, &info), 1);
        // Returns the close status, for example PDFW_UPDATE_OK once an update has been appended.
        return pdfw_update_close(doc, nullptr);
    }

    // The metadata packet as exiftool reads it through the catalog.
    std::string packet_of(const std::string& pdf, const std::string& password = {})
    {
        // -b -XMP prints the packet's raw bytes. The password option is added only when one is
        // given.
        const std::string pw = password.empty() ? "" : " -password " + quote(password);
        return capture("exiftool -b -XMP" + pw + " " + quote(pdf)).output;
    }

    ScratchDir scratch_;
};

TEST_F(XmpUpdate, PlainAndEncryptedFilesGetANewPacket)
{
    // For the "aes" row, qpdf re-encrypts the interpreter's plain output with 128-bit AES, user
    // password u and owner password o.
    const struct {
        const char* name;
        std::string options;  // interpreter
        std::string aes;      // qpdf re-encryption with AES, user password
    } cases[] = {
        {"plain", "", ""},
        // The interpreter leaves the packet of an encrypted file in the clear.
        {"rc4",
         "-sOwnerPassword=o -sUserPassword=u -dEncryptionR=3 -dKeyLength=128 -dPermissions=-4", ""},
        {"aes", "", "u"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string pdf = interpreter_file(c.options);
        // Only the rc4 row passes interpreter options, and those set the user password to u.
        std::string password = c.options.empty() ? "" : "u";
        if (!c.aes.empty()) {
            const std::string aes = scratch_.file("aes.pdf");
            ASSERT_EQ(run("qpdf --encrypt " + c.aes + " o 128 --use-aes=y -- " + quote(pdf) + " " +
                          quote(aes)),
                      0);
            pdf = aes;
            password = c.aes;
        }
        // Kept so the check below can show the update only appends: the file grows and its old
        // bytes stay as they were.
        const std::string before = read_file(pdf);
        const PdfwXmpTexts texts = all_texts();
        ASSERT_EQ(update(pdf, texts, password.empty() ? nullptr : password.c_str()),
                  PDFW_UPDATE_OK);

        const std::string after = read_file(pdf);
        ASSERT_GT(after.size(), before.size());
        EXPECT_EQ(after.compare(0, before.size(), before), 0);
        std::string check;
        // qpdf --check must accept the updated file, which needs the password when the file is
        // encrypted.
        EXPECT_EQ(run("qpdf --check" +
                          (password.empty() ? std::string() : " --password=" + password) + " " +
                          quote(pdf),
                      &check),
                  0)
            << check;
        const Packet p(packet_of(pdf, password));
        ASSERT_TRUE(p.WellFormed());
        expect_mirrors(p, texts);
        // Properties that are not mirrored, such as dc:format and DocumentID, keep exactly one
        // value each.
        EXPECT_EQ(p.Values(kDc, "format"), std::vector<std::string>{"application/pdf"});
        EXPECT_EQ(p.Values(kXmpMM, "DocumentID").size(), 1u);
        // exiftool reads the same values from the file.
        const std::string tags =
            capture("exiftool -s3 -XMP-dc:Title -XMP-pdf:Producer" +
                    (password.empty() ? std::string() : " -password " + password) + " " +
                    quote(pdf))
                .output;
        // -s3 prints bare values one per line in the order the tags were asked for: title, then
        // producer.
        EXPECT_EQ(tags, *texts[0] + "\n" + *texts[5] + "\n");
        // In an encrypted file the new packet is encrypted too.
        EXPECT_EQ(after.substr(before.size()).find("xpacket") == std::string::npos,
                  !password.empty());
    }
}

TEST_F(XmpUpdate, FileWithoutMetadataGetsNone)
{
    // -dOmitXMP makes the interpreter write no Metadata entry. The update must then create neither
    // that entry nor any XML stream.
    const std::string pdf = interpreter_file("-dOmitXMP");
    ASSERT_EQ(read_file(pdf).find("/Metadata"), std::string::npos);
    ASSERT_EQ(update(pdf, all_texts()), PDFW_UPDATE_OK);
    std::string check;
    EXPECT_EQ(run("qpdf --check " + quote(pdf), &check), 0) << check;
    EXPECT_EQ(read_file(pdf).find("/Metadata"), std::string::npos);
    EXPECT_EQ(read_file(pdf).find("/Subtype /XML"), std::string::npos);
}

TEST_F(XmpUpdate, UnchangedTextsWriteNothing)
{
    const std::string pdf = interpreter_file();
    const std::string before = read_file(pdf);
    PdfwXmpTexts texts{};
    texts[0] = "Untitled";
    int result = 0;
    PdfwDoc* doc = pdfw_update_open_file(pdf.c_str(), nullptr, nullptr, nullptr, &result);
    ASSERT_NE(doc, nullptr);
    // Only the XMP info is given here, with no pdfw_set_info call, so the packet edit alone
    // decides whether anything is written. "Untitled" is already the title, so nothing is.
    const PdfwXmpInfo info{{texts[0]->data(), texts[0]->size()}, {}, {}, {}, {}, {}};
    EXPECT_EQ(pdfw_update_set_xmp_info(doc, &info), 1);
    EXPECT_EQ(pdfw_update_close(doc, nullptr), PDFW_UPDATE_NOTHING);
    // PDFW_UPDATE_NOTHING comes with the file left byte for byte as it was.
    EXPECT_EQ(read_file(pdf), before);
}

TEST_F(XmpUpdate, TextsAreCheckedAndKeptAcrossCalls)
{
    const std::string pdf = interpreter_file();
    // The producer the interpreter wrote is read first, to show that calls which never give a
    // producer keep it.
    const std::optional<std::string> producer = Packet(packet_of(pdf)).Value(kPdf, "Producer");
    ASSERT_TRUE(producer);
    int result = 0;
    PdfwDoc* doc = pdfw_update_open_file(pdf.c_str(), nullptr, nullptr, nullptr, &result);
    ASSERT_NE(doc, nullptr);
    // A null info is refused with -1.
    EXPECT_EQ(pdfw_update_set_xmp_info(doc, nullptr), -1);
    const std::string bad = "\xC3(";
    const PdfwXmpInfo not_utf8{{"T", 1}, {bad.data(), bad.size()}, {}, {}, {}, {}};
    // C3 followed by '(' is not valid UTF-8, so the whole call is refused even though its title is
    // fine.
    EXPECT_EQ(pdfw_update_set_xmp_info(doc, &not_utf8), -1);
    // Control characters XML does not allow are left out.
    const std::string controls = "Ti\x01tle\x7F\tend";
    const PdfwXmpInfo title{{controls.data(), controls.size()}, {}, {}, {}, {}, {}};
    EXPECT_EQ(pdfw_update_set_xmp_info(doc, &title), 1);
    // Calls accumulate: this one gives only the author, yet the title from the previous call is
    // still written.
    const PdfwXmpInfo author{{}, {"Author", 6}, {}, {}, {}, {}};
    EXPECT_EQ(pdfw_update_set_xmp_info(doc, &author), 1);
    ASSERT_EQ(pdfw_update_close(doc, nullptr), PDFW_UPDATE_OK);
    const Packet p(packet_of(pdf));
    // 0x01 is dropped, but 0x7F and tab stay because XML allows both.
    EXPECT_EQ(p.Value(kDc, "title"), "Title\x7F\tend");
    EXPECT_EQ(p.Value(kDc, "creator"), "Author");
    EXPECT_EQ(p.Value(kPdf, "Producer"), producer);

    // Not an update: nothing to do.
    DocPtr fresh = memory_doc();
    const PdfwXmpInfo none{};
    EXPECT_EQ(pdfw_update_set_xmp_info(fresh.get(), &none), 0);
}

}  // namespace

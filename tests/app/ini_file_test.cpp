/*
 * Checks how ParseLeadingInt reads numbers and how IniFile reads, writes and refuses settings
 * files. Each IniFileTest case starts from the TempHomeTest fixture, writes its text with
 * WriteFile, builds an IniFile on that path, then checks lookups or the file's exact bytes with
 * ReadFile and ModeOf. Reads come from a fresh IniFile, or from the same object after its own
 * writes, which must read back what they wrote.
 */
#include "app/ini_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/app/settings_test_env.h"

namespace {

// The settings file sits directly in the fixture's root_, next to the home/ and config/ folders
// that CountEntries also counts.
class IniFileTest : public TempHomeTest {
protected:
    std::string Path() const { return root_ + "test.ini"; }
};

TEST(ParseLeadingIntTest, SignedDecimalFromTheStart)
{
    struct Case {
        const char* text;
        int value;
    };
    // The rules these cases pin: blanks around the number are skipped, the sign must touch the
    // digits ("- 5" gives 0), parsing stops at the first non-digit ("12abc" gives 12, "0x10" gives
    // 0), and values past the int range saturate at INT_MAX or INT_MIN instead of wrapping.
    const Case cases[] = {
        {"42", 42},
        {"-20", -20},
        {"+7", 7},
        {"  13  ", 13},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"- 5", 0},
        {"0x10", 0},
        {"007", 7},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999999999999", INT_MIN},
        {"99999999999999999999999", INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseLeadingInt(c.text), c.value) << "text: \"" << c.text << "\"";
}

// A path with no file behind it is not an error: every lookup falls back to its default and no key
// is reported.
TEST_F(IniFileTest, MissingFileGivesDefaults)
{
    IniFile ini(Path());
    EXPECT_EQ(ini.GetInt("Set", "mode", 1), 1);
    EXPECT_EQ(ini.GetString("Set", "text", "watermark"), "watermark");
    EXPECT_FALSE(ini.HasKey("Set", "mode"));
}

TEST_F(IniFileTest, ReadRules)
{
    // The text starts with a UTF-8 byte order mark and uses CRLF line ends. "stray" comes before
    // any section, "novalue" has no '=', and a second "[Set]" header follows at the end.
    WriteFile(Path(),
              "\xEF\xBB\xBF"
              "stray=1\r\n"
              "[Other]\r\n"
              "key=other\r\n"
              "  [ SET ]  \r\n"
              "  Mode  =  2  \r\n"
              "quoted=\"  spaced  \"\r\n"
              "single='x'\r\n"
              "lonequote=\"abc\r\n"
              "empty=\r\n"
              "eq=a=b\r\n"
              "dup=first\r\n"
              "DUP=second\r\n"
              "; comment line\r\n"
              "novalue\r\n"
              "[Set]\r\n"
              "late=1\r\n");
    IniFile ini(Path());
    EXPECT_EQ(ini.GetInt("set", "MODE", 9), 2);
    EXPECT_EQ(ini.GetString("Set", "quoted"), "  spaced  ");
    EXPECT_EQ(ini.GetString("Set", "single"), "x");
    EXPECT_EQ(ini.GetString("Set", "lonequote"), "\"abc");
    // An empty value counts as present, so the default is not used and GetInt reads it as 0.
    EXPECT_EQ(ini.GetString("Set", "empty", "dflt"), "");
    EXPECT_EQ(ini.GetInt("Set", "empty", 16), 0);
    EXPECT_EQ(ini.GetString("Set", "eq"), "a=b");
    // Keys match without regard to case, and the first of two such keys wins.
    EXPECT_EQ(ini.GetString("Set", "dup"), "first");
    EXPECT_EQ(ini.GetString("Other", "key"), "other");
    EXPECT_FALSE(ini.HasKey("Set", "key"));
    EXPECT_FALSE(ini.HasKey("Set", "stray"));
    EXPECT_FALSE(ini.HasKey("Set", "novalue"));
    EXPECT_FALSE(ini.HasKey("Set", "late"));  // only the first "Set" section counts
}

// A write to a missing file creates it. Values with edge blanks, quotes, '=' or non-ASCII text
// must come back unchanged, looked up here with different key case.
TEST_F(IniFileTest, WriteCreatesFileAndRoundTrips)
{
    IniFile ini(Path());
    const std::vector<std::string> values = {
        "plain", "", " lead", "trail ", "\"quoted\"", "'single'", "a=b", "中文 text", "\"half",
    };
    for (std::size_t i = 0; i < values.size(); ++i)
        ASSERT_TRUE(ini.WriteString("Set", "k" + std::to_string(i), values[i])) << i;
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(ini.GetString("Set", "K" + std::to_string(i), "missing"), values[i]) << i;
    // A file made from scratch uses bare "\n" line ends, and a plain value is written without
    // quotes.
    EXPECT_EQ(ReadFile(Path()).substr(0, 16), "[Set]\nk0=plain\nk");
    EXPECT_EQ(ModeOf(Path()), 0600u);
}

// Updating one key rewrites only that line (the key takes the spelling given to the write) and
// keeps the file's CRLF ends and comments. A new key goes after the section's last key, before the
// blank line, and a new section goes at the end of the file.
TEST_F(IniFileTest, WriteKeepsOtherLinesAndReplacesInPlace)
{
    WriteFile(Path(),
              "; my settings\r\n"
              "[Set]\r\n"
              "MODE=0\r\n"
              "path0=/x.pdf\r\n"
              "\r\n"
              "[Other]\r\n"
              "mode=5\r\n");
    IniFile ini(Path());
    ASSERT_TRUE(ini.WriteInt("set", "mode", 2));
    ASSERT_TRUE(ini.WriteString("Set", "fsize", "20"));
    ASSERT_TRUE(ini.WriteString("Third", "a", "b"));
    EXPECT_EQ(ReadFile(Path()),
              "; my settings\r\n"
              "[Set]\r\n"
              "mode=2\r\n"
              "path0=/x.pdf\r\n"
              "fsize=20\r\n"
              "\r\n"
              "[Other]\r\n"
              "mode=5\r\n"
              "[Third]\r\n"
              "a=b\r\n");
}

// WriteStrings writes all entries in one call, in the order they are given.
TEST_F(IniFileTest, SeveralKeysInOneWrite)
{
    IniFile ini(Path());
    const IniFile::Entry entries[] = {{"path0", "/a.pdf"}, {"path1", "/b/"}, {"mode", "0"}};
    ASSERT_TRUE(ini.WriteStrings("Set", entries));
    EXPECT_EQ(ReadFile(Path()), "[Set]\npath0=/a.pdf\npath1=/b/\nmode=0\n");
}

// The file's own mode 0640 is set before the writes, so the check below shows that a rewrite keeps
// an existing mode rather than applying the 0600 used for new files.
TEST_F(IniFileTest, WriteLeavesNoTemporaryFileAndKeepsMode)
{
    WriteFile(Path(), "[Set]\nmode=1\n");
    ::chmod(Path().c_str(), 0640);
    IniFile ini(Path());
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(ini.WriteInt("Set", "mode", i));
    EXPECT_EQ(CountEntries(root_), 3);  // home/, config/, test.ini
    EXPECT_EQ(ModeOf(Path()), 0640u);
    EXPECT_EQ(ini.GetInt("Set", "mode", 9), 4);
}

// Each refused write returns false and must leave the file byte for byte as it was. Values may not
// hold CR, LF or NUL, keys may not be empty, start with a blank or hold '=', and section names may
// not be empty or hold ']'.
TEST_F(IniFileTest, RefusedWritesLeaveTheFileUnchanged)
{
    const std::string before = "[Set]\nmode=1\n";
    WriteFile(Path(), before);
    IniFile ini(Path());
    EXPECT_FALSE(ini.WriteString("Set", "text", "two\nlines"));
    EXPECT_FALSE(ini.WriteString("Set", "text", std::string("nul\0byte", 8)));
    EXPECT_FALSE(ini.WriteString("Set", "a=b", "x"));
    EXPECT_FALSE(ini.WriteString("Set", "", "x"));
    EXPECT_FALSE(ini.WriteString("Set", " key", "x"));
    EXPECT_FALSE(ini.WriteString("Se]t", "key", "x"));
    EXPECT_FALSE(ini.WriteString("", "key", "x"));
    // One bad entry refuses the whole batch.
    const IniFile::Entry entries[] = {{"mode", "2"}, {"text", "a\rb"}};
    EXPECT_FALSE(ini.WriteStrings("Set", entries));
    EXPECT_EQ(ReadFile(Path()), before);
}

TEST_F(IniFileTest, OversizedOrUnreadableFile)
{
    // The file is kMaxFileSize bytes of padding plus the header, so it is over the limit: reads
    // fall back to their defaults as though the file were missing, and writes are refused without
    // touching it.
    std::string big = "[Set]\nmode=2\n" + std::string(IniFile::kMaxFileSize, '#');
    WriteFile(Path(), big);
    IniFile ini(Path());
    EXPECT_EQ(ini.GetInt("Set", "mode", 1), 1);
    EXPECT_FALSE(ini.WriteInt("Set", "mode", 0));
    EXPECT_EQ(ReadFile(Path()), big);

    // A folder in place of the file.
    IniFile folder(root_ + "home");
    EXPECT_EQ(folder.GetInt("Set", "mode", 1), 1);
    EXPECT_FALSE(folder.WriteInt("Set", "mode", 0));

    // A missing folder: the write fails and creates nothing.
    IniFile nowhere(root_ + "missing/test.ini");
    EXPECT_FALSE(nowhere.WriteInt("Set", "mode", 0));
    EXPECT_FALSE(std::filesystem::exists(root_ + "missing"));
}

// A value over 5000 bytes round-trips, so neither reading nor writing cuts lines at a fixed
// length.
TEST_F(IniFileTest, LongValuesAreKeptWhole)
{
    IniFile ini(Path());
    std::string path = "/" + std::string(5000, 'p') + "/out.pdf";
    ASSERT_TRUE(ini.WriteString("Set", "path0", path));
    EXPECT_EQ(ini.GetString("Set", "path0"), path);
}

// When the last line has no line end, writing adds one before appending the new key.
TEST_F(IniFileTest, FileWithoutFinalLineEnd)
{
    WriteFile(Path(), "[Set]\nmode=1");
    IniFile ini(Path());
    EXPECT_EQ(ini.GetInt("Set", "mode", 9), 1);
    ASSERT_TRUE(ini.WriteInt("Set", "exists", 2));
    EXPECT_EQ(ReadFile(Path()), "[Set]\nmode=1\nexists=2\n");
}

// Random bytes from the settings-file alphabet: reads never fail hard and a
// write always reads back, whatever the file held before.
TEST_F(IniFileTest, ArbitraryContent)
{
    // Picks range over every element of the array, including its terminating NUL, so NUL bytes as
    // well as brackets, quotes, CR and LF can land anywhere in the text.
    const char alphabet[] = "[]=;\"' \t\r\nSsEeTtkK0123-+\xC3\xA9\x00";
    // A fixed seed makes each failing round repeatable, and the round number is printed with any
    // failure.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
    std::uniform_int_distribution<std::size_t> length(0, 300);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        for (std::size_t n = length(rng); n > 0; --n)
            text += alphabet[pick(rng)];
        WriteFile(Path(), text);
        IniFile ini(Path());
        (void)ini.GetInt("Set", "k", 7);
        (void)ini.GetString("set", "K", "d");
        // Whatever the text held, two writes in a row must succeed and read back, with the section
        // and key spelled in other cases.
        ASSERT_TRUE(ini.WriteString("Set", "k", "v1")) << round;
        EXPECT_EQ(ini.GetString("sEt", "K"), "v1") << round;
        ASSERT_TRUE(ini.WriteString("Set", "k", "-42")) << round;
        EXPECT_EQ(ini.GetInt("Set", "k", 0), -42) << round;
    }
}

}  // namespace

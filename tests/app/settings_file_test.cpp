/*
 * Tests the settings file: where it is placed under the config home, what loading yields with no
 * file or with bad values, how each settings page writes only its own keys under [Set], and how
 * passwords are stored protected with a key file beside the settings file. It also checks the
 * helpers for cutting text, page size arguments, dialog start folders and numeric field text. Each
 * test runs in a fresh HOME and XDG_CONFIG_HOME from TempHomeTest, so every IniFile here opens a
 * file inside the scratch folder.
 */
#include "app/settings_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/protected_text.h"
#include "tests/app/settings_test_env.h"

namespace {

namespace fs = std::filesystem;

class SettingsFileTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        // The path is made after the base SetUp has pointed XDG_CONFIG_HOME at the scratch folder;
        // making it earlier would give a path under the real config home.
        path_ = MakeSettingsFilePath();
    }

    // Loads everything the way the main window does at start-up.
    AppSettings Load() const
    {
        IniFile ini(path_);
        AppSettings s;
        // Output settings first, then the rest, in start-up order; both read the same [Set]
        // section.
        LoadOutputSettings(ini, s);
        LoadSettings(ini, s);
        return s;
    }

    // Replaces the whole file, so each call starts from only the keys given; each key in body must
    // end with a newline.
    void WriteSet(const std::string& body) { WriteFile(path_, "[Set]\n" + body); }

    // The settings folder, with '/': the protection key file lives here and CountEntries looks
    // here.
    std::string Folder() const { return config_ + "Kelvane/Quellmark/"; }

    std::string path_;
};

TEST_F(SettingsFileTest, FileLivesUnderTheConfigHome)
{
    EXPECT_EQ(path_, config_ + "Kelvane/Quellmark/Profile.ini");
    EXPECT_TRUE(fs::is_directory(Folder()));
    // Making the path creates the folder but not the file.
    EXPECT_FALSE(fs::exists(path_));

    // Unset, empty or relative XDG_CONFIG_HOME: "~/.config".
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        // A null entry unsets the variable; the other two set it.
        if (xdg)
            ::setenv("XDG_CONFIG_HOME", xdg, 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        // Each of the three cases falls back to HOME plus .config, and the folder is created there
        // too.
        EXPECT_EQ(MakeSettingsFilePath(), home_ + ".config/Kelvane/Quellmark/Profile.ini");
    }
    EXPECT_TRUE(fs::is_directory(home_ + ".config/Kelvane/Quellmark"));
}

TEST_F(SettingsFileTest, NoFileGivesDefaults)
{
    AppSettings s = Load();
    // The default output folder is "My Doc" under HOME; loading creates it even though the
    // settings file stays absent.
    const std::string folder = home_ + "My Doc/";
    EXPECT_EQ(s.output_mode, 1);
    EXPECT_EQ(s.merged_output_path, folder + "PDF_Output.pdf");
    EXPECT_EQ(s.output_folder, folder);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(s.if_exists, 0);
    EXPECT_EQ(s.pdfa, 0);

    const DocumentSettings& d = s.document;
    EXPECT_EQ(d.level, 1);
    // Summing the six flags checks that all are zero at once; the concatenation below checks that
    // all eight texts are empty.
    EXPECT_EQ(d.encrypt + d.deny_copy + d.deny_print + d.deny_change + d.deny_add + d.page_size, 0);
    EXPECT_EQ(d.user_password + d.owner_password + d.title + d.subject + d.author + d.keywords +
                  d.creator + d.producer,
              "");
    EXPECT_EQ(s.page_size_arg, "");

    const WatermarkSettings& w = s.watermark;
    EXPECT_EQ(w.text, "watermark");
    EXPECT_EQ(w.size, 16);
    EXPECT_EQ(w.color, 255);
    EXPECT_EQ(w.position, 0);
    EXPECT_EQ(w.use + w.rotation + w.offset_x + w.offset_y + w.background, 0);

    EXPECT_FALSE(fs::exists(path_));  // reading writes nothing
}

TEST_F(SettingsFileTest, OutOfRangeModeAndPolicy)
{
    struct Case {
        const char* mode;
        const char* exists;
        int want_mode;
        int want_exists;
    };
    // mode and exists each accept 0 to 2. An out-of-range number falls back to 1 for mode and 0
    // for exists, while non-numeric text reads as 0 for both, so "x" gives mode 0, not the default
    // 1.
    const Case cases[] = {
        {"0", "2", 0, 2}, {"2", "1", 2, 1}, {"7", "5", 1, 0}, {"-1", "-3", 1, 0}, {"x", "y", 0, 0},
    };
    for (const Case& c : cases) {
        WriteSet(std::string("mode=") + c.mode + "\nexists=" + c.exists +
                 "\npdfa=1\nfsize=30\nlevel=0\ntitle=T\npagesize=5\n");
        AppSettings s = Load();
        EXPECT_EQ(s.output_mode, c.want_mode) << c.mode;
        EXPECT_EQ(s.if_exists, c.want_exists) << c.exists;
        // The keys after `exists` are still read.
        EXPECT_EQ(s.pdfa, 1);
        EXPECT_EQ(s.watermark.size, 30);
        EXPECT_EQ(s.document.level, 0);
        EXPECT_EQ(s.document.title, "T");
        // Index 5 is the A4 row, so page_size_arg is derived from the stored index while loading.
        EXPECT_EQ(s.page_size_arg, "5950x8420");
    }
}

TEST_F(SettingsFileTest, PageSizeTable)
{
    // Index 0 has an empty argument; the others are width x height strings.
    const char* args[] = {"",           "5220x7560", "6120x7920",  "6120x10080",
                          "12240x7920", "5950x8420", "8420x11910", "2790x5400",
                          "2970x6840",  "3120x6240", "4590x6490",  "4990x7090"};
    // ASSERT stops the test before the loop indexes past a shorter table.
    ASSERT_EQ(PageSizeTable().size(), 12u);
    EXPECT_STREQ(PageSizeTable()[0].list_text, "原始的");
    EXPECT_STREQ(PageSizeTable()[5].list_text, "A4");
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(PageSizeArgument(i), args[i]) << i;
        EXPECT_STREQ(PageSizeTable()[static_cast<std::size_t>(i)].argument, args[i]);
    }
    // Indices outside 0 to 11, negative ones included, give an empty argument.
    for (int index : {12, -1, 100}) {
        WriteSet("pagesize=" + std::to_string(index) + "\n");
        AppSettings s = Load();
        EXPECT_EQ(s.page_size_arg, "") << index;
        EXPECT_EQ(s.document.page_size, index);  // the index stays as read
    }
}

TEST_F(SettingsFileTest, TypedFieldsAreStoredAsTyped)
{
    IniFile ini(path_);
    TextWatermarkPageValues v;
    v.text = "DRAFT";
    // Typed fields are written as the raw text, even when it is not a number.
    v.size_typed = "abc";
    // The colour is written in decimal: 0x00FF00 is 65280.
    v.color = 0x00FF00;
    v.position = 8;
    v.rotation_typed = "45deg";
    v.offset_x_typed = "-20";
    v.offset_y_typed = "";
    v.use = 1;
    v.background = 1;
    // The page writes its nine keys in a fixed order under [Set].
    ASSERT_TRUE(WriteTextWatermarkPageKeys(ini, v));
    EXPECT_EQ(ReadFile(path_),
              "[Set]\ntext=DRAFT\nfsize=abc\nfcolor=65280\nfpos=8\nfrotate=45deg\nfoffx=-20\n"
              "foffy=\ntuse=1\nbground=1\n");

    // Loading takes the number from each typed field: "abc" gives 0, "45deg" gives 45, "-20" gives
    // -20 and "" gives 0.
    WatermarkSettings w;
    LoadWatermarkSettings(ini, w);
    EXPECT_EQ(w.text, "DRAFT");
    EXPECT_EQ(w.size, 0);
    EXPECT_EQ(w.color, 0x00FF00);
    EXPECT_EQ(w.position, 8);
    EXPECT_EQ(w.rotation, 45);
    EXPECT_EQ(w.offset_x, -20);
    EXPECT_EQ(w.offset_y, 0);
    EXPECT_EQ(w.use, 1);
    EXPECT_EQ(w.background, 1);
}

TEST_F(SettingsFileTest, OutputSettingsRoundTrip)
{
    IniFile ini(path_);
    AppSettings s;
    s.output_mode = 0;
    s.merged_output_path = home_ + "out/merged file.pdf";
    s.output_folder = home_ + "pdfs/";
    // Writes path0, then path1, then mode.
    ASSERT_TRUE(SaveOutputSettings(ini, s));
    EXPECT_EQ(ReadFile(path_),
              "[Set]\npath0=" + s.merged_output_path + "\npath1=" + s.output_folder + "\nmode=0\n");
    AppSettings back = Load();
    EXPECT_EQ(back.output_mode, 0);
    EXPECT_EQ(back.merged_output_path, s.merged_output_path);
    EXPECT_EQ(back.output_folder, s.output_folder);
    EXPECT_EQ(CountEntries(Folder()), 1);  // no temporary file beside Profile.ini
}

TEST_F(SettingsFileTest, OutputFolderGetsATrailingSlash)
{
    // path1 without a slash gets one on loading; an empty path0 falls back to the default merged
    // file under HOME.
    WriteSet("path1=/srv/pdf\npath0=\n");
    AppSettings s = Load();
    EXPECT_EQ(s.output_folder, "/srv/pdf/");
    EXPECT_EQ(s.merged_output_path, home_ + "My Doc/PDF_Output.pdf");
    EXPECT_EQ(WithTrailingSlash("/a/"), "/a/");
    // An empty string stays empty rather than becoming "/".
    EXPECT_EQ(WithTrailingSlash(""), "");
}

TEST_F(SettingsFileTest, PathsAreNotCutButTextsAre)
{
    // Paths of more than 400 characters come back whole, while title, author, watermark text and
    // user password are cut to 255 characters.
    std::string long_path = "/" + std::string(400, 'p') + "/";
    std::string long_title = std::string(300, 't');
    // 300 two-byte characters: the cut falls between characters.
    std::string long_author;
    for (int i = 0; i < 300; ++i)
        long_author += "\xC3\xA9";
    WriteSet("path0=" + long_path + "x.pdf\npath1=" + long_path + "\ntitle=" + long_title +
             "\nauthor=" + long_author + "\ntext=" + std::string(256, 'w') +
             "\nupass=" + std::string(256, 'u') + "\n");
    AppSettings s = Load();
    EXPECT_EQ(s.merged_output_path, long_path + "x.pdf");
    EXPECT_EQ(s.output_folder, long_path);
    EXPECT_EQ(s.document.title, std::string(255, 't'));
    // 255 characters of two bytes each make 510 bytes, so the cut counts characters, and the first
    // character is intact.
    EXPECT_EQ(s.document.author.size(), 510u);
    EXPECT_EQ(s.document.author.substr(0, 2), "\xC3\xA9");
    EXPECT_EQ(s.watermark.text, std::string(255, 'w'));
    EXPECT_EQ(s.document.user_password, std::string(255, 'u'));
}

TEST_F(SettingsFileTest, CutTextCountsCharacters)
{
    // CutText keeps at most n UTF-8 characters; a four-byte character counts as one, so a limit of
    // 2 keeps "a" and that whole character.
    EXPECT_EQ(CutText("abcdef", 3), "abc");
    EXPECT_EQ(CutText("ab", 3), "ab");
    EXPECT_EQ(CutText("中文字符", 2), "中文");
    EXPECT_EQ(CutText("a\xF0\x9F\x98\x80"
                      "b",
                      2),
              "a\xF0\x9F\x98\x80");
    // A zero limit gives empty text, for empty and non-empty input alike.
    EXPECT_EQ(CutText("", 0), "");
    EXPECT_EQ(CutText("abc", 0), "");
}

TEST_F(SettingsFileTest, SecurityPageStoresPasswordsProtected)
{
    IniFile ini(path_);
    DocumentSettings d;
    d.encrypt = 1;
    d.level = 0;
    d.deny_print = 1;
    d.deny_change = 0;
    d.deny_copy = 1;
    d.deny_add = 1;
    d.user_password = "open sesame";
    d.owner_password = "boss";
    // The security page writes its flags, then upass and opass with the qm1: prefix, and creates a
    // key file in the settings folder with mode 0600.
    ASSERT_TRUE(WriteSecurityPageKeys(ini, d));

    std::string text = ReadFile(path_);
    // Neither password appears in the file as plain text.
    EXPECT_EQ(text.find("open sesame"), std::string::npos);
    EXPECT_EQ(text.find("boss"), std::string::npos);
    const std::string numbers =
        "[Set]\nencrypt=1\nlevel=0\nnoprint=1\nnochange=0\nnocopy=1\nnoadd=1\nupass=qm1:";
    EXPECT_EQ(text.substr(0, numbers.size()), numbers);
    EXPECT_NE(text.find("opass=qm1:"), std::string::npos);
    EXPECT_EQ(ModeOf(Folder() + kProtectionKeyFileName), 0600u);

    // Loading unwraps both passwords with the key file.
    AppSettings s = Load();
    EXPECT_EQ(s.document.encrypt, 1);
    EXPECT_EQ(s.document.level, 0);
    EXPECT_EQ(s.document.deny_print, 1);
    EXPECT_EQ(s.document.deny_change, 0);
    EXPECT_EQ(s.document.deny_copy, 1);
    EXPECT_EQ(s.document.deny_add, 1);
    EXPECT_EQ(s.document.user_password, "open sesame");
    EXPECT_EQ(s.document.owner_password, "boss");

    // Empty passwords are written empty.
    d.user_password.clear();
    d.owner_password.clear();
    ASSERT_TRUE(WriteSecurityPageKeys(ini, d));
    // The default "x" shows that the key is present but empty.
    EXPECT_EQ(ini.GetString("Set", "upass", "x"), "");
    EXPECT_EQ(Load().document.owner_password, "");
}

TEST_F(SettingsFileTest, StoredPasswordForms)
{
    // A plain value reads as the password; a prefixed one that does not
    // unwrap reads as empty, never as the stored text.
    WriteSet("upass=plainpw\nopass=qm1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n");
    AppSettings s = Load();
    EXPECT_EQ(s.document.user_password, "plainpw");
    EXPECT_EQ(s.document.owner_password, "");

    // A value protected under a key that was then lost.
    IniFile ini(path_);
    DocumentSettings d;
    d.user_password = "u";
    d.owner_password = "o";
    ASSERT_TRUE(WriteSecurityPageKeys(ini, d));
    fs::remove(Folder() + kProtectionKeyFileName);
    s = Load();
    // Without the key neither value unwraps, and loading does not fall back to the stored text.
    EXPECT_EQ(s.document.user_password, "");
    EXPECT_EQ(s.document.owner_password, "");
}

TEST_F(SettingsFileTest, SecurityPageWritesNothingWithoutAKey)
{
    WriteSet("encrypt=0\n");
    fs::create_directories(Folder() + kProtectionKeyFileName);  // no key can be made
    IniFile ini(path_);
    DocumentSettings d;
    d.encrypt = 1;
    d.user_password = "pw";
    // The write fails as a whole: without a key not even the flags are written, and the file keeps
    // its earlier contents.
    EXPECT_FALSE(WriteSecurityPageKeys(ini, d));
    EXPECT_EQ(ReadFile(path_), "[Set]\nencrypt=0\n");
}

TEST_F(SettingsFileTest, PagesWriteTheirOwnKeys)
{
    IniFile ini(path_);
    // The arguments are exists, then pdfa, as the written file shows.
    ASSERT_TRUE(WriteBasicPageKeys(ini, 2, 1));
    DocumentSettings d;
    d.title = "Title";
    d.author = "Author";
    d.subject = "Subject";
    d.keywords = "k1 k2";
    d.creator = "Creator";
    // A value with leading or trailing spaces is written in double quotes and reads back with its
    // spaces.
    d.producer = " padded ";
    ASSERT_TRUE(WriteInfoPageKeys(ini, d));
    // -1 is stored as given.
    ASSERT_TRUE(WritePageSizePageKeys(ini, -1));
    ImageWatermarkPageValues img;
    img.image_path = "/img/logo.jpg";
    img.custom_size = 1;
    img.width_typed = "100";
    img.height_typed = "x";
    // The image page writes position, rotation, offsets and use even when they are not set, with
    // empty text for untyped fields and 0 for the numbers.
    ASSERT_TRUE(WriteImageWatermarkPageKeys(ini, img));
    EXPECT_EQ(ReadFile(path_),
              "[Set]\nexists=2\npdfa=1\ntitle=Title\nauthor=Author\nsubject=Subject\n"
              "keywords=k1 k2\ncreator=Creator\nproducer=\" padded \"\npagesize=-1\n"
              "imgpth=/img/logo.jpg\nicustom=1\niwidth=100\niheight=x\nipos=0\nirotate=\n"
              "ioffx=\nioffy=\niuse=0\n");

    AppSettings s = Load();
    EXPECT_EQ(s.if_exists, 2);
    EXPECT_EQ(s.pdfa, 1);
    EXPECT_EQ(s.document.subject, "Subject");
    EXPECT_EQ(s.document.producer, " padded ");
    EXPECT_EQ(s.document.page_size, -1);
    EXPECT_EQ(s.watermark.image_path, "");  // never read back
}

TEST_F(SettingsFileTest, AddFileKey)
{
    IniFile ini(path_);
    // With no AddFile key, the dialog starts in HOME.
    EXPECT_EQ(AddFileStartFolder(ini), home_);
    ASSERT_TRUE(WriteAddFileKey(ini, "/data/in/a.ps"));
    EXPECT_EQ(ini.GetString("Set", "AddFile"), "/data/in/a.ps");
    // The start folder is the folder of the last file, with '/'.
    EXPECT_EQ(AddFileStartFolder(ini), "/data/in/");
    ASSERT_TRUE(WriteAddFileKey(ini, root_ + "home"));  // a folder
    // A stored folder gives home_, which here is that same folder with '/' added.
    EXPECT_EQ(AddFileStartFolder(ini), home_);
}

// The add-folder dialog starts where the last folder was taken, as the
// add-files dialog does.
TEST_F(SettingsFileTest, AddFolderKey)
{
    IniFile ini(path_);
    EXPECT_EQ(AddFolderStartFolder(ini), home_);
    // The folder is stored as given and read back with '/' added; one already ending in '/' is
    // kept.
    ASSERT_TRUE(WriteAddFolderKey(ini, "/data/in"));
    EXPECT_EQ(ini.GetString("Set", "AddFolder"), "/data/in");
    EXPECT_EQ(AddFolderStartFolder(ini), "/data/in/");
    ASSERT_TRUE(WriteAddFolderKey(ini, "/data/other/"));
    EXPECT_EQ(AddFolderStartFolder(ini), "/data/other/");
    // The two dialogs keep their own places.
    ASSERT_TRUE(WriteAddFileKey(ini, "/files/a.ps"));
    EXPECT_EQ(AddFolderStartFolder(ini), "/data/other/");
    EXPECT_EQ(AddFileStartFolder(ini), "/files/");
}

// Numeric fields keep the digits of what is typed, and a leading minus
// sign where the value may be negative; the text then reads back as the
// number shown.
TEST(NumberFieldTextTest, KeepsDigitsAndALeadingSign)
{
    // The unsigned form drops every minus sign. The signed form keeps a minus only when it comes
    // before any digit, so "a-1b2" gives "-12" and "--5" gives "-5", while "4-5" gives "45". Plus
    // signs, spaces and full-width digits are dropped, and leading zeros are kept.
    const struct {
        const char* typed;
        const char* unsigned_kept;
        const char* signed_kept;
    } cases[] = {
        {"16", "16", "16"},
        {"abc", "", ""},
        {"x45", "45", "45"},
        {"-20", "20", "-20"},
        {"4-5", "45", "45"},
        {"--5", "5", "-5"},
        {"7 px", "7", "7"},
        {"a-1b2", "12", "-12"},
        {"", "", ""},
        {"-", "", "-"},
        {"+3", "3", "3"},
        {"１２", "", ""},
        {" 0012", "0012", "0012"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumberFieldText(c.typed, false), c.unsigned_kept) << c.typed;
        EXPECT_EQ(NumberFieldText(c.typed, true), c.signed_kept) << c.typed;
    }
}

}  // namespace

/*
 * Drives the settings property sheet (CMyPropSheet) and the separate image-watermark page
 * (CImgStamp) the way a user would, by clicking, typing and pumping events. It then checks what
 * reaches section "Set" of the settings file and what LoadSettings reads back from it. SheetTest
 * gives each test a temporary home and a settings path; Seed writes raw file text and loads it
 * into settings_, and MakeSheet builds a sheet from settings_. A page is filled only when first
 * shown, and only shown pages write their keys, so most tests select pages before they change
 * them. Key order is checked on the raw text through SetEntries, values through IniFile or
 * Reloaded.
 */
#include <gtest/gtest.h>
#include <wx/bookctrl.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/gui/base_page.h"
#include "app/gui/gui_text.h"
#include "app/gui/img_stamp_page.h"
#include "app/gui/info_page.h"
#include "app/gui/page_size_page.h"
#include "app/gui/prop_sheet.h"
#include "app/gui/security_page.h"
#include "app/gui/stamp_page.h"
#include "app/ini_file.h"
#include "app/protected_text.h"
#include "app/settings_file.h"
#include "tests/app/settings_test_env.h"
#include "tests/gui/gui_test_env.h"

namespace {

// Keys of section "Set" in file order, with their raw values.
std::vector<std::pair<std::string, std::string>> SetEntries(const std::string& text)
{
    // Lines are split at '\n' and a trailing '\r' is dropped, so both line endings read the same.
    // Only a line that is exactly "[Set]" turns collection on, and any other section header turns
    // it off. A line is split at its first '=', so "a=b=c" gives ("a", "b=c"). Lines without '='
    // are skipped, duplicate keys are kept in file order, and empty text gives no entries.
    std::vector<std::pair<std::string, std::string>> entries;
    bool in_set = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        // When the last line has no newline, end is the text's size and pos goes one past it,
        // which ends the loop.
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[') {
            in_set = line == "[Set]";
            continue;
        }
        std::size_t eq = line.find('=');
        if (in_set && eq != std::string::npos)
            entries.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return entries;
}

std::vector<std::string> KeysOf(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::vector<std::string> keys;
    for (const auto& e : entries)
        keys.push_back(e.first);
    return keys;
}

// Replaces the text of an edit by typing: the old text is cleared, then
// the new one typed one character at a time.
void Retype(wxTextCtrl* edit, const wxString& text)
{
    // ChangeValue clears the edit without sending a text event. The typed characters then pass
    // through whatever filter the edit applies to typing.
    edit->ChangeValue(wxString());
    TypeText(edit, text);
}

class SheetTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        // path_ is set before the toolkit check, so a test that ends early still has a path.
        path_ = MakeSettingsFilePath();
        settings_.settings_path = path_;
        // ImagePageTest checks IsSkipped after this, so this check can end a test before any
        // window exists.
        QM_NEED_TOOLKIT();
    }

    void Seed(const std::string& text)
    {
        // The same text is also loaded into settings_, so the sheet starts from what the file
        // holds.
        WriteFile(path_, text);
        LoadSettings(IniFile(path_), settings_);
    }

    std::unique_ptr<CMyPropSheet> MakeSheet()
    {
        auto sheet = std::make_unique<CMyPropSheet>(nullptr, path_, settings_);
        // Events from building the sheet are handled first; after this, page 0 already counts as
        // shown.
        PumpEvents();
        return sheet;
    }

    static void PressOk(CMyPropSheet& sheet) { ClickButton(sheet.FindWindow(wxID_OK)); }
    static void PressCancel(CMyPropSheet& sheet) { ClickButton(sheet.FindWindow(wxID_CANCEL)); }

    AppSettings Reloaded() const
    {
        // A fresh AppSettings, so values that are absent from the file come out as defaults rather
        // than as what settings_ held.
        AppSettings reloaded;
        LoadSettings(IniFile(path_), reloaded);
        return reloaded;
    }

    std::string path_;
    AppSettings settings_;
};

TEST_F(SheetTest, SheetHasFivePagesInOrderAndOnlyOkAndCancel)
{
    auto sheet = MakeSheet();
    EXPECT_EQ(sheet->GetTitle(), "Settings");
    wxBookCtrlBase* book = sheet->GetBookCtrl();
    ASSERT_EQ(book->GetPageCount(), 5u);
    const char* tabs[] = {"基本", "PDF 安全", "PDF 信息", "页面", "文字水印"};
    // Each tab's page reports its own dialog id, checked in tab order.
    const int dialogs[] = {151, 140, 141, 143, 145};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(book->GetPageText(static_cast<std::size_t>(i)), U8(tabs[i]));
        EXPECT_EQ(sheet->Page(i).DialogId(), dialogs[i]);
    }
    EXPECT_NE(sheet->FindWindow(wxID_OK), nullptr);
    EXPECT_NE(sheet->FindWindow(wxID_CANCEL), nullptr);
    EXPECT_EQ(sheet->FindWindow(wxID_APPLY), nullptr);
    EXPECT_EQ(sheet->FindWindow(wxID_HELP), nullptr);
    // Only the first page counts as shown when the sheet opens; the others wait for their tabs.
    EXPECT_TRUE(sheet->WasShown(0));
    for (int i = 1; i < 5; ++i)
        EXPECT_FALSE(sheet->WasShown(i)) << i;
}

TEST_F(SheetTest, ATabClickMarksItsPageShownAndFillsIt)
{
    settings_.document.subject = "From settings";
    auto sheet = MakeSheet();
    sheet->Show();
    PumpEvents();
    // The subject is in settings_ but not yet in the edit, because the information page has not
    // been shown.
    EXPECT_TRUE(sheet->InfoPage().SubjectEdit()->GetValue().empty());
    sheet->GetBookCtrl()->SetSelection(2);
    PumpEvents();
    EXPECT_TRUE(sheet->WasShown(2));
    // Selecting tab 2 does not mark the tabs it skipped over.
    EXPECT_FALSE(sheet->WasShown(1));
    EXPECT_EQ(sheet->InfoPage().SubjectEdit()->GetValue(), "From settings");
    sheet->Hide();
}

// Every control of every page with its id and text.
TEST_F(SheetTest, ControlsCarryTheirIdsAndTexts)
{
    auto sheet = MakeSheet();
    struct Case {
        int page;
        int id;
        const char* text;
    };
    const Case cases[] = {
        {0, 1051, "覆盖"},
        {0, 1023, "创建新文件"},
        {0, 1054, "跳过"},
        {0, 1056, "创建 PDF/A 文件"},
        {1, 1017, "加密 PDF"},
        {1, 1020, "40-bit RC4"},
        {1, 1021, "128-bit RC4"},
        {1, 1022, "不允许打印"},
        {1, 1023, "不允许改变文件"},
        {1, 1024, "不允许内容复制或提取"},
        {1, 1028, "不允许添加或更改表单字段"},
        {3, 1025, "页面大小"},
        {4, 1031, "文字水印"},
        {4, 1036, "颜色"},
        {4, 1050, "背景"},
    };
    for (const Case& c : cases) {
        // Each control is looked up within its own page, so the same id (1023 on pages 0 and 1)
        // can mean different controls.
        wxWindow* w = sheet->Page(c.page).FindWindow(c.id);
        ASSERT_NE(w, nullptr) << c.id;
        EXPECT_EQ(w->GetLabel(), U8(c.text)) << c.id;
    }
    // Edits and lists that have no text of their own.
    const std::pair<int, int> bare[] = {
        {1, 1018}, {1, 1019}, {2, 1013}, {2, 1014}, {2, 1015}, {2, 1016}, {2, 1017}, {2, 1020},
        {3, 1021}, {4, 1032}, {4, 1033}, {4, 1034}, {4, 1035}, {4, 1037}, {4, 1038}, {4, 1039}};
    for (const auto& [page, id] : bare)
        EXPECT_NE(sheet->Page(page).FindWindow(id), nullptr) << id;

    // Group captions and labels beside the edits.
    auto has_text = [&](int page, const char* text) {
        // std::function lets the lambda call itself for each child, so labels nested at any depth,
        // such as group captions, are found.
        std::function<bool(wxWindow*)> search = [&](wxWindow* w) {
            if (w->GetLabel() == U8(text))
                return true;
            for (wxWindow* child : w->GetChildren())
                if (search(child))
                    return true;
            return false;
        };
        return search(&sheet->Page(page));
    };
    const std::pair<int, const char*> texts[] = {
        {0, "如果输出文件存在"},
        {0, "PDF/A ( 加密PDF无效 )"},
        {1, "打开所需的密码（用户密码）："},
        {1, "更改权限所需的密码（所有者密码）："},
        {1, "加密级别"},
        {1, "允许"},
        {2, "PDF 信息"},
        {2, "标题"},
        {2, "主题："},
        {2, "作者："},
        {2, "关键字："},
        {2, "创建者"},
        {2, "制片人"},
        {3, "页面"},
        {4, "文本"},
        {4, "大小"},
        {4, "位置"},
        {4, "旋转"},
        {4, "移 X"},
        {4, "移 Y"},
    };
    for (const auto& [page, text] : texts)
        EXPECT_TRUE(has_text(page, text)) << text;
}

TEST_F(SheetTest, ListsHoldTheirItemsInOrder)
{
    auto sheet = MakeSheet();
    wxChoice* sizes = sheet->PageSizePage().SizeList();
    // Twelve sizes; the index of the selected entry is the value stored as pagesize.
    ASSERT_EQ(sizes->GetCount(), 12u);
    const char* size_texts[] = {"原始的", "Executive", "书信",   "Legal", "Ledger", "A4",
                                "A3",     "Monarch",   "COM_10", "DL",    "C5",     "B5"};
    for (unsigned i = 0; i < 12; ++i)
        EXPECT_EQ(sizes->GetString(i), U8(size_texts[i]));
    wxChoice* positions = sheet->StampPage().PositionList();
    ASSERT_EQ(positions->GetCount(), 9u);
    EXPECT_EQ(positions->GetString(0), "Top-Left of the page (default)");
    EXPECT_EQ(positions->GetString(3), "Right-Center of the page");
    EXPECT_EQ(positions->GetString(8), "Center of the page");
}

TEST_F(SheetTest, OkOnTheFirstPageWritesOnlyExistsAndPdfa)
{
    // The seed has no exists or pdfa, so keys the sheet adds go after mode, title and fsize, which
    // keep their places and values.
    Seed("[Set]\nmode=0\ntitle=Old title\nfsize=20\n");
    auto sheet = MakeSheet();
    CBaseDlg& base = sheet->BasePage();
    EXPECT_TRUE(base.OverwriteRadio()->GetValue());
    ClickRadio(base.SkipRadio());
    ClickCheck(base.PdfaCheck(), true);
    PressOk(*sheet);
    EXPECT_EQ(sheet->GetReturnCode(), wxID_OK);

    auto entries = SetEntries(ReadFile(path_));
    EXPECT_EQ(KeysOf(entries),
              (std::vector<std::string>{"mode", "title", "fsize", "exists", "pdfa"}));
    IniFile ini(path_);
    // The skip choice is stored as 2; the later tests show the new-file choice stored as 1.
    EXPECT_EQ(ini.GetString("Set", "exists"), "2");
    EXPECT_EQ(ini.GetString("Set", "pdfa"), "1");
    EXPECT_EQ(ini.GetString("Set", "title"), "Old title");
}

TEST_F(SheetTest, CancelWritesNothingAfterChangesOnEveryPage)
{
    Seed("[Set]\nexists=1\ntitle=Kept\n");
    const std::string before = ReadFile(path_);
    auto sheet = MakeSheet();
    // Every page is selected, so every page is filled and able to write, yet Cancel leaves the
    // file byte for byte as it was.
    for (int i = 0; i < CMyPropSheet::kPageCount; ++i)
        sheet->SelectPage(i);
    ClickRadio(sheet->BasePage().SkipRadio());
    ClickCheck(sheet->SecurityPage().EncryptCheck(), true);
    TypeText(sheet->SecurityPage().UserPasswordEdit(), "secret");
    sheet->InfoPage().TitleEdit()->ChangeValue("Changed");
    sheet->PageSizePage().SizeList()->SetSelection(5);
    ClickCheck(sheet->StampPage().UseCheck(), true);
    PressCancel(*sheet);
    EXPECT_EQ(ReadFile(path_), before);
}

TEST_F(SheetTest, CancelWithoutAFileCreatesNone)
{
    auto sheet = MakeSheet();
    sheet->SelectPage(2);
    sheet->InfoPage().TitleEdit()->ChangeValue("x");
    PressCancel(*sheet);
    // With no seed there is no file, and Cancel must not create one.
    EXPECT_FALSE(std::filesystem::exists(path_));
}

// Every page's values reach the file in their typed forms and come back
// through LoadSettings.
TEST_F(SheetTest, EveryShownPageWritesItsKeysAndTheyReadBack)
{
    // mode is not one of the sheet's keys; it stays first, and what it holds is checked at the
    // end.
    Seed("[Set]\nmode=2\n");
    auto sheet = MakeSheet();
    for (int i = 0; i < CMyPropSheet::kPageCount; ++i)
        sheet->SelectPage(i);
    for (int i = 0; i < CMyPropSheet::kPageCount; ++i)
        EXPECT_TRUE(sheet->WasShown(i));

    ClickRadio(sheet->BasePage().NewFileRadio());

    CSecurity& sec = sheet->SecurityPage();
    ClickCheck(sec.EncryptCheck(), true);
    ClickRadio(sec.Level40Radio());
    ClickCheck(sec.NoPrintCheck(), true);
    ClickCheck(sec.NoAddCheck(), true);
    TypeText(sec.UserPasswordEdit(), U8("用户pw"));
    TypeText(sec.OwnerPasswordEdit(), "owner pw");

    CInfo& info = sheet->InfoPage();
    TypeText(info.TitleEdit(), U8("标题 T"));
    TypeText(info.SubjectEdit(), "The subject");
    TypeText(info.AuthorEdit(), "The author");
    TypeText(info.KeywordsEdit(), "k1, k2");
    TypeText(info.CreatorEdit(), "Creator");
    TypeText(info.ProducerEdit(), "Producer");

    sheet->PageSizePage().SizeList()->SetSelection(5);

    CStampDlg& stamp = sheet->StampPage();
    ClickCheck(stamp.UseCheck(), true);
    stamp.TextEdit()->ChangeValue(U8("机密 draft"));
    // Typed "abc" leaves the size edit empty; it is written as an empty value and reads back as 0.
    Retype(stamp.SizeEdit(), "abc");
    Retype(stamp.RotationEdit(), "45");
    Retype(stamp.OffsetXEdit(), "-20");
    // "7 px" keeps only its digits, "7".
    Retype(stamp.OffsetYEdit(), "7 px");
    stamp.PositionList()->SetSelection(8);
    ClickCheck(stamp.BackgroundCheck(), true);
    // The chooser is swapped for one that picks (0x12, 0x34, 0x56) without opening a dialog.
    stamp.SetColourChooser([](wxWindow*, wxColourData& data) {
        data.SetColour(wxColour(0x12, 0x34, 0x56));
        return true;
    });
    ClickButton(stamp.ColourButton());

    PressOk(*sheet);

    // Raw forms: keys in page order, numeric fields with what they took of
    // the typing, passwords protected.
    auto entries = SetEntries(ReadFile(path_));
    // Keys follow page order and, within a page, the page's own order; mode keeps its place ahead
    // of them.
    EXPECT_EQ(KeysOf(entries),
              (std::vector<std::string>{
                  "mode",     "exists",  "pdfa",     "encrypt",  "level", "noprint", "nochange",
                  "nocopy",   "noadd",   "upass",    "opass",    "title", "author",  "subject",
                  "keywords", "creator", "producer", "pagesize", "text",  "fsize",   "fcolor",
                  "fpos",     "frotate", "foffx",    "foffy",    "tuse",  "bground"}));
    IniFile ini(path_);
    EXPECT_EQ(ini.GetString("Set", "fsize"), "");
    EXPECT_EQ(ini.GetString("Set", "frotate"), "45");
    EXPECT_EQ(ini.GetString("Set", "foffx"), "-20");
    EXPECT_EQ(ini.GetString("Set", "foffy"), "7");
    // Colours are stored with red in the low byte: red 0x12, green 0x34 and blue 0x56 give
    // 0x563412.
    EXPECT_EQ(ini.GetString("Set", "fcolor"), std::to_string(0x563412));
    // The 40-bit choice is stored as 0.
    EXPECT_EQ(ini.GetString("Set", "level"), "0");
    // The protected form is random text: a short piece such as "pw" may
    // turn up in it by chance, the whole password must not.
    const std::pair<const char*, std::string> typed[] = {{"upass", "用户pw"},
                                                         {"opass", "owner pw"}};
    for (const auto& [key, plain] : typed) {
        std::string stored = ini.GetString("Set", key);
        // rfind with position 0 only matches at the start, so this checks that the stored value
        // begins with the protection prefix.
        EXPECT_EQ(stored.rfind(kProtectedPrefix, 0), 0u) << key;
        EXPECT_EQ(stored.find(plain), std::string::npos) << key;
    }

    const AppSettings r = Reloaded();
    EXPECT_EQ(r.if_exists, 1);
    EXPECT_EQ(r.pdfa, 0);
    EXPECT_EQ(r.document.encrypt, 1);
    EXPECT_EQ(r.document.level, 0);
    EXPECT_EQ(r.document.deny_print, 1);
    EXPECT_EQ(r.document.deny_change, 0);
    EXPECT_EQ(r.document.deny_copy, 0);
    EXPECT_EQ(r.document.deny_add, 1);
    // LoadSettings turns the protected form back into the typed password.
    EXPECT_EQ(r.document.user_password, "用户pw");
    EXPECT_EQ(r.document.owner_password, "owner pw");
    EXPECT_EQ(r.document.title, "标题 T");
    EXPECT_EQ(r.document.subject, "The subject");
    EXPECT_EQ(r.document.author, "The author");
    EXPECT_EQ(r.document.keywords, "k1, k2");
    EXPECT_EQ(r.document.creator, "Creator");
    EXPECT_EQ(r.document.producer, "Producer");
    EXPECT_EQ(r.document.page_size, 5);
    // LoadSettings derives page_size_arg from the stored page size 5.
    EXPECT_EQ(r.page_size_arg, "5950x8420");
    EXPECT_EQ(r.watermark.use, 1);
    EXPECT_EQ(r.watermark.text, "机密 draft");
    EXPECT_EQ(r.watermark.size, 0);
    EXPECT_EQ(r.watermark.color, 0x563412);
    EXPECT_EQ(r.watermark.position, 8);
    EXPECT_EQ(r.watermark.rotation, 45);
    EXPECT_EQ(r.watermark.offset_x, -20);
    EXPECT_EQ(r.watermark.offset_y, 7);
    EXPECT_EQ(r.watermark.background, 1);
    EXPECT_EQ(r.output_mode, 1);  // not the sheet's: LoadSettings leaves it
    EXPECT_EQ(IniFile(path_).GetInt("Set", "mode", -1), 2);
}

TEST_F(SheetTest, PagesStartFromTheSettingsGiven)
{
    // upass is seeded without the protection prefix and still shows as typed. fcolor 65280 is
    // 0x00FF00, the value Colour() must return unchanged.
    Seed("[Set]\nexists=1\npdfa=1\nencrypt=1\nlevel=0\nnocopy=1\nupass=plainpw\n"
         "subject=S\nauthor=A\npagesize=11\ntext=T\nfsize=30\nfcolor=65280\nfpos=4\n"
         "frotate=-90\nfoffx=5\nfoffy=6\ntuse=1\nbground=1\n");
    auto sheet = MakeSheet();
    for (int i = 0; i < CMyPropSheet::kPageCount; ++i)
        sheet->SelectPage(i);
    EXPECT_TRUE(sheet->BasePage().NewFileRadio()->GetValue());
    EXPECT_TRUE(sheet->BasePage().PdfaCheck()->GetValue());
    CSecurity& sec = sheet->SecurityPage();
    EXPECT_TRUE(sec.EncryptCheck()->GetValue());
    EXPECT_TRUE(sec.Level40Radio()->GetValue());
    EXPECT_TRUE(sec.NoCopyCheck()->GetValue());
    EXPECT_FALSE(sec.NoPrintCheck()->GetValue());
    EXPECT_EQ(sec.UserPasswordEdit()->GetValue(), "plainpw");
    EXPECT_EQ(sheet->InfoPage().SubjectEdit()->GetValue(), "S");
    EXPECT_EQ(sheet->InfoPage().AuthorEdit()->GetValue(), "A");
    EXPECT_EQ(sheet->PageSizePage().SizeList()->GetSelection(), 11);
    CStampDlg& stamp = sheet->StampPage();
    EXPECT_TRUE(stamp.UseCheck()->GetValue());
    EXPECT_EQ(stamp.TextEdit()->GetValue(), "T");
    EXPECT_EQ(stamp.SizeEdit()->GetValue(), "30");
    EXPECT_EQ(stamp.RotationEdit()->GetValue(), "-90");
    EXPECT_EQ(stamp.OffsetXEdit()->GetValue(), "5");
    EXPECT_EQ(stamp.OffsetYEdit()->GetValue(), "6");
    EXPECT_EQ(stamp.PositionList()->GetSelection(), 4);
    EXPECT_EQ(stamp.Colour(), 65280);
    EXPECT_TRUE(stamp.BackgroundCheck()->GetValue());
}

TEST_F(SheetTest, PagesNeverShownKeepTheirKeys)
{
    Seed("[Set]\ntitle=Old\npagesize=3\n");
    auto sheet = MakeSheet();
    // Page 0 was shown when the sheet opened and page 4 is shown here; the information and
    // page-size pages never are.
    sheet->SelectPage(4);
    ClickCheck(sheet->StampPage().UseCheck(), true);
    PressOk(*sheet);
    auto keys = KeysOf(SetEntries(ReadFile(path_)));
    // title and pagesize keep their places and values; only exists and pdfa from page 0 and the
    // watermark keys are added.
    EXPECT_EQ(
        keys,
        (std::vector<std::string>{"title", "pagesize", "exists", "pdfa", "text", "fsize", "fcolor",
                                  "fpos", "frotate", "foffx", "foffy", "tuse", "bground"}));
    EXPECT_EQ(Reloaded().document.title, "Old");
    EXPECT_EQ(Reloaded().document.page_size, 3);
    EXPECT_EQ(Reloaded().watermark.use, 1);
}

TEST_F(SheetTest, AFileThatCannotBeWrittenStillClosesTheSheet)
{
    // The folder does not exist, so the file cannot be written.
    settings_.settings_path = root_ + "missing/folder/Profile.ini";
    // Built directly rather than through MakeSheet, with no events pumped before the page is
    // selected.
    CMyPropSheet sheet(nullptr, settings_.settings_path, settings_);
    sheet.SelectPage(2);
    sheet.InfoPage().TitleEdit()->ChangeValue("t");
    // The information page reports the failed write with false, yet the sheet still closes with OK
    // and no file appears.
    EXPECT_FALSE(sheet.InfoPage().OnOK());
    PressOk(sheet);
    EXPECT_EQ(sheet.GetReturnCode(), wxID_OK);
    EXPECT_FALSE(std::filesystem::exists(settings_.settings_path));
}

TEST_F(SheetTest, SecurityControlsAreEnabledOnlyWithEncryption)
{
    auto sheet = MakeSheet();
    sheet->SelectPage(1);
    CSecurity& sec = sheet->SecurityPage();
    const std::vector<wxWindow*> dependent = {
        sec.UserPasswordEdit(), sec.OwnerPasswordEdit(), sec.Level40Radio(), sec.Level128Radio(),
        sec.NoPrintCheck(),     sec.NoChangeCheck(),     sec.NoCopyCheck(),  sec.NoAddCheck()};
    auto expect_all = [&](bool enabled) {
        for (wxWindow* w : dependent)
            EXPECT_EQ(w->IsEnabled(), enabled) << w->GetId();
        EXPECT_TRUE(sec.EncryptCheck()->IsEnabled());
    };
    // Encryption is off by default, so every control that depends on it starts disabled while the
    // encrypt check stays usable.
    expect_all(false);
    ClickCheck(sec.EncryptCheck(), true);
    expect_all(true);
    // Values set while encryption is on must survive turning it off again.
    ClickCheck(sec.NoChangeCheck(), true);
    TypeText(sec.OwnerPasswordEdit(), "keep");
    ClickCheck(sec.EncryptCheck(), false);
    expect_all(false);

    // Values of disabled controls are still written.
    PressOk(*sheet);
    const AppSettings r = Reloaded();
    EXPECT_EQ(r.document.encrypt, 0);
    EXPECT_EQ(r.document.deny_change, 1);
    EXPECT_EQ(r.document.owner_password, "keep");
    // Level was never changed, so the starting level 1 is written back.
    EXPECT_EQ(r.document.level, 1);
}

TEST_F(SheetTest, PasswordEditsAreMaskedAndTakeAtMost255Characters)
{
    auto sheet = MakeSheet();
    sheet->SelectPage(1);
    CSecurity& sec = sheet->SecurityPage();
    ClickCheck(sec.EncryptCheck(), true);
    std::string long_text;
    // 300 copies of a character that takes several bytes in UTF-8; the limit counts characters, so
    // 255 of them are kept, not 255 bytes.
    for (int i = 0; i < 300; ++i)
        long_text += "密";
    for (wxTextCtrl* edit : {sec.UserPasswordEdit(), sec.OwnerPasswordEdit()}) {
        EXPECT_TRUE(edit->HasFlag(wxTE_PASSWORD));
        TypeText(edit, U8(long_text));
        EXPECT_EQ(edit->GetValue().length(), 255u);
    }
    PressOk(*sheet);
    std::string expected;
    for (int i = 0; i < 255; ++i)
        expected += "密";
    EXPECT_EQ(Reloaded().document.user_password, expected);
}

TEST_F(SheetTest, InformationEditsTakeAtMost255Characters)
{
    auto sheet = MakeSheet();
    sheet->SelectPage(2);
    TypeText(sheet->InfoPage().KeywordsEdit(), wxString('k', 400));
    EXPECT_EQ(sheet->InfoPage().KeywordsEdit()->GetValue().length(), 255u);
}

TEST_F(SheetTest, PageSizeOutOfRangeSelectsNothingAndWritesMinusOne)
{
    struct Case {
        int stored;
        int shown;
        int written;
    };
    // Stored 15 and -1 are outside the list's 12 entries: no entry is selected and OK writes -1. 0
    // and 11 are kept. The default 99 would show that no key was written.
    const Case cases[] = {{15, wxNOT_FOUND, -1}, {-1, wxNOT_FOUND, -1}, {0, 0, 0}, {11, 11, 11}};
    for (const Case& c : cases) {
        settings_.document.page_size = c.stored;
        // A new sheet per case; each OK rewrites the same file.
        auto sheet = MakeSheet();
        sheet->SelectPage(3);
        EXPECT_EQ(sheet->PageSizePage().SizeList()->GetSelection(), c.shown) << c.stored;
        PressOk(*sheet);
        EXPECT_EQ(IniFile(path_).GetInt("Set", "pagesize", 99), c.written) << c.stored;
    }
}

class StampPageTest : public SheetTest {
protected:
    // The swatch as painted, in the middle.
    static wxColour SwatchMiddle(const CStampDlg& page)
    {
        // The swatch is painted into a 20x10 bitmap of 24 bits.
        wxBitmap bitmap(20, 10, 24);
        {
            wxMemoryDC dc(bitmap);
            page.PaintSwatch(dc, wxRect(0, 0, 20, 10));
        }
        // (10, 5) is the middle of the painted rectangle.
        return PixelAt(bitmap, 10, 5);
    }
};

TEST_F(StampPageTest, WithoutTheWatermarkTheColourButtonDoesNothing)
{
    settings_.watermark.use = 0;
    settings_.watermark.color = 255;
    auto sheet = MakeSheet();
    sheet->SelectPage(4);
    CStampDlg& page = sheet->StampPage();
    int calls = 0;
    page.SetColourChooser([&](wxWindow*, wxColourData&) {
        ++calls;
        return true;
    });
    ClickButton(page.ColourButton());
    // Neither the button click nor a direct call to the handler may reach the chooser while the
    // watermark is off.
    page.OnColorButton();
    EXPECT_EQ(calls, 0);
    EXPECT_NE(SwatchMiddle(page), *wxRED);
    // With the watermark off, the swatch shows the page's background instead of the stored colour,
    // which would paint red.
    EXPECT_EQ(SwatchMiddle(page), page.GetBackgroundColour());
}

TEST_F(StampPageTest, ColourDialogStartsOnBlackAndItsColourIsTaken)
{
    settings_.watermark.use = 1;
    settings_.watermark.color = 255;
    auto sheet = MakeSheet();
    sheet->SelectPage(4);
    CStampDlg& page = sheet->StampPage();
    // 255 paints red, which confirms red in the low byte.
    EXPECT_EQ(SwatchMiddle(page), *wxRED);
    wxColourData seen;
    page.SetColourChooser([&](wxWindow*, wxColourData& data) {
        seen = data;
        data.SetColour(*wxBLUE);
        return true;
    });
    ClickButton(page.ColourButton());
    EXPECT_EQ(seen.GetColour(), *wxBLACK);
    EXPECT_TRUE(seen.GetChooseFull());
    // Blue chosen in the dialog is stored as 0xFF0000, blue in the high byte.
    EXPECT_EQ(page.Colour(), 0xFF0000);
    EXPECT_EQ(SwatchMiddle(page), *wxBLUE);

    // A cancelled dialog keeps the colour.
    page.SetColourChooser([](wxWindow*, wxColourData&) { return false; });
    // A chooser that returns false stands for a cancelled dialog.
    ClickButton(page.ColourButton());
    EXPECT_EQ(page.Colour(), 0xFF0000);
}

TEST_F(StampPageTest, WatermarkControlsFollowTheUseCheck)
{
    auto sheet = MakeSheet();
    sheet->SelectPage(4);
    CStampDlg& page = sheet->StampPage();
    const std::vector<wxWindow*> dependent = {
        page.TextEdit(),     page.SizeEdit(),    page.ColourButton(), page.PositionList(),
        page.RotationEdit(), page.OffsetXEdit(), page.OffsetYEdit(),  page.BackgroundCheck()};
    // On, off and on again check that the controls are disabled and enabled again both ways.
    for (bool on : {true, false, true}) {
        ClickCheck(page.UseCheck(), on);
        for (wxWindow* w : dependent)
            EXPECT_EQ(w->IsEnabled(), on) << w->GetId();
        EXPECT_TRUE(page.UseCheck()->IsEnabled());
    }
}

TEST_F(SheetTest, ModalSheetConfirmedThenSettingsReadAgain)
{
    Seed("[Set]\nsubject=old\n");
    // Runs inside the sheet's modal loop: show the information page, type,
    // press OK.
    wxTheApp->CallAfter([] {
        for (wxWindow* w : wxTopLevelWindows) {
            if (auto* sheet = dynamic_cast<CMyPropSheet*>(w)) {
                sheet->SelectPage(2);
                sheet->InfoPage().SubjectEdit()->ChangeValue("A subject");
                sheet->InfoPage().AuthorEdit()->ChangeValue("An author");
                ClickButton(sheet->FindWindow(wxID_OK));
            }
        }
    });
    // EditSettings returns true on OK and reads the settings again from the file, so settings_
    // holds what the page wrote, and its path is unchanged.
    ASSERT_TRUE(EditSettings(nullptr, settings_));
    EXPECT_EQ(settings_.document.subject, "A subject");
    EXPECT_EQ(settings_.document.author, "An author");
    EXPECT_EQ(settings_.settings_path, path_);
}

TEST_F(SheetTest, ModalSheetCancelledChangesNothing)
{
    Seed("[Set]\nsubject=old\n");
    const std::string before = ReadFile(path_);
    wxTheApp->CallAfter([] {
        for (wxWindow* w : wxTopLevelWindows) {
            if (auto* sheet = dynamic_cast<CMyPropSheet*>(w)) {
                sheet->SelectPage(2);
                sheet->InfoPage().SubjectEdit()->ChangeValue("new");
                ClickButton(sheet->FindWindow(wxID_CANCEL));
            }
        }
    });
    // After Cancel, EditSettings returns false, and neither settings_ nor the file changes.
    EXPECT_FALSE(EditSettings(nullptr, settings_));
    EXPECT_EQ(settings_.document.subject, "old");
    EXPECT_EQ(ReadFile(path_), before);
}

// The image-watermark page is not in the sheet; it works on its own.
class ImagePageTest : public SheetTest {
protected:
    void SetUp() override
    {
        SheetTest::SetUp();
        // When the base SetUp skipped or failed, no frame is made and frame_ stays null for
        // TearDown.
        if (IsSkipped() || HasFatalFailure())
            return;
        frame_ = new wxFrame(nullptr, wxID_ANY, "image page");
        page_ = new CImgStamp(frame_);
    }
    void TearDown() override
    {
        if (frame_ != nullptr) {
            // Destroy is carried out later, so events are pumped to finish it before the base
            // TearDown runs.
            frame_->Destroy();
            PumpEvents();
        }
        SheetTest::TearDown();
    }
    wxFrame* frame_ = nullptr;
    CImgStamp* page_ = nullptr;
};

TEST_F(ImagePageTest, EnablingFollowsUseAndCustomSize)
{
    WatermarkSettings w;
    w.use = 0;
    page_->SetSettings(w, path_);
    page_->InitOnce();
    const std::vector<wxWindow*> dependent = {page_->ImagePathEdit(),   page_->BrowseButton(),
                                              page_->CustomSizeCheck(), page_->PositionList(),
                                              page_->RotationEdit(),    page_->OffsetXEdit(),
                                              page_->OffsetYEdit()};
    struct Case {
        bool use;
        bool custom;
    };
    // The custom-size check is clicked before the use check. The last case shows that custom size
    // alone enables nothing, and width and height need both checks.
    for (const Case c :
         {Case{false, false}, Case{true, false}, Case{true, true}, Case{false, true}}) {
        ClickCheck(page_->CustomSizeCheck(), c.custom);
        ClickCheck(page_->UseCheck(), c.use);
        for (wxWindow* win : dependent)
            EXPECT_EQ(win->IsEnabled(), c.use) << win->GetId();
        EXPECT_EQ(page_->WidthEdit()->IsEnabled(), c.use && c.custom);
        EXPECT_EQ(page_->HeightEdit()->IsEnabled(), c.use && c.custom);
    }
}

TEST_F(ImagePageTest, BrowseFillsThePathAndOkWritesTheImageKeys)
{
    WatermarkSettings w;
    w.use = 1;
    w.image_width = 100;
    w.image_height = 50;
    w.position = 2;
    page_->SetSettings(w, path_);
    page_->InitOnce();
    // The path edit is read-only, so only Browse, through the replaceable file chooser, fills it.
    EXPECT_TRUE(page_->ImagePathEdit()->HasFlag(wxTE_READONLY));
    EXPECT_EQ(page_->WidthEdit()->GetValue(), "100");
    page_->SetFileChooser([](wxWindow*, wxString& path) {
        path = "/pictures/logo.jpg";
        return true;
    });
    ClickButton(page_->BrowseButton());
    EXPECT_EQ(page_->ImagePathEdit()->GetValue(), "/pictures/logo.jpg");
    ClickCheck(page_->CustomSizeCheck(), true);
    // "6O" ends in a letter O, which is dropped, so 6 is written.
    Retype(page_->HeightEdit(), "6O");
    Retype(page_->OffsetXEdit(), "-3");
    ASSERT_TRUE(page_->OnOK());
    auto entries = SetEntries(ReadFile(path_));
    // The whole list is compared, values included: position 2 comes from the settings given, and
    // rotation and offset y were never set.
    EXPECT_EQ(entries,
              (std::vector<std::pair<std::string, std::string>>{{"imgpth", "/pictures/logo.jpg"},
                                                                {"icustom", "1"},
                                                                {"iwidth", "100"},
                                                                {"iheight", "6"},
                                                                {"ipos", "2"},
                                                                {"irotate", "0"},
                                                                {"ioffx", "-3"},
                                                                {"ioffy", "0"},
                                                                {"iuse", "1"}}));
}

// The size, rotation and offset fields of both watermark pages take
// digits only, and a minus sign in front where the value may be negative,
// whether typed or pasted; what is written reads back as the number shown.
TEST_F(SheetTest, NumericFieldsTakeDigitsOnly)
{
    auto frame = new wxFrame(nullptr, wxID_ANY, "pages");
    auto* stamp = new CStampDlg(frame);
    auto* image = new CImgStamp(frame);
    WatermarkSettings w;
    w.use = 1;
    // custom_size is on so that the width and height edits of the image page are enabled.
    w.custom_size = 1;
    stamp->SetSettings(w, path_);
    stamp->InitOnce();
    image->SetSettings(w, path_);
    image->InitOnce();
    const struct {
        const char* name;
        wxTextCtrl* edit;
        bool allow_minus;
    } fields[] = {
        {"size", stamp->SizeEdit(), false},
        {"rotation", stamp->RotationEdit(), true},
        {"offset x", stamp->OffsetXEdit(), true},
        {"offset y", stamp->OffsetYEdit(), true},
        {"image width", image->WidthEdit(), false},
        {"image height", image->HeightEdit(), false},
        {"image rotation", image->RotationEdit(), true},
        {"image offset x", image->OffsetXEdit(), true},
        {"image offset y", image->OffsetYEdit(), true},
    };
    const struct {
        const char* typed;
        const char* unsigned_shown;
        const char* signed_shown;
    } typing[] = {
        {"abc", "", ""},     {"x45", "45", "45"}, {"-20", "20", "-20"},
        {"4-5", "45", "45"}, {"7 px", "7", "7"},  {"--5", "5", "-5"},
    };
    for (const auto& f : fields) {
        for (const auto& t : typing) {
            Retype(f.edit, t.typed);
            EXPECT_EQ(ToU8(f.edit->GetValue()), f.allow_minus ? t.signed_shown : t.unsigned_shown)
                << f.name << " typed " << t.typed;
        }
        // Pasted text, and text written in the middle.
        f.edit->SetValue("a1-2b3");
        EXPECT_EQ(ToU8(f.edit->GetValue()), "123") << f.name;
        f.edit->SetInsertionPoint(1);
        // Written at position 1, "z9" loses the z, and the 9 lands after the first digit: "1923".
        f.edit->WriteText("z9");
        EXPECT_EQ(ToU8(f.edit->GetValue()), "1923") << f.name;
    }

    // Text set without the typing's filter is still written as a number.
    stamp->SizeEdit()->ChangeValue("x12");
    stamp->RotationEdit()->ChangeValue("-x45");
    ASSERT_TRUE(stamp->OnOK());
    const IniFile ini(path_);
    EXPECT_EQ(ini.GetString("Set", "fsize"), "12");
    EXPECT_EQ(ini.GetString("Set", "frotate"), "-45");
    // The frame owns both pages, so destroying it and pumping events removes them all.
    frame->Destroy();
    PumpEvents();
}

}  // namespace

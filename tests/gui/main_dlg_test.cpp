// The main window driven in-process as a user would: adding files through
// its own paths, choosing an output mode, running the real interpreter and
// closing.
#include "tests/gui/main_dlg_fixture.h"

#include <dlfcn.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>

#include "app/gui/app_icons.h"
#include "app/gui/desktop_open.h"
#include "app/gui/program_files.h"
#include "app/gui/program_title.h"
#include "app/gui/icon_button.h"
#include "app/gui/info_page.h"
#include "app/gui/page_size_page.h"
#include "app/gui/prop_sheet.h"
#include "app/gui/security_page.h"

namespace {

using namespace qm_test;

// A check box or radio button clicked: its value, then its command event.
template <class C>
void ClickControl(C* control, wxEventType type, bool value = true)
{
    // The value is set before the event is sent, so a handler that reads the control or the
    // event's int sees the new state either way.
    control->SetValue(value);
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(value ? 1 : 0);
    control->GetEventHandler()->ProcessEvent(event);
}

// ASSERT_NE needs a void function; the event goes to the button's own handler and travels up to
// the sheet from there.
void PressSheetButton(CMyPropSheet& sheet, int id)
{
    wxWindow* button = sheet.FindWindow(id);
    ASSERT_NE(button, nullptr);
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
}

// The arguments of every run call in the stand-in interpreter's log, one
// vector per call.
std::vector<std::vector<std::string>> RunCalls(const std::string& log)
{
    // Each log line holds tab-separated fields. Only lines whose first field is
    // gsapi_init_with_args count, and the fields after it become that call's arguments. For
    // example, "gsapi_init_with_args\t-q\tx.ps" becomes {"-q", "x.ps"}.
    std::vector<std::vector<std::string>> calls;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');)
            fields.push_back(field);
        if (!fields.empty() && fields[0] == "gsapi_init_with_args")
            calls.emplace_back(fields.begin() + 1, fields.end());
    }
    return calls;
}

// Whether the file chooser behind `dialog` lists a file named `name` under
// its current filter (asked of GTK itself).
bool ChooserShows(wxFileDialog& dialog, const char* name)
{
    // This follows GTK's file filter info layout field by field, so gtk_file_filter_filter can
    // read it.
    struct FilterInfo {
        int contains;  // GTK_FILE_FILTER_DISPLAY_NAME = 4
        const char* filename;
        const char* uri;
        const char* display_name;
        const char* mime_type;
    };
    using GetFilterFn = void* (*)(void*);
    using FilterFn = int (*)(void*, const FilterInfo*);
    // Both GTK functions are looked up at run time, so the test needs no link to GTK. If either is
    // missing, the answer is false.
    auto get_filter =
        reinterpret_cast<GetFilterFn>(::dlsym(RTLD_DEFAULT, "gtk_file_chooser_get_filter"));
    auto filter = reinterpret_cast<FilterFn>(::dlsym(RTLD_DEFAULT, "gtk_file_filter_filter"));
    if (!get_filter || !filter)
        return false;
    // The dialog's native handle is the GTK file chooser, whose current filter is the one the
    // wildcard selected.
    void* current = get_filter(dialog.GetHandle());
    // Only the display name is filled in, and the contains flag says that this is the only field
    // the filter may read.
    FilterInfo info{4, nullptr, nullptr, name, nullptr};
    return current && filter(current, &info) != 0;
}

// Positions and sizes are given in dialog units and converted with the dialog's own font, so the
// check holds at any font size. Remove and Start begin disabled because the list is empty.
TEST_F(MainDlgTest, StartsWithTheTemplateLayoutAndTexts)
{
    ASSERT_TRUE(Open());
    EXPECT_EQ(Utf8(dlg_->GetTitle()), kProgramTitle);
    EXPECT_EQ(dlg_->GetClientSize(), dlg_->ConvertDialogToPixels(wxSize(412, 264)));

    const struct {
        int id;
        const char* label;
        bool enabled;
        int x, y, w, h;  // dialog units
    } controls[] = {
        {IDC_ADD_FILES, "添加", true, 5, 5, 70, 25},
        {IDC_ADD_FOLDER, "添加文件夹", true, 79, 5, 70, 25},
        {IDC_REMOVE, "移除", false, 153, 5, 70, 25},
        {IDC_SETTINGS, "设置", true, 227, 5, 70, 25},
        {IDC_START_STOP, "开始转换", false, 315, 193, 90, 51},
        {IDC_BROWSE, "浏览", true, 217, 205, 41, 12},
        {IDC_VIEW, "查看...", true, 260, 205, 41, 12},
        {IDC_FILES_COUNT, "文件数: 0", true, 5, 254, 115, 8},
        {IDC_SELECTED_COUNT, "已选择: 0", true, 135, 254, 115, 8},
        {IDC_FILE_LIST, "", true, 5, 35, 400, 150},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.id);
        wxWindow* w = dlg_->FindWindow(c.id);
        ASSERT_NE(w, nullptr);
        // The list has no label to compare, so only its state and geometry are checked.
        if (c.id != IDC_FILE_LIST) {
            EXPECT_EQ(Label(c.id), c.label);
        }
        EXPECT_EQ(w->IsEnabled(), c.enabled);
        EXPECT_EQ(w->GetPosition(), dlg_->ConvertDialogToPixels(wxPoint(c.x, c.y)));
        EXPECT_EQ(w->GetSize(), dlg_->ConvertDialogToPixels(wxSize(c.w, c.h)));
    }
    EXPECT_FALSE(dlg_->FindWindow(IDC_PROGRESS)->IsShown());
    EXPECT_EQ(static_cast<wxGauge*>(dlg_->FindWindow(IDC_PROGRESS))->GetRange(), 100);

    auto* choice = static_cast<wxChoice*>(dlg_->FindWindow(IDC_OUTPUT_MODE));
    ASSERT_EQ(choice->GetCount(), 3u);
    EXPECT_EQ(Utf8(choice->GetString(0)), "将所有ps文件合并为一个pdf文件");
    EXPECT_EQ(Utf8(choice->GetString(1)), "将一个ps文件转换为一个pdf文件（指定目录）");
    EXPECT_EQ(Utf8(choice->GetString(2)), "将一个ps文件转换为一个pdf文件（源文件夹）");
    // No settings file: mode 1 with the default folder, which now exists.
    EXPECT_EQ(choice->GetSelection(), 1);
    EXPECT_EQ(OutputPath(), home_ + "My Doc/");
    EXPECT_TRUE(std::filesystem::is_directory(home_ + "My Doc"));

    const struct {
        const char* text;
        int width;
        int align;
    } columns[] = {{"Files", 300, wxLIST_FORMAT_LEFT},
                   {"Size", 100, wxLIST_FORMAT_CENTRE},
                   {"Status", 150, wxLIST_FORMAT_CENTRE}};
    ASSERT_EQ(List()->GetColumnCount(), 3);
    for (int i = 0; i < 3; ++i) {
        wxListItem column;
        column.SetMask(wxLIST_MASK_TEXT | wxLIST_MASK_WIDTH | wxLIST_MASK_FORMAT);
        ASSERT_TRUE(List()->GetColumn(i, column));
        EXPECT_EQ(Utf8(column.GetText()), columns[i].text);
        EXPECT_EQ(column.GetWidth(), columns[i].width);
        EXPECT_EQ(column.GetAlign(), columns[i].align);
    }

    // Tab order of the controls that take the focus.
    const int tab_order[] = {IDC_ADD_FILES, IDC_ADD_FOLDER, IDC_REMOVE,      IDC_SETTINGS,
                             IDC_FILE_LIST, IDC_ABOUT_HELP, IDC_OUTPUT_PATH, IDC_START_STOP,
                             IDC_BROWSE,    IDC_VIEW,       IDC_OUTPUT_MODE};
    // wxWidgets moves focus in the order of GetChildren, so the order of the listed IDs among the
    // children is the tab order.
    std::vector<int> order;
    for (wxWindow* child : dlg_->GetChildren())
        if (std::find(std::begin(tab_order), std::end(tab_order), child->GetId()) !=
            std::end(tab_order))
            order.push_back(child->GetId());
    EXPECT_EQ(order, std::vector<int>(std::begin(tab_order), std::end(tab_order)));
}

// Same pixels, alpha included.
bool SameIcon(const wxBitmap& a, const wxBitmap& b)
{
    // Invalid bitmaps or different sizes never match.
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize())
        return false;
    wxImage x = a.ConvertToImage(), y = b.ConvertToImage();
    // The pixel count n covers 3 * n RGB bytes and n alpha bytes.
    const std::size_t n = static_cast<std::size_t>(x.GetWidth()) * x.GetHeight();
    // Both images must agree on having alpha, and the alpha bytes are compared only when there are
    // any.
    return x.HasAlpha() == y.HasAlpha() &&
        std::equal(x.GetData(), x.GetData() + 3 * n, y.GetData()) &&
        (!x.HasAlpha() || std::equal(x.GetAlpha(), x.GetAlpha() + n, y.GetAlpha()));
}

// Each of the five main buttons is themed, has a helper and a disabled copy, and carries the same
// pixels as its icon file. Start/Stop puts its icon above the caption, and the others put it to
// the left.
TEST_F(MainDlgTest, ButtonsAreOwnerDrawnWithTheirIcons)
{
    ASSERT_TRUE(Open());
    const struct {
        int id;
        int icon;
    } themed[] = {{IDC_ADD_FILES, kIconAddFiles},
                  {IDC_ADD_FOLDER, kIconAddFolder},
                  {IDC_REMOVE, kIconRemove},
                  {IDC_SETTINGS, kIconSettings},
                  {IDC_START_STOP, kIconStart}};
    for (const auto& t : themed) {
        SCOPED_TRACE(t.id);
        auto* button = dynamic_cast<CThemedIconButton*>(dlg_->FindWindow(t.id));
        ASSERT_NE(button, nullptr);
        EXPECT_NE(button->GetThemeHelper(), nullptr);
        EXPECT_TRUE(SameIcon(button->GetFirstIcon(), LoadAppIcon(t.icon)));
        EXPECT_TRUE(button->GetDisabledIcon().IsOk());
        EXPECT_EQ(button->GetAlign(),
                  t.id == IDC_START_STOP ? CIconButton::kAlignTop : CIconButton::kAlignLeft);
    }
    // The help button is a plain CIconButton with no border and no caption.
    wxWindow* about = dlg_->FindWindow(IDC_ABOUT_HELP);
    EXPECT_EQ(dynamic_cast<CThemedIconButton*>(about), nullptr);
    auto* about_button = dynamic_cast<CIconButton*>(about);
    ASSERT_NE(about_button, nullptr);
    EXPECT_TRUE(SameIcon(about_button->GetFirstIcon(), LoadAppIcon(kIconHelp)));
    EXPECT_FALSE(about_button->GetDrawBorder());
    EXPECT_TRUE(about_button->GetLabel().empty());
}

// Only regular files that exist and end in .ps, in any case, are taken. A folder named folder.ps,
// the text file and the missing file are all skipped. After the drop, the first row is selected
// and Remove and Start become enabled.
TEST_F(MainDlgTest, DropTakesOnlyExistingPsFiles)
{
    ASSERT_TRUE(Open());
    std::string a = MakePs("a.ps");
    std::string b = MakePs("B.PS");
    // b is padded with '%' to exactly 1127 bytes, which shows as 2 KB, while the small a.ps shows
    // 0 KB.
    WriteFile(b, ReadFile(b) + std::string(1127 - ReadFile(b).size(), '%'));  // 1127 bytes
    WriteFile(in_ + "notes.txt", "text");
    std::filesystem::create_directories(in_ + "folder.ps");
    EXPECT_TRUE(Drop({in_ + "folder.ps", in_ + "notes.txt", a, b, in_ + "missing.ps"}));
    Pump();

    ASSERT_EQ(List()->GetItemCount(), 2);
    EXPECT_EQ(Cell(0, 0), a);
    EXPECT_EQ(Cell(1, 0), b);
    EXPECT_EQ(Cell(0, 1), "0 KB");
    EXPECT_EQ(Cell(1, 1), "2 KB");
    EXPECT_EQ(Cell(0, 2), "Ready");
    EXPECT_EQ(Label(IDC_FILES_COUNT), "Files Count: 2");
    EXPECT_EQ(Label(IDC_SELECTED_COUNT), "Selected: 1");
    EXPECT_EQ(SelectedRows(), std::vector<int>{0});
    EXPECT_TRUE(Enabled(IDC_REMOVE));
    EXPECT_TRUE(Enabled(IDC_START_STOP));
}

// Adding does not remove duplicates, so a.ps appears twice. AddFolder takes only the files
// directly inside the folder and skips sub/ and readme.txt.
TEST_F(MainDlgTest, AddingTwiceGivesTwoRowsAndFoldersAreNotEntered)
{
    ASSERT_TRUE(Open());
    std::string a = MakePs("a.ps");
    MakePs("c.ps", 1, in_ + "sub/");
    WriteFile(in_ + "readme.txt", "x");

    dlg_->AddChosenFiles(wxArrayString{1, wxString::FromUTF8(a)});
    dlg_->AddFolder(in_);  // a.ps once more; sub/ is not entered
    ASSERT_EQ(List()->GetItemCount(), 2);
    EXPECT_EQ(Cell(0, 0), a);
    EXPECT_EQ(Cell(1, 0), a);
    EXPECT_EQ(Label(IDC_FILES_COUNT), "Files Count: 2");
    // The add-files dialog remembers where the last file came from.
    EXPECT_NE(ReadFile(SettingsFile()).find("AddFile=" + a), std::string::npos);

    // An empty folder changes nothing.
    std::filesystem::create_directories(root_ + "empty");
    // A folder without .ps files adds no rows and keeps the count at 2.
    dlg_->AddFolder(root_ + "empty");
    EXPECT_EQ(List()->GetItemCount(), 2);
}

// Removing rows 2 and 4 of five leaves three. The selection moves to row 2 - 1 = 1, the row just
// before the first removed one.
TEST_F(MainDlgTest, RemoveSelectsTheRowBeforeTheFirstRemoved)
{
    ASSERT_TRUE(Open());
    std::vector<std::string> files;
    for (const char* name : {"1.ps", "2.ps", "3.ps", "4.ps", "5.ps"})
        files.push_back(MakePs(name));
    Drop(files);

    SelectRows({2, 4});
    Click(IDC_REMOVE);
    ASSERT_EQ(List()->GetItemCount(), 3);
    EXPECT_EQ(Cell(0, 0), files[0]);
    EXPECT_EQ(Cell(1, 0), files[1]);
    EXPECT_EQ(Cell(2, 0), files[3]);
    EXPECT_EQ(SelectedRows(), std::vector<int>{1});
    EXPECT_EQ(Label(IDC_FILES_COUNT), "Files Count: 3");
    EXPECT_EQ(Label(IDC_SELECTED_COUNT), "Selected: 1");

    // Ctrl+A selects every row; Delete removes them all.
    dlg_->HandleListKey('A', true);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Label(IDC_SELECTED_COUNT), "Selected: 3");
    dlg_->HandleListKey(WXK_DELETE, false);
    EXPECT_EQ(List()->GetItemCount(), 0);
    EXPECT_FALSE(Enabled(IDC_REMOVE));
    EXPECT_FALSE(Enabled(IDC_START_STOP));
    EXPECT_EQ(Label(IDC_SELECTED_COUNT), "Selected: 0");
    EXPECT_EQ(Label(IDC_FILES_COUNT), "Files Count: 0");
}

TEST_F(MainDlgTest, ContextMenuCommands)
{
    ASSERT_TRUE(Open());
    Drop({MakePs("a.ps"), MakePs("b.ps")});
    SelectRows({1});
    // Menu commands go to the dialog's own handler, the same way the context menu would send them.
    Command(ID_MENU_REMOVE);
    EXPECT_EQ(List()->GetItemCount(), 1);

    Command(ID_MENU_CLEAR_ALL);
    EXPECT_EQ(List()->GetItemCount(), 0);
    EXPECT_FALSE(Enabled(IDC_REMOVE));
    EXPECT_FALSE(Enabled(IDC_START_STOP));
    EXPECT_EQ(Label(IDC_FILES_COUNT), "Files Count: 0");
    EXPECT_EQ(Label(IDC_SELECTED_COUNT), "Selected: 0");
}

// Enter, keypad Enter and Esc arrive as char-hook events. The weak reference becomes null if the
// window is destroyed, so ASSERT_TRUE catches a close.
TEST_F(MainDlgTest, EnterAndEscDoNotCloseTheWindow)
{
    ASSERT_TRUE(Open());
    for (int key : {WXK_RETURN, WXK_NUMPAD_ENTER, WXK_ESCAPE}) {
        SCOPED_TRACE(key);
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = key;
        event.SetEventObject(dlg_);
        dlg_->GetEventHandler()->ProcessEvent(event);
        Pump();
        ASSERT_TRUE(dlg_);
        EXPECT_TRUE(dlg_->IsShown());
    }
}

// Mode 0 shows path0 as stored. Mode 1 shows path1 with a slash added ("out" becomes "out/"). Mode
// 2 writes beside each source, so the path field and its buttons are emptied and disabled. Going
// back to mode 0 restores path0.
TEST_F(MainDlgTest, OutputModeSwitchesThePathField)
{
    WriteSettings("mode=0\npath0=" + root_ + "out/all.pdf\npath1=" + root_ + "out\n");
    ASSERT_TRUE(Open());
    EXPECT_EQ(OutputPath(), root_ + "out/all.pdf");
    ChooseMode(1);
    EXPECT_EQ(OutputPath(), root_ + "out/");
    ChooseMode(2);
    EXPECT_EQ(OutputPath(), "");
    EXPECT_FALSE(Enabled(IDC_OUTPUT_PATH));
    EXPECT_FALSE(Enabled(IDC_BROWSE));
    EXPECT_FALSE(Enabled(IDC_VIEW));
    ChooseMode(0);
    EXPECT_TRUE(Enabled(IDC_BROWSE));
    EXPECT_EQ(OutputPath(), root_ + "out/all.pdf");
}

TEST_F(MainDlgTest, DialogsHaveTheirTitlesAndFilters)
{
    ASSERT_TRUE(Open());
    // wxTEST_DIALOG answers each modal dialog with ExpectDialog's check, so no real window waits
    // for input.
    wxTEST_DIALOG(Click(IDC_ADD_FILES), ExpectDialog<wxFileDialog>([this](wxFileDialog& d) {
                      EXPECT_EQ(Utf8(d.GetMessage()), "Kelvane Quellmark");
                      // The case-letter classes let the GTK chooser match .PS and .Ps as well;
                      // a.psd and a.pdf stay hidden.
                      EXPECT_EQ(Utf8(d.GetWildcard()), "PS Files (*.ps)|*.[pP][sS]");
                      // What the file chooser shows with that filter.
                      for (const auto& [name, shown] : {std::pair{"a.ps", true},
                                                        {"A.PS", true},
                                                        {"b.Ps", true},
                                                        {"a.psd", false},
                                                        {"a.pdf", false}})
                          EXPECT_EQ(ChooserShows(d, name), shown) << name;
                      EXPECT_TRUE(d.HasFlag(wxFD_MULTIPLE));
                      EXPECT_TRUE(d.HasFlag(wxFD_FILE_MUST_EXIST));
                      EXPECT_EQ(Utf8(d.GetDirectory()), home_);
                  }));
    wxTEST_DIALOG(Click(IDC_ADD_FOLDER), ExpectDialog<wxDirDialog>([](wxDirDialog& d) {
                      EXPECT_EQ(Utf8(d.GetMessage()), "Select folder:");
                  }));
    ChooseMode(0);
    // In mode 0 Browse asks for a file to save; in mode 1 it asks for a folder.
    wxTEST_DIALOG(Click(IDC_BROWSE), ExpectDialog<wxFileDialog>([](wxFileDialog& d) {
                      EXPECT_EQ(Utf8(d.GetMessage()), "Kelvane Quellmark");
                      EXPECT_EQ(Utf8(d.GetWildcard()), "PDF File(*.pdf)|*.pdf");
                      EXPECT_TRUE(d.HasFlag(wxFD_SAVE));
                  }));
    ChooseMode(1);
    wxTEST_DIALOG(Click(IDC_BROWSE), ExpectDialog<wxDirDialog>([](wxDirDialog& d) {
                      EXPECT_EQ(Utf8(d.GetMessage()), "Please select an output folder...");
                  }));
    // Cancelled dialogs change nothing.
    EXPECT_EQ(List()->GetItemCount(), 0);
    EXPECT_EQ(OutputPath(), home_ + "My Doc/");
}

// The add-folder dialog starts where the last folder was taken, also in a
// later session, as the add-files dialog does.
TEST_F(MainDlgTest, AddFolderDialogStartsAtTheFolderLastChosen)
{
    ASSERT_TRUE(Open());
    const std::string first = in_ + "first";
    const std::string second = in_ + "second/";
    MakePs("a.ps", 1, first + "/");
    MakePs("b.ps", 1, second);
    std::vector<std::string> starts;
    std::string answer;
    // The chooser replaces the real folder dialog. An empty answer acts as a cancel: it returns
    // false and changes nothing.
    dlg_->SetAddFolderChooser([&](wxWindow*, const wxString& start, wxString& chosen) {
        starts.push_back(Utf8(start));
        chosen = wxString::FromUTF8(answer);
        return !answer.empty();
    });
    for (const std::string& folder : {first, second, std::string()}) {
        answer = folder;
        Click(IDC_ADD_FOLDER);
    }
    // The first start is home_. After a folder is chosen it becomes the start, with a slash added
    // to first. The cancelled third call still starts at second.
    EXPECT_EQ(starts, (std::vector<std::string>{home_, first + "/", second}));
    EXPECT_EQ(List()->GetItemCount(), 2);
    // The last folder chosen is written to the settings file and read back by the next session.
    EXPECT_NE(ReadFile(SettingsFile()).find("AddFolder=" + second + "\n"), std::string::npos);

    // The next session starts there too.
    dlg_->Destroy();
    Pump();
    ASSERT_TRUE(Open());
    starts.clear();
    dlg_->SetAddFolderChooser([&](wxWindow*, const wxString& start, wxString&) {
        starts.push_back(Utf8(start));
        return false;
    });
    Click(IDC_ADD_FOLDER);
    EXPECT_EQ(starts, std::vector<std::string>{second});
}

TEST_F(MainDlgTest, ViewAndOpenSourceGoToTheDesktop)
{
    WriteSettings("mode=1\npath1=" + root_ + "out/\n");
    ASSERT_TRUE(Open());
    Click(IDC_VIEW);
    // The opener appends each path it receives to the log as one line, and WaitForOpened returns
    // that line.
    EXPECT_EQ(WaitForOpened(), root_ + "out/\n");

    // The log is removed so that the next wait sees only the source file's path.
    std::filesystem::remove(opened_log_);
    std::string a = MakePs("a.ps");
    Drop({a});
    Command(ID_MENU_OPEN_ORIGINAL);
    EXPECT_EQ(WaitForOpened(), a + "\n");
}

// The .pdf suffix is added unless the name already ends in .pdf in any case, so "out.pd" becomes
// "out.pd.pdf". ToolkitWildcard drops the trailing "||", and with true turns each extension letter
// into an upper/lower class. A bare ".ps" is a file name without an extension.
TEST(MainDlgHelpers, MergedOutputNameGetsPdf)
{
    const struct {
        const char* chosen;
        const char* path;
    } cases[] = {
        {"/d/out", "/d/out.pdf"},
        {"/d/OUT.PDF", "/d/OUT.PDF"},
        {"/d/out.pdf", "/d/out.pdf"},
        {"/d/out.pd", "/d/out.pd.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithPdfExtension(c.chosen), c.path) << c.chosen;
    EXPECT_EQ(ToolkitWildcard("PS Files (*.ps)|*.ps||"), "PS Files (*.ps)|*.ps");
    EXPECT_EQ(ToolkitWildcard("PS Files (*.ps)|*.ps||", true), "PS Files (*.ps)|*.[pP][sS]");
    EXPECT_EQ(ToolkitWildcard("A (*.a)|*.a|B (*.b)|*.b||", true), "A (*.a)|*.[aA]|B (*.b)|*.[bB]");
    EXPECT_TRUE(HasPsExtension("/x/A.PS"));
    EXPECT_FALSE(HasPsExtension("/x/a.psd"));
    EXPECT_FALSE(HasPsExtension("/x/.ps"));
}

TEST_F(MainDlgTest, AboutBoxShowsTitleVersionAndHelp)
{
    ASSERT_TRUE(Open());
    wxTEST_DIALOG(
        Click(IDC_ABOUT_HELP),
        ExpectDialog<CAboutDlg>(
            [](CAboutDlg& d) {
                EXPECT_EQ(Utf8(d.GetTitle()), "关于");
                EXPECT_EQ(Utf8(d.FindWindow(IDC_ABOUT_TITLE)->GetLabel()), "Kelvane Quellmark");
                EXPECT_EQ(Utf8(d.FindWindow(IDC_ABOUT_VERSION)->GetLabel()), AboutVersionLine());
                EXPECT_EQ(Utf8(d.FindWindow(IDC_ABOUT_HELP_BUTTON)->GetLabel()), "帮助");
                EXPECT_EQ(d.GetClientSize(), d.ConvertDialogToPixels(wxSize(297, 144)));
                wxCommandEvent help(wxEVT_BUTTON, IDC_ABOUT_HELP_BUTTON);
                // The help button is pressed inside the box; the OK answer then ends the box.
                d.GetEventHandler()->ProcessEvent(help);
            },
            wxID_OK));
    std::string opened = WaitForOpened();
    ASSERT_GT(opened.size(), 1u);
    opened.pop_back();  // the line end
    if (opened.rfind("file://", 0) == 0)
        opened.erase(0, 7);
    EXPECT_TRUE(opened.ends_with("/help.html")) << opened;
    EXPECT_TRUE(std::filesystem::is_regular_file(opened)) << opened;
}

// Esc ends the modal About box (it has no Cancel button of its own).
TEST_F(MainDlgTest, EscClosesTheAboutBox)
{
    ASSERT_TRUE(Open());
    CAboutDlg about(dlg_);
    bool pressed = false;
    // CallAfter runs once ShowModal's loop is running, so Esc reaches a box that is shown and
    // modal.
    about.CallAfter([&about, &pressed] {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = WXK_ESCAPE;
        key.SetEventObject(&about);
        about.GetEventHandler()->ProcessEvent(key);
        pressed = true;
    });
    // ShowModalAtMost ends a box that is still open after 20 s with wxID_ABORT, so getting
    // wxID_CANCEL shows that Esc ended it.
    EXPECT_EQ(ShowModalAtMost(about, 20000), wxID_CANCEL);
    EXPECT_TRUE(pressed);
}

// Without the desktop's opener, View and Help show the path in a message.
TEST_F(MainDlgTest, ViewAndHelpShowThePathWithoutAnOpener)
{
    // The test's own opener under root_/bin is removed. If PATH still finds another one, the
    // message case cannot occur, so the test skips.
    std::filesystem::remove(root_ + "bin/xdg-open");
    const char* path = std::getenv("PATH");
    if (!FindDesktopOpener(path ? path : "").empty())
        GTEST_SKIP() << "an opener is installed on this machine";
    WriteSettings("mode=1\npath1=" + root_ + "out folder/\n");
    ASSERT_TRUE(Open());
    auto shows = [](const std::string& path) {
        return ExpectDialog<wxMessageDialog>(
            [path](wxMessageDialog& d) {
                EXPECT_EQ(Utf8(d.GetCaption()), kProgramTitle);
                // The message is the fixed text followed by the path exactly as it would have been
                // opened.
                EXPECT_EQ(Utf8(d.GetMessage()), kNoOpenerMessage + path);
            },
            wxID_OK);
    };
    wxTEST_DIALOG(Click(IDC_VIEW), shows(root_ + "out folder/"));
    // Two expectations are met in order: first the About box, then the message its help button
    // causes.
    wxTEST_DIALOG(Click(IDC_ABOUT_HELP), ExpectDialog<CAboutDlg>([](CAboutDlg& d) {
                      wxCommandEvent help(wxEVT_BUTTON, IDC_ABOUT_HELP_BUTTON);
                      d.GetEventHandler()->ProcessEvent(help);
                  }),
                  shows(FindProgramFile(kHelpFileName)));
    // No opener ran, so nothing was logged.
    EXPECT_FALSE(std::filesystem::exists(opened_log_));
}

// With the opener, a path with blanks reaches it whole.
TEST_F(MainDlgTest, ViewPassesAPathWithBlanksWhole)
{
    WriteSettings("mode=0\npath0=" + root_ + "out folder/all of it.pdf\n");
    ASSERT_TRUE(Open());
    Click(IDC_VIEW);
    // The path with blanks arrives as one line, so the opener got it as a single argument.
    EXPECT_EQ(WaitForOpened(), root_ + "out folder/all of it.pdf\n");
}

// The Settings button opens the sheet on the window's settings; Cancel
// leaves file and window as they were, OK writes the shown pages' keys and
// the window reads them back.
TEST_F(MainDlgTest, SettingsButtonOpensTheSheetAndTakesItsOk)
{
    WriteSettings("subject=old\npagesize=0\n");
    ASSERT_TRUE(Open());
    // The file's bytes before the sheet opens, so the Cancel case can be checked for byte-for-byte
    // equality.
    const std::string before = ReadFile(SettingsFile());

    bool opened = false;
    auto cancel = [&opened](CMyPropSheet& sheet) {
        opened = true;
        // Page 2 is the information page and page 3 the page-size page.
        sheet.SelectPage(2);
        EXPECT_EQ(Utf8(sheet.InfoPage().SubjectEdit()->GetValue()), "old");
        sheet.InfoPage().SubjectEdit()->ChangeValue("new");
        PressSheetButton(sheet, wxID_CANCEL);
    };
    wxTEST_DIALOG(Click(IDC_SETTINGS), ExpectDialog<CMyPropSheet>(cancel, wxID_CANCEL));
    EXPECT_TRUE(opened);
    EXPECT_EQ(ReadFile(SettingsFile()), before);
    EXPECT_EQ(dlg_->Settings().document.subject, "old");

    opened = false;
    auto confirm = [&opened](CMyPropSheet& sheet) {
        opened = true;
        sheet.SelectPage(2);
        sheet.InfoPage().SubjectEdit()->ChangeValue("A subject");
        sheet.InfoPage().AuthorEdit()->ChangeValue(wxString::FromUTF8("张三"));
        sheet.SelectPage(3);
        sheet.PageSizePage().SizeList()->SetSelection(2);
        PressSheetButton(sheet, wxID_OK);
    };
    wxTEST_DIALOG(Click(IDC_SETTINGS), ExpectDialog<CMyPropSheet>(confirm, wxID_OK));
    EXPECT_TRUE(opened);
    const std::string ini = ReadFile(SettingsFile());
    EXPECT_NE(ini.find("subject=A subject"), std::string::npos) << ini;
    // Only the pages that were shown write their keys; the security page was never shown, so no
    // encrypt= key appears.
    EXPECT_NE(ini.find("pagesize=2"), std::string::npos) << ini;
    // Pages that were not shown write nothing.
    EXPECT_EQ(ini.find("encrypt="), std::string::npos) << ini;
    const AppSettings& now = dlg_->Settings();
    EXPECT_EQ(now.document.subject, "A subject");
    EXPECT_EQ(now.document.author, "张三");
    EXPECT_EQ(now.document.page_size, 2);
    EXPECT_EQ(now.page_size_arg, "6120x7920");
    EXPECT_EQ(now.settings_path, SettingsFile());
}

// Encryption turned on in the sheet reaches the argument vector of the
// next run; the run before it had none.
TEST_F(MainDlgTest, NextRunUsesTheSecurityConfirmedInTheSheet)
{
    // The engine variable points the program at QM_FAKE_GS, which logs each call to FAKE_GS_LOG
    // for RunCalls to read.
    const std::string log = root_ + "gs.log";
    ::setenv(kEngineEnvironmentVariable, QM_FAKE_GS, 1);
    ::setenv("FAKE_GS_LOG", log.c_str(), 1);
    std::filesystem::create_directories(root_ + "out");
    WriteSettings("mode=1\npath1=" + root_ + "out/\nexists=0\n");
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Drop({MakePs("a.ps")}));

    // Each run converts the single file and waits until the row reads Succeed.
    auto run = [this] {
        Click(IDC_START_STOP);
        EXPECT_TRUE(PumpUntil([this] { return !dlg_->IsConverting(); }));
        Pump();
        EXPECT_EQ(Cell(0, 2), "Succeed");
    };
    run();

    auto encrypt = [](CMyPropSheet& sheet) {
        sheet.SelectPage(1);
        CSecurity& page = sheet.SecurityPage();
        ClickControl(page.EncryptCheck(), wxEVT_CHECKBOX);
        page.UserPasswordEdit()->ChangeValue("user1");
        page.OwnerPasswordEdit()->ChangeValue("owner1");
        ClickControl(page.Level40Radio(), wxEVT_RADIOBUTTON);
        ClickControl(page.NoPrintCheck(), wxEVT_CHECKBOX);
        PressSheetButton(sheet, wxID_OK);
    };
    wxTEST_DIALOG(Click(IDC_SETTINGS), ExpectDialog<CMyPropSheet>(encrypt, wxID_OK));
    EXPECT_EQ(dlg_->Settings().document.encrypt, 1);
    run();
    ::unsetenv("FAKE_GS_LOG");
    ::unsetenv(kEngineEnvironmentVariable);

    // Two runs mean two init calls: the first without the security arguments and the second with
    // all five.
    const auto calls = RunCalls(ReadFile(log));
    ASSERT_EQ(calls.size(), 2u);
    auto has = [](const std::vector<std::string>& args, const std::string& arg) {
        return std::find(args.begin(), args.end(), arg) != args.end();
    };
    for (const char* arg : {"-sOwnerPassword=owner1", "-sUserPassword=user1", "-dEncryptionR=3",
                            "-dKeyLength=40", "-dPermissions=-2056"}) {
        EXPECT_FALSE(has(calls[0], arg)) << arg;
        EXPECT_TRUE(has(calls[1], arg)) << arg;
    }
    // In their place: after the output file, before the input file.
    ASSERT_GE(calls[1].size(), 11u);
    // Argument 5 is the output file, and the owner password follows right after it, at 6. The
    // source file is always last.
    EXPECT_TRUE(calls[1][5].starts_with("-sOutputFile=")) << calls[1][5];
    EXPECT_EQ(calls[1][6], "-sOwnerPassword=owner1");
    EXPECT_EQ(calls[1].back(), in_ + "a.ps");
}

TEST_F(MainDlgTest, BindingFailureShowsTheBoxAndWritesNothing)
{
    ::setenv(kEngineEnvironmentVariable, (root_ + "no-such-library.so").c_str(), 1);
    // Without a loadable engine, OnInitDialog shows the error box and returns false. The window is
    // destroyed without writing any settings.
    CMainDlg* dlg = new CMainDlg();
    bool ok = true;
    wxTEST_DIALOG(ok = dlg->OnInitDialog(),
                  ExpectDialog<wxMessageDialog>(
                      [](wxMessageDialog& d) {
                          EXPECT_EQ(Utf8(d.GetMessage()), kLoadEngineFailedMessage);
                          EXPECT_EQ(Utf8(d.GetTitle()), kLoadEngineFailedCaption);
                          EXPECT_TRUE(d.GetMessageDialogStyle() & wxICON_ERROR);
                      },
                      wxID_OK));
    ::unsetenv(kEngineEnvironmentVariable);
    EXPECT_FALSE(ok);
    dlg->Destroy();
    Pump();
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
}

// Stop during a run (one PDF per file): the file in progress is finished,
// the rows after it keep "Ready". The stand-in interpreter takes its time,
// so the stop comes while the first file is in progress.
TEST_F(MainDlgTest, StopEndsTheRunAfterTheFileInProgress)
{
    ::setenv(kEngineEnvironmentVariable, QM_FAKE_GS, 1);
    ::setenv("FAKE_GS_DELAY_MS", "1500", 1);
    // FAKE_GS_DELAY_MS makes each conversion take its time, so the stop arrives while row 0 is
    // still being converted.
    std::filesystem::create_directories(root_ + "out");
    WriteSettings("mode=1\npath1=" + root_ + "out/\n");
    ASSERT_TRUE(Open());
    std::vector<std::string> files;
    for (const char* name : {"1.ps", "2.ps", "3.ps", "4.ps", "5.ps"})
        files.push_back(MakePs(name));
    Drop(files);

    auto* start_stop = static_cast<CIconButton*>(dlg_->FindWindow(IDC_START_STOP));
    Click(IDC_START_STOP);
    ASSERT_TRUE(dlg_->IsConverting());
    // During the run the button shows the stop icon.
    ASSERT_TRUE(PumpUntil([this] { return Cell(0, 2).starts_with("Converting"); }));
    EXPECT_TRUE(SameIcon(start_stop->GetFirstIcon(), LoadAppIcon(kIconStop)));
    Click(IDC_START_STOP);
    // Right after the stop request the label still reads Stop, because the file in progress is
    // being finished.
    EXPECT_EQ(Label(IDC_START_STOP), kStopConvertingText);
    ASSERT_TRUE(PumpUntil([this] { return !dlg_->IsConverting(); }));
    ::unsetenv("FAKE_GS_DELAY_MS");
    ::unsetenv(kEngineEnvironmentVariable);
    Pump();

    EXPECT_EQ(Cell(0, 2), "Succeed");
    for (int row = 1; row < 5; ++row)
        EXPECT_EQ(Cell(row, 2), "Ready") << row;
    EXPECT_EQ(Label(IDC_START_STOP), kStartConvertingText);
    EXPECT_TRUE(SameIcon(start_stop->GetFirstIcon(), LoadAppIcon(kIconStart)));
    // After the stop, the gauge is reset to 0 and hidden, and the start icon returns.
    EXPECT_EQ(static_cast<wxGauge*>(dlg_->FindWindow(IDC_PROGRESS))->GetValue(), 0);
    EXPECT_FALSE(dlg_->FindWindow(IDC_PROGRESS)->IsShown());
    // A new run starts afresh.
    Click(IDC_START_STOP);
    ASSERT_TRUE(PumpUntil([this] { return !dlg_->IsConverting(); }));
    // The second run converts all five rows, including row 0 again.
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(Cell(row, 2), "Succeed") << row;
}

// A run with the real interpreter in each output mode, then the close that
// writes the output settings.
struct RunCase {
    int mode;
    const char* name;
};

// gtest prints this name for a failing case instead of the struct's raw bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class MainDlgRunTest : public MainDlgTest, public ::testing::WithParamInterface<RunCase> { };

TEST_P(MainDlgRunTest, ConvertsWithTheRealInterpreterAndSavesOnClose)
{
    {
        // The probe's block ends before the window opens, so the probe is gone before the window
        // loads its own engine.
        CInterpreterLibrary probe;
        if (!probe.LoadEngine(kDefaultInterpreterLibrary))
            GTEST_SKIP() << "libgs.so.10 is not installed";
    }
    const int mode = GetParam().mode;
    std::string out = root_ + "out/";
    std::filesystem::create_directories(out);
    // Both paths are stored, so each mode finds its output place; the mode itself is chosen after
    // the drop.
    WriteSettings("path0=" + out + "merged.pdf\npath1=" + out + "\n");
    ASSERT_TRUE(Open());

    std::string a = MakePs("a.ps", 2);
    // b lies in a subfolder, so in mode 2 its PDF must be written beside it, in more/.
    std::string b = MakePs("b.ps", 3, in_ + "more/");
    ASSERT_TRUE(Drop({a, b}));
    ChooseMode(mode);

    RunAndRefuseClose();
    ASSERT_EQ(List()->GetItemCount(), 2);
    EXPECT_EQ(Cell(0, 2), "Succeed");
    EXPECT_EQ(Cell(1, 2), "Succeed");
    EXPECT_EQ(SelectedRows(), std::vector<int>{0});

    std::vector<std::pair<std::string, int>> pdfs;
    // Mode 0 merges 2 + 3 = 5 pages into one file, mode 1 writes one PDF per source into out/, and
    // mode 2 writes each PDF next to its source.
    if (mode == 0)
        pdfs = {{out + "merged.pdf", 5}};
    else if (mode == 1)
        pdfs = {{out + "a.pdf", 2}, {out + "b.pdf", 3}};
    else
        pdfs = {{in_ + "a.pdf", 2}, {in_ + "more/b.pdf", 3}};
    for (const auto& [pdf, pages] : pdfs) {
        SCOPED_TRACE(pdf);
        EXPECT_EQ(PdfPages(pdf), pages);
        EXPECT_TRUE(RunCommand("qpdf --check '" + pdf + "'").ok);
        EXPECT_NE(RunCommand("pdftotext '" + pdf + "' -").output.find("page 2"), std::string::npos);
    }

    // After the run, Close succeeds. It writes the mode and both paths, and the pump destroys the
    // window, so the weak reference becomes null.
    EXPECT_TRUE(dlg_->Close());
    Pump();
    EXPECT_FALSE(dlg_);
    std::string ini = ReadFile(SettingsFile());
    EXPECT_NE(ini.find("mode=" + std::to_string(mode)), std::string::npos) << ini;
    EXPECT_NE(ini.find("path0=" + out + "merged.pdf"), std::string::npos) << ini;
    EXPECT_NE(ini.find("path1=" + out), std::string::npos) << ini;
}

// The lambda gives each case its readable name in the test's full name.
INSTANTIATE_TEST_SUITE_P(Modes, MainDlgRunTest,
                         ::testing::Values(RunCase{0, "Merged"}, RunCase{1, "OutputFolder"},
                                           RunCase{2, "BesideSource"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

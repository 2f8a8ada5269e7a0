/*
 * Runs the converter's main window. It holds a file list fed by the add buttons, the context menu
 * and drag and drop, an output-mode choice with its output path, and a start/stop button that
 * hands a ConversionJob to the CConversionRun made in the constructor. Settings live in m_settings
 * and move to and from the settings file through IniFile at start-up, at close and after the
 * settings sheet. The run reports back through SetRowStatus, SetProgress, SetSelectedCount and the
 * OnRun calls, which may come from another thread and so reach the controls only through
 * OnWindowThread or CallAfter. While a run is going, list edits and drops are refused, and closing
 * is vetoed or turned into a stop.
 */
#include "app/gui/main_dlg.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/app_config.h"
#include "app/file_list.h"
#include "app/gui/about_dlg.h"
#include "app/gui/app_icons.h"
#include "app/gui/desktop_open.h"
#include "app/gui/gui_text.h"
#include "app/gui/icon_button.h"
#include "app/gui/program_files.h"
#include "app/gui/program_title.h"
#include "app/gui/prop_sheet.h"
#include "app/gui/theme_helper.h"
#include "app/ini_file.h"
#include "app/settings_file.h"

namespace {

// The output-mode list, index = output mode.
const char* const kOutputModeItems[] = {
    "将所有ps文件合并为一个pdf文件",
    "将一个ps文件转换为一个pdf文件（指定目录）",
    "将一个ps文件转换为一个pdf文件（源文件夹）",
};

// Default folder chooser: a modal dialog that starts at `start` and accepts only existing folders.
// On cancel it returns false and leaves `chosen` untouched.
bool RunAddFolderDialog(wxWindow* parent, const wxString& start, wxString& chosen)
{
    wxDirDialog dialog(parent, U8(kSelectFolderTitle), start,
                       wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    chosen = dialog.GetPath();
    return true;
}

// Dropped files and folders go to the window.
class CFileDropTarget : public wxFileDropTarget {
public:
    explicit CFileDropTarget(CMainDlg* dlg) : m_dlg(dlg) { }
    // Returning the dialog's answer lets the drop be refused while a conversion runs.
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& paths) override
    {
        return m_dlg->OnDropFiles(paths);
    }

private:
    // Not owned; the dialog outlives the targets, which it holds through SetDropTarget.
    CMainDlg* m_dlg;
};

}  // namespace

// Removes every trailing "||" pair first, then, when `any_case` is set, spells each letter of the
// pattern fields in both cases. Fields alternate description and pattern, so each '|' flips the
// mode. Example: "PS (*.ps)|*.ps||" becomes "PS (*.ps)|*.ps" and then "PS (*.ps)|*.[pP][sS]". The
// description keeps its letters.
std::string ToolkitWildcard(const std::string& filter, bool any_case)
{
    std::string result = filter;
    while (result.size() >= 2 && result.compare(result.size() - 2, 2, "||") == 0)
        result.resize(result.size() - 2);
    if (!any_case)
        return result;
    // Every second field is a pattern: "*.ps" becomes "*.[pP][sS]".
    std::string out;
    bool pattern = false;
    for (char c : result) {
        if (c == '|') {
            pattern = !pattern;
            out += c;
        } else if (pattern && std::isalpha(static_cast<unsigned char>(c))) {
            out += '[';
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

// m_run is made before the controls and is given the engine, this window as its view and the
// post-process step built on m_postSettings. OnStartStop later fills m_postSettings before each
// start.
CMainDlg::CMainDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, U8(kMainTemplateTitle), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxDIALOG_NO_PARENT),
      m_addFolderChooser(RunAddFolderDialog)
{
    m_run = std::make_unique<CConversionRun>(m_engine, *this, MakePostProcessStep(m_postSettings));
    CreateControls();

    Bind(wxEVT_CHAR_HOOK, &CMainDlg::PreTranslateMessage, this);
    Bind(wxEVT_CLOSE_WINDOW, &CMainDlg::OnClose, this);
    Bind(wxEVT_BUTTON, &CMainDlg::OnAddFiles, this, IDC_ADD_FILES);
    Bind(wxEVT_BUTTON, &CMainDlg::OnAddFolder, this, IDC_ADD_FOLDER);
    Bind(wxEVT_BUTTON, &CMainDlg::OnRemove, this, IDC_REMOVE);
    Bind(wxEVT_BUTTON, &CMainDlg::OnSettings, this, IDC_SETTINGS);
    Bind(wxEVT_BUTTON, &CMainDlg::OnAboutOrHelp, this, IDC_ABOUT_HELP);
    Bind(wxEVT_BUTTON, &CMainDlg::OnBrowse, this, IDC_BROWSE);
    Bind(wxEVT_BUTTON, &CMainDlg::OnView, this, IDC_VIEW);
    Bind(wxEVT_BUTTON, &CMainDlg::OnStartStop, this, IDC_START_STOP);
    Bind(wxEVT_CHOICE, &CMainDlg::OnModeChange, this, IDC_OUTPUT_MODE);
    Bind(wxEVT_LIST_ITEM_SELECTED, &CMainDlg::OnListClick, this, IDC_FILE_LIST);
    Bind(wxEVT_LIST_ITEM_DESELECTED, &CMainDlg::OnListClick, this, IDC_FILE_LIST);
    Bind(wxEVT_LIST_KEY_DOWN, &CMainDlg::OnListKeyDown, this, IDC_FILE_LIST);
    // The context menu is bound on the list itself, so right-clicks elsewhere in the dialog show
    // nothing.
    m_list->Bind(wxEVT_CONTEXT_MENU, &CMainDlg::OnListRightClick, this);
    Bind(wxEVT_MENU, &CMainDlg::OnAddFiles, this, ID_MENU_ADD_FILES);
    Bind(wxEVT_MENU, &CMainDlg::OnAddFolder, this, ID_MENU_ADD_FOLDER);
    Bind(wxEVT_MENU, &CMainDlg::OnRemove, this, ID_MENU_REMOVE);
    Bind(wxEVT_MENU, &CMainDlg::OnMenuClearAll, this, ID_MENU_CLEAR_ALL);
    Bind(wxEVT_MENU, &CMainDlg::OnMenuOpenOriginal, this, ID_MENU_OPEN_ORIGINAL);

    // The list is a window of its own, so it needs its own target for drops onto it to reach
    // OnDropFiles.
    SetDropTarget(new CFileDropTarget(this));
    m_list->SetDropTarget(new CFileDropTarget(this));
}

CMainDlg::~CMainDlg()
{
    // The worker reports to this window: it ends before the window goes.
    m_run.reset();
    // The themed buttons use the theme helper: they go before it.
    DestroyChildren();
}

void CMainDlg::CreateControls()
{
    // Every position and size is in dialog units, converted so the layout scales with the dialog
    // font.
    auto pos = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto size = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };
    SetClientSize(size(412, 264));

    // Controls that take no focus first, so that they lie under the others.
    new wxStaticBox(this, wxID_ANY, U8("输出模式"), pos(5, 190), size(305, 55));
    new wxStaticLine(this, wxID_ANY, pos(0, 250), size(411, 1), wxLI_HORIZONTAL);
    new wxStaticLine(this, wxID_ANY, pos(130, 252), size(1, 11), wxLI_VERTICAL);
    new wxStaticLine(this, wxID_ANY, pos(260, 252), size(1, 11), wxLI_VERTICAL);
    m_filesCount = new wxStaticText(this, IDC_FILES_COUNT, U8("文件数: 0"), pos(5, 254),
                                    size(115, 8), wxST_NO_AUTORESIZE);
    m_selectedCount = new wxStaticText(this, IDC_SELECTED_COUNT, U8("已选择: 0"), pos(135, 254),
                                       size(115, 8), wxST_NO_AUTORESIZE);
    m_progress = new wxGauge(this, IDC_PROGRESS, 100, pos(265, 253), size(140, 10));
    // Stays hidden until EnableControls(false) shows it for a run.
    m_progress->Hide();

    // Then the tab order: 1000, 1001, 1002, 1003, 1004, 1005, 1008, 1010,
    // 1011, 1012, 1040.
    m_btnAddFiles = new CThemedIconButton(this, IDC_ADD_FILES, U8("添加"), pos(5, 5), size(70, 25));
    m_btnAddFolder =
        new CThemedIconButton(this, IDC_ADD_FOLDER, U8("添加文件夹"), pos(79, 5), size(70, 25));
    m_btnRemove = new CThemedIconButton(this, IDC_REMOVE, U8("移除"), pos(153, 5), size(70, 25));
    m_btnSettings =
        new CThemedIconButton(this, IDC_SETTINGS, U8("设置"), pos(227, 5), size(70, 25));
    m_list = new wxListCtrl(this, IDC_FILE_LIST, pos(5, 35), size(400, 150),
                            wxLC_REPORT | wxBORDER_SUNKEN);
    m_btnAbout = new CIconButton(this, IDC_ABOUT_HELP, wxString(), pos(382, 5), size(25, 20));
    m_outputPath = new wxTextCtrl(this, IDC_OUTPUT_PATH, wxString(), pos(15, 222), size(285, 12),
                                  wxTE_READONLY);
    m_btnStartStop =
        new CThemedIconButton(this, IDC_START_STOP, U8("开始转换"), pos(315, 193), size(90, 51));
    m_btnBrowse = new wxButton(this, IDC_BROWSE, U8("浏览"), pos(217, 205), size(41, 12));
    m_btnView = new wxButton(this, IDC_VIEW, U8("查看..."), pos(260, 205), size(41, 12));
    m_mode = new wxChoice(this, IDC_OUTPUT_MODE, pos(15, 205), wxSize(size(200, 12).x, -1));
    for (const char* item : kOutputModeItems)
        m_mode->Append(U8(item));

    // Remove and Start stay disabled until AfterAdd finds at least one row.
    m_btnRemove->Disable();
    m_btnStartStop->Disable();
}

// A failed engine load returns false before anything else is set up, so the settings path, icons
// and list columns stay unset. Output settings are loaded before the choice is set, and
// OnModeChange is called by hand because setting the selection raises no choice event.
bool CMainDlg::OnInitDialog()
{
    wxIcon icon = LoadAppWindowIcon(kIconApp);
    if (icon.IsOk())
        SetIcon(icon);

    if (!LoadEngine())
        return false;

    m_settings.settings_path = MakeSettingsFilePath();
    SetButtonIcons();
    SetTitle(U8(kProgramTitle));

    m_list->InsertColumn(0, "Files", wxLIST_FORMAT_LEFT, 300);
    m_list->InsertColumn(1, "Size", wxLIST_FORMAT_CENTRE, 100);
    m_list->InsertColumn(2, "Status", wxLIST_FORMAT_CENTRE, 150);

    LoadOutputSettings();
    m_mode->SetSelection(m_settings.output_mode);
    wxCommandEvent unused;
    OnModeChange(unused);
    LoadSettings();
    Centre();
    return true;
}

// Returns 1 on success. On failure it shows an error box, frees whatever part of the engine was
// loaded and returns 0. The default owner password is copied from the config either way.
int CMainDlg::LoadEngine()
{
    AppConfig config = LoadAppConfig(SettingsFolder());
    m_defaultOwnerPassword = config.default_owner_password;
    if (m_engine.LoadEngine(config.engine_library))
        return 1;
    wxMessageBox(U8(kLoadEngineFailedMessage), U8(kLoadEngineFailedCaption), wxOK | wxICON_ERROR,
                 this);
    FreeEngine();
    return 0;
}

int CMainDlg::FreeEngine() { return m_engine.FreeEngine(); }

// The theme helper is created on the first call only, and all five themed buttons share it. The
// about button is a plain CIconButton drawn without a border.
void CMainDlg::SetButtonIcons()
{
    if (!m_themeHelper)
        m_themeHelper = std::make_unique<CThemeHelper>();
    const struct {
        CThemedIconButton* button;
        int icon;
    } buttons[] = {
        {m_btnAddFiles, kIconAddFiles}, {m_btnAddFolder, kIconAddFolder},
        {m_btnRemove, kIconRemove},     {m_btnSettings, kIconSettings},
        {m_btnStartStop, kIconStart},
    };
    for (const auto& b : buttons) {
        b.button->SetThemeHelper(m_themeHelper.get());
        b.button->SetIconId(b.icon);
    }
    m_btnStartStop->SetAlign(CIconButton::kAlignTop);
    m_btnAbout->SetIconId(kIconHelp);
    m_btnAbout->SetDrawBorder(false);
}

void CMainDlg::LoadOutputSettings()
{
    IniFile ini(m_settings.settings_path);
    ::LoadOutputSettings(ini, m_settings);
}

void CMainDlg::SaveOutputSettings()
{
    // wxNOT_FOUND or any index outside 0 to 2 keeps the stored mode instead of saving a bad one.
    int mode = m_mode->GetSelection();
    if (mode >= 0 && mode <= 2)
        m_settings.output_mode = mode;
    IniFile ini(m_settings.settings_path);
    ::SaveOutputSettings(ini, m_settings);
}

void CMainDlg::LoadSettings()
{
    IniFile ini(m_settings.settings_path);
    ::LoadSettings(ini, m_settings);
}

// Also false once OnClose has released the run.
bool CMainDlg::IsConverting() const { return m_run && m_run->IsConverting(); }

// Runs `call` at once on the main thread; from any other thread it is posted with CallAfter, so
// controls are only touched on the window thread.
template <class F>
void CMainDlg::OnWindowThread(F&& call)
{
    if (wxThread::IsMain())
        call();
    else
        CallAfter(std::forward<F>(call));
}

// --- the list --------------------------------------------------------------

void CMainDlg::AddFile(const std::string& path)
{
    // Skips empty paths, files that do not exist and files without the expected extension, so
    // nothing is added for them. The size column shows kilobytes, and the status starts as ready.
    if (path.empty() || !m_pathHelper.FileExists(path.c_str()) || !HasPsExtension(path))
        return;
    long row = m_list->InsertItem(m_list->GetItemCount(), U8(path));
    if (row < 0)
        return;
    m_list->SetItem(row, 1, U8(std::to_string(m_pathHelper.GetFileSizeKB(path.c_str())) + " KB"));
    m_list->SetItem(row, 2, U8(kStatusReady));
    // Each new row becomes the only selection; AfterAdd later moves the selection to row 0.
    SelectListItem(static_cast<int>(row));
}

void CMainDlg::AfterAdd()
{
    int count = m_list->GetItemCount();
    // An empty list keeps the counters and the Remove and Start buttons as they were.
    if (count == 0)
        return;
    m_filesCount->SetLabel(U8(FilesCountText(count)));
    m_selectedCount->SetLabel(U8(SelectedText(1)));
    SelectListItem(0);
    m_btnRemove->Enable();
    m_btnStartStop->Enable();
}

void CMainDlg::AddChosenFiles(const wxArrayString& paths)
{
    if (paths.empty())
        return;
    // The whole window is disabled while adding, so Yield can repaint without the user starting
    // another action.
    Disable();
    std::string last;
    for (const wxString& p : paths) {
        last = ToU8(p);
        AddFile(last);
        wxTheApp->Yield(true);
    }
    IniFile ini(m_settings.settings_path);
    // Only the last chosen path is stored, whether or not AddFile accepted it.
    WriteAddFileKey(ini, last);
    Enable();
    AfterAdd();
}

void CMainDlg::AddFolder(const std::string& folder)
{
    if (folder.empty())
        return;
    // The whole folder is added without yielding; OnAddFolder has already stored the folder in the
    // settings file.
    const std::vector<std::string> paths = FolderFiles(folder);
    if (paths.empty())
        return;
    Disable();
    for (const std::string& path : paths)
        AddFile(path);
    Enable();
    AfterAdd();
}

bool CMainDlg::OnDropFiles(const wxArrayString& paths)
{
    // Refused during a run. Folders are skipped and only files go to AddFile. The error_code forms
    // keep a bad path from throwing.
    if (IsConverting())
        return false;
    Disable();
    for (const wxString& p : paths) {
        std::string path = ToU8(p);
        std::error_code ec;
        if (std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec))
            AddFile(path);
    }
    Enable();
    AfterAdd();
    // True even when no file was accepted.
    return true;
}

void CMainDlg::SelectListItem(int row)
{
    // Out-of-range rows are ignored. Otherwise the row is selected and focused, and every other
    // selected row is cleared, so exactly one row ends up selected.
    OnWindowThread([this, row] {
        if (row < 0 || row >= m_list->GetItemCount())
            return;
        m_list->SetFocus();
        m_list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        for (long i = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
             i = m_list->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
            if (i != row)
                m_list->SetItemState(i, 0, wxLIST_STATE_SELECTED);
        m_list->EnsureVisible(row);
    });
}

int CMainDlg::SelectedCount() const
{
    // Counted row by row: the generic list's own count can stay too high
    // after a selected row is deleted.
    int count = 0;
    for (long i = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
         i = m_list->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        ++count;
    return count;
}

std::vector<std::string> CMainDlg::RowPaths() const
{
    std::vector<std::string> paths;
    for (int i = 0, n = m_list->GetItemCount(); i < n; ++i)
        paths.push_back(ToU8(m_list->GetItemText(i, 0)));
    return paths;
}

void CMainDlg::RemoveSelected()
{
    // Indexes come out in ascending order and are deleted from the last one, so earlier indexes
    // stay valid. For example, rows 2 and 5 are deleted as 5, then 2.
    std::vector<long> rows;
    for (long i = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
         i = m_list->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(i);
    if (rows.empty())
        return;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        m_list->DeleteItem(*it);
    int count = m_list->GetItemCount();
    m_filesCount->SetLabel(U8(FilesCountText(count)));
    if (count == 0) {
        m_btnRemove->Disable();
        m_btnStartStop->Disable();
        m_selectedCount->SetLabel(U8(SelectedText(0)));
        return;
    }
    // Selects the row just above the first one removed, or row 0. Removing rows 2 and 5 from 8
    // selects row 1, which still exists because rows before the first removed one are kept.
    SelectListItem(rows.front() > 0 ? static_cast<int>(rows.front() - 1) : 0);
    m_selectedCount->SetLabel(U8(SelectedText(1)));
}

void CMainDlg::UpdateSelectionState()
{
    int selected = SelectedCount();
    m_btnRemove->Enable(selected > 0);
    m_selectedCount->SetLabel(U8(SelectedText(selected)));
}

void CMainDlg::HandleListKey(int key_code, bool ctrl_down)
{
    if (IsConverting())
        return;
    // Both Delete keys remove. Ctrl+A selects every row and sets the counter and the Remove button
    // to match, which the list's own select-all would not do.
    if (key_code == WXK_DELETE || key_code == WXK_NUMPAD_DELETE) {
        RemoveSelected();
    } else if (ctrl_down && (key_code == 'A' || key_code == 'a')) {
        int count = m_list->GetItemCount();
        for (int i = 0; i < count; ++i)
            m_list->SetItemState(i, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        m_btnRemove->Enable(count > 0);
        m_selectedCount->SetLabel(U8(SelectedText(count)));
    }
}

// --- handlers --------------------------------------------------------------

void CMainDlg::PreTranslateMessage(wxKeyEvent& event)
{
    // The key goes on only through event.Skip(). Returning early stops Enter and Escape here, so
    // they never reach the dialog's default handling.
    switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
    case WXK_ESCAPE:
        return;  // swallowed
    case 'A':
        // Ctrl+A in the list: the list's own select-all would leave the
        // counter and the Remove button as they were.
        if (event.GetModifiers() == wxMOD_CONTROL && ListHasFocus()) {
            HandleListKey('A', true);
            return;
        }
        break;
    default:
        break;
    }
    event.Skip();
}

bool CMainDlg::ListHasFocus() const
{
    // Walks up from the focused window, because focus can sit on a child window inside the list.
    for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
        if (w == m_list)
            return true;
    return false;
}

void CMainDlg::OnClose(wxCloseEvent& event)
{
    // A close that can be vetoed is refused during a run. A forced one asks the run to stop and
    // then releases it before the settings are saved and the engine is freed.
    if (IsConverting()) {
        if (event.CanVeto()) {
            event.Veto();
            return;
        }
        // The session ends: stop after the current file and wait for it.
        m_run->RequestStop();
        m_run.reset();
    }
    SaveOutputSettings();
    FreeEngine();
    Destroy();
}

void CMainDlg::OnAddFiles(wxCommandEvent&)
{
    IniFile ini(m_settings.settings_path);
    // Starts in the folder stored in the settings file and allows several existing files, with the
    // filter matching either letter case.
    wxFileDialog dialog(this, U8(kProgramTitle), U8(AddFileStartFolder(ini)), wxString(),
                        U8(ToolkitWildcard(kAddFilesFilter, true)),
                        wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return;
    wxArrayString paths;
    dialog.GetPaths(paths);
    AddChosenFiles(paths);
}

void CMainDlg::OnAddFolder(wxCommandEvent&)
{
    wxString chosen;
    // The chooser can be replaced; a null one or a cancel adds nothing. The chosen folder is
    // written to the settings file before its files are added.
    if (!m_addFolderChooser ||
        !m_addFolderChooser(this, U8(AddFolderStartFolder(IniFile(m_settings.settings_path))),
                            chosen))
        return;
    const std::string folder = ToU8(chosen);
    if (folder.empty())
        return;
    IniFile ini(m_settings.settings_path);
    WriteAddFolderKey(ini, folder);
    AddFolder(folder);
}

void CMainDlg::OnRemove(wxCommandEvent&) { RemoveSelected(); }

bool CMainDlg::OpenSettingsSheet()
{
    CMyPropSheet sheet(this, m_settings.settings_path, m_settings);
    // The sheet writes the settings file itself, so OnSettings reloads m_settings only when it is
    // closed with OK.
    return sheet.ShowModal() == wxID_OK;
}

void CMainDlg::OnSettings(wxCommandEvent&)
{
    if (OpenSettingsSheet())
        LoadSettings();
}

void CMainDlg::OnListClick(wxListEvent& event)
{
    // Skipped so that the list still handles the selection change itself.
    event.Skip();
    if (IsConverting() || m_list->GetItemCount() == 0)
        return;
    UpdateSelectionState();
}

void CMainDlg::OnListRightClick(wxContextMenuEvent&)
{
    if (IsConverting())
        return;
    UpdateSelectionState();
    // Remove and open-original need a selection, and clear-all needs at least one row. The
    // handlers are the ones bound in the constructor.
    bool selected = SelectedCount() > 0;
    wxMenu menu;
    menu.Append(ID_MENU_ADD_FILES, "Add File(s)...");
    menu.Append(ID_MENU_ADD_FOLDER, U8("添加文件夹"));
    menu.AppendSeparator();
    menu.Append(ID_MENU_REMOVE, U8("删除所选项目          Del"));
    menu.Append(ID_MENU_CLEAR_ALL, U8("清除所有项目"));
    menu.AppendSeparator();
    menu.Append(ID_MENU_OPEN_ORIGINAL, U8("查看原始文件"));
    menu.Enable(ID_MENU_REMOVE, selected);
    menu.Enable(ID_MENU_OPEN_ORIGINAL, selected);
    menu.Enable(ID_MENU_CLEAR_ALL, m_list->GetItemCount() > 0);
    PopupMenu(&menu);
}

void CMainDlg::OnListKeyDown(wxListEvent& event)
{
    HandleListKey(event.GetKeyCode(), wxGetKeyState(WXK_CONTROL));
}

void CMainDlg::OnMenuClearAll(wxCommandEvent&)
{
    if (m_list->GetItemCount() == 0)
        return;
    m_list->DeleteAllItems();
    m_btnRemove->Disable();
    m_btnStartStop->Disable();
    m_filesCount->SetLabel(U8(FilesCountText(0)));
    m_selectedCount->SetLabel(U8(SelectedText(0)));
}

void CMainDlg::OnMenuOpenOriginal(wxCommandEvent&)
{
    // Opens only the first selected row.
    long row = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0)
        return;
    wxLogNull quiet;  // a failed shell action shows nothing
    wxLaunchDefaultApplication(m_list->GetItemText(row, 0));
}

void CMainDlg::OnAboutOrHelp(wxCommandEvent&)
{
    // During a run the help file opens instead of the modal about box.
    if (IsConverting()) {
        OpenWithDesktop(this, FindProgramFile(kHelpFileName));
        return;
    }
    CAboutDlg about(this);
    about.ShowModal();
}

void CMainDlg::OnBrowse(wxCommandEvent&)
{
    int mode = m_mode->GetSelection();
    if (mode >= 0 && mode <= 2)
        m_settings.output_mode = mode;
    // Mode 0 asks for a single output file and gives it the pdf extension. Mode 1 asks for a
    // folder and stores it with a trailing slash. Mode 2 needs no path, and its browse button is
    // disabled.
    if (m_settings.output_mode == 0) {
        wxFileDialog dialog(this, U8(kProgramTitle), wxString(), wxString(),
                            U8(ToolkitWildcard(kMergedOutputFilter)), wxFD_SAVE);
        if (dialog.ShowModal() != wxID_OK)
            return;
        std::string path = ToU8(dialog.GetPath());
        if (path.empty())
            return;
        m_settings.merged_output_path = WithPdfExtension(path);
        m_outputPath->SetValue(U8(m_settings.merged_output_path));
    } else if (m_settings.output_mode == 1) {
        wxDirDialog dialog(this, U8(kSelectOutputFolderTitle), U8(m_settings.output_folder),
                           wxDD_DEFAULT_STYLE | wxDD_NEW_DIR_BUTTON);
        if (dialog.ShowModal() != wxID_OK)
            return;
        std::string folder = ToU8(dialog.GetPath());
        if (folder.empty())
            return;
        m_settings.output_folder = WithTrailingSlash(folder);
        m_outputPath->SetValue(U8(m_settings.output_folder));
    }
}

void CMainDlg::OnView(wxCommandEvent&)
{
    std::string target = ToU8(m_outputPath->GetValue());
    if (target.empty())
        return;
    OpenWithDesktop(this, target);
}

void CMainDlg::OnModeChange(wxCommandEvent&)
{
    int mode = m_mode->GetSelection();
    if (mode < 0 || mode > 2)
        return;
    m_settings.output_mode = mode;
    // Mode 2 writes next to each source file, so the path controls are disabled and the text is
    // cleared.
    bool paths = mode != 2;
    m_outputPath->Enable(paths);
    m_btnBrowse->Enable(paths);
    m_btnView->Enable(paths);
    if (mode == 0)
        m_outputPath->SetValue(U8(m_settings.merged_output_path));
    else if (mode == 1)
        m_outputPath->SetValue(U8(m_settings.output_folder));
    else
        m_outputPath->SetValue(wxString());
}

void CMainDlg::OnStartStop(wxCommandEvent&)
{
    int mode = m_mode->GetSelection();
    if (mode >= 0 && mode <= 2)
        m_settings.output_mode = mode;
    // While a run is going, the same button only asks it to stop.
    if (IsConverting()) {
        m_run->RequestStop();
        return;
    }
    ConversionJob job;
    job.paths = RowPaths();
    if (job.paths.empty())
        return;
    // The job takes its own copy of the settings. The post-process settings are refreshed before
    // the start, so edits made in the settings sheet apply to this run.
    job.settings = m_settings;
    job.default_owner_password = m_defaultOwnerPassword;
    m_postSettings->document = m_settings.document;
    m_postSettings->watermark = m_settings.watermark;
    m_run->OnStartStop(std::move(job));
}

// --- the run's view ----------------------------------------------------------

void CMainDlg::EnableControls(bool enable)
{
    // The progress bar is shown only while the controls are disabled. Browse is left disabled in
    // mode 2, and View is never touched here.
    m_progress->Show(!enable);
    m_btnAddFiles->Enable(enable);
    m_btnAddFolder->Enable(enable);
    m_btnRemove->Enable(enable);
    m_btnSettings->Enable(enable);
    m_mode->Enable(enable);
    if (m_settings.output_mode != 2)
        m_btnBrowse->Enable(enable);
}

void CMainDlg::SetStartStopButton(int icon, const char* text)
{
    m_btnStartStop->SetLabel(U8(text));
    // Repaints the button with its new caption too.
    m_btnStartStop->SetIconId(icon);
}

void CMainDlg::SetRowStatus(int row, const std::string& status)
{
    // The row is checked inside the posted call, because the list may have changed by the time it
    // runs.
    OnWindowThread([this, row, status] {
        if (row >= 0 && row < m_list->GetItemCount())
            m_list->SetItem(row, 2, U8(status));
    });
}

void CMainDlg::SetProgress(int percent)
{
    OnWindowThread([this, percent] { m_progress->SetValue(std::clamp(percent, 0, 100)); });
}

void CMainDlg::SetSelectedCount(int count)
{
    OnWindowThread([this, count] { m_selectedCount->SetLabel(U8(SelectedText(count))); });
}

void CMainDlg::OnRunStarted()
{
    OnWindowThread([this] {
        SetStartStopButton(kIconStop, kStopConvertingText);
        EnableControls(false);
    });
}

void CMainDlg::OnRunFinished()
{
    // Always posted, even from the window thread, so FinishRun runs from the event loop after the
    // caller has returned. m_run is checked because OnClose can release it before the posted call
    // runs.
    CallAfter([this] {
        if (m_run)
            m_run->FinishRun();
    });
}

void CMainDlg::OnRunEnded()
{
    OnWindowThread([this] {
        SetStartStopButton(kIconStart, kStartConvertingText);
        EnableControls(true);
    });
}

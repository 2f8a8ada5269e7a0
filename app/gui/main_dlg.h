// The main window: the list of PostScript files with their size and status,
// the buttons that fill and empty it, the output-mode selector with the
// output path, the Start/Stop button with the progress bar, and the buttons
// that open the settings sheet and the About box. It owns the settings, the
// interpreter library and the conversion run, and shows the run's progress.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/conversion_run.h"
#include "app/file_list.h"
#include "app/interpreter_library.h"
#include "app/path_helper.h"
#include "app/post_process.h"
#include "app/settings.h"

class CIconButton;
class CThemeHelper;
class CThemedIconButton;
class wxButton;
class wxChoice;
class wxGauge;
class wxListCtrl;
class wxListEvent;
class wxStaticText;
class wxTextCtrl;

// Control ids of the main window.
enum : int {
    IDC_ADD_FILES = 1000,
    IDC_ADD_FOLDER = 1001,
    IDC_REMOVE = 1002,
    IDC_SETTINGS = 1003,
    IDC_FILE_LIST = 1004,
    IDC_ABOUT_HELP = 1005,
    IDC_OUTPUT_PATH = 1008,
    IDC_PROGRESS = 1009,
    IDC_START_STOP = 1010,
    IDC_BROWSE = 1011,
    IDC_VIEW = 1012,
    IDC_OUTPUT_MODE = 1040,
    IDC_FILES_COUNT = 1047,
    IDC_SELECTED_COUNT = 1048,
};

// Commands of the list's context menu.
enum : int {
    ID_MENU_ADD_FILES = 32771,
    ID_MENU_ADD_FOLDER = 32772,
    ID_MENU_REMOVE = 32773,
    ID_MENU_CLEAR_ALL = 32774,
    ID_MENU_OPEN_ORIGINAL = 32775,
};

// Texts of the main window.
inline constexpr const char* kMainTemplateTitle = "转换";
inline constexpr const char* kAddFilesFilter = "PS Files (*.ps)|*.ps||";
inline constexpr const char* kMergedOutputFilter = "PDF File(*.pdf)|*.pdf||";
inline constexpr const char* kSelectFolderTitle = "Select folder:";
inline constexpr const char* kSelectOutputFolderTitle = "Please select an output folder...";
// The Start/Stop button (OnRunStarted and OnRunEnded set it).
inline constexpr const char* kStartConvertingText = "Start Converting";
inline constexpr const char* kStopConvertingText = "Stop Converting";

// A file filter in the form "text|pattern||" turned into the toolkit's form
// (the closing "||" dropped). With `any_case` the patterns match letters in
// either case, as the file chooser compares names case-sensitively.
std::string ToolkitWildcard(const std::string& filter, bool any_case = false);

class CMainDlg : public wxDialog, public IConversionView {
public:
    // Creates the window and its controls, hidden; OnInitDialog finishes it.
    explicit CMainDlg(wxWindow* parent = nullptr);
    ~CMainDlg() override;

    // Window icon, interpreter library, settings file, button icons, title,
    // list columns and settings. False when the interpreter library cannot
    // be bound: the failure box has been shown and the window must be
    // destroyed without writing any setting.
    bool OnInitDialog();

    // Binds the interpreter library named by the application's configuration;
    // on failure shows the error box, frees it and returns 0. Else 1.
    int LoadEngine();
    int FreeEngine();

    // The settings file (run on the window's thread).
    void LoadOutputSettings();
    void SaveOutputSettings();
    void LoadSettings();

    // Takes one file into the list when it exists and ends with ".ps".
    void AddFile(const std::string& path);
    // Takes every file (not the sub-folders) of one folder, then the after-add
    // steps.
    void AddFolder(const std::string& folder);
    // What the add-files dialog does with the files chosen: adds them, writes
    // the last one to the `AddFile` key, then the after-add steps.
    void AddChosenFiles(const wxArrayString& paths);
    // Files and folders dropped on the window; ignored during a run.
    bool OnDropFiles(const wxArrayString& paths);
    // Delete (remove the selection) and Ctrl+A (select every row) in the list.
    void HandleListKey(int key_code, bool ctrl_down);

    // Opens the settings sheet; true when it was confirmed with OK.
    bool OpenSettingsSheet();

    // The add-folder dialog: shows the folder browser starting at `start`;
    // true with `chosen` set when a folder was chosen. The default runs the
    // toolkit's dialog.
    using FolderChooser =
        std::function<bool(wxWindow* parent, const wxString& start, wxString& chosen)>;
    void SetAddFolderChooser(FolderChooser chooser) { m_addFolderChooser = std::move(chooser); }

    bool IsConverting() const;
    const AppSettings& Settings() const { return m_settings; }

    // IConversionView: calls from the worker thread are carried out on the
    // window's thread (CallAfter), in the order they were made.
    void SetRowStatus(int row, const std::string& status) override;
    void SelectListItem(int row) override;
    void SetProgress(int percent) override;
    void SetSelectedCount(int count) override;
    void OnRunStarted() override;
    void OnRunFinished() override;
    void OnRunEnded() override;

private:
    void CreateControls();
    void SetButtonIcons();
    void EnableControls(bool enable);
    // Icon and text of the Start/Stop button.
    void SetStartStopButton(int icon, const char* text);
    void AfterAdd();
    void RemoveSelected();
    void UpdateSelectionState();
    int SelectedCount() const;
    bool ListHasFocus() const;
    std::vector<std::string> RowPaths() const;
    template <class F>
    void OnWindowThread(F&& call);

    // Key filter: Enter and Esc do not end the window.
    void PreTranslateMessage(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnAddFiles(wxCommandEvent& event);
    void OnAddFolder(wxCommandEvent& event);
    void OnRemove(wxCommandEvent& event);
    void OnSettings(wxCommandEvent& event);
    void OnListClick(wxListEvent& event);
    void OnListRightClick(wxContextMenuEvent& event);
    void OnListKeyDown(wxListEvent& event);
    void OnMenuClearAll(wxCommandEvent& event);
    void OnMenuOpenOriginal(wxCommandEvent& event);
    void OnAboutOrHelp(wxCommandEvent& event);
    void OnBrowse(wxCommandEvent& event);
    void OnView(wxCommandEvent& event);
    void OnStartStop(wxCommandEvent& event);
    void OnModeChange(wxCommandEvent& event);

    FolderChooser m_addFolderChooser;
    AppSettings m_settings;
    std::string m_defaultOwnerPassword;
    CPathHelper m_pathHelper;
    CInterpreterLibrary m_engine;
    // What the run's post-processing reads: a copy of the settings taken
    // when a run starts (the worker reads it, the window writes it only
    // while no run is going).
    std::shared_ptr<PostProcessSettings> m_postSettings = std::make_shared<PostProcessSettings>();
    std::unique_ptr<CConversionRun> m_run;
    // Shared by the themed buttons; the destructor removes the buttons first.
    std::unique_ptr<CThemeHelper> m_themeHelper;

    CThemedIconButton* m_btnAddFiles = nullptr;
    CThemedIconButton* m_btnAddFolder = nullptr;
    CThemedIconButton* m_btnRemove = nullptr;
    CThemedIconButton* m_btnSettings = nullptr;
    CIconButton* m_btnAbout = nullptr;
    wxListCtrl* m_list = nullptr;
    wxChoice* m_mode = nullptr;
    wxButton* m_btnBrowse = nullptr;
    wxButton* m_btnView = nullptr;
    wxTextCtrl* m_outputPath = nullptr;
    CThemedIconButton* m_btnStartStop = nullptr;
    wxStaticText* m_filesCount = nullptr;
    wxStaticText* m_selectedCount = nullptr;
    wxGauge* m_progress = nullptr;
};

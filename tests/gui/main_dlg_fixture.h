// The main window opened as the program opens it, with helpers that drive
// it as a user would.
#pragma once

#include "app/gui/main_dlg.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/testing.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <cstdio>
#include <functional>
#include <memory>

#include "app/app_config.h"
#include "app/gui/about_dlg.h"
#include "app/interpreter_library.h"
#include "tests/gui/gui_test_support.h"
#include "tests/test_util.h"

namespace qm_test {

inline std::string Utf8(const wxString& s) { return std::string(s.utf8_str()); }

// Expects one modal dialog of type T, lets `check` look at it and answers
// with `answer`.
template <class T>
class ExpectDialog : public wxExpectModalBase<T, ExpectDialog<T>> {
public:
    ExpectDialog(std::function<void(T&)> check, int answer = wxID_CANCEL)
        : check_(std::move(check)), answer_(answer)
    { }

protected:
    int OnInvoked(T* dlg) const override
    {
        check_(*dlg);
        return answer_;
    }

private:
    std::function<void(T&)> check_;
    int answer_;
};

// Output of a command, and whether it ended with status 0.
struct CommandResult {
    bool ok = false;
    std::string output;
};

inline CommandResult RunCommand(const std::string& command)
{
    qm_test_util::CommandResult run = qm_test_util::Capture(command + " 2>&1");
    return {run.status == 0, std::move(run.output)};
}

// Shows `dialog` modally for real; a dialog still shown after `limit` is
// ended with wxID_ABORT, so that a test that fails does not hang.
inline int ShowModalAtMost(wxDialog& dialog, int limit_ms)
{
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [&dialog](wxTimerEvent&) {
        if (dialog.IsModal())
            dialog.EndModal(wxID_ABORT);
    });
    guard.StartOnce(limit_ms);
    return dialog.ShowModal();
}

inline int PdfPages(const std::string& path)
{
    CommandResult info = RunCommand("pdfinfo '" + path + "'");
    auto pos = info.output.find("Pages:");
    if (!info.ok || pos == std::string::npos)
        return -1;
    return std::atoi(info.output.c_str() + pos + 6);
}

class MainDlgTest : public GuiTest {
protected:
    void TearDown() override
    {
        if (dlg_) {
            while (dlg_->IsConverting())
                Pump();
            dlg_->Destroy();
        }
        if (toolkit_started_)
            Pump();
        GuiTest::TearDown();
    }

    // The window as the program shows it.
    CMainDlg* Open()
    {
        dlg_ = new CMainDlg();
        if (!dlg_->OnInitDialog()) {
            dlg_->Destroy();
            return nullptr;
        }
        dlg_->Show();
        Pump();
        return dlg_;
    }

    std::string Label(int id) const { return Utf8(dlg_->FindWindow(id)->GetLabel()); }
    bool Enabled(int id) const { return dlg_->FindWindow(id)->IsEnabled(); }
    wxListCtrl* List() const { return static_cast<wxListCtrl*>(dlg_->FindWindow(IDC_FILE_LIST)); }
    std::string Cell(int row, int column) const { return Utf8(List()->GetItemText(row, column)); }
    std::string OutputPath() const
    {
        return Utf8(static_cast<wxTextCtrl*>(dlg_->FindWindow(IDC_OUTPUT_PATH))->GetValue());
    }

    void Click(int id)
    {
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(dlg_->FindWindow(id));
        dlg_->FindWindow(id)->GetEventHandler()->ProcessEvent(event);
    }

    void Command(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        dlg_->GetEventHandler()->ProcessEvent(event);
    }

    void ChooseMode(int mode)
    {
        auto* choice = static_cast<wxChoice*>(dlg_->FindWindow(IDC_OUTPUT_MODE));
        choice->SetSelection(mode);
        wxCommandEvent event(wxEVT_CHOICE, IDC_OUTPUT_MODE);
        event.SetInt(mode);
        event.SetEventObject(choice);
        choice->GetEventHandler()->ProcessEvent(event);
    }

    // Files and folders dropped on the window, through its drop target.
    bool Drop(const std::vector<std::string>& paths)
    {
        wxArrayString files;
        for (const auto& p : paths)
            files.push_back(wxString::FromUTF8(p));
        auto* target = static_cast<wxFileDropTarget*>(dlg_->GetDropTarget());
        return target->OnDropFiles(10, 10, files);
    }

    void WriteSettings(const std::string& lines)
    {
        std::filesystem::create_directories(config_ + "Kelvane/Quellmark");
        WriteFile(SettingsFile(), "[Set]\n" + lines);
    }

    void SelectRows(std::initializer_list<int> rows)
    {
        for (int i = 0; i < List()->GetItemCount(); ++i)
            List()->SetItemState(i, 0, wxLIST_STATE_SELECTED);
        for (int r : rows)
            List()->SetItemState(r, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }

    std::vector<int> SelectedRows() const
    {
        std::vector<int> rows;
        for (long i = List()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
             i = List()->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
            rows.push_back(static_cast<int>(i));
        return rows;
    }

    // Starts a run with the Start button, checks that the window refuses to
    // close during it, and waits for its end.
    void RunAndRefuseClose()
    {
        Click(IDC_START_STOP);
        ASSERT_TRUE(dlg_->IsConverting());
        EXPECT_EQ(Label(IDC_START_STOP), kStopConvertingText);
        EXPECT_TRUE(dlg_->FindWindow(IDC_PROGRESS)->IsShown());
        EXPECT_FALSE(Enabled(IDC_ADD_FILES));
        EXPECT_FALSE(Enabled(IDC_SETTINGS));
        EXPECT_FALSE(Enabled(IDC_OUTPUT_MODE));

        EXPECT_FALSE(dlg_->Close());
        Pump();
        // The small button opens the help file during a run.
        Click(IDC_ABOUT_HELP);
        EXPECT_NE(WaitForOpened().find("/help.html"), std::string::npos);
        ASSERT_TRUE(dlg_);
        EXPECT_TRUE(dlg_->IsShown());
        // Drops and list keys are ignored meanwhile.
        int rows = List()->GetItemCount();
        EXPECT_FALSE(Drop({MakePs("late.ps")}));
        dlg_->HandleListKey(WXK_DELETE, false);
        EXPECT_EQ(List()->GetItemCount(), rows);

        ASSERT_TRUE(PumpUntil([this] { return !dlg_->IsConverting(); }));
        Pump();
        EXPECT_EQ(Label(IDC_START_STOP), kStartConvertingText);
        EXPECT_FALSE(dlg_->FindWindow(IDC_PROGRESS)->IsShown());
        EXPECT_TRUE(Enabled(IDC_ADD_FILES));
    }

    wxWeakRef<CMainDlg> dlg_;
};

}  // namespace qm_test

// Real key presses and a picture of the window, through the display server.
// They move the pointer and need the keyboard, so they run alone.
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "tests/gui/main_dlg_fixture.h"

#include "app/gui/about_dlg.h"
#include "app/gui/stamp_page.h"

extern char** environ;

namespace {

using namespace qm_test;

// Real key presses through the display server, with the pointer over the
// list (without a window manager the keyboard follows the pointer). The
// window stands at the left edge, below where another test's window may
// stand, and the pointer left of where centred windows reach.
TEST_F(MainDlgTest, KeysSelectAllRemoveAndNeverClose)
{
    ASSERT_TRUE(Open());
    dlg_->Move(0, wxGetDisplaySize().y - dlg_->GetSize().y);
    Drop({MakePs("a.ps"), MakePs("b.ps"), MakePs("c.ps")});
    Pump();
    wxUIActionSimulator sim;
    wxPoint inside = List()->GetScreenRect().GetPosition() + wxPoint(60, 60);
    dlg_->Raise();
    Pump();
    sim.MouseMove(inside);
    sim.MouseClick();
    List()->SetFocus();
    Pump();

    // The click selected one row; Delete removes it.
    sim.Char(WXK_DELETE);
    ASSERT_TRUE(
        PumpUntil([this] { return List()->GetItemCount() == 2; }, std::chrono::seconds(30)));
    sim.Char(WXK_RETURN);
    sim.Char(WXK_ESCAPE);
    sim.Char('a', wxMOD_CONTROL);
    ASSERT_TRUE(PumpUntil([this] { return SelectedRows().size() == 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(Label(IDC_SELECTED_COUNT), "Selected: 2");
    sim.Char(WXK_DELETE);
    ASSERT_TRUE(
        PumpUntil([this] { return List()->GetItemCount() == 0; }, std::chrono::seconds(30)));
    EXPECT_EQ(Label(IDC_FILES_COUNT), "Files Count: 0");
    ASSERT_TRUE(dlg_);
    EXPECT_TRUE(dlg_->IsShown());
}

// A real Esc on the About box ends it (the pointer over the box gives it
// the keyboard).
TEST_F(MainDlgTest, RealEscClosesTheAboutBox)
{
    ASSERT_TRUE(Open());
    CAboutDlg about(dlg_);
    about.CallAfter([&about] {
        wxUIActionSimulator sim;
        about.Raise();
        sim.MouseMove(about.GetScreenRect().GetPosition() + wxPoint(20, 40));
        wxYield();
        sim.Char(WXK_ESCAPE);
    });
    EXPECT_EQ(ShowModalAtMost(about, 30000), wxID_CANCEL);
}

// Real typing into a numeric field of the watermark page: letters are
// refused as they are typed, a minus sign only in front, and the insertion
// point stays with the typing.
TEST_F(MainDlgTest, RealTypingIntoANumericField)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "watermark", wxPoint(0, 0));
    auto* page = new CStampDlg(frame);
    WatermarkSettings w;
    w.use = 1;
    page->SetSettings(w, root_ + "Profile.ini");
    page->InitOnce();
    frame->Fit();
    frame->Show();
    frame->Raise();
    Pump();
    wxTextCtrl* rotation = page->RotationEdit();
    wxUIActionSimulator sim;
    sim.MouseMove(rotation->GetScreenRect().GetPosition() + wxPoint(5, 5));
    sim.MouseClick();
    rotation->SetFocus();
    rotation->ChangeValue(wxString());
    Pump();

    sim.Text("x-4a5");
    ASSERT_TRUE(PumpUntil([&] { return rotation->GetValue() == "-45"; }, std::chrono::seconds(30)))
        << rotation->GetValue().utf8_str();
    sim.Char(WXK_LEFT);
    sim.Text("b1-");
    ASSERT_TRUE(PumpUntil([&] { return rotation->GetValue() == "-415"; }, std::chrono::seconds(30)))
        << rotation->GetValue().utf8_str();
    EXPECT_EQ(rotation->GetInsertionPoint(), 3);
    frame->Destroy();
    Pump();
}

// The window with three files after a run, as the picture that QM_SCREENSHOT
// names (the README shows it). It moves the pointer, so it runs only when
// asked for, alone.
TEST_F(MainDlgTest, Screenshot)
{
    const char* target = std::getenv("QM_SCREENSHOT");
    if (!target || !*target)
        GTEST_SKIP() << "QM_SCREENSHOT names no file";
    WriteSettings("mode=1\npath1=" + home_ + "PDF/\n");
    ASSERT_TRUE(Open());
    dlg_->Move(0, 0);
    Drop({MakePs("report-2026.ps", 2), MakePs("invoice.ps"), MakePs("drawing.ps", 3)});
    dlg_->SetRowStatus(0, kStatusSucceed);
    dlg_->SetRowStatus(1, kStatusSucceed);
    // The pointer away from the window, so that no button shows it.
    wxUIActionSimulator().MouseMove(wxGetDisplaySize().x - 1, wxGetDisplaySize().y - 1);
    Pump();
    wxMilliSleep(300);
    Pump();

    wxRect rect = dlg_->GetScreenRect();
    wxBitmap picture(rect.width, rect.height, 24);
    {
        wxScreenDC screen;
        wxMemoryDC memory(picture);
        ASSERT_TRUE(memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y));
    }
    EXPECT_TRUE(picture.SaveFile(wxString::FromUTF8(target), wxBITMAP_TYPE_PNG));
}

// The program without its interpreter library: the error box, then the end,
// with no settings file written. Enter is pressed where the box stands
// until the program has ended.
TEST_F(MainDlgTest, ProgramWithoutInterpreterShowsTheBoxAndEnds)
{
    ::setenv(kEngineEnvironmentVariable, (root_ + "no-such-library.so").c_str(), 1);
    char* argv[] = {const_cast<char*>(QM_PROGRAM), nullptr};
    pid_t pid = -1;
    int spawned = ::posix_spawn(&pid, QM_PROGRAM, nullptr, nullptr, argv, environ);
    ::unsetenv(kEngineEnvironmentVariable);
    ASSERT_EQ(spawned, 0);

    wxUIActionSimulator sim;
    wxSize screen = wxGetDisplaySize();
    int status = 0;
    bool ended = false;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ended && std::chrono::steady_clock::now() < end) {
        for (wxPoint at : {wxPoint(screen.x / 2, screen.y / 2), wxPoint(40, 40)}) {
            sim.MouseMove(at);
            sim.Char(WXK_RETURN);
        }
        Pump();
        wxMilliSleep(200);
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!ended) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    ASSERT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_FALSE(std::filesystem::exists(SettingsFile()));
}

}  // namespace

// The toolkit started once per test program, a fresh HOME and
// XDG_CONFIG_HOME for each test, event pumping and input files.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/debug.h>
#include <wx/utils.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/app/settings_test_env.h"
#include "tests/gui/display_check.h"

inline bool StartToolkit()
{
    static const bool started = [] {
        static int argc = 1;
        static char arg0[] = "gui_test";
        static char* argv[] = {arg0, nullptr};
        // A failed toolkit check fails the test instead of opening a box.
        wxSetAssertHandler([](const wxString& file, int line, const wxString& func,
                              const wxString& cond, const wxString& msg) {
            ADD_FAILURE_AT(file.utf8_str(), line)
                << "toolkit check failed in " << func.utf8_str() << ": " << cond.utf8_str() << " "
                << msg.utf8_str();
        });
        wxApp::SetInstance(new wxApp);
        if (!wxEntryStart(argc, argv))
            return false;
        return wxTheApp->CallOnInit();
    }();
    return started;
}

// Carries out pending events, CallAfter calls and deletions.
inline void Pump()
{
    for (int i = 0; i < 3; ++i) {
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

// Pumps until `done` holds; false when it still does not after `limit`
// (a guard against a hang, not a measure of speed).
template <class Pred>
bool PumpUntil(Pred done, std::chrono::seconds limit = std::chrono::seconds(180))
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        Pump();
        wxMilliSleep(5);
    }
    return true;
}

class GuiTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        // HOME, XDG_CONFIG_HOME and PATH are set once, before the toolkit
        // starts: its threads read the environment.
        UseOneRootForProcess();
        TempHomeTest::SetUp();
        in_ = root_ + "in/";
        std::filesystem::create_directories(in_);
        // The desktop's opener, replaced by one that notes what it was given.
        std::filesystem::create_directories(root_ + "bin");
        opened_log_ = root_ + "opened.log";
        WriteFile(root_ + "bin/xdg-open", "#!/bin/sh\necho \"$1\" >> '" + opened_log_ + "'\n");
        std::filesystem::permissions(root_ + "bin/xdg-open", std::filesystem::perms::owner_all);
        static const bool path_set = [this] {
            const char* path = std::getenv("PATH");
            ::setenv("PATH", (root_ + "bin:" + (path ? path : "")).c_str(), 1);
            return true;
        }();
        (void)path_set;
        QM_SKIP_WITHOUT_DISPLAY();
        ASSERT_TRUE(StartToolkit()) << "the toolkit could not open the display";
        toolkit_started_ = true;
    }

    // What the desktop's opener was given, once it has been started.
    std::string WaitForOpened()
    {
        PumpUntil([this] { return std::filesystem::exists(opened_log_); });
        return ReadFile(opened_log_);
    }

    // A PostScript file of `pages` pages, each naming its file and page.
    std::string MakePs(const std::string& name, int pages = 1, const std::string& folder = {})
    {
        std::string dir = folder.empty() ? in_ : folder;
        std::filesystem::create_directories(dir);
        std::string text = "%!PS-Adobe-3.0\n/Helvetica findfont 24 scalefont setfont\n";
        for (int p = 1; p <= pages; ++p)
            text += "72 720 moveto (" + name + " page " + std::to_string(p) + ") show showpage\n";
        WriteFile(dir + name, text);
        return dir + name;
    }

    std::string SettingsFile() const { return config_ + "Kelvane/Quellmark/Profile.ini"; }

    std::string in_;  // input folder, with '/'
    std::string opened_log_;
    bool toolkit_started_ = false;  // false: skipped or failed before any window
};

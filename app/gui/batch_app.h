// The application object: one copy per user and program name, the main
// window, and the end of the program when that window closes.
#pragma once

#include <wx/app.h>
#include <wx/snglinst.h>

#include <memory>
#include <string>

// The name of the single-instance lock: the program file's base name and the
// user's name.
std::string SingleInstanceName();

class CBatchApp : public wxApp {
public:
    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;

    // Takes the single-instance lock, creates and shows the main window.
    // False when the program is to end at once: another copy runs (exit
    // code 0) or the interpreter library could not be bound (exit code 1).
    bool InitInstance();

private:
    std::unique_ptr<wxSingleInstanceChecker> m_instance;
    bool m_running = false;
    int m_exitCode = 0;
};

// The application object: one copy per user and program name, the main
// window, and the end of the program when that window closes.
#pragma once

#include <wx/app.h>

#include <string>

#include "app/single_instance_lock.h"

// The name of the single-instance lock: the program file's base name, so
// that a copy under another name runs beside it.
std::string SingleInstanceName();

class CBatchApp : public wxApp {
public:
    bool OnInit() override;
    int OnRun() override;

    // Takes the single-instance lock, creates and shows the main window.
    // False when the program is to end at once: another copy runs (exit
    // code 0) or the interpreter library could not be bound (exit code 1).
    bool InitInstance();

private:
    CSingleInstanceLock m_instance;
    bool m_running = false;
    int m_exitCode = 0;
};

// Entry of the desktop program.
#include "app/gui/batch_app.h"
#include "app/session_end.h"

wxIMPLEMENT_APP_NO_MAIN(CBatchApp);

int main(int argc, char** argv)
{
    // Before the toolkit makes any thread.
    InstallSessionEndHandling();
    wxDISABLE_DEBUG_SUPPORT();
    return wxEntry(argc, argv);
}

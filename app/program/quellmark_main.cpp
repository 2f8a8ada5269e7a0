// Entry of the desktop program.
#include "app/gui/batch_app.h"

wxIMPLEMENT_APP(CBatchApp);

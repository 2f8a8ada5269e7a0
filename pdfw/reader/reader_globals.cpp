/*
 * Counts live holders of the library's global parameters under one mutex. The first holder
 * installs a message-discarding callback and creates the parameters if none exist. The last holder
 * undoes only what was created here.
 */
#include "pdfw/reader/reader_globals.h"

#include <mutex>

#include <poppler/Error.h>
#include <poppler/GlobalParams.h>

namespace pdfw {
namespace {

std::mutex g_mutex;
int g_holders = 0;
bool g_created = false;

void discardMessage(ErrorCategory, Goffset, const char*) { }

}  // namespace

ReaderGlobals::ReaderGlobals() noexcept
{
    std::lock_guard lock(g_mutex);
    if (g_holders == 0) {
        setErrorCallback(discardMessage);
        if (!globalParams) {
            try {
                globalParams = std::make_unique<GlobalParams>();
                globalParams->setTextEncoding("Latin1");
                g_created = true;
            } catch (...) {
                globalParams.reset();
                // The count stays unchanged and ok_ stays false, so this holder's destructor does
                // nothing.
                return;
            }
        }
    }
    ++g_holders;
    ok_ = true;
}

ReaderGlobals::~ReaderGlobals()
{
    if (!ok_)
        return;
    std::lock_guard lock(g_mutex);
    if (--g_holders == 0) {
        if (g_created) {
            globalParams.reset();
            g_created = false;
        }
        setErrorCallback(nullptr);
    }
}

int ReaderGlobals::holders() noexcept
{
    std::lock_guard lock(g_mutex);
    return g_holders;
}

}  // namespace pdfw

// Window tests need a display. Without one (neither DISPLAY nor
// WAYLAND_DISPLAY set) they are skipped with a message that says so, instead
// of the toolkit failing to start under them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

inline bool HaveDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

inline constexpr char kNoDisplayText[] =
    "no display: neither DISPLAY nor WAYLAND_DISPLAY is set (window tests run under xvfb-run -a)";

// In a test, or in its fixture's SetUp: skips the test without a display.
#define QM_SKIP_WITHOUT_DISPLAY()                                                                  \
    do {                                                                                           \
        if (!HaveDisplay())                                                                        \
            GTEST_SKIP() << kNoDisplayText;                                                        \
    } while (false)

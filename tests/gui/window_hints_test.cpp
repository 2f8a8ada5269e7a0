// What the main window tells the window manager, read back from the
// display server.
#include "tests/gui/main_dlg_fixture.h"

#include <dlfcn.h>

#include <memory>

// Last: Xlib defines short macro names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace qm_test;

// What the window tells the window manager: the window is of a fixed size
// and offers neither maximising nor resizing (Motif hints, size hints).
TEST_F(MainDlgTest, FixedSizeWindowOffersNoMaximise)
{
    // The fixture's Open() shows the dialog, and Pump() runs its pending events so that the native
    // window exists and carries its hints before any property is read from the server.
    ASSERT_TRUE(Open());
    Pump();
    using WidgetWindowFn = void* (*)(void*);
    using XidFn = unsigned long (*)(void*);
    // Both toolkit functions are looked up by name in the running process, not linked. If either
    // is not exported, the lookup gives null and the assert below stops the test.
    auto widget_window =
        reinterpret_cast<WidgetWindowFn>(::dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    auto xid = reinterpret_cast<XidFn>(::dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
    ASSERT_TRUE(widget_window && xid);
    void* gdk_window = widget_window(dlg_->GetHandle());
    ASSERT_NE(gdk_window, nullptr);
    const Window window = xid(gdk_window);
    // A connection of the test's own, closed by XCloseDisplay when `display` leaves scope, reads
    // the properties as the server holds them and not through the toolkit.
    std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_TRUE(display);

    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom motif = XInternAtom(display.get(), "_MOTIF_WM_HINTS", False);
    // Asks for five 32-bit items of _MOTIF_WM_HINTS. Xlib hands format-32 data back as an array of
    // unsigned long, which is why `data` is read as `unsigned long` below.
    ASSERT_EQ(XGetWindowProperty(display.get(), window, motif, 0, 5, False, AnyPropertyType, &type,
                                 &format, &count, &after, &data),
              Success);
    // Five items are needed before hints[0] to hints[2] may be read; a shorter property fails here
    // instead.
    ASSERT_EQ(count, 5u);
    const auto* hints = reinterpret_cast<const unsigned long*>(data);
    const unsigned long flags = hints[0], functions = hints[1], decorations = hints[2];
    // The three values are copied out first, so the Xlib buffer can be freed right away.
    XFree(data);
    constexpr unsigned long kFunctionsSet = 1, kDecorationsSet = 2;
    constexpr unsigned long kFuncAll = 1, kFuncResize = 2, kFuncMinimize = 8, kFuncMaximize = 16,
                            kFuncClose = 32;
    constexpr unsigned long kDecorAll = 1, kDecorResize = 4, kDecorMinimize = 32,
                            kDecorMaximize = 64;
    // Both "set" bits must be on, or the functions and decorations fields carry no meaning.
    ASSERT_EQ(flags & (kFunctionsSet | kDecorationsSet), kFunctionsSet | kDecorationsSet);
    // The "all" bit must be off as well, because with it set the other function bits would list
    // exclusions rather than the functions offered.
    EXPECT_EQ(functions & (kFuncAll | kFuncResize | kFuncMaximize), 0u) << std::hex << functions;
    EXPECT_EQ(functions & (kFuncMinimize | kFuncClose), kFuncMinimize | kFuncClose);
    EXPECT_EQ(decorations & (kDecorAll | kDecorResize | kDecorMaximize), 0u)
        << std::hex << decorations;
    EXPECT_NE(decorations & kDecorMinimize, 0u);

    XSizeHints size{};
    long supplied = 0;
    // The WM_NORMAL_HINTS minimum and maximum must both be given and be equal, which fixes the
    // size. That size must also match what the dialog reports.
    ASSERT_NE(XGetWMNormalHints(display.get(), window, &size, &supplied), 0);
    ASSERT_EQ(size.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
    EXPECT_EQ(size.min_width, size.max_width);
    EXPECT_EQ(size.min_height, size.max_height);
    EXPECT_EQ(wxSize(size.max_width, size.max_height), dlg_->GetSize());
}

}  // namespace

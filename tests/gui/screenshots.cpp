// Takes the screenshots of the settings pages and of the icon buttons that
// docs/ shows. Run it on a display (a virtual one will do) with the folder
// to write into:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/tests/gui/qm_gui_screenshots docs/screenshots
#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/init.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/gui/app_icons.h"
#include "app/gui/gui_text.h"
#include "app/gui/icon_button.h"
#include "app/gui/img_stamp_page.h"
#include "app/gui/prop_sheet.h"
#include "app/gui/theme_helper.h"
#include "app/settings.h"

namespace {

// Runs the event loop 100 times with a 10 ms sleep each time, about a second in all, so layout,
// painting and the window manager's work are done before the screen is read. Yield(true) yields
// only when no yield is already running, so a nested call does not fail.
void Settle()
{
    for (int i = 0; i < 100; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
}

// Returns false when the display cannot be opened or the image cannot be read, and otherwise
// whether the PNG was saved. A line is printed only once the pixels were read.
bool Capture(wxWindow* window, const std::string& path)
{
    // The pixels come from the root window, so the window must be on top and fully painted:
    // anything overlapping it would be saved instead.
    window->Raise();
    window->Refresh();
    window->Update();
    Settle();
    const wxRect r = window->GetScreenRect();
    // Read straight from the display: what is on the screen now.
    Display* display = XOpenDisplay(nullptr);
    // XOpenDisplay with null uses the DISPLAY variable, which the usage line's xvfb-run sets.
    if (!display)
        return false;
    XImage* shot =
        XGetImage(display, DefaultRootWindow(display), r.x, r.y, static_cast<unsigned>(r.width),
                  static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
    // A null image ends the capture with false, after the display is closed.
    if (!shot) {
        XCloseDisplay(display);
        return false;
    }
    wxImage image(r.width, r.height);
    // Each pixel is taken as red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, the layout
    // of the 24-bit screen in the usage line; 0x336699 gives red 0x33, green 0x66 and blue 0x99.
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const unsigned long p = XGetPixel(shot, x, y);
            image.SetRGB(x, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
        }
    // Both X resources are released before the save, so a failed save leaves nothing open.
    XDestroyImage(shot);
    XCloseDisplay(display);
    // Saving as PNG needs the image handlers that main registers before the first shot.
    const bool ok = image.SaveFile(U8(path), wxBITMAP_TYPE_PNG);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.c_str());
    return ok;
}

AppSettings SampleSettings()
{
    // Colours are stored with red in the low byte (the sheet tests paint 255 as red), so 0x0000C0
    // is a dark red. Page size 5 and position 8 are list indexes: the sixth size and the ninth
    // position.
    AppSettings s;
    s.if_exists = 1;
    s.pdfa = 0;
    s.document.encrypt = 1;
    s.document.level = 1;
    s.document.deny_copy = 1;
    s.document.user_password = "secret";
    s.document.owner_password = "owner";
    s.document.title = "季度报告";
    s.document.subject = "Quarterly report";
    s.document.author = "Kelvane";
    s.document.keywords = "report, 2026";
    s.document.page_size = 5;
    s.watermark.use = 1;
    s.watermark.text = "机密 Confidential";
    s.watermark.size = 24;
    s.watermark.color = 0x0000C0;
    s.watermark.position = 8;
    s.watermark.rotation = 45;
    return s;
}

void ShootSheet(const std::string& folder)
{
    // One name per page, in tab order. names must have as many entries as kPageCount, because
    // names[i] is read for each page.
    const char* names[] = {"basic", "security", "info", "page-size", "text-watermark"};
    // Never written: the sheet is closed with Cancel.
    const std::string scratch = "/nonexistent/Profile.ini";
    // A new sheet for each page, so each shot starts from the same sample values and only the
    // selected tab differs; the sheet is destroyed at the end of each round.
    for (int i = 0; i < CMyPropSheet::kPageCount; ++i) {
        CMyPropSheet sheet(nullptr, scratch, SampleSettings());
        // A fixed spot near the corner keeps the whole sheet inside the screen that Capture reads.
        sheet.Move(20, 20);
        sheet.SelectPage(i);
        sheet.Show();
        Capture(&sheet, folder + "/settings-" + names[i] + ".png");
        sheet.Hide();
    }
}

void ShootImagePage(const std::string& folder)
{
    // The image-watermark page is not one of the sheet's pages, so it is shown in a frame of its
    // own, sized to the page's best size.
    auto* frame = new wxFrame(nullptr, wxID_ANY, U8("图像水印"), wxPoint(20, 20));
    auto* page = new CImgStamp(frame);
    WatermarkSettings w;
    w.use = 1;
    w.image_path = "/home/user/logo.jpg";
    w.image_width = 120;
    w.image_height = 60;
    // SetSettings comes before InitOnce, the same order the page tests use; nothing calls OnOK
    // here, so the path is not written.
    page->SetSettings(w, "/nonexistent/Profile.ini");
    page->InitOnce();
    frame->SetClientSize(page->GetBestSize());
    frame->Show();
    Capture(frame, folder + "/image-watermark-page.png");
    // Destroying a top-level frame is carried out later, during event processing; the next Settle
    // gets to it.
    frame->Destroy();
}

// One row of the main window's buttons in three looks: normal, hover and
// disabled.
void ShootButtons(const std::string& folder, bool plain, const std::string& name)
{
    // The variable is set or cleared before the theme helper and any button exist; the two calls
    // from main differ only in it.
    if (plain)
        ::setenv("QM_PLAIN_BUTTONS", "1", 1);
    else
        ::unsetenv("QM_PLAIN_BUTTONS");
    CThemeHelper helper;

    auto* frame = new wxFrame(nullptr, wxID_ANY, "buttons", wxPoint(20, 20));
    auto* panel = new wxPanel(frame);
    // Four columns: the row label, then the normal, hover and disabled buttons, with 12 px between
    // columns and 8 px between rows.
    auto* grid = new wxFlexGridSizer(4, wxSize(12, 8));
    // Sizes in dialog units follow the font; each row's size is used for all three of its buttons.
    const wxSize button_size = panel->ConvertDialogToPixels(wxSize(70, 25));
    const wxSize start_size = panel->ConvertDialogToPixels(wxSize(90, 51));
    const wxSize about_size = panel->ConvertDialogToPixels(wxSize(25, 20));

    // An empty corner cell keeps the state headings above the button columns.
    grid->Add(new wxStaticText(panel, wxID_ANY, ""));
    for (const char* state : {"normal", "hover", "disabled"})
        grid->Add(new wxStaticText(panel, wxID_ANY, state), 0, wxALIGN_CENTER);

    struct Row {
        const char* label;
        int icon;
        wxSize size;
        int align;
        bool themed;
    };
    // Only the start button uses alignment 1. Only the last row is a plain CIconButton, drawn
    // without a border and with no text; its label column reads "(help)".
    const Row rows[] = {
        {"添加", kIconAddFiles, button_size, 0, true},
        {"添加文件夹", kIconAddFolder, button_size, 0, true},
        {"移除", kIconRemove, button_size, 0, true},
        {"设置", kIconSettings, button_size, 0, true},
        {"开始转换", kIconStart, start_size, 1, true},
        {"", kIconHelp, about_size, 0, false},
    };
    for (const Row& row : rows) {
        grid->Add(new wxStaticText(panel, wxID_ANY, row.label[0] ? U8(row.label) : "(help)"), 0,
                  wxALIGN_CENTER_VERTICAL);
        // States 0, 1 and 2 match the order of the headings.
        for (int state = 0; state < 3; ++state) {
            CIconButton* b;
            if (row.themed) {
                auto* themed = new CThemedIconButton(panel, wxID_ANY, U8(row.label),
                                                     wxDefaultPosition, row.size);
                themed->SetThemeHelper(&helper);
                b = themed;
            } else {
                b = new CIconButton(panel, wxID_ANY, U8(row.label), wxDefaultPosition, row.size);
                b->SetDrawBorder(false);
            }
            b->SetIconId(row.icon);
            b->SetAlign(row.align);
            if (state == 1) {
                // No real pointer enters the button, so an enter-window event at (2, 2), inside
                // its rectangle, is sent straight to its handler to give it its hover look.
                wxMouseEvent enter(wxEVT_ENTER_WINDOW);
                enter.SetPosition(wxPoint(2, 2));
                enter.SetEventObject(b);
                b->GetEventHandler()->ProcessEvent(enter);
            } else if (state == 2) {
                b->Disable();
            }
            grid->Add(b, 0, wxALIGN_CENTER);
        }
    }
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(grid, 0, wxALL, 12);
    panel->SetSizer(outer);
    // The frame is sized to what the sizer needs: the grid plus its 12 px border.
    frame->SetClientSize(outer->ComputeFittingClientSize(frame));
    frame->Show();
    Capture(frame, folder + "/" + name);
    frame->Destroy();
    // Lets the frame's deferred destruction run while helper, which the themed buttons point to,
    // still exists; helper goes out of scope just after.
    Settle();
}

}  // namespace

int main(int argc, char** argv)
{
    // Without an argument, the shots go to docs/screenshots, relative to the working directory.
    const std::string folder = argc > 1 ? argv[1] : "docs/screenshots";
    // The toolkit sees the program name only.
    int toolkit_argc = 1;
    // A plain wxApp is enough, since the shots are taken by the calls below and not in an OnInit.
    wxApp::SetInstance(new wxApp);
    // Start-up fails when there is no display, the case reported here.
    if (!wxEntryStart(toolkit_argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    // Registers the image handlers, PNG among them, before Capture saves anything.
    wxInitAllImageHandlers();
    ShootSheet(folder);
    ShootImagePage(folder);
    ShootButtons(folder, false, "buttons-native.png");
    ShootButtons(folder, true, "buttons-plain.png");
    // OnExit and then wxEntryCleanup undo the start-up in reverse order.
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}

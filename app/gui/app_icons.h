// The program's icons, by their numbers: PNG files looked up beside the
// program ("icons/" there) and then in the source tree (FindProgramFile).
#pragma once

#include <wx/bitmap.h>
#include <wx/icon.h>

#include <string>

enum AppIconId {
    kIconApp = 128,
    kIconAddFiles = 130,
    kIconStart = 131,
    kIconAddFolder = 132,
    kIconHelp = 133,
    kIconView = 134,
    kIconBrowse = 135,
    kIconRemove = 136,
    kIconSettings = 137,
    kIconStop = 138,
};

// File name of an icon ("start.png"); empty for an unknown number.
std::string AppIconFileName(int id);

// Full path of the first icon file found, empty when there is none.
std::string FindAppIconFile(int id);

// The icon as a bitmap with alpha; an invalid bitmap when it is unknown or
// its file is missing or unreadable.
wxBitmap LoadAppIcon(int id);

// Icon `id` as a window icon; invalid when it cannot be loaded.
wxIcon LoadAppWindowIcon(int id);

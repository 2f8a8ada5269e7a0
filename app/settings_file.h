// The settings file "Profile.ini" (section "Set"): where it lives, reading
// it into the in-memory records, the writes of the main window and of the
// settings pages, and the page-size table.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "app/ini_file.h"
#include "app/settings.h"

inline constexpr char kSettingsSection[] = "Set";
inline constexpr char kSettingsFileName[] = "Profile.ini";
// Characters kept of a text setting that is not a path (passwords,
// information strings, the watermark text); the rest is cut on reading.
inline constexpr std::size_t kMaxSettingTextLength = 255;

// "$XDG_CONFIG_HOME/Kelvane/Quellmark/" (an unset, empty or relative
// XDG_CONFIG_HOME stands for "~/.config"), with a trailing '/'.
std::string SettingsFolder();

// Full path of "Profile.ini" in SettingsFolder(); creates the folders of the
// path when they are missing.
std::string MakeSettingsFilePath();

// The default output folder: "My Doc/" in the default documents folder.
std::string DefaultOutputFolder();

// `path` with a '/' appended when it has none at its end; empty stays empty.
std::string WithTrailingSlash(std::string path);

// `text` cut to at most `max_chars` UTF-8 characters, never inside one.
std::string CutText(std::string text, std::size_t max_chars = kMaxSettingTextLength);

// The page-size table: index 0 keeps each page's own size.
struct PageSizeRow {
    const char* list_text;  // text of the page-size list
    const char* argument;   // width x height in tenths of a point; "" for none
};
std::span<const PageSizeRow> PageSizeTable();
// The argument of rows 1 to 11; empty for any other index.
std::string PageSizeArgument(int index);

// Reads `mode` (0 to 2, else 1), creates the default folder, reads `path0`
// and `path1` (empty values give the defaults; the output folder always ends
// with '/').
void LoadOutputSettings(const IniFile& ini, AppSettings& settings);

// Writes `path0`, `path1` and `mode`, in that order, in one replacement of
// the file. The caller first takes the output-mode list's selection into
// settings.output_mode.
bool SaveOutputSettings(IniFile& ini, const AppSettings& settings);

// Reads `exists` (0 to 2, else 0) and `pdfa`, the watermark settings, the
// document settings (passwords unwrapped; texts cut to 255 characters) and
// derives the page-size argument.
void LoadSettings(const IniFile& ini, AppSettings& settings);

// Reads `text`, `fsize`, `frotate`, `fcolor`, `fpos`, `foffx`, `foffy`,
// `tuse` and `bground`. The image fields are left as they are.
void LoadWatermarkSettings(const IniFile& ini, WatermarkSettings& watermark);

// Write side of the settings pages: each writes its page's keys, in the
// page's order, in one replacement of the file; false when nothing was
// written. Numbers go as decimal text.

// Basic page: `exists`, `pdfa`.
bool WriteBasicPageKeys(IniFile& ini, int if_exists, int pdfa);

// Security page: `encrypt`, `level`, `noprint`, `nochange`, `nocopy`,
// `noadd`, then `upass` and `opass` in protected form (an empty password is
// written empty). Nothing is written when a password cannot be protected.
bool WriteSecurityPageKeys(IniFile& ini, const DocumentSettings& document);

// Information page: `title`, `author`, `subject`, `keywords`, `creator`,
// `producer`.
bool WriteInfoPageKeys(IniFile& ini, const DocumentSettings& document);

// Page-size page: `pagesize` (-1 when nothing is selected).
bool WritePageSizePageKeys(IniFile& ini, int page_size_index);

// Text-watermark page. The numeric fields are written as their text.
struct TextWatermarkPageValues {
    std::string text;
    std::string size_typed;
    int color = 255;
    int position = 0;
    std::string rotation_typed;
    std::string offset_x_typed;
    std::string offset_y_typed;
    int use = 0;
    int background = 0;
};
// `text`, `fsize`, `fcolor`, `fpos`, `frotate`, `foffx`, `foffy`, `tuse`,
// `bground`.
bool WriteTextWatermarkPageKeys(IniFile& ini, const TextWatermarkPageValues& values);

// Image-watermark page; nothing reads these keys back.
struct ImageWatermarkPageValues {
    std::string image_path;
    int custom_size = 0;
    std::string width_typed;
    std::string height_typed;
    int position = 0;
    std::string rotation_typed;
    std::string offset_x_typed;
    std::string offset_y_typed;
    int use = 0;
};
// `imgpth`, `icustom`, `iwidth`, `iheight`, `ipos`, `irotate`, `ioffx`,
// `ioffy`, `iuse`.
bool WriteImageWatermarkPageKeys(IniFile& ini, const ImageWatermarkPageValues& values);

// What a numeric field of the settings pages keeps of the text typed or
// pasted into it: the digits, and a minus sign in front when the value may
// be negative (rotation, offsets). The field's key then always reads back
// as the number shown.
std::string NumberFieldText(std::string_view typed, bool allow_minus);

// `AddFile`: the full path of the last file taken by the add-files dialog.
bool WriteAddFileKey(IniFile& ini, const std::string& last_file);
// The starting folder of the add-files dialog: the folder of the `AddFile`
// path, with a trailing '/'; the default documents folder when it is unset.
std::string AddFileStartFolder(const IniFile& ini);
// `AddFolder`: the folder last taken by the add-folder dialog.
bool WriteAddFolderKey(IniFile& ini, const std::string& folder);
// The starting folder of the add-folder dialog: the `AddFolder` folder,
// with a trailing '/'; the default documents folder when it is unset.
std::string AddFolderStartFolder(const IniFile& ini);

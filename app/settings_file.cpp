/*
 * Moves the settings file's section into the in-memory records and back. Each load reads every key
 * with a default and turns out-of-range choices back into their defaults. Each page's write
 * gathers its keys into a single WriteStrings call. Passwords pass through the protected-text
 * layer on both read and write, with the key looked up in the folder of the ini file's own path.
 * Texts read through GetSetText and passwords are cut by CutText, while the paths read with
 * GetString are kept whole.
 */
#include "app/settings_file.h"

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <vector>

#include "app/path_helper.h"
#include "app/protected_text.h"

namespace {

// The row index is the stored `pagesize` value. PageSizeArgument serves rows 1 to 11, so row 0 and
// any unknown index give no argument.
constexpr std::array<PageSizeRow, 12> kPageSizes{{
    {"原始的", ""},
    {"Executive", "5220x7560"},
    {"书信", "6120x7920"},
    {"Legal", "6120x10080"},
    {"Ledger", "12240x7920"},
    {"A4", "5950x8420"},
    {"A3", "8420x11910"},
    {"Monarch", "2790x5400"},
    {"COM_10", "2970x6840"},
    {"DL", "3120x6240"},
    {"C5", "4590x6490"},
    {"B5", "4990x7090"},
}};

// The folder of the settings file, where the protection key lives.
std::string FolderOf(const std::string& path)
{
    // The folder keeps its trailing slash: "/a/b/Profile.ini" gives "/a/b/". A path with no slash
    // at all gives "./".
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

int GetSetInt(const IniFile& ini, const char* key, int default_value)
{
    return ini.GetInt(kSettingsSection, key, default_value);
}

std::string GetSetText(const IniFile& ini, const char* key, std::string_view default_value = {})
{
    return CutText(ini.GetString(kSettingsSection, key, default_value));
}

std::string GetSetPassword(const IniFile& ini, const char* key)
{
    // A value without the prefix is used as it stands. A prefixed value that does not unwrap comes
    // back empty, so a damaged entry loads as an empty password and never as the sealed text.
    std::string stored = ini.GetString(kSettingsSection, key);
    return CutText(UnprotectText(FolderOf(ini.Path()), stored).text);
}

std::optional<std::string> Protect(const IniFile& ini, const std::string& password)
{
    // An empty password is stored empty and not sealed, so it reads back through the no-prefix
    // path as empty without needing a key.
    if (password.empty())
        return std::string();
    return ProtectText(FolderOf(ini.Path()), password);
}

bool Write(IniFile& ini, const std::vector<IniFile::Entry>& entries)
{
    return ini.WriteStrings(kSettingsSection, entries);
}

IniFile::Entry Num(const char* key, int value) { return {key, std::to_string(value)}; }
IniFile::Entry Text(const char* key, const std::string& value) { return {key, value}; }

}  // namespace

std::string SettingsFolder()
{
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute XDG_CONFIG_HOME is used. An unset, empty or relative value falls back to
    // ".config/" in the default documents folder.
    if (xdg && xdg[0] == '/')
        base = WithTrailingSlash(xdg);
    else
        base = CPathHelper().GetDefaultDocumentsFolder() + ".config/";
    return base + "Kelvane/Quellmark/";
}

std::string MakeSettingsFilePath()
{
    std::string path = SettingsFolder() + kSettingsFileName;
    // The file's own path is passed in, so the call has to create only the folders leading up to
    // it.
    CPathHelper().CreateDirectoryChain(path);
    return path;
}

std::string DefaultOutputFolder() { return CPathHelper().GetDefaultDocumentsFolder() + "My Doc/"; }

std::string WithTrailingSlash(std::string path)
{
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

std::string CutText(std::string text, std::size_t max_chars)
{
    // Walks the text one UTF-8 character at a time: a lead byte, then up to three bytes of the
    // form 10xxxxxx. Example with max_chars 2 on "aéb" (é is two bytes): "a" moves pos to 1; "é"
    // moves it to 3; at count 2 the text is resized to 3 bytes, giving "aé". A text with no more
    // than max_chars characters is returned whole.
    std::size_t pos = 0;
    for (std::size_t count = 0; pos < text.size(); ++count) {
        if (count == max_chars) {
            text.resize(pos);
            break;
        }
        ++pos;
        for (int i = 0;
             i < 3 && pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80;
             ++i)
            ++pos;
    }
    return text;
}

std::span<const PageSizeRow> PageSizeTable() { return kPageSizes; }

std::string PageSizeArgument(int index)
{
    // This also covers -1, which the page-size page writes when nothing is selected, and 0. Both
    // give an empty argument, so each page keeps its own size.
    if (index < 1 || index > 11)
        return {};
    return kPageSizes[static_cast<std::size_t>(index)].argument;
}

void LoadOutputSettings(const IniFile& ini, AppSettings& settings)
{
    int mode = GetSetInt(ini, "mode", 1);
    // A stored mode outside 0 to 2, such as 5 or -1, loads as 1 (output folder).
    settings.output_mode = mode >= 0 && mode <= 2 ? mode : 1;

    std::string folder = DefaultOutputFolder();
    // The default folder is created on every load, so the default paths set below always name an
    // existing folder.
    CPathHelper().CreateDirectoryChain(folder);

    settings.merged_output_path = ini.GetString(kSettingsSection, "path0");
    if (settings.merged_output_path.empty())
        settings.merged_output_path = folder + "PDF_Output.pdf";
    // WithTrailingSlash leaves an empty value empty, so the check below still sees an unset
    // `path1` and gives the default.
    settings.output_folder = WithTrailingSlash(ini.GetString(kSettingsSection, "path1"));
    if (settings.output_folder.empty())
        settings.output_folder = folder;
}

bool SaveOutputSettings(IniFile& ini, const AppSettings& settings)
{
    return Write(ini,
                 {Text("path0", settings.merged_output_path), Text("path1", settings.output_folder),
                  Num("mode", settings.output_mode)});
}

void LoadSettings(const IniFile& ini, AppSettings& settings)
{
    int exists = GetSetInt(ini, "exists", 0);
    // An out-of-range `exists` loads as 0 (overwrite). `pdfa` and the document flags are taken
    // without any range check.
    settings.if_exists = exists >= 0 && exists <= 2 ? exists : 0;
    settings.pdfa = GetSetInt(ini, "pdfa", 0);

    LoadWatermarkSettings(ini, settings.watermark);

    DocumentSettings& doc = settings.document;
    doc.encrypt = GetSetInt(ini, "encrypt", 0);
    doc.deny_copy = GetSetInt(ini, "nocopy", 0);
    doc.deny_print = GetSetInt(ini, "noprint", 0);
    doc.deny_change = GetSetInt(ini, "nochange", 0);
    doc.deny_add = GetSetInt(ini, "noadd", 0);
    doc.level = GetSetInt(ini, "level", 1);
    doc.user_password = GetSetPassword(ini, "upass");
    doc.owner_password = GetSetPassword(ini, "opass");
    doc.title = GetSetText(ini, "title");
    doc.author = GetSetText(ini, "author");
    doc.subject = GetSetText(ini, "subject");
    doc.keywords = GetSetText(ini, "keywords");
    doc.creator = GetSetText(ini, "creator");
    doc.producer = GetSetText(ini, "producer");
    doc.page_size = GetSetInt(ini, "pagesize", 0);

    // The argument is derived from the index just read. For example, 5 gives "5950x8420", while 0,
    // -1 or 12 give an empty argument.
    settings.page_size_arg = PageSizeArgument(doc.page_size);
}

void LoadWatermarkSettings(const IniFile& ini, WatermarkSettings& watermark)
{
    watermark.text = GetSetText(ini, "text", "watermark");
    watermark.size = GetSetInt(ini, "fsize", 16);
    watermark.rotation = GetSetInt(ini, "frotate", 0);
    watermark.color = GetSetInt(ini, "fcolor", 255);
    watermark.position = GetSetInt(ini, "fpos", 0);
    watermark.offset_x = GetSetInt(ini, "foffx", 0);
    watermark.offset_y = GetSetInt(ini, "foffy", 0);
    watermark.use = GetSetInt(ini, "tuse", 0);
    watermark.background = GetSetInt(ini, "bground", 0);
}

bool WriteBasicPageKeys(IniFile& ini, int if_exists, int pdfa)
{
    return Write(ini, {Num("exists", if_exists), Num("pdfa", pdfa)});
}

bool WriteSecurityPageKeys(IniFile& ini, const DocumentSettings& document)
{
    // Both passwords are protected before anything is written. If either one fails, neither the
    // flags nor the other password are written.
    std::optional<std::string> upass = Protect(ini, document.user_password);
    std::optional<std::string> opass = Protect(ini, document.owner_password);
    if (!upass || !opass)
        return false;
    return Write(ini,
                 {Num("encrypt", document.encrypt), Num("level", document.level),
                  Num("noprint", document.deny_print), Num("nochange", document.deny_change),
                  Num("nocopy", document.deny_copy), Num("noadd", document.deny_add),
                  Text("upass", *upass), Text("opass", *opass)});
}

bool WriteInfoPageKeys(IniFile& ini, const DocumentSettings& document)
{
    return Write(ini,
                 {Text("title", document.title), Text("author", document.author),
                  Text("subject", document.subject), Text("keywords", document.keywords),
                  Text("creator", document.creator), Text("producer", document.producer)});
}

bool WritePageSizePageKeys(IniFile& ini, int page_size_index)
{
    return Write(ini, {Num("pagesize", page_size_index)});
}

bool WriteTextWatermarkPageKeys(IniFile& ini, const TextWatermarkPageValues& values)
{
    return Write(ini,
                 {Text("text", values.text), Text("fsize", values.size_typed),
                  Num("fcolor", values.color), Num("fpos", values.position),
                  Text("frotate", values.rotation_typed), Text("foffx", values.offset_x_typed),
                  Text("foffy", values.offset_y_typed), Num("tuse", values.use),
                  Num("bground", values.background)});
}

bool WriteImageWatermarkPageKeys(IniFile& ini, const ImageWatermarkPageValues& values)
{
    return Write(ini,
                 {Text("imgpth", values.image_path), Num("icustom", values.custom_size),
                  Text("iwidth", values.width_typed), Text("iheight", values.height_typed),
                  Num("ipos", values.position), Text("irotate", values.rotation_typed),
                  Text("ioffx", values.offset_x_typed), Text("ioffy", values.offset_y_typed),
                  Num("iuse", values.use)});
}

std::string NumberFieldText(std::string_view typed, bool allow_minus)
{
    std::string kept;
    // Example with allow_minus: "-1a2-3" gives "-123". The first '-' is kept because nothing was
    // kept before it, the 'a' is dropped, and the later '-' is dropped. "a-5" gives "-5". Without
    // allow_minus, "-5" gives "5".
    for (char c : typed) {
        if (c >= '0' && c <= '9')
            kept += c;
        else if (c == '-' && allow_minus && kept.empty())
            kept += c;
    }
    return kept;
}

bool WriteAddFileKey(IniFile& ini, const std::string& last_file)
{
    return Write(ini, {Text("AddFile", last_file)});
}

std::string AddFileStartFolder(const IniFile& ini)
{
    std::string path = ini.GetString(kSettingsSection, "AddFile");
    if (path.empty())
        return CPathHelper().GetDefaultDocumentsFolder();
    struct stat st { };
    // A value ending in '/', or naming an existing folder, is itself the start folder.
    if (path.back() == '/' || (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
        return WithTrailingSlash(path);
    // Otherwise the value is taken as a file: "/home/u/a.pdf" gives "/home/u/". A bare name with
    // no '/' falls back to the default documents folder.
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return CPathHelper().GetDefaultDocumentsFolder();
    return path.substr(0, slash + 1);
}

bool WriteAddFolderKey(IniFile& ini, const std::string& folder)
{
    return Write(ini, {Text("AddFolder", folder)});
}

std::string AddFolderStartFolder(const IniFile& ini)
{
    std::string folder = ini.GetString(kSettingsSection, "AddFolder");
    if (folder.empty())
        return CPathHelper().GetDefaultDocumentsFolder();
    return WithTrailingSlash(folder);
}

/*
 * Reads and writes an INI-style settings file, loading the whole file on each call. Readers load
 * the text, split it into lines, find the first matching section and the first matching key in it,
 * and unquote the value; a missing or unreadable file gives the default. WriteStrings checks names
 * and values, edits the list of lines in memory for each entry in turn, and replaces the file
 * through one rename, keeping the existing file's permission bits or using the new-file mode.
 * Names compare without ASCII case, and only the first section of a given name is read or written.
 */
#include "app/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <vector>

namespace {

enum class LoadResult { kOk, kMissing, kFailed };

// Reads the whole file, at most IniFile::kMaxFileSize bytes, regular files only.
LoadResult LoadFile(const std::string& path, std::string& text, unsigned* mode)
{
    // The text is cleared at the start and on any failure, so callers never see part of a file.
    text.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Only a file that does not exist counts as missing; WriteStrings then creates it, while any
    // other open error stops the write.
    if (fd < 0)
        return errno == ENOENT ? LoadResult::kMissing : LoadResult::kFailed;
    struct stat st { };
    LoadResult result = LoadResult::kOk;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > static_cast<off_t>(IniFile::kMaxFileSize)) {
        result = LoadResult::kFailed;
    } else {
        if (mode)
            *mode = st.st_mode & 07777;
        char buf[16384];
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            // A read cut short by a signal is retried.
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                result = LoadResult::kFailed;
                break;
            }
            if (n == 0)
                break;
            text.append(buf, static_cast<std::size_t>(n));
            if (text.size() > IniFile::kMaxFileSize) {
                result = LoadResult::kFailed;
                break;
            }
        }
    }
    ::close(fd);
    if (result != LoadResult::kOk)
        text.clear();
    return result;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

// One line of the file, split by kind.
struct Line {
    enum Kind { kOther, kSection, kKey } kind = kOther;
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // raw value after '=', trimmed
};

Line Classify(std::string_view raw)
{
    Line line;
    std::string_view t = Trim(raw);
    if (t.empty())
        return line;
    // A section line needs no closing bracket, and anything after one is ignored: '[Main] x' names
    // Main.
    if (t.front() == '[') {
        t.remove_prefix(1);
        std::size_t close = t.find(']');
        line.kind = Line::kSection;
        line.name = Trim(close == std::string_view::npos ? t : t.substr(0, close));
        return line;
    }
    // A line without '=' stays kOther and never matches; the key is everything before the first
    // '=', so 'a=b=c' has the value 'b=c'.
    std::size_t eq = t.find('=');
    if (eq == std::string_view::npos)
        return line;
    line.kind = Line::kKey;
    line.name = Trim(t.substr(0, eq));
    line.value = Trim(t.substr(eq + 1));
    return line;
}

// The file split into lines without their line ends; remembers the line end.
struct Lines {
    std::vector<std::string_view> lines;
    std::string_view eol = "\n";
};

Lines SplitLines(std::string_view text)
{
    Lines out;
    // A UTF-8 byte order mark at the start is dropped so it does not become part of the first
    // line.
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.remove_prefix(3);
    std::size_t first_nl = text.find('\n');
    // The line end is taken from the first line alone and is used for every line written back.
    if (first_nl != std::string_view::npos && first_nl > 0 && text[first_nl - 1] == '\r')
        out.eol = "\r\n";
    // A trailing newline produces no empty last line, and an empty text gives no lines.
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out.lines.push_back(line);
        if (nl == std::string_view::npos)
            break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

std::optional<std::string_view> FindValue(std::string_view text, std::string_view section,
                                          std::string_view key)
{
    bool in_section = false, seen = false;
    for (std::string_view raw : SplitLines(text).lines) {
        Line line = Classify(raw);
        if (line.kind == Line::kSection) {
            // Only the first section of the name is searched; a later section of the same name
            // sets in_section to false because seen is already set.
            in_section = !seen && SameName(line.name, section);
            seen = seen || in_section;
        } else if (in_section && line.kind == Line::kKey && SameName(line.name, key))
            return line.value;
    }
    return std::nullopt;
}

std::string Unquote(std::string_view v)
{
    // One pair of matching quotes, single or double, is stripped: "a b" in double quotes gives a
    // b, but a lone opening quote stays.
    if (v.size() >= 2 && IsQuote(v.front()) && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

bool ValidName(std::string_view name, bool is_section)
{
    if (name.empty() || name != Trim(name))
        return false;
    for (char c : name) {
        if (c == '\n' || c == '\r' || c == '\0')
            return false;
        if (is_section ? c == ']' : c == '=')
            return false;
    }
    // A key starting with '[' would be read back as a section line, so it is refused.
    return is_section || name.front() != '[';
}

// The value as written to the file: quoted when trimming or unquoting on
// reading would change it.
std::optional<std::string> EncodeValue(std::string_view value)
{
    for (char c : value)
        if (c == '\n' || c == '\r' || c == '\0')
            return std::nullopt;
    // Reading trims blanks and strips one matching quote pair, so a value with edge blanks or
    // already wrapped in matching quotes gets an extra pair of double quotes that reading removes
    // again.
    bool quote = !value.empty() &&
        (IsBlank(value.front()) || IsBlank(value.back()) ||
         (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front()));
    if (quote)
        return "\"" + std::string(value) + "\"";
    return std::string(value);
}

std::string FolderOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Replaces `path` with `data`: a temporary file in the same folder, written,
// synced and given `mode`, then renamed over the target.
bool ReplaceFile(const std::string& path, std::string_view data, unsigned mode)
{
    std::string temp = path + ".XXXXXX";
    // mkostemp replaces the XXXXXX in place and creates the file, so the name is unique and lies
    // beside the target, which keeps the rename within one filesystem.
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok =
        ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && WriteAll(fd, data) && ::fsync(fd) == 0;
    // Close runs even after a failed step, and a failing close also fails the write.
    ok = ::close(fd) == 0 && ok;
    if (ok)
        ok = ::rename(temp.c_str(), path.c_str()) == 0;
    // On any failure the temporary file is removed and the target is left as it was.
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // Syncing the folder makes the rename itself durable; a failure here is ignored because the
    // file is already replaced.
    int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace

int ParseLeadingInt(std::string_view text)
{
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        // Digits stop adding once the value passes INT_MAX + 1, so long input cannot overflow, and
        // the clamps below give INT_MAX or INT_MIN; '-2147483648' gives INT_MIN exactly, '12ab'
        // gives 12 and 'ab' gives 0.
        if (value <= static_cast<long long>(INT_MAX) + 1)
            value = value * 10 + (c - '0');
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

IniFile::IniFile(std::string path, unsigned new_file_mode)
    : path_(std::move(path)), new_file_mode_(new_file_mode)
{ }

std::string IniFile::GetString(std::string_view section, std::string_view key,
                               std::string_view default_value) const
{
    std::string text;
    // Each read loads the whole file again, so the value is the file's content at the time of the
    // call.
    if (LoadFile(path_, text, nullptr) != LoadResult::kOk)
        return std::string(default_value);
    std::optional<std::string_view> value = FindValue(text, section, key);
    return value ? Unquote(*value) : std::string(default_value);
}

int IniFile::GetInt(std::string_view section, std::string_view key, int default_value) const
{
    std::string text;
    if (LoadFile(path_, text, nullptr) != LoadResult::kOk)
        return default_value;
    std::optional<std::string_view> value = FindValue(text, section, key);
    // Quotes are removed before parsing, so a value written as 5 in double quotes reads as 5.
    return value ? ParseLeadingInt(Unquote(*value)) : default_value;
}

bool IniFile::HasKey(std::string_view section, std::string_view key) const
{
    std::string text;
    return LoadFile(path_, text, nullptr) == LoadResult::kOk &&
        FindValue(text, section, key).has_value();
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    Entry entry{std::string(key), std::string(value)};
    // A single write goes through WriteStrings as a one-entry list.
    return WriteStrings(section, std::span<const Entry>(&entry, 1));
}

bool IniFile::WriteInt(std::string_view section, std::string_view key, int value)
{
    return WriteString(section, key, std::to_string(value));
}

bool IniFile::WriteStrings(std::string_view section, std::span<const Entry> entries)
{
    // All names and values are checked before the file is touched, so one bad entry writes
    // nothing.
    if (!ValidName(section, true))
        return false;
    std::vector<std::string> new_lines;
    for (const Entry& e : entries) {
        std::optional<std::string> encoded = EncodeValue(e.second);
        if (!ValidName(e.first, false) || !encoded)
            return false;
        new_lines.push_back(e.first + "=" + *encoded);
    }

    std::string text;
    unsigned mode = new_file_mode_;
    // A missing file starts as empty text with the new-file mode; only a failed read stops the
    // write.
    if (LoadFile(path_, text, &mode) == LoadResult::kFailed)
        return false;
    Lines split = SplitLines(text);
    std::vector<std::string> lines(split.lines.begin(), split.lines.end());

    // The lines are scanned again for each entry because earlier insertions shift their positions;
    // a key repeated in entries thus replaces the line its first copy added.
    for (std::size_t n = 0; n < entries.size(); ++n) {
        // Find the section, the key within it, and the last non-blank line
        // of the section, after which a new key goes.
        std::optional<std::size_t> section_at, key_at;
        std::size_t last_in_section = 0;
        bool in_section = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            Line line = Classify(lines[i]);
            if (line.kind == Line::kSection) {
                // Only the first section of that name is used; a later section of the same name
                // turns in_section off.
                in_section = !section_at && SameName(line.name, section);
                if (in_section) {
                    section_at = i;
                    last_in_section = i;
                }
                continue;
            }
            if (!in_section)
                continue;
            // The last non-blank line is tracked so a new key goes right after the section's
            // content, before any blank lines that separate it from the next section.
            if (line.kind != Line::kOther || !Trim(lines[i]).empty())
                last_in_section = i;
            // The first matching key is replaced; later duplicates are left as they were.
            if (line.kind == Line::kKey && !key_at && SameName(line.name, entries[n].first))
                key_at = i;
        }
        if (key_at) {
            lines[*key_at] = new_lines[n];
        } else if (section_at) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last_in_section + 1),
                         new_lines[n]);
        } else {
            // Without the section, one is appended at the end; the next entries then find and
            // extend it.
            lines.push_back("[" + std::string(section) + "]");
            lines.push_back(new_lines[n]);
        }
    }

    std::string out;
    // Every line gets the remembered line end, the last one included, and a byte order mark that
    // was read is not written back.
    for (const std::string& line : lines) {
        out += line;
        out += split.eol;
    }
    return ReplaceFile(path_, out, mode);
}

// A private-profile settings file: "[section]" header lines and one
// "key=value" line per key. Every read takes the file afresh from disk and
// every write replaces the whole file through a temporary file and a rename,
// so a crash leaves either the old file or the new one.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>

class IniFile {
public:
    // Files above this size are not read: lookups give their defaults and
    // writes fail, leaving the file as it is.
    static constexpr std::size_t kMaxFileSize = 1024 * 1024;

    // `new_file_mode` is the permission of a file that a write creates; a
    // file that exists keeps its own.
    explicit IniFile(std::string path, unsigned new_file_mode = 0600);

    const std::string& Path() const { return path_; }

    // The value of `key` in `section`, trimmed of blanks and tabs, with one
    // pair of surrounding quotes (" or ') removed. Section and key names are
    // compared without regard to ASCII case; the first match counts.
    // `default_value` when the file, the section or the key is missing.
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view default_value = {}) const;

    // The value read as a signed decimal number from its start; a value that
    // does not begin with a number gives 0, one out of range the nearest int.
    // `default_value` when the file, the section or the key is missing.
    int GetInt(std::string_view section, std::string_view key, int default_value) const;

    // True when the key is present (with any value).
    bool HasKey(std::string_view section, std::string_view key) const;

    // Writes one key; the file and the section are created when missing. A
    // value with blanks at either end or with surrounding quotes is written
    // quoted so that it reads back as it was. Values holding a line break or
    // a NUL byte, and empty or malformed names, are refused. False on
    // failure, and the file is then unchanged.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInt(std::string_view section, std::string_view key, int value);

    // Several keys in one replacement of the file, in the order given.
    using Entry = std::pair<std::string, std::string>;
    bool WriteStrings(std::string_view section, std::span<const Entry> entries);

private:
    std::string path_;
    unsigned new_file_mode_;
};

// Signed decimal number from the start of `text` (after blanks and tabs), as
// the settings read it: no digits give 0, out-of-range values the nearest int.
int ParseLeadingInt(std::string_view text);

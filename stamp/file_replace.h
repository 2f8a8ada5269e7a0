// Replacing a user's file by a new version safely: the new bytes go to an
// exclusive temporary file in the same folder, with the original's mode and
// owner, flushed to disk; only a rename puts it in the original's place.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Writes `bytes` to a new file named `original` + five capital letters +
// ".pdf" (created exclusively; another name is tried when one exists) with
// the mode and owner of `original`, and flushes it to disk. The name, or
// nothing when any step failed (no file is then left behind).
std::optional<std::string> stamp_write_file_beside(const std::string& original,
                                                   std::span<const std::uint8_t> bytes);
// Renames `replacement` over `original` and flushes the folder; false when
// the rename failed (both files are then as they were).
bool stamp_replace_file(const std::string& replacement, const std::string& original);
// Removes a file; nothing for an empty name.
void stamp_remove_file(const std::string& name);

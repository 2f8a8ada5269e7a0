// Replacing a user's file by a new version safely: the new bytes go to an
// exclusive temporary file in the same folder, with the original's mode and
// owner, flushed to disk; only a rename puts it in the original's place.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Writes `bytes` to a new file in the folder of `original` with its mode
// and owner, and flushes it to disk. Where the file system allows, the file
// has no name until stamp_replace_file puts it in place (a process killed
// meanwhile leaves nothing behind): the name returned opens it through
// /proc and is good while this process lives. Otherwise the file is named
// `original` + five capital letters + ".pdf" (created exclusively). Nothing
// when any step failed (no file is then left behind). SIGXFSZ is blocked
// while it writes: a file-size limit makes the write fail instead.
std::optional<std::string> stamp_write_file_beside(const std::string& original,
                                                   std::span<const std::uint8_t> bytes);
// Renames `replacement` over `original` (a file without a name is first
// linked beside it) and flushes the folder; false when that failed (both
// files are then as they were).
bool stamp_replace_file(const std::string& replacement, const std::string& original);
// Removes a file (one without a name is let go); nothing for an empty name.
void stamp_remove_file(const std::string& name);

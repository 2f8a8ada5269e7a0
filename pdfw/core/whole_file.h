// Files read whole into memory, up to a size the caller bounds them by.
#pragma once

#include <cstddef>
#include <string>

// Reads the whole file `path` into `out` when it holds at most `max_size`
// bytes: 1 read; 0 the file cannot be opened; -1 a read error or a larger
// file (`out` empty). Running out of memory throws std::bad_alloc, which the
// public calls' guard reports; pdfw_read_file (pdfw/pdfw_file.h) is the
// form for callers outside the library.
int pdfw_read_whole_file(const std::string& path, size_t max_size, std::string& out);

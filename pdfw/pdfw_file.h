// Files read whole into memory, up to a size the caller bounds them by: the
// library's one whole-file reader, for the layers above it.
#pragma once

#include <cstddef>
#include <string>

// Reads the whole file `path` into `out` when it holds at most `max_size`
// bytes: 1 read; 0 the file cannot be opened; -1 a read error, a larger
// file, or no memory for it (`out` empty).
int pdfw_read_file(const std::string& path, size_t max_size, std::string& out);

// The fuzz input as a file, for parsers that read files by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

// Writes the bytes to a new file in /tmp, removed when the object goes.
class FuzzInputFile {
public:
    FuzzInputFile(const uint8_t* data, size_t size, const char* tag)
    {
        snprintf(path_, sizeof path_, "/tmp/qm-%s-fuzz-XXXXXX", tag);
        const int fd = mkstemp(path_);
        if (fd < 0) {
            path_[0] = '\0';
            return;
        }
        ok_ = write(fd, data, size) == static_cast<ssize_t>(size);
        close(fd);
    }
    ~FuzzInputFile()
    {
        if (path_[0] != '\0')
            unlink(path_);
    }
    FuzzInputFile(const FuzzInputFile&) = delete;
    FuzzInputFile& operator=(const FuzzInputFile&) = delete;

    bool ok() const { return ok_; }
    const char* path() const { return path_; }

private:
    char path_[64] = {};
    bool ok_ = false;
};

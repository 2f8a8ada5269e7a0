// A file held in memory behind the scanner's read and seek hooks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "pdfw/lex/scan.h"

struct FuzzMemoryFile {
    std::string_view bytes;
    std::size_t pos = 0;

    static std::int64_t Read(void* user, char* dst, std::size_t size)
    {
        auto* f = static_cast<FuzzMemoryFile*>(user);
        const std::size_t n = std::min(size, f->bytes.size() - f->pos);
        std::copy_n(f->bytes.data() + f->pos, n, dst);
        f->pos += n;
        return static_cast<std::int64_t>(n);
    }

    static int Seek(void* user, std::int64_t offset)
    {
        auto* f = static_cast<FuzzMemoryFile*>(user);
        if (offset < 0 || static_cast<std::size_t>(offset) > f->bytes.size())
            return -1;
        f->pos = static_cast<std::size_t>(offset);
        return 0;
    }

    // Hooks over this file; object offsets as `offset` gives them.
    PdfwScanHooks Hooks(std::int64_t (*offset)(void*, std::int64_t))
    {
        PdfwScanHooks hooks;
        hooks.user = this;
        hooks.read = Read;
        hooks.seek = Seek;
        hooks.object_offset = offset;
        return hooks;
    }
};

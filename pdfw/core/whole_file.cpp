// Files read whole into memory, up to a bound.
#include "pdfw/core/whole_file.h"

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "pdfw/pdfw_file.h"

int pdfw_read_whole_file(const std::string& path, size_t max_size, std::string& out)
{
    out.clear();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file)
        return 0;
    // Reads in 64 KiB chunks. A shorter chunk means end of file or an error, and ferror below
    // tells the two apart.
    std::vector<char> chunk(64 * 1024);
    for (;;) {
        const size_t n = std::fread(chunk.data(), 1, chunk.size(), file.get());
        // Written as a subtraction so the sum cannot overflow. out.size() stays at most max_size,
        // so the subtraction does not wrap.
        if (n > max_size - out.size()) {
            out.clear();
            return -1;
        }
        out.append(chunk.data(), n);
        if (n < chunk.size())
            break;
    }
    if (std::ferror(file.get())) {
        out.clear();
        return -1;
    }
    return 1;
}

int pdfw_read_file(const std::string& path, size_t max_size, std::string& out)
{
    try {
        return pdfw_read_whole_file(path, max_size, out);
    } catch (const std::bad_alloc&) {
        out = std::string();
        return -1;
    }
}

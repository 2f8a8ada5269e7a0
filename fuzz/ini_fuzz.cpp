// The settings file reader: lookups and a rewrite over any file contents.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "app/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char path[] = "/tmp/qm-ini-fuzz-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0)
        return 0;
    if (write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        unlink(path);
        return 0;
    }
    close(fd);
    IniFile ini(path);
    for (const char* key : {"OutputMode", "fsize", "Title", "x"}) {
        (void)ini.GetString("Set", key, "none");
        (void)ini.GetInt("Set", key, 7);
        (void)ini.HasKey("set", key);
    }
    ini.WriteString("Set", "Title", " quoted value ");
    (void)ini.GetString("Set", "Title");
    std::string text(reinterpret_cast<const char*>(data), size);
    (void)ParseLeadingInt(text);
    unlink(path);
    return 0;
}

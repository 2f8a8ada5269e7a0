// The application's settings read from a settings file of any content:
// output, document, watermark and file-list values, and the folder of the
// last added file.
#include <cstdint>
#include <string>
#include <unistd.h>

#include "app/ini_file.h"
#include "app/settings.h"
#include "app/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char path[] = "/tmp/qm-settings-fuzz-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return 0;
    const bool written = write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    if (written) {
        IniFile ini(path);
        AppSettings settings;
        LoadSettings(ini, settings);
        LoadOutputSettings(ini, settings);
        WatermarkSettings watermark;
        LoadWatermarkSettings(ini, watermark);
        (void)AddFileStartFolder(ini);
    }
    unlink(path);
    return 0;
}

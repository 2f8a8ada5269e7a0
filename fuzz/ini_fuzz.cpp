// The settings file reader: lookups and a rewrite over any file contents.
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/ini_file.h"
#include "fuzz/fuzz_input_file.h"

// FuzzInputFile writes the input to a temporary file that is unlinked when `input` leaves scope; a
// failed create or short write leaves ok() false and the run ends early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInputFile input(data, size, "ini");
    if (!input.ok())
        return 0;
    const char* path = input.path();
    IniFile ini(path);
    // Each key is read as a string and as an integer under "Set", and HasKey is asked under the
    // lower-case spelling "set".
    for (const char* key : {"OutputMode", "fsize", "Title", "x"}) {
        (void)ini.GetString("Set", key, "none");
        (void)ini.GetInt("Set", key, 7);
        (void)ini.HasKey("set", key);
    }
    // The value begins and ends with a space, and it is read back right after the write.
    ini.WriteString("Set", "Title", " quoted value ");
    (void)ini.GetString("Set", "Title");
    std::string text(reinterpret_cast<const char*>(data), size);
    (void)ParseLeadingInt(text);
    return 0;
}

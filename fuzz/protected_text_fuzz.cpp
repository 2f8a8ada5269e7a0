// Stored values of the settings file read as protected texts: under a key
// made once in a temporary folder, and with the key file itself damaged.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "app/protected_text.h"

namespace {

// The folder with the key, removed when the process ends.
struct KeyFolder {
    KeyFolder()
    {
        char made[] = "/tmp/qm-protected-fuzz-XXXXXX";
        if (mkdtemp(made) == nullptr)
            return;
        path = made;
        (void)ProtectText(path, "seed");
    }
    ~KeyFolder()
    {
        std::error_code ec;
        if (!path.empty())
            std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const KeyFolder key;
    const std::string& folder = key.path;
    if (folder.empty())
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)UnprotectText(folder, bytes);
    std::string prefixed(kProtectedPrefix);
    prefixed.append(bytes);
    (void)UnprotectText(folder, prefixed);

    // The same bytes as the key file of another folder.
    char other[] = "/tmp/qm-protected-fuzz-XXXXXX";
    if (mkdtemp(other) == nullptr)
        return 0;
    {
        std::ofstream key(std::string(other) + "/" + kProtectionKeyFileName, std::ios::binary);
        key.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    (void)UnprotectText(other, prefixed);
    (void)UnprotectText(other, "qm1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
    std::error_code ec;
    std::filesystem::remove_all(other, ec);
    return 0;
}

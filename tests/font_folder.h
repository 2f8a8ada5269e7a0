// Tests that need a known set of installed faces: a fontconfig
// configuration naming one folder, which holds links to the font files
// given, for the writer and for the tools the tests run.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "pdfw/fonts/host_fonts.h"
#include "tests/test_util.h"

namespace qm_test_util {

// The faces of Noto Sans CJK (CFF outlines), where fonts-noto-cjk puts them.
inline constexpr const char* kNotoSansCjk =
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

// While it lives, fontconfig (in this process and in the commands it runs)
// knows only the files given, linked into a folder below `dir`; the
// writer's cache of installed faces is emptied at both ends.
class FontFolder {
public:
    FontFolder(const std::filesystem::path& dir, std::initializer_list<const char*> files)
    {
        const std::filesystem::path folder = dir / "fonts";
        std::filesystem::create_directories(folder);
        for (const char* file : files) {
            if (!std::filesystem::exists(file))
                return;
            std::filesystem::create_symlink(file, folder / std::filesystem::path(file).filename());
        }
        const std::filesystem::path conf = dir / "fonts.conf";
        WriteWholeFile(conf,
                       "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                       "<fontconfig><dir>" +
                           folder.string() + "</dir><cachedir>" + (dir / "fontcache").string() +
                           "</cachedir></fontconfig>\n");
        ::setenv("FONTCONFIG_FILE", conf.c_str(), 1);
        pdfw_host_fonts_reset();
        ready_ = true;
    }
    ~FontFolder()
    {
        if (!ready_)
            return;
        ::unsetenv("FONTCONFIG_FILE");
        pdfw_host_fonts_reset();
    }
    FontFolder(const FontFolder&) = delete;
    FontFolder& operator=(const FontFolder&) = delete;

    // False when a file is missing (nothing was changed).
    bool ready() const { return ready_; }

private:
    bool ready_ = false;
};

}  // namespace qm_test_util

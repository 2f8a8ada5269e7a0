// Helpers shared by the benchmarks: a scratch folder for the run and input
// files made by the PostScript interpreter.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace bench {

namespace fs = std::filesystem;

// A scratch folder for the run (one per program), removed at exit.
inline fs::path benchDir()
{
    struct ScratchDir {
        fs::path path = fs::temp_directory_path() / ("pdfw-bench-" + std::to_string(getpid()));
        ScratchDir() { fs::create_directories(path); }
        ~ScratchDir()
        {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    };
    static const ScratchDir dir;
    return dir.path;
}

// Makes `pdf` from PostScript text with the interpreter; false when it
// fails or is not installed.
inline bool interpret(const std::string& postscript, const fs::path& pdf)
{
    const fs::path ps = pdf.string() + ".ps";
    std::ofstream(ps) << postscript;
    const std::string command =
        "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=" + pdf.string() + " " +
        ps.string() + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

}  // namespace bench

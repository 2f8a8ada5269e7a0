// Files read whole up to a bound: what is read, what is refused, and the
// library's form and the public one agreeing.
#include "pdfw/core/whole_file.h"
#include "pdfw/pdfw_file.h"
#include "pdfw_test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pdfw_test::ScratchDir;

struct Case {
    const char* what;
    size_t size;      // bytes written, when `exists`
    size_t max_size;  // the bound the read is given
    bool exists;
    int result;
};

// 64 KiB is the size of the pieces read at a time.
const Case kCases[] = {
    {"empty file", 0, 0, true, 1},
    {"small file", 10, 100, true, 1},
    {"exactly the bound", 100, 100, true, 1},
    {"one byte over", 101, 100, true, -1},
    {"one piece", 64 * 1024, 64 * 1024, true, 1},
    {"several pieces", 200 * 1024 + 7, 200 * 1024 + 7, true, 1},
    {"over after several pieces", 200 * 1024 + 7, 200 * 1024 + 6, true, -1},
    {"missing file", 0, 100, false, 0},
};

std::string contents(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    return bytes;
}

TEST(WholeFile, ReadsUpToTheBound)
{
    ScratchDir dir;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("file");
        std::filesystem::remove(path);
        const std::string bytes = contents(c.size);
        if (c.exists)
            qm_test_util::WriteWholeFile(path, bytes);
        std::string inside = "left over";
        EXPECT_EQ(pdfw_read_whole_file(path, c.max_size, inside), c.result);
        EXPECT_EQ(inside, c.result == 1 ? bytes : std::string());
        std::string outside = "left over";
        EXPECT_EQ(pdfw_read_file(path, c.max_size, outside), c.result);
        EXPECT_EQ(outside, inside);
    }
}

TEST(WholeFile, AFolderIsARefusedRead)
{
    ScratchDir dir;
    std::string out;
    EXPECT_EQ(pdfw_read_whole_file(dir.path().string(), 100, out), -1);
    EXPECT_EQ(pdfw_read_file(dir.path().string(), 100, out), -1);
    EXPECT_TRUE(out.empty());
}

}  // namespace

/*
 * Tests the path helper under a temporary home folder. FileExists follows symbolic links but
 * counts only regular files, and GetFileSizeKB rounds byte counts to kilobytes, including sizes
 * past 32 bits. CreateDirectoryChain makes each folder before a path's last slash. The documents
 * and program folders come from HOME and from the running program's location. Names are appended
 * directly to root_, so it ends in a separator.
 */
#include "app/path_helper.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/app/settings_test_env.h"

namespace {

namespace fs = std::filesystem;

class PathHelperTest : public TempHomeTest {
protected:
    CPathHelper helper_;
};

TEST_F(PathHelperTest, FileExistsCountsRegularFilesOnly)
{
    WriteFile(root_ + "file.ps", "%!PS\n");
    ::symlink((root_ + "file.ps").c_str(), (root_ + "link.ps").c_str());
    ::symlink((root_ + "nowhere.ps").c_str(), (root_ + "dangling.ps").c_str());
    // A link to a regular file counts; a dangling link, a folder, a missing name, an empty string
    // and null each give 0.
    EXPECT_EQ(helper_.FileExists((root_ + "file.ps").c_str()), 1);
    EXPECT_EQ(helper_.FileExists((root_ + "link.ps").c_str()), 1);
    EXPECT_EQ(helper_.FileExists((root_ + "dangling.ps").c_str()), 0);
    EXPECT_EQ(helper_.FileExists(root_.c_str()), 0);  // a folder
    EXPECT_EQ(helper_.FileExists((root_ + "missing.ps").c_str()), 0);
    EXPECT_EQ(helper_.FileExists(""), 0);
    EXPECT_EQ(helper_.FileExists(nullptr), 0);
}

TEST_F(PathHelperTest, FileExistsTakesPathsOfAnyLength)
{
    std::string folder = root_;
    // Twelve folders of 40 letters plus their slashes add 492 characters, taking the file's path
    // past 500.
    for (int i = 0; i < 12; ++i)
        folder += std::string(40, static_cast<char>('a' + i)) + "/";
    fs::create_directories(folder);
    std::string file = folder + "x.ps";
    WriteFile(file, "x");
    ASSERT_GT(file.size(), 500u);
    EXPECT_EQ(helper_.FileExists(file.c_str()), 1);
    // A one-byte file rounds down to 0 KB.
    EXPECT_EQ(helper_.GetFileSizeKB(file.c_str()), 0);
}

TEST_F(PathHelperTest, FileSizeInKilobytes)
{
    struct Case {
        std::int64_t bytes;
        std::int64_t kb;
    };
    // Rounding goes up once the remainder past whole kilobytes reaches 103 bytes. So 102 gives 0
    // and 103 gives 1, 1126 gives 1 and 1127 gives 2, and 2150 gives 2 and 2151 gives 3.
    const Case cases[] = {{0, 0},    {1, 0},    {102, 0},  {103, 1},  {1024, 1},
                          {1126, 1}, {1127, 2}, {2048, 2}, {2150, 2}, {2151, 3}};
    for (const Case& c : cases) {
        std::string path = root_ + "size.bin";
        WriteFile(path, std::string(static_cast<std::size_t>(c.bytes), 'x'));
        EXPECT_EQ(helper_.GetFileSizeKB(path.c_str()), c.kb) << c.bytes << " bytes";
    }
    // A missing path, a folder and null each give 0.
    EXPECT_EQ(helper_.GetFileSizeKB((root_ + "missing").c_str()), 0);
    EXPECT_EQ(helper_.GetFileSizeKB(root_.c_str()), 0);
    EXPECT_EQ(helper_.GetFileSizeKB(nullptr), 0);
}

TEST_F(PathHelperTest, FileSizeBeyondFourGigabytes)
{
    // A sparse file: no disk space is used.
    std::string path = root_ + "sparse.bin";
    WriteFile(path, "");
    // This is 5 GiB plus 103 bytes. That is 5·2^20 whole kilobytes, and the 103-byte remainder
    // rounds up one more; the size does not fit in 32 bits.
    const std::int64_t bytes = (std::int64_t{5} << 30) + 103;
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(bytes)), 0);
    EXPECT_EQ(helper_.GetFileSizeKB(path.c_str()), (std::int64_t{5} << 20) + 1);
}

TEST_F(PathHelperTest, CreateDirectoryChain)
{
    // The part after the last slash is taken as a file name, so a and a/b are made and c.txt is
    // not.
    helper_.CreateDirectoryChain(root_ + "a/b/c.txt");
    EXPECT_TRUE(fs::is_directory(root_ + "a"));
    EXPECT_TRUE(fs::is_directory(root_ + "a/b"));
    EXPECT_FALSE(fs::exists(root_ + "a/b/c.txt"));

    // With a trailing slash, the last component is made as a folder too.
    helper_.CreateDirectoryChain(root_ + "d/e/");
    EXPECT_TRUE(fs::is_directory(root_ + "d/e"));

    // Existing folders and failures are passed over; the rest goes on.
    WriteFile(root_ + "plainfile", "x");
    // plainfile is a regular file, so sub cannot be made under it; the call reports nothing.
    helper_.CreateDirectoryChain(root_ + "plainfile/sub/");
    EXPECT_FALSE(fs::exists(root_ + "plainfile/sub"));
    // The existing a and a/b are passed over, and only f is new.
    helper_.CreateDirectoryChain(root_ + "a/b/f/");
    EXPECT_TRUE(fs::is_directory(root_ + "a/b/f"));

    // Neither input has a slash, so nothing is made; the check looks in the current folder.
    helper_.CreateDirectoryChain("");
    helper_.CreateDirectoryChain("no-slash-here");
    EXPECT_FALSE(fs::exists("no-slash-here"));
}

TEST_F(PathHelperTest, DefaultDocumentsFolderIsHome)
{
    EXPECT_EQ(helper_.GetDefaultDocumentsFolder(), home_);
    // home_ ends in a slash, and HOME set without one still gives the folder with it.
    std::string without_slash = home_.substr(0, home_.size() - 1);
    ::setenv("HOME", without_slash.c_str(), 1);
    EXPECT_EQ(helper_.GetDefaultDocumentsFolder(), home_);
}

TEST_F(PathHelperTest, ModuleRelativePath)
{
    std::string path = helper_.GetModuleRelativePath("Profile.ini");
    // This is the running program's path on Linux; the helper must return its folder plus the
    // name.
    fs::path exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(path, exe.parent_path().string() + "/Profile.ini");
}

}  // namespace

// The installed program started as a user starts it: one copy per user and
// program name.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/settings_test_env.h"
#include "tests/gui/display_check.h"

extern char** environ;

namespace {

// A started program, ended by its id when the test is done with it.
class Program {
public:
    explicit Program(const std::string& path)
    {
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        if (::posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) != 0)
            pid_ = -1;
    }
    ~Program() { Kill(SIGTERM); }
    void Kill(int sig)
    {
        if (Running()) {
            ::kill(pid_, sig);
            ::waitpid(pid_, nullptr, 0);
            ended_ = true;
        }
    }
    bool Started() const { return pid_ > 0; }
    bool Running()
    {
        if (pid_ <= 0 || ended_)
            return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = true;
            status_ = status;
        }
        return !ended_;
    }
    // Waits for the end (a guard against a hang, not a measure of speed);
    // the exit code, or -1 when it did not end normally.
    int WaitForExit(std::chrono::seconds limit = std::chrono::seconds(60))
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (Running() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (Running())
            return -1;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

template <class Pred>
bool WaitFor(Pred done, std::chrono::seconds limit = std::chrono::seconds(60))
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class ProgramTest : public TempRuntimeHomeTest {
protected:
    void SetUp() override
    {
        TempRuntimeHomeTest::SetUp();
        QM_SKIP_WITHOUT_DISPLAY();
    }

    // The lock file of a copy named `program`, in the user's runtime folder.
    std::string LockFile(const std::string& program) const { return runtime_ + program + ".lock"; }

    // Waits until a started copy shows its window's first effect (the
    // default output folder) or ends; true when it runs.
    bool StartsAndRuns(Program& program)
    {
        if (!program.Started())
            return false;
        std::filesystem::remove_all(home_ + "My Doc");
        if (!WaitFor([&] {
                return std::filesystem::is_directory(home_ + "My Doc") || !program.Running();
            }))
            return false;
        return program.Running();
    }
};

TEST_F(ProgramTest, SecondStartEndsAtOnceAndARenamedCopyRuns)
{
    Program first(QM_PROGRAM);
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(WaitFor([&] {
        return std::filesystem::exists(LockFile("quellmark")) &&
            std::filesystem::is_directory(home_ + "My Doc");
    }));
    ASSERT_TRUE(first.Running());

    Program second(QM_PROGRAM);
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.WaitForExit(), 0);
    EXPECT_TRUE(first.Running());

    std::string copy = root_ + "quellmark-copy";
    std::filesystem::copy_file(QM_PROGRAM, copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    Program renamed(copy);
    ASSERT_TRUE(renamed.Started());
    ASSERT_TRUE(WaitFor(
        [&] { return std::filesystem::exists(LockFile("quellmark-copy")) || !renamed.Running(); }));
    EXPECT_TRUE(renamed.Running());
    EXPECT_TRUE(first.Running());
}

// The lock is released by the system: neither a file left by a crashed copy
// (holding an id that a running process now has) nor a copy killed outright
// keeps the program from starting; nothing visible is left in the home
// folder but the default output folder.
TEST_F(ProgramTest, ALeftLockFileOrAKilledCopyStopsNoStart)
{
    WriteFile(LockFile("quellmark"), std::to_string(::getpid()) + "\n");
    {
        Program first(QM_PROGRAM);
        ASSERT_TRUE(StartsAndRuns(first));
        first.Kill(SIGKILL);
    }
    Program again(QM_PROGRAM);
    ASSERT_TRUE(StartsAndRuns(again));
    Program second(QM_PROGRAM);
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.WaitForExit(), 0);
    EXPECT_TRUE(again.Running());
    std::vector<std::string> visible;
    for (const auto& e : std::filesystem::directory_iterator(home_))
        if (e.path().filename().string().front() != '.')
            visible.push_back(e.path().filename().string());
    EXPECT_EQ(visible, std::vector<std::string>{"My Doc"});
}

// The installed layout: the program with its help file and icons in
// lib/quellmark, a link in bin that starts it, and the desktop entry.
TEST_F(ProgramTest, InstalledProgramStartsThroughItsLink)
{
    std::string prefix = root_ + "prefix/";
    std::string command = "cmake --install '" QM_BUILD_DIR "' --prefix '" + prefix + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* file :
         {"lib/quellmark/quellmark", "lib/quellmark/help.html", "lib/quellmark/icons/quellmark.png",
          "lib/quellmark/icons/start.png", "lib/quellmark/icons/stop.png",
          "share/applications/quellmark.desktop", "share/icons/hicolor/48x48/apps/quellmark.png"})
        EXPECT_TRUE(std::filesystem::is_regular_file(prefix + file)) << file;
    std::string entry = ReadFile(prefix + "share/applications/quellmark.desktop");
    EXPECT_NE(entry.find("Exec=quellmark"), std::string::npos);
    EXPECT_NE(entry.find("Icon=quellmark"), std::string::npos);

    Program installed(prefix + "bin/quellmark");
    ASSERT_TRUE(installed.Started());
    ASSERT_TRUE(WaitFor(
        [&] { return std::filesystem::is_directory(home_ + "My Doc") || !installed.Running(); }));
    EXPECT_TRUE(installed.Running());
    EXPECT_TRUE(std::filesystem::exists(LockFile("quellmark")));
}

}  // namespace

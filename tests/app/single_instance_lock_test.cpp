// The single-instance lock: held by one process at a time, released by the
// system when the holder ends however it ends, kept out of the home folder.
#include "app/single_instance_lock.h"

#include "tests/app/settings_test_env.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

extern char** environ;

namespace {

using Result = CSingleInstanceLock::Result;

class SingleInstanceLockTest : public TempRuntimeHomeTest { };

TEST_F(SingleInstanceLockTest, LockFileLivesInTheRuntimeFolderElseTheSettingsFolder)
{
    const std::string settings_folder = config_ + "Kelvane/Quellmark/";
    const struct {
        const char* name;
        std::optional<std::string> runtime;
        std::string path;
    } cases[] = {
        {"runtime folder", runtime_, runtime_ + "quellmark.lock"},
        {"runtime folder without its slash", root_ + "run", runtime_ + "quellmark.lock"},
        {"unset", std::nullopt, settings_folder + "quellmark.lock"},
        {"empty", std::string(), settings_folder + "quellmark.lock"},
        {"relative", std::string("run"), settings_folder + "quellmark.lock"},
        {"missing folder", root_ + "missing", settings_folder + "quellmark.lock"},
    };
    for (const auto& c : cases) {
        if (c.runtime)
            ::setenv("XDG_RUNTIME_DIR", c.runtime->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        const std::string path = MakeSingleInstanceLockPath("quellmark");
        EXPECT_EQ(path, c.path) << c.name;
        CSingleInstanceLock lock;
        EXPECT_EQ(lock.Take(path), Result::kTaken) << c.name;
        EXPECT_TRUE(std::filesystem::is_regular_file(path)) << c.name;
        EXPECT_EQ(ModeOf(path), 0600u) << c.name;
    }
    // Nothing in the home folder.
    EXPECT_EQ(CountEntries(home_), 0);
}

TEST_F(SingleInstanceLockTest, OneHolderAtATime)
{
    const std::string path = MakeSingleInstanceLockPath("quellmark");
    std::optional<CSingleInstanceLock> first(std::in_place);
    EXPECT_EQ(first->Take(path), Result::kTaken);
    EXPECT_TRUE(first->Held());
    CSingleInstanceLock second;
    EXPECT_EQ(second.Take(path), Result::kHeldElsewhere);
    EXPECT_FALSE(second.Held());
    // Another program name has a lock of its own.
    CSingleInstanceLock other;
    EXPECT_EQ(other.Take(MakeSingleInstanceLockPath("quellmark-copy")), Result::kTaken);

    first.reset();
    EXPECT_EQ(second.Take(path), Result::kTaken);
    EXPECT_EQ(CSingleInstanceLock().Take(root_ + "missing/quellmark.lock"), Result::kUnavailable);
}

// A file left by an ended copy, whatever it holds (here the id of a live
// process, as when a crashed copy's id is reused), stops nothing; a copy
// killed outright leaves the lock free.
TEST_F(SingleInstanceLockTest, AnEndedHolderLeavesTheLockFree)
{
    const std::string path = MakeSingleInstanceLockPath("quellmark");
    WriteFile(path, std::to_string(::getppid()) + "\n");
    {
        CSingleInstanceLock lock;
        EXPECT_EQ(lock.Take(path), Result::kTaken);
    }

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        CSingleInstanceLock lock;
        const char answer = lock.Take(path) == Result::kTaken ? 't' : 'f';
        if (::write(ready[1], &answer, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(answer, 't');
    CSingleInstanceLock lock;
    EXPECT_EQ(lock.Take(path), Result::kHeldElsewhere);

    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(lock.Take(path), Result::kTaken);
}

// Programs the holder starts (the desktop's opener) do not keep the lock
// after the holder lets it go.
TEST_F(SingleInstanceLockTest, ProgramsStartedByTheHolderDoNotInheritIt)
{
    const std::string path = MakeSingleInstanceLockPath("quellmark");
    std::optional<CSingleInstanceLock> holder(std::in_place);
    ASSERT_EQ(holder->Take(path), Result::kTaken);
    pid_t pid = -1;
    char sh[] = "/bin/sh";
    char flag[] = "-c";
    char script[] = "read line";  // waits for its input to end
    char* argv[] = {sh, flag, script, nullptr};
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    ASSERT_EQ(::posix_spawn(&pid, sh, &actions, nullptr, argv, environ), 0);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);

    holder.reset();
    CSingleInstanceLock next;
    EXPECT_EQ(next.Take(path), Result::kTaken);

    ::close(input[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

}  // namespace

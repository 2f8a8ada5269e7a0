// Saving an update while writes fail, the disk is full, or the process is
// killed: afterwards the file is the original, byte for byte, or a
// complete, valid update. The program's positioned writes and its flush to
// disk go through the wrappers below, which can fail or stop any one of them.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "update_files.h"

namespace {

struct Injection {
    bool active = false;
    int writes = 0;           // positioned writes so far
    int fail_at = 0;          // this write (1-based) fails; 0 none
    int error = EIO;          // with this error
    size_t chunk = 0;         // a write takes at most this many bytes (0: all)
    int kill_before = 0;      // SIGKILL before this write
    bool kill_after = false;  // SIGKILL after the first write
    bool fail_flush = false;
    bool kill_in_flush = false;
};

Injection g_inject;

ssize_t InjectedWrite(int fd, const void* data, size_t n, off_t offset)
{
    if (g_inject.active) {
        const int index = ++g_inject.writes;
        if (index == g_inject.kill_before)
            ::raise(SIGKILL);
        if (index == g_inject.fail_at) {
            errno = g_inject.error;
            return -1;
        }
        if (g_inject.chunk > 0 && n > g_inject.chunk)
            n = g_inject.chunk;
    }
    const auto written = static_cast<ssize_t>(::syscall(SYS_pwrite64, fd, data, n, offset));
    if (g_inject.active && g_inject.kill_after)
        ::raise(SIGKILL);
    return written;
}

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* data, size_t n, off_t offset)
{
    return InjectedWrite(fd, data, n, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* data, size_t n, off_t offset)
{
    return InjectedWrite(fd, data, n, offset);
}

extern "C" int fsync(int fd)
{
    if (g_inject.active && g_inject.kill_in_flush)
        ::raise(SIGKILL);
    if (g_inject.active && g_inject.fail_flush) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

using namespace stamp_test;

class UpdateFaultTest : public FilesTest {
public:
    // The file the tests update.
    std::string Original()
    {
        return ClassicPdf(HandObjects("", "<< /Font << /F1 5 0 R >> >>"), "/Info 6 0 R");
    }

    // Runs the update with the injection set; the injection is off afterwards.
    Outcome UpdateWith(const fs::path& pdf, const Injection& inject)
    {
        g_inject = inject;
        g_inject.active = true;
        const Outcome o = Update(pdf);
        g_inject = Injection{};
        return o;
    }

    // The file is a complete update of `before`: the old bytes first, then
    // what qpdf accepts, with the new title and the stamp.
    void ExpectComplete(const fs::path& pdf, const std::string& before)
    {
        const std::string after = ReadBytes(pdf);
        ASSERT_GT(after.size(), before.size());
        EXPECT_EQ(after.compare(0, before.size(), before), 0);
        const auto check = RunCommand("qpdf --check " + Quote(pdf) + " 2>&1");
        EXPECT_EQ(check.status, 0) << check.output;
        EXPECT_EQ(InfoLine(RunCommand("pdfinfo " + Quote(pdf)).output, "Title"), "New title");
        EXPECT_NE(RunCommand("pdftotext " + Quote(pdf) + " -").output.find("STAMPED"),
                  std::string::npos);
    }

    // The original or a complete update, nothing between.
    void ExpectOriginalOrComplete(const fs::path& pdf, const std::string& before)
    {
        if (ReadBytes(pdf) == before)
            return;
        ExpectComplete(pdf, before);
    }

    // Runs `work` in a child process and returns how it ended.
    template <class Work>
    int InChild(Work&& work)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            work();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return status;
    }
};

// Every write of a save fails in turn, with an input-output error and with
// a full disk; then the flush to disk fails. The file stays the original.
TEST_F(UpdateFaultTest, WriteErrorAtEveryWrite)
{
    const fs::path pdf = Path("in.pdf");
    const std::string before = Original();
    WriteBytes(pdf, before);

    // Small writes, so that a save makes many of them.
    Injection count;
    count.chunk = 256;
    ASSERT_EQ(UpdateWith(pdf, count).save, 1);
    const int writes = static_cast<int>((ReadBytes(pdf).size() - before.size() + 255) / 256);
    ASSERT_GT(writes, 3);

    for (int error : {EIO, ENOSPC, EFBIG}) {
        for (int k = 1; k <= writes; ++k) {
            SCOPED_TRACE("write " + std::to_string(k) + " fails with " + std::to_string(error));
            WriteBytes(pdf, before);
            Injection inject;
            inject.chunk = 256;
            inject.fail_at = k;
            inject.error = error;
            const Outcome o = UpdateWith(pdf, inject);
            EXPECT_EQ(o.open, 1);
            EXPECT_EQ(o.save, kPdfDocFailed);
            ASSERT_EQ(ReadBytes(pdf), before);
        }
    }
    Injection flush;
    flush.fail_flush = true;
    EXPECT_EQ(UpdateWith(pdf, flush).save, kPdfDocFailed);
    EXPECT_EQ(ReadBytes(pdf), before);

    EXPECT_EQ(Update(pdf).save, 1);
    ExpectComplete(pdf, before);
}

// A real full disk: a small memory file system in a mount namespace of a
// child process, filled up but for the update's room.
TEST_F(UpdateFaultTest, FullDisk)
{
    const fs::path disk = Path("disk");
    fs::create_directory(disk);
    // The file ends 8 bytes before the end of a memory page (a string object
    // fills it up), so that the update needs new pages.
    const auto padded = [](std::size_t fill) {
        return ClassicPdf(
            HandObjects("", "<< /Font << /F1 5 0 R >> >>", {"(" + std::string(fill, 'x') + ")"}),
            "/Info 6 0 R");
    };
    std::size_t fill = 4096 - 8 - padded(0).size() % 4096;
    // The offsets written grow by a digit at most.
    if (padded(fill).size() % 4096 != 4096 - 8)
        --fill;
    const std::string before = padded(fill);
    ASSERT_EQ(before.size() % 4096, 4096u - 8);
    const int status = InChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
            ::_exit(77);
        const fs::path pdf = disk / "in.pdf";
        WriteBytes(pdf, before);
        // Fill what is left.
        const int fd = ::open((disk / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) { }
        ::close(fd);
        const Outcome full = Update(pdf);
        if (full.open != 1)
            ::_exit(1);
        if (full.save != kPdfDocFailed)
            ::_exit(2);
        if (ReadBytes(pdf) != before)
            ::_exit(3);
        fs::remove(disk / "filler");
        if (Update(pdf).save != 1)
            ::_exit(4);
        if (RunCommand("qpdf --check " + Quote(pdf)).status != 0)
            ::_exit(5);
        ::_exit(0);
    });
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no memory file system may be mounted here";
    // 1 not opened, 2 saved on a full disk, 3 file changed, 4 not saved with
    // room, 5 the saved file fails the check.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The process killed before the write, after it, and while the update is
// flushed to disk.
TEST_F(UpdateFaultTest, KilledAtEachStepOfTheSave)
{
    const fs::path pdf = Path("in.pdf");
    const std::string before = Original();
    struct Case {
        const char* name;
        Injection inject;
        bool complete;
    };
    Injection before_write, after_write, in_flush;
    before_write.kill_before = 1;
    after_write.kill_after = true;
    in_flush.kill_in_flush = true;
    for (const Case& c :
         {Case{"before the write", before_write, false}, Case{"after the write", after_write, true},
          Case{"while flushing", in_flush, true}}) {
        SCOPED_TRACE(c.name);
        WriteBytes(pdf, before);
        const int status = InChild([&] { UpdateWith(pdf, c.inject); });
        ASSERT_TRUE(WIFSIGNALED(status));
        if (c.complete)
            ExpectComplete(pdf, before);
        else
            EXPECT_EQ(ReadBytes(pdf), before);
    }
}

// The process killed at random moments of open, stamping and save.
TEST_F(UpdateFaultTest, KilledAtRandomMoments)
{
    const fs::path pdf = Path("in.pdf");
    const std::string before = Original();
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> delay_us(0, 60000);
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        WriteBytes(pdf, before);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            Update(pdf);
            ::_exit(0);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ExpectOriginalOrComplete(pdf, before);
    }
}

}  // namespace

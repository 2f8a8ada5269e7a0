// Helpers of the interpreter and run tests: a scratch folder, a view that
// records what a run shows, and the call log of the fake interpreter.
#pragma once

#include "app/conversion_run.h"
#include "app/file_list.h"
#include "tests/test_util.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace qmtest {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchDir {
public:
    ScratchDir()
    {
        std::string pattern = (fs::temp_directory_path() / "qm-run-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()))
            path_ = buffer.data();
    }
    ~ScratchDir()
    {
        std::error_code ec;
        if (!path_.empty())
            fs::remove_all(path_, ec);
    }
    // The folder with a trailing '/'.
    std::string Folder() const { return path_ + "/"; }
    std::string Path(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    qm_test_util::WriteWholeFile(path, bytes);
}

inline std::string ReadFile(const std::string& path) { return qm_test_util::ReadWholeFile(path); }

// Names of the entries of a folder, sorted.
inline std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using qm_test_util::CommandResult;

// Runs a shell command; its standard output and standard error together.
inline CommandResult RunCommand(const std::string& command)
{
    return qm_test_util::Capture(command + " 2>&1");
}

inline std::string Quote(const std::string& text) { return qm_test_util::ShellQuote(text); }

// The value of one "Name: value" line of pdfinfo's output.
inline std::string PdfInfoField(const std::string& output, const std::string& name)
{
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(name + ":", 0) == 0) {
            std::string::size_type start = line.find_first_not_of(' ', name.size() + 1);
            return start == std::string::npos ? std::string() : line.substr(start);
        }
    }
    return {};
}

// One line of the fake interpreter's log: the call name, then the
// arguments of a run call.
using LogLine = std::vector<std::string>;

inline std::vector<LogLine> ReadFakeLog(const std::string& path)
{
    std::vector<LogLine> lines;
    std::istringstream text(ReadFile(path));
    std::string line;
    while (std::getline(text, line)) {
        LogLine fields;
        std::string::size_type start = 0;
        for (;;) {
            std::string::size_type tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        lines.push_back(fields);
    }
    return lines;
}

inline std::vector<std::string> CallNames(const std::vector<LogLine>& log)
{
    std::vector<std::string> names;
    for (const LogLine& line : log)
        names.push_back(line.front());
    return names;
}

// Points the fake interpreter's call log at `log` and clears its other
// switches.
inline void UseFakeLog(const std::string& log)
{
    ::setenv("FAKE_GS_LOG", log.c_str(), 1);
    for (const char* name :
         {"FAKE_GS_CREATE_RC", "FAKE_GS_RUN_RC", "FAKE_GS_EXIT_RC", "FAKE_GS_WRITE",
          "FAKE_GS_MESSAGE", "FAKE_GS_SCRATCH", "FAKE_GS_RAISE"})
        ::unsetenv(name);
}

// Records every call of a run as one text, in order.
class RecordingView : public IConversionView {
public:
    void SetRowStatus(int row, const std::string& status) override
    {
        Record("status " + std::to_string(row) + " " + status);
    }
    void SelectListItem(int row) override { Record("select " + std::to_string(row)); }
    void SetProgress(int percent) override { Record("progress " + std::to_string(percent)); }
    void SetSelectedCount(int count) override { Record("counter " + SelectedText(count)); }
    void OnRunStarted() override { Record("started"); }
    void OnRunFinished() override
    {
        Record("finished");
        std::lock_guard<std::mutex> lock(mutex_);
        ++finished_;
        cv_.notify_all();
    }
    void OnRunEnded() override { Record("ended"); }

    void Record(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
    }
    // Events that start with `prefix`.
    std::vector<std::string> EventsStarting(const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const std::string& e : Events())
            if (e.rfind(prefix, 0) == 0)
                found.push_back(e);
        return found;
    }
    // Statuses given to `row`, in order.
    std::vector<std::string> StatusesOf(int row)
    {
        std::string prefix = "status " + std::to_string(row) + " ";
        std::vector<std::string> found;
        for (const std::string& e : EventsStarting(prefix))
            found.push_back(e.substr(prefix.size()));
        return found;
    }
    // Waits until the worker has signalled the end of `runs` runs. The
    // limit only keeps a broken run from hanging the test program.
    bool WaitFinished(int runs = 1)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(120), [&] { return finished_ >= runs; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::string> events_;
    int finished_ = 0;
};

// A scratch folder with an input and an output folder, an interpreter and
// a recording view: what a run needs.
class RunTestBase : public ::testing::Test {
protected:
    // Makes the two folders and loads the interpreter from `library`.
    void PrepareRun(const char* library)
    {
        in_ = scratch_.Path("in") + "/";
        out_ = scratch_.Path("out") + "/";
        fs::create_directory(in_);
        fs::create_directory(out_);
        ASSERT_EQ(engine_.LoadEngine(library), 1);
    }

    // A job of `mode` over `paths`, written to the output folder.
    ConversionJob Job(int mode, const std::vector<std::string>& paths)
    {
        ConversionJob job;
        job.settings.output_mode = mode;
        job.settings.output_folder = out_;
        job.settings.merged_output_path = out_ + "PDF_Output.pdf";
        job.paths = paths;
        job.default_owner_password = "dfltpwd";
        return job;
    }

    ScratchDir scratch_;
    std::string in_, out_;
    CInterpreterLibrary engine_;
    RecordingView view_;
};

}  // namespace qmtest

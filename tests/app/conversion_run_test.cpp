// Runs driven through the fake interpreter with a recording view.
#include "app/conversion_run.h"

#include "tests/app/run_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>

using namespace qmtest;

namespace {

using Strings = std::vector<std::string>;

class ConversionRunTest : public RunTestBase {
protected:
    void SetUp() override
    {
        log_ = scratch_.Path("calls.log");
        UseFakeLog(log_);
        PrepareRun(QM_FAKE_GS);
    }
    void TearDown() override { ::unsetenv("FAKE_GS_LOG"); }

    std::string Source(const std::string& name)
    {
        std::string path = in_ + name;
        WriteFile(path, "%!PS\nshowpage\n");
        return path;
    }

    PostProcessStep PostStep()
    {
        return [this](const std::string& path, const std::string&) {
            view_.Record("post");
            post_paths_.push_back(path);
            post_saw_nonempty_.push_back(fs::exists(path) && fs::file_size(path) > 0);
            return post_result_;
        };
    }
    WaitStep WaitRecorder()
    {
        return [this](std::chrono::milliseconds ms) {
            view_.Record("wait " + std::to_string(ms.count()));
            if (on_wait_)
                on_wait_();
        };
    }

    // A whole run: start, the worker's end, then the window's side.
    void Run(const ConversionJob& job)
    {
        CConversionRun run(engine_, view_, PostStep(), WaitRecorder());
        ASSERT_TRUE(run.OnStartStop(job));
        ASSERT_TRUE(view_.WaitFinished());
        run.FinishRun();
        EXPECT_FALSE(run.IsConverting());
    }

    std::vector<LogLine> RunCalls()
    {
        std::vector<LogLine> runs;
        for (const LogLine& line : ReadFakeLog(log_))
            if (line.front() == "gsapi_init_with_args")
                runs.push_back(LogLine(line.begin() + 1, line.end()));
        return runs;
    }

    std::string log_;
    bool post_result_ = true;
    Strings post_paths_;
    std::vector<bool> post_saw_nonempty_;
    std::function<void()> on_wait_;
};

TEST_F(ConversionRunTest, OneFileShowsEveryStepInOrder)
{
    std::string source = Source("a.ps");
    Run(Job(1, {source}));
    EXPECT_EQ(view_.Events(),
              (Strings{"started", "counter Selected: 1", "select 0", "status 0 Converting.",
                       "status 0 Converting..", "wait 200", "status 0 Converting...", "post",
                       "status 0 Succeed", "progress 100", "progress 0", "finished", "ended",
                       "select 0"}));
    EXPECT_EQ(CallNames(ReadFakeLog(log_)),
              (Strings{"gsapi_new_instance", "gsapi_init_with_args", "gsapi_exit",
                       "gsapi_delete_instance"}));

    // The interpreter wrote a temporary file in the output folder, which was
    // post-processed and then took the output's name.
    std::vector<LogLine> runs = RunCalls();
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(post_paths_.size(), 1u);
    std::string temp = post_paths_[0];
    EXPECT_EQ(temp.rfind(out_, 0), 0u) << temp;
    EXPECT_NE(temp, out_ + "a.pdf");
    EXPECT_TRUE(post_saw_nonempty_[0]);
    AppSettings settings = Job(1, {}).settings;
    LogLine expected = BuildOptionArguments(settings, 1, temp, "dfltpwd");
    expected.push_back(source);
    EXPECT_EQ(runs[0], expected);

    EXPECT_EQ(Entries(out_), Strings{"a.pdf"});
    CommandResult check = RunCommand("qpdf --check " + Quote(out_ + "a.pdf"));
    EXPECT_EQ(check.status, 0) << check.output;
}

TEST_F(ConversionRunTest, PostProcessingRunsBeforeTheOutputAppears)
{
    std::string source = Source("a.ps");
    bool output_existed = true;
    PostProcessStep post = [&](const std::string& path, const std::string&) {
        output_existed = fs::exists(out_ + "a.pdf");
        return fs::file_size(path) > 0;
    };
    CConversionRun run(engine_, view_, post, [](std::chrono::milliseconds) {});
    ASSERT_TRUE(run.OnStartStop(Job(1, {source})));
    ASSERT_TRUE(view_.WaitFinished());
    run.FinishRun();
    EXPECT_FALSE(output_existed);
    EXPECT_EQ(view_.StatusesOf(0).back(), "Succeed");
    EXPECT_TRUE(fs::exists(out_ + "a.pdf"));
}

// Results of the interpreter and of the output file, with the row status
// and whether the file was post-processed. A failed or empty conversion
// never replaces the good file already at the output path.
struct ResultCase {
    const char* name;
    const char* create_rc;
    const char* run_rc;
    const char* write;  // what the fake leaves at the output path
    bool post_result;
    const char* status;
    bool post_processed;
    Strings calls;
    bool replaced = false;  // the interpreter's file is in place despite the status

    friend void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }
};

const Strings kAllCalls{"gsapi_new_instance", "gsapi_init_with_args", "gsapi_exit",
                        "gsapi_delete_instance"};
const Strings kCreateOnly{"gsapi_new_instance"};

class RunResultTest : public ConversionRunTest,
                      public ::testing::WithParamInterface<ResultCase> { };

TEST_P(RunResultTest, StatusAndOutput)
{
    const ResultCase& c = GetParam();
    ::setenv("FAKE_GS_CREATE_RC", c.create_rc, 1);
    ::setenv("FAKE_GS_RUN_RC", c.run_rc, 1);
    ::setenv("FAKE_GS_WRITE", c.write, 1);
    post_result_ = c.post_result;
    const std::string good = "%PDF-1.4 an earlier good file";
    WriteFile(out_ + "a.pdf", good);

    Run(Job(1, {Source("a.ps")}));

    EXPECT_EQ(view_.StatusesOf(0),
              (Strings{"Converting.", "Converting..", "Converting...", c.status}));
    EXPECT_EQ(post_paths_.size(), c.post_processed ? 1u : 0u);
    EXPECT_EQ(CallNames(ReadFakeLog(log_)), c.calls);
    EXPECT_EQ(Entries(out_), Strings{"a.pdf"});  // no temporary file left
    std::string now = ReadFile(out_ + "a.pdf");
    if (std::string(c.status) == "Succeed" || c.replaced) {
        EXPECT_EQ(now.rfind("%PDF-1.4\n", 0), 0u);
        EXPECT_NE(now, good);
    } else {
        EXPECT_EQ(now, good);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunResultTest,
    ::testing::Values(
        ResultCase{"Success", "0", "0", "pdf", true, "Succeed", true, kAllCalls},
        ResultCase{"RunQuitCountsAsSuccess", "0", "-101", "pdf", true, "Succeed", true, kAllCalls},
        ResultCase{"RunFatalLeavesBlankFile", "0", "-100", "pdf", true, "Failed", false, kAllCalls},
        ResultCase{"RunOtherError", "0", "-15", "pdf", true, "Failed", false, kAllCalls},
        ResultCase{"CreateQuitRunsNothingAndWritesNothing", "-101", "0", "pdf", true, "Failed",
                   false, kCreateOnly},
        ResultCase{"CreateFails", "-5", "0", "pdf", true, "Failed", false, kCreateOnly},
        ResultCase{"SuccessWithoutOutput", "0", "0", "none", true, "Failed", false, kAllCalls},
        ResultCase{"SuccessWithEmptyOutput", "0", "0", "empty", true, "Failed", false, kAllCalls},
        ResultCase{"PostProcessingFailsLeavesTheInterpretersFile", "0", "0", "pdf", false, "Failed",
                   true, kAllCalls, true}),
    [](const ::testing::TestParamInfo<ResultCase>& info) { return info.param.name; });

TEST_F(ConversionRunTest, PercentInTheOutputFolderIsPassedDoubled)
{
    std::string folder = scratch_.Path("50% done") + "/";
    fs::create_directory(folder);
    ConversionJob job = Job(1, {Source("a.ps")});
    job.settings.output_folder = folder;
    Run(job);
    EXPECT_EQ(view_.StatusesOf(0).back(), "Succeed");
    EXPECT_TRUE(fs::exists(folder + "a.pdf"));
    std::vector<LogLine> runs = RunCalls();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NE(runs[0][5].find("/50%% done/"), std::string::npos) << runs[0][5];
}

TEST_F(ConversionRunTest, OutputFolderWithoutSlashGetsOne)
{
    ConversionJob job = Job(1, {Source("a.ps")});
    job.settings.output_folder = scratch_.Path("out");
    Run(job);
    EXPECT_EQ(view_.StatusesOf(0).back(), "Succeed");
    EXPECT_EQ(Entries(out_), Strings{"a.pdf"});
    EXPECT_FALSE(fs::exists(scratch_.Path("outa.pdf")));
}

TEST_F(ConversionRunTest, BesideTheSource)
{
    Run(Job(2, {Source("a.ps"), Source("b.x.ps")}));
    EXPECT_TRUE(fs::exists(in_ + "a.pdf"));
    EXPECT_TRUE(fs::exists(in_ + "b.x.pdf"));
    EXPECT_TRUE(Entries(out_).empty());
    EXPECT_EQ(view_.EventsStarting("progress"),
              (Strings{"progress 50", "progress 100", "progress 0"}));
    ASSERT_EQ(RunCalls().size(), 2u);
    EXPECT_EQ(RunCalls()[1].front(), "vantrel");
}

TEST_F(ConversionRunTest, NumberedNameUnderPolicyOne)
{
    WriteFile(out_ + "a.pdf", "first");
    WriteFile(out_ + "a_001.pdf", "second");
    ConversionJob job = Job(1, {Source("a.ps")});
    job.settings.if_exists = 1;
    Run(job);
    EXPECT_EQ(Entries(out_), (Strings{"a.pdf", "a_001.pdf", "a_002.pdf"}));
    EXPECT_EQ(ReadFile(out_ + "a.pdf"), "first");
    EXPECT_EQ(ReadFile(out_ + "a_001.pdf"), "second");
    EXPECT_EQ(view_.StatusesOf(0).back(), "Succeed");
}

// Two sources with the same base name in one run, a/report.ps then
// b/report.ps, into one output folder: the policy is about what was there
// before the run, so the second never replaces what the first wrote.
struct SameNameCase {
    const char* name;
    int policy;
    bool existed;            // out/report.pdf was there before the run
    Strings files;           // the output folder afterwards
    const char* first_into;  // where each source's PDF went ("" = skipped)
    const char* second_into;

    friend void PrintTo(const SameNameCase& c, std::ostream* os) { *os << c.name; }
};

class SameNameTest : public ConversionRunTest,
                     public ::testing::WithParamInterface<SameNameCase> { };

TEST_P(SameNameTest, SecondOutputNeverReplacesTheFirst)
{
    const SameNameCase& c = GetParam();
    if (c.existed)
        WriteFile(out_ + "report.pdf", "old");
    fs::create_directories(in_ + "a");
    fs::create_directories(in_ + "b");
    std::string a = Source("a/report.ps");
    std::string b = Source("b/report.ps");
    ConversionJob job = Job(1, {a, b});
    job.settings.if_exists = c.policy;
    Run(job);
    EXPECT_EQ(Entries(out_), c.files);

    // Each run call's output went to the temporary file that then took the
    // name; the row statuses tell which sources were converted.
    const char* into[] = {c.first_into, c.second_into};
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(view_.StatusesOf(row).back(), *into[row] ? "Succeed" : "Skiped");
        if (*into[row]) {
            CommandResult check = RunCommand("qpdf --check " + Quote(out_ + into[row]));
            EXPECT_EQ(check.status, 0) << check.output;
        }
    }
    if (c.existed && c.policy != 0) {
        EXPECT_EQ(ReadFile(out_ + "report.pdf"), "old");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Policies, SameNameTest,
    ::testing::Values(
        SameNameCase{"Overwrite",
                     0,
                     false,
                     {"report.pdf", "report_001.pdf"},
                     "report.pdf",
                     "report_001.pdf"},
        SameNameCase{"OverwriteOverAnOldFile",
                     0,
                     true,
                     {"report.pdf", "report_001.pdf"},
                     "report.pdf",
                     "report_001.pdf"},
        SameNameCase{"Numbered",
                     1,
                     true,
                     {"report.pdf", "report_001.pdf", "report_002.pdf"},
                     "report_001.pdf",
                     "report_002.pdf"},
        SameNameCase{
            "Skip", 2, false, {"report.pdf", "report_001.pdf"}, "report.pdf", "report_001.pdf"},
        SameNameCase{"SkipAnOldFile", 2, true, {"report.pdf"}, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConversionRunTest, SkipPolicyPerFile)
{
    WriteFile(out_ + "a.pdf", "kept");
    ConversionJob job = Job(1, {Source("a.ps"), Source("b.ps")});
    job.settings.if_exists = 2;
    Run(job);
    EXPECT_EQ(view_.StatusesOf(0), (Strings{"Converting.", "Skiped"}));
    EXPECT_EQ(view_.StatusesOf(1).back(), "Succeed");
    EXPECT_EQ(ReadFile(out_ + "a.pdf"), "kept");
    ASSERT_EQ(RunCalls().size(), 1u);
    EXPECT_EQ(RunCalls()[0].back(), in_ + "b.ps");
}

TEST_F(ConversionRunTest, SkipPolicyMergedSkipsEveryRow)
{
    WriteFile(out_ + "PDF_Output.pdf", "kept");
    ConversionJob job = Job(0, {Source("a.ps"), Source("b.ps"), Source("c.ps")});
    job.settings.if_exists = 2;
    Run(job);
    EXPECT_EQ(view_.Events(),
              (Strings{"started", "counter Selected: 1", "status 0 Skiped", "status 1 Skiped",
                       "status 2 Skiped", "progress 0", "finished", "ended", "select 0"}));
    EXPECT_TRUE(ReadFakeLog(log_).empty());
    EXPECT_EQ(ReadFile(out_ + "PDF_Output.pdf"), "kept");
}

TEST_F(ConversionRunTest, MergedRunShowsEveryStepInOrder)
{
    Strings paths{Source("a.ps"), Source("b.ps"), Source("c.ps")};
    Run(Job(0, paths));
    EXPECT_EQ(view_.Events(),
              (Strings{"started",
                       "counter Selected: 1",
                       "select 0",
                       "status 0 Added",
                       "progress 16",
                       "select 1",
                       "status 1 Added",
                       "progress 33",
                       "select 2",
                       "status 2 Added",
                       "progress 50",
                       "progress 70",
                       "wait 300",
                       "progress 90",
                       "post",
                       "status 0 Succeed",
                       "status 1 Succeed",
                       "status 2 Succeed",
                       "progress 0",
                       "finished",
                       "ended",
                       "select 0"}));
    std::vector<LogLine> runs = RunCalls();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].front(), "ps2pdf");
    EXPECT_EQ(LogLine(runs[0].end() - 3, runs[0].end()), paths);
    CommandResult info = RunCommand("pdfinfo " + Quote(out_ + "PDF_Output.pdf"));
    EXPECT_EQ(PdfInfoField(info.output, "Pages"), "3") << info.output;
}

TEST_F(ConversionRunTest, MergedFailureFailsEveryRowAndKeepsTheOldFile)
{
    ::setenv("FAKE_GS_RUN_RC", "-100", 1);
    WriteFile(out_ + "PDF_Output.pdf", "old");
    Run(Job(0, {Source("a.ps"), Source("b.ps")}));
    EXPECT_EQ(view_.StatusesOf(0), (Strings{"Added", "Failed"}));
    EXPECT_EQ(view_.StatusesOf(1), (Strings{"Added", "Failed"}));
    EXPECT_EQ(ReadFile(out_ + "PDF_Output.pdf"), "old");
    EXPECT_EQ(Entries(out_), Strings{"PDF_Output.pdf"});
    EXPECT_TRUE(post_paths_.empty());
}

// A step that throws (here the post-processing) fails the rows it was
// converting: they end "Failed", no temporary output is left beside the
// outputs and the run goes on with the next file.
TEST_F(ConversionRunTest, AThrowingStepFailsItsRowsAndLeavesNoTemporaryFile)
{
    struct ThrowCase {
        int mode;
        Strings last_statuses;
        Strings outputs;
    };
    const ThrowCase cases[] = {
        {1, {"Failed", "Succeed"}, {"b.pdf"}},
        {0, {"Failed", "Failed"}, {}},
    };
    int runs = 0;
    for (const ThrowCase& c : cases) {
        for (const std::string& name : Entries(out_))
            fs::remove(out_ + name);
        view_.Clear();
        int calls = 0;
        PostProcessStep post = [&](const std::string&, const std::string&) -> bool {
            if (calls++ == 0)
                throw std::runtime_error("post-processing failed");
            return true;
        };
        CConversionRun run(engine_, view_, post, [](std::chrono::milliseconds) {});
        ASSERT_TRUE(run.OnStartStop(Job(c.mode, {Source("a.ps"), Source("b.ps")})));
        ASSERT_TRUE(view_.WaitFinished(++runs));
        run.FinishRun();
        for (int row = 0; row < 2; ++row) {
            const Strings statuses = view_.StatusesOf(row);
            ASSERT_FALSE(statuses.empty()) << "mode " << c.mode << " row " << row;
            EXPECT_EQ(statuses.back(), c.last_statuses[static_cast<std::size_t>(row)])
                << "mode " << c.mode << " row " << row;
        }
        EXPECT_EQ(Entries(out_), c.outputs) << "mode " << c.mode;
    }
}

TEST_F(ConversionRunTest, MergedTakesEveryListedFile)
{
    Strings paths;
    for (int i = 0; i < 1100; ++i)
        paths.push_back(in_ + "file" + std::to_string(i) + ".ps");
    Run(Job(0, paths));
    std::vector<LogLine> runs = RunCalls();
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].size(), 6u + paths.size());
    EXPECT_EQ(LogLine(runs[0].begin() + 6, runs[0].end()), paths);
    EXPECT_EQ(view_.StatusesOf(1099).back(), "Succeed");
}

TEST_F(ConversionRunTest, LongPathsAreNotCut)
{
    std::string folder = in_;
    for (int i = 0; i < 3; ++i) {
        folder += std::string(120, static_cast<char>('p' + i)) + "/";
        fs::create_directory(folder);
    }
    std::string source = folder + std::string(100, 'n') + ".ps";
    WriteFile(source, "%!PS\n");
    Run(Job(2, {source}));
    EXPECT_EQ(view_.StatusesOf(0).back(), "Succeed");
    EXPECT_TRUE(fs::exists(folder + std::string(100, 'n') + ".pdf"));
    EXPECT_EQ(RunCalls().at(0).back(), source);
}

TEST_F(ConversionRunTest, StopDuringTheSecondFile)
{
    Strings paths;
    for (const char* name : {"a.ps", "b.ps", "c.ps", "d.ps", "e.ps"})
        paths.push_back(Source(name));
    CConversionRun run(engine_, view_, PostStep(), WaitRecorder());
    int waits = 0;
    bool second_start = true;
    // The Start/Stop button pressed while the second file is converting.
    on_wait_ = [&] {
        if (++waits == 2)
            second_start = run.OnStartStop(Job(1, paths));
    };
    ASSERT_TRUE(run.OnStartStop(Job(1, paths)));
    ASSERT_TRUE(view_.WaitFinished());
    EXPECT_TRUE(run.IsConverting());
    run.FinishRun();

    EXPECT_FALSE(second_start);
    EXPECT_FALSE(run.IsConverting());
    EXPECT_FALSE(run.StopRequested());
    EXPECT_EQ(view_.StatusesOf(0).back(), "Succeed");
    EXPECT_EQ(view_.StatusesOf(1).back(), "Succeed");
    for (int row = 2; row < 5; ++row)
        EXPECT_TRUE(view_.StatusesOf(row).empty()) << row;  // still "Ready"
    EXPECT_EQ(RunCalls().size(), 2u);
    EXPECT_EQ(view_.EventsStarting("progress"),
              (Strings{"progress 20", "progress 40", "progress 0"}));
    EXPECT_EQ(view_.EventsStarting("started").size(), 1u);
}

TEST_F(ConversionRunTest, SecondStartBeforeTheWindowEndsTheRunStartsNoWorker)
{
    std::string source = Source("a.ps");
    CConversionRun run(engine_, view_, PostStep(), WaitRecorder());
    ASSERT_TRUE(run.OnStartStop(Job(1, {source})));
    ASSERT_TRUE(view_.WaitFinished());

    // The worker has signalled its end; the window has not ended the run.
    EXPECT_TRUE(run.IsConverting());
    EXPECT_FALSE(run.OnStartStop(Job(1, {source})));
    EXPECT_EQ(view_.EventsStarting("started").size(), 1u);
    EXPECT_EQ(RunCalls().size(), 1u);

    run.FinishRun();
    EXPECT_FALSE(run.IsConverting());
    EXPECT_FALSE(run.StopRequested());
    Strings events = view_.Events();
    EXPECT_EQ(Strings(events.end() - 3, events.end()), (Strings{"finished", "ended", "select 0"}));
    run.FinishRun();  // nothing more to end
    EXPECT_EQ(view_.EventsStarting("ended").size(), 1u);

    // A new run starts normally once the first is ended.
    view_.Clear();
    ASSERT_TRUE(run.OnStartStop(Job(1, {source})));
    ASSERT_TRUE(view_.WaitFinished(2));
    run.FinishRun();
    EXPECT_EQ(RunCalls().size(), 2u);
    EXPECT_EQ(view_.StatusesOf(0).back(), "Succeed");
}

TEST_F(ConversionRunTest, WaitsAreRealByDefault)
{
    // Without an injected wait the run sleeps; only the order is checked.
    CConversionRun run(engine_, view_);
    ASSERT_TRUE(run.OnStartStop(Job(1, {Source("a.ps")})));
    ASSERT_TRUE(view_.WaitFinished());
    run.FinishRun();
    EXPECT_EQ(view_.StatusesOf(0),
              (Strings{"Converting.", "Converting..", "Converting...", "Succeed"}));
}

TEST_F(ConversionRunTest, OutputGetsTheModeOfANewFileOrOfTheFileItReplaces)
{
    mode_t old_mask = ::umask(027);
    WriteFile(out_ + "b.pdf", "old");
    fs::permissions(out_ + "b.pdf", fs::perms(0600));
    Run(Job(1, {Source("a.ps"), Source("b.ps")}));
    ::umask(old_mask);
    ASSERT_EQ(view_.StatusesOf(1).back(), "Succeed");
    EXPECT_EQ(fs::status(out_ + "a.pdf").permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_EQ(fs::status(out_ + "b.pdf").permissions() & fs::perms::all, fs::perms(0600));
}

TEST_F(ConversionRunTest, UnwritableOutputFolderFails)
{
    ConversionJob job = Job(1, {Source("a.ps")});
    job.settings.output_folder = scratch_.Path("missing") + "/";
    Run(job);
    EXPECT_EQ(view_.StatusesOf(0).back(), "Failed");
    EXPECT_TRUE(ReadFakeLog(log_).empty());
}

}  // namespace

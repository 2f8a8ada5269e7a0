// Runs driven through the fake interpreter with a recording view.
#include "app/conversion_run.h"

#include "app/session_end.h"
#include "tests/app/run_test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <stdexcept>

using namespace qmtest;

namespace {

using Strings = std::vector<std::string>;

// SetUp points the fake interpreter's call log at a scratch file before PrepareRun. TearDown
// unsets FAKE_GS_LOG so that no later test writes to the log of a finished fixture.
class ConversionRunTest : public RunTestBase {
protected:
    void SetUp() override
    {
        log_ = scratch_.Path("calls.log");
        UseFakeLog(log_);
        PrepareRun(QM_FAKE_GS);
    }
    void TearDown() override { ::unsetenv("FAKE_GS_LOG"); }

    // Writes a one-page PostScript source under in_ and returns its path. A name may contain a
    // subfolder, which must already exist.
    std::string Source(const std::string& name)
    {
        std::string path = in_ + name;
        WriteFile(path, "%!PS\nshowpage\n");
        return path;
    }

    // Post-processing step handed to each run. It records "post" among the view's events, keeps
    // the path and whether that file had content when called, and returns post_result_ so that a
    // case can make post-processing fail.
    PostProcessStep PostStep()
    {
        return [this](const std::string& path, const std::string&) {
            view_.Record("post");
            post_paths_.push_back(path);
            // exists is checked first because file_size throws on a missing path.
            post_saw_nonempty_.push_back(fs::exists(path) && fs::file_size(path) > 0);
            return post_result_;
        };
    }
    // Wait step that records each requested delay instead of sleeping, then calls on_wait_ if set.
    // This lets a test act at a known point of a conversion, such as pressing Stop.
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
        // WaitFinished gets the running total of finished runs, because the view keeps counting
        // across several runs of one test.
        ASSERT_TRUE(view_.WaitFinished(++runs_));
        run.FinishRun();
        // FinishRun is the window's side of the end; the run reports that it converts until
        // FinishRun has been called.
        EXPECT_FALSE(run.IsConverting());
    }

    // Keeps only the init calls and drops the call name, so each entry is the argument vector the
    // interpreter got, program name first.
    std::vector<LogLine> RunCalls()
    {
        std::vector<LogLine> runs;
        for (const LogLine& line : ReadFakeLog(log_))
            if (line.front() == "gsapi_init_with_args")
                runs.push_back(LogLine(line.begin() + 1, line.end()));
        return runs;
    }

    std::string log_;
    int runs_ = 0;  // runs ended through Run()
    bool post_result_ = true;
    Strings post_paths_;
    // One entry per post-processing call: true when the temporary file existed with content as the
    // step began.
    std::vector<bool> post_saw_nonempty_;
    // Called from the wait step when set; empty by default.
    std::function<void()> on_wait_;
};

TEST_F(ConversionRunTest, OneFileShowsEveryStepInOrder)
{
    std::string source = Source("a.ps");
    Run(Job(1, {source}));
    // The order is fixed. One 200 ms wait falls between the second and third Converting dot, and
    // post-processing runs before Succeed. Progress reaches 100 and then resets to 0, and the
    // window's finish ends by selecting row 0 again.
    EXPECT_EQ(view_.Events(),
              (Strings{"started", "status 0 Ready", "counter Selected: 1", "select 0",
                       "status 0 Converting.", "status 0 Converting..", "wait 200",
                       "status 0 Converting...", "post", "status 0 Succeed", "progress 100",
                       "progress 0", "finished", "ended", "select 0"}));
    EXPECT_EQ(CallNames(ReadFakeLog(log_)),
              (Strings{"gsapi_new_instance", "gsapi_set_stdio", "gsapi_init_with_args",
                       "gsapi_exit", "gsapi_delete_instance"}));

    // The interpreter wrote a temporary file in the output folder, which was
    // post-processed and then took the output's name.
    std::vector<LogLine> runs = RunCalls();
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(post_paths_.size(), 1u);
    std::string temp = post_paths_[0];
    // rfind with position 0 is a starts-with test: the temporary file lies in out_ but has a
    // different name from the output.
    EXPECT_EQ(temp.rfind(out_, 0), 0u) << temp;
    EXPECT_NE(temp, out_ + "a.pdf");
    EXPECT_TRUE(post_saw_nonempty_[0]);
    AppSettings settings = Job(1, {}).settings;
    // The expected vector is built by the same function for the temporary path, with the source
    // appended as the last argument.
    LogLine expected = BuildOptionArguments(settings, 1, temp, "dfltpwd");
    expected.push_back(source);
    EXPECT_EQ(runs[0], expected);

    EXPECT_EQ(Entries(out_), Strings{"a.pdf"});
    // Only the final name is left, and qpdf must accept it as a well-formed PDF.
    CommandResult check = RunCommand("qpdf --check " + Quote(out_ + "a.pdf"));
    EXPECT_EQ(check.status, 0) << check.output;
}

TEST_F(ConversionRunTest, PostProcessingRunsBeforeTheOutputAppears)
{
    std::string source = Source("a.ps");
    bool output_existed = true;
    PostProcessStep post = [&](const std::string& path, const std::string&) {
        // Records whether the final name already existed while post-processing ran; the test
        // expects it did not.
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
// and whether the file was post-processed. A row that ends "Failed" leaves
// the output as it was before the run (an earlier file untouched, no new
// file) and nothing temporary beside it. The interpreter's file counts only
// when it opens with its pages; a run that prints an I/O error or whose
// exit fails counts as failed whatever it returned.
struct ResultCase {
    const char* name;
    // Return codes the fake gives for instance creation, the run and exit. They are kept as
    // strings because they are passed through environment variables.
    const char* create_rc;
    const char* run_rc;
    const char* write;  // what the fake leaves at the output path
    bool post_result;
    const char* status;
    bool post_processed;
    // Expected API call names. When creation fails, it is the only call.
    Strings calls;
    const char* message = "";  // what the interpreter prints
    const char* exit_rc = "0";

    friend void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }
};

const Strings kAllCalls{"gsapi_new_instance", "gsapi_set_stdio", "gsapi_init_with_args",
                        "gsapi_exit", "gsapi_delete_instance"};
const Strings kCreateOnly{"gsapi_new_instance"};
// An I/O error printed on closing the device. With this message a run fails even when every return
// code is 0.
const char kClosingIoError[] =
    "GPL Ghostscript 10.00.0: ERROR: ioerror (-12) on closing pdfwrite device.\n";

class RunResultTest : public ConversionRunTest,
                      public ::testing::WithParamInterface<ResultCase> { };

TEST_P(RunResultTest, StatusAndOutput)
{
    // All five fake variables are set for every case below, so no value from an earlier case
    // carries over.
    const ResultCase& c = GetParam();
    ::setenv("FAKE_GS_CREATE_RC", c.create_rc, 1);
    ::setenv("FAKE_GS_RUN_RC", c.run_rc, 1);
    ::setenv("FAKE_GS_WRITE", c.write, 1);
    ::setenv("FAKE_GS_MESSAGE", c.message, 1);
    ::setenv("FAKE_GS_EXIT_RC", c.exit_rc, 1);
    post_result_ = c.post_result;
    // An earlier output that a failed run must leave byte for byte.
    const std::string good = "%PDF-1.4 an earlier good file";
    const std::string source = Source("a.ps");
    const bool succeeds = std::string(c.status) == "Succeed";

    // Each case runs once over an earlier a.pdf and once into an empty folder. Before each round
    // the folder, the log, the view and the recorded paths are cleared.
    for (bool earlier : {true, false}) {
        SCOPED_TRACE(earlier ? "an earlier file" : "no earlier file");
        for (const std::string& name : Entries(out_))
            fs::remove(out_ + name);
        fs::remove(log_);
        view_.Clear();
        post_paths_.clear();
        if (earlier)
            WriteFile(out_ + "a.pdf", good);

        Run(Job(1, {source}));

        EXPECT_EQ(view_.StatusesOf(0),
                  (Strings{"Ready", "Converting.", "Converting..", "Converting...", c.status}));
        EXPECT_EQ(post_paths_.size(), c.post_processed ? 1u : 0u);
        EXPECT_EQ(CallNames(ReadFakeLog(log_)), c.calls);
        // A success or an earlier file leaves exactly a.pdf; a failure with no earlier file leaves
        // the folder empty.
        if (succeeds || earlier) {
            EXPECT_EQ(Entries(out_), Strings{"a.pdf"});  // no temporary file left
            std::string now = ReadFile(out_ + "a.pdf");
            if (succeeds) {
                // Success means the earlier file was replaced by the interpreter's new PDF, which
                // starts with this header line.
                EXPECT_EQ(now.rfind("%PDF-1.4\n", 0), 0u);
                EXPECT_NE(now, good);
            } else {
                EXPECT_EQ(now, good);
            }
        } else {
            EXPECT_EQ(Entries(out_), Strings{});
        }
    }
}

// Per the case names, a run code of -101 (quit) still succeeds, while -100 (fatal) and any other
// negative code fail; creation returning -101 stops before anything runs. A missing, empty or cut
// file fails, and so do an I/O error message and a failing exit, even after success codes; other
// messages change nothing. A post step that returns false has still run, but the row fails.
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
        ResultCase{"SuccessWithACutFile", "0", "0", "cut", true, "Failed", false, kAllCalls},
        ResultCase{"SuccessWithACutFileAndAnIoError", "0", "0", "cut", true, "Failed", false,
                   kAllCalls, kClosingIoError},
        ResultCase{"SuccessWithAnIoErrorOnAPage", "0", "-101", "pdf", true, "Failed", false,
                   kAllCalls, "Error: /ioerror in --showpage--\n"},
        ResultCase{"SuccessWithAnIoErrorOnClosing", "0", "0", "pdf", true, "Failed", false,
                   kAllCalls, kClosingIoError},
        ResultCase{"SuccessWithOtherMessages", "0", "0", "pdf", true, "Succeed", true, kAllCalls,
                   "Loading NimbusSans-Regular font... done.\nWarning: no I/O trouble\n"},
        ResultCase{"ExitFails", "0", "0", "pdf", true, "Failed", false, kAllCalls, "", "-12"},
        ResultCase{"PostProcessingFailsLeavesTheOutputAsItWas", "0", "0", "pdf", false, "Failed",
                   true, kAllCalls}),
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
    // Index 5 is the output option, after the program name and the four fixed options. The folder
    // on disk has one %, and the option holds it doubled.
    EXPECT_NE(runs[0][5].find("/50%% done/"), std::string::npos) << runs[0][5];
}

TEST_F(ConversionRunTest, OutputFolderWithoutSlashGetsOne)
{
    ConversionJob job = Job(1, {Source("a.ps")});
    job.settings.output_folder = scratch_.Path("out");
    Run(job);
    EXPECT_EQ(view_.StatusesOf(0).back(), "Succeed");
    EXPECT_EQ(Entries(out_), Strings{"a.pdf"});
    // The missing slash is added, so the file lands inside the folder and not beside it as
    // outa.pdf.
    EXPECT_FALSE(fs::exists(scratch_.Path("outa.pdf")));
}

TEST_F(ConversionRunTest, BesideTheSource)
{
    Run(Job(2, {Source("a.ps"), Source("b.x.ps")}));
    EXPECT_TRUE(fs::exists(in_ + "a.pdf"));
    EXPECT_TRUE(fs::exists(in_ + "b.x.pdf"));
    EXPECT_TRUE(Entries(out_).empty());
    // Two files in mode 2 move progress in steps of 50, and it resets to 0 at the end. The second
    // call keeps the per-file program name.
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
    // With a.pdf and a_001.pdf taken, policy 1 writes a_002.pdf and leaves both earlier files as
    // they were.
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
        // A row with an empty target must end Skiped; any other row's output name must pass qpdf
        // --check.
        EXPECT_EQ(view_.StatusesOf(row).back(), *into[row] ? "Succeed" : "Skiped");
        if (*into[row]) {
            CommandResult check = RunCommand("qpdf --check " + Quote(out_ + into[row]));
            EXPECT_EQ(check.status, 0) << check.output;
        }
    }
    // Policies 1 and 2 keep an old report.pdf as it was; only policy 0 may replace it.
    if (c.existed && c.policy != 0) {
        EXPECT_EQ(ReadFile(out_ + "report.pdf"), "old");
    }
}

// With overwrite, the first source takes report.pdf, replacing any old one, and the second still
// gets report_001.pdf. Numbered moves both past an old file to _001 and _002. Skip numbers the
// second only when report.pdf was absent before the run, and an old report.pdf makes both rows
// skip.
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

// The same list run again: each source gets the name it got before, so
// that "overwrite" replaces the files of the last run instead of adding
// numbered copies, and "skip" skips them.
TEST_F(ConversionRunTest, EveryRunOfTheSameListChoosesTheSameNames)
{
    fs::create_directories(in_ + "a");
    fs::create_directories(in_ + "b");
    const Strings sources{Source("a/report.ps"), Source("b/report.ps")};
    // The names every run must choose, in source order.
    const Strings names{"report.pdf", "report_001.pdf"};
    struct Case {
        int policy;
        bool numbered_existed;  // report_001.pdf was there before the first run
        const char* later_status;
    };
    // Overwrite without and with a report_001.pdf already present, then skip, each over three runs
    // of the same job.
    for (const Case& c :
         {Case{0, false, "Succeed"}, Case{0, true, "Succeed"}, Case{2, false, "Skiped"}}) {
        SCOPED_TRACE("policy " + std::to_string(c.policy));
        for (const std::string& name : Entries(out_))
            fs::remove(out_ + name);
        if (c.numbered_existed)
            WriteFile(out_ + "report_001.pdf", "from elsewhere");
        ConversionJob job = Job(1, sources);
        job.settings.if_exists = c.policy;
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            // What the last run wrote, marked to see whether it is replaced.
            for (const std::string& name : Entries(out_))
                WriteFile(out_ + name, "stale");
            view_.Clear();
            Run(job);
            EXPECT_EQ(Entries(out_), names);
            // The first run always converts. Later runs convert only under overwrite, where the
            // same two names are rewritten instead of moving on to report_002.pdf, even when
            // report_001.pdf first came from elsewhere. Under skip, both rows are skipped once
            // their files exist.
            const bool converted = run == 0 || std::string(c.later_status) == "Succeed";
            for (int row = 0; row < 2; ++row) {
                EXPECT_EQ(view_.StatusesOf(row).back(), converted ? "Succeed" : c.later_status);
                const std::string now = ReadFile(out_ + names[static_cast<std::size_t>(row)]);
                EXPECT_EQ(now.rfind("%PDF-", 0) == 0, converted) << now;
            }
        }
    }
}

TEST_F(ConversionRunTest, SkipPolicyPerFile)
{
    WriteFile(out_ + "a.pdf", "kept");
    ConversionJob job = Job(1, {Source("a.ps"), Source("b.ps")});
    job.settings.if_exists = 2;
    Run(job);
    // The skipped row shows one Converting dot and then Skiped, and the interpreter is never
    // called for it; only b.ps reaches the interpreter.
    EXPECT_EQ(view_.StatusesOf(0), (Strings{"Ready", "Converting.", "Skiped"}));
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
    // When the merged output exists, every row is skipped without selecting any row or calling the
    // interpreter at all, so the log stays empty.
    EXPECT_EQ(view_.Events(),
              (Strings{"started", "status 0 Ready", "status 1 Ready", "status 2 Ready",
                       "counter Selected: 1", "status 0 Skiped", "status 1 Skiped",
                       "status 2 Skiped", "progress 0", "finished", "ended", "select 0"}));
    EXPECT_TRUE(ReadFakeLog(log_).empty());
    EXPECT_EQ(ReadFile(out_ + "PDF_Output.pdf"), "kept");
}

TEST_F(ConversionRunTest, MergedRunShowsEveryStepInOrder)
{
    Strings paths{Source("a.ps"), Source("b.ps"), Source("c.ps")};
    Run(Job(0, paths));
    // For three added files the progress values match 50 × (i + 1) / 3 truncated, giving 16, 33
    // and 50. Then come 70 before one 300 ms wait and 90 after it, and post-processing precedes
    // every Succeed.
    EXPECT_EQ(view_.Events(),
              (Strings{"started",
                       "status 0 Ready",
                       "status 1 Ready",
                       "status 2 Ready",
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
    // The sources are the last three arguments, in list order, and the merged PDF has one page per
    // source.
    EXPECT_EQ(LogLine(runs[0].end() - 3, runs[0].end()), paths);
    CommandResult info = RunCommand("pdfinfo " + Quote(out_ + "PDF_Output.pdf"));
    EXPECT_EQ(PdfInfoField(info.output, "Pages"), "3") << info.output;
}

TEST_F(ConversionRunTest, MergedFailureFailsEveryRowAndKeepsTheOldFile)
{
    ::setenv("FAKE_GS_RUN_RC", "-100", 1);
    WriteFile(out_ + "PDF_Output.pdf", "old");
    Run(Job(0, {Source("a.ps"), Source("b.ps")}));
    // A failed merged run marks every added row Failed, skips post-processing and keeps the old
    // PDF_Output.pdf with nothing beside it.
    EXPECT_EQ(view_.StatusesOf(0), (Strings{"Ready", "Added", "Failed"}));
    EXPECT_EQ(view_.StatusesOf(1), (Strings{"Ready", "Added", "Failed"}));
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
    // In mode 1 only a.pdf fails and b.pdf is written. In mode 0 the single merged post-processing
    // throws, which fails both rows and leaves out_ empty.
    const ThrowCase cases[] = {
        {1, {"Failed", "Succeed"}, {"b.pdf"}},
        {0, {"Failed", "Failed"}, {}},
    };
    // Counts finished runs across both cases for WaitFinished, since the fixture's Run is not used
    // here.
    int runs = 0;
    for (const ThrowCase& c : cases) {
        for (const std::string& name : Entries(out_))
            fs::remove(out_ + name);
        view_.Clear();
        int calls = 0;
        // Throws on its first call only, so in mode 1 the second file's post-processing succeeds.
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
    // The sources are never written to disk. The check is that all 1100 paths reach a single call,
    // in order after the six fixed arguments, and that the last row ends Succeed.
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
        // Three nested folders of 120 characters each ('p', 'q', 'r') plus a 100-character name
        // make a path of over 460 characters. It must reach the interpreter and the output name
        // whole.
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
    // The worker has ended, but the run counts as converting until the window's FinishRun.
    EXPECT_TRUE(run.IsConverting());
    run.FinishRun();

    EXPECT_FALSE(second_start);
    EXPECT_FALSE(run.IsConverting());
    EXPECT_FALSE(run.StopRequested());
    EXPECT_EQ(view_.StatusesOf(0).back(), "Succeed");
    EXPECT_EQ(view_.StatusesOf(1).back(), "Succeed");
    // Rows the run never reached keep only their Ready status.
    for (int row = 2; row < 5; ++row)
        EXPECT_EQ(view_.StatusesOf(row), Strings{"Ready"}) << row;
    EXPECT_EQ(RunCalls().size(), 2u);
    // With five files, progress moves in steps of 20, and after the stop it returns to 0.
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
    // A start now returns false and starts no worker, so no second started event and no second
    // interpreter call appear.
    EXPECT_FALSE(run.OnStartStop(Job(1, {source})));
    EXPECT_EQ(view_.EventsStarting("started").size(), 1u);
    EXPECT_EQ(RunCalls().size(), 1u);

    run.FinishRun();
    EXPECT_FALSE(run.IsConverting());
    EXPECT_FALSE(run.StopRequested());
    Strings events = view_.Events();
    EXPECT_EQ(Strings(events.end() - 3, events.end()), (Strings{"finished", "ended", "select 0"}));
    // A second FinishRun ends nothing, so only one ended event is recorded.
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
              (Strings{"Ready", "Converting.", "Converting..", "Converting...", "Succeed"}));
}

TEST_F(ConversionRunTest, OutputGetsTheModeOfANewFileOrOfTheFileItReplaces)
{
    // With umask 027 a new file gets 0666 & ~027 = 0640, while b.pdf, which replaces an existing
    // 0600 file, keeps 0600. The umask is restored right after the run.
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
    // A folder that does not exist fails the row before the interpreter is called, so the log
    // stays empty.
    job.settings.output_folder = scratch_.Path("missing") + "/";
    Run(job);
    EXPECT_EQ(view_.StatusesOf(0).back(), "Failed");
    EXPECT_TRUE(ReadFakeLog(log_).empty());
}

// Each Start shows every row "Ready" before the run works on any of them,
// so that rows this run never reaches do not keep an earlier run's status.
TEST_F(ConversionRunTest, EveryStartShowsEveryRowReadyFirst)
{
    const Strings paths{Source("a.ps"), Source("b.ps"), Source("c.ps")};
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf"})
        WriteFile(out_ + name, "kept");
    ConversionJob job = Job(1, paths);
    // First run: every output already exists, so policy 2 skips all three rows.
    job.settings.if_exists = 2;
    Run(job);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(view_.StatusesOf(row).back(), "Skiped");

    // Overwrite this time, stopped while the first file converts.
    view_.Clear();
    job.settings.if_exists = 0;
    CConversionRun run(engine_, view_, PostStep(), WaitRecorder());
    // A stop is requested at the first wait. The first file still finishes, while rows 1 and 2
    // must show Ready from this start rather than Skiped from the last run.
    on_wait_ = [&] { run.RequestStop(); };
    ASSERT_TRUE(run.OnStartStop(job));
    ASSERT_TRUE(view_.WaitFinished(2));
    run.FinishRun();
    EXPECT_EQ(view_.StatusesOf(0).back(), "Succeed");
    EXPECT_EQ(view_.StatusesOf(1), Strings{"Ready"});
    EXPECT_EQ(view_.StatusesOf(2), Strings{"Ready"});
    const Strings events = view_.Events();
    EXPECT_EQ(Strings(events.begin(), events.begin() + 4),
              (Strings{"started", "status 0 Ready", "status 1 Ready", "status 2 Ready"}));
}

// The interpreter's temporary files go to a folder of the run's own under
// TMPDIR, which is removed with what it holds when the run ends; TMPDIR
// is as it was afterwards.
TEST_F(ConversionRunTest, InterpreterGetsTheRunsOwnTemporaryFolder)
{
    const std::string tmp = scratch_.Path("tmp");
    fs::create_directory(tmp);
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", tmp.c_str(), 1);
    ::setenv("FAKE_GS_SCRATCH", "1", 1);
    // With FAKE_GS_SCRATCH set, the log gets one scratch line per run call, naming a temporary
    // file.
    Run(Job(1, {Source("a.ps"), Source("b.ps")}));
    // TMPDIR is read back before the test restores its own saved value, to check that the run left
    // it as the test set it.
    const std::string after = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    if (old)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");

    EXPECT_EQ(after, tmp);
    EXPECT_EQ(view_.StatusesOf(1).back(), "Succeed");
    Strings scratch_files;
    for (const LogLine& line : ReadFakeLog(log_))
        if (line.front() == "scratch")
            scratch_files.push_back(line.at(1));
    ASSERT_EQ(scratch_files.size(), 2u);
    // Both scratch files share one folder named tmp/quellmark-…, which is gone afterwards together
    // with its files.
    const std::string folder = scratch_files[0].substr(0, scratch_files[0].rfind('/') + 1);
    EXPECT_EQ(folder.rfind(tmp + "/quellmark-", 0), 0u) << folder;
    EXPECT_EQ(scratch_files[1].rfind(folder, 0), 0u) << scratch_files[1];
    EXPECT_TRUE(Entries(tmp).empty());
    {
        CTemporaryPaths& paths = CTemporaryPaths::Get();
        // Paths needs the Hold returned by Lock, so the registry is read under its lock, which is
        // released at the end of the block. No temporary path may remain registered.
        CTemporaryPaths::Hold hold = paths.Lock();
        EXPECT_TRUE(paths.Paths(hold).empty());
    }
}

// A run ended by SIGTERM (logout), SIGHUP or SIGINT while the interpreter
// writes: the process ends by that signal, its temporary output and the
// interpreter's temporary files are gone, every output is as it was.
class SessionEndTest : public ConversionRunTest, public ::testing::WithParamInterface<int> { };

TEST_P(SessionEndTest, RemovesTheRunsTemporaryFilesAndLeavesTheOutputs)
{
    const int sig = GetParam();
    const std::string tmp = scratch_.Path("tmp");
    fs::create_directory(tmp);
    WriteFile(out_ + "b.pdf", "earlier b");
    const Strings paths{Source("a.ps"), Source("b.ps")};
    ConversionJob job = Job(1, paths);

    // EXPECT_EXIT runs the block in a child process. The wait step turns on scratch output and the
    // raised signal only once row 1 has more than its Ready status, that is, during the second
    // file. std::exit(0) is reached only if the signal does not end the process, which fails the
    // expectation.
    EXPECT_EXIT(
        {
            ::setenv("TMPDIR", tmp.c_str(), 1);
            InstallSessionEndHandling();
            CConversionRun run(engine_, view_, {}, [&](std::chrono::milliseconds) {
                // The second file: the interpreter writes, then the session ends.
                if (view_.StatusesOf(1).size() > 1) {
                    ::setenv("FAKE_GS_SCRATCH", "1", 1);
                    ::setenv("FAKE_GS_RAISE", std::to_string(sig).c_str(), 1);
                }
            });
            run.OnStartStop(job);
            view_.WaitFinished();
            std::exit(0);
        },
        ::testing::KilledBySignal(sig), "");

    // The first file was done before the signal; the second's output is
    // as it was and nothing temporary is left.
    EXPECT_EQ(Entries(out_), (Strings{"a.pdf", "b.pdf"}));
    EXPECT_EQ(ReadFile(out_ + "b.pdf"), "earlier b");
    EXPECT_EQ(ReadFile(out_ + "a.pdf").rfind("%PDF-", 0), 0u);
    EXPECT_TRUE(Entries(tmp).empty());
    Strings scratch_files;
    for (const LogLine& line : ReadFakeLog(log_))
        if (line.front() == "scratch")
            scratch_files.push_back(line.at(1));
    // Only the second file's run wrote a scratch file, and it lay in the run's own folder under
    // the TMPDIR set in the child.
    ASSERT_EQ(scratch_files.size(), 1u);
    EXPECT_EQ(scratch_files[0].rfind(tmp + "/quellmark-", 0), 0u) << scratch_files[0];
}

INSTANTIATE_TEST_SUITE_P(Signals, SessionEndTest, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Names the instances Term, Hangup and Interrupt in the test output.
                             return std::string(info.param == SIGTERM      ? "Term"
                                                    : info.param == SIGHUP ? "Hangup"
                                                                           : "Interrupt");
                         });

// A closed standard output, where the interpreter's messages are passed
// on, does not end the program.
TEST(SessionEndHandlingTest, AClosedOutputEndsNothing)
{
    // Writing to a pipe whose read end is closed raises SIGPIPE, which by default ends the
    // process. After InstallSessionEndHandling the write must instead fail with EPIPE, giving exit
    // code 0. Exit code 2 means the pipe could not be made.
    EXPECT_EXIT(
        {
            InstallSessionEndHandling();
            int pipe_ends[2];
            if (::pipe(pipe_ends) != 0)
                std::exit(2);
            ::close(pipe_ends[0]);
            const bool refused = ::write(pipe_ends[1], "x", 1) < 0 && errno == EPIPE;
            std::exit(refused ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

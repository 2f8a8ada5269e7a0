/*
 * Checks the interpreter binding against a library at QM_FAKE_GS that appends each call it
 * receives to a log file and takes its result codes and error text from FAKE_GS_* environment
 * variables. The tests load it with LoadEngine, run one RunAttempt on a fixed argument vector, and
 * then compare the attempt's fields, AttemptSucceeded, captured stderr and the logged call order.
 * A separate test feeds CInterpreterMessages text in pieces to see where it finds an I/O error.
 */
#include "app/conversion_run.h"
#include "app/interpreter_library.h"

#include "tests/app/run_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace qmtest;

namespace {

// Each test gets its own scratch folder with a calls.log in it, so log lines never carry over from
// an earlier test.
class InterpreterLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        log_ = scratch_.Path("calls.log");
        UseFakeLog(log_);
    }
    // Unsetting FAKE_GS_LOG stops later tests in the process from writing to this test's log.
    void TearDown() override { ::unsetenv("FAKE_GS_LOG"); }

    // argv[0] is a program name, as the library skips it. The last argument holds a space, and the
    // log comparison proves it reaches the run call as a single element.
    std::vector<std::string> Args() const
    {
        return {"vantrel",   "-dNOPAUSE",         "-dBATCH",
                "-dSAFER",   "-sDEVICE=pdfwrite", "-sOutputFile=" + scratch_.Path("out.pdf"),
                "/in/a b.ps"};
    }

    ScratchDir scratch_;
    std::string log_;
};

TEST(InterpreterBindingTest, FailureTextsAndDefaultName)
{
    EXPECT_STREQ(kLoadEngineFailedMessage, "Load vantrel.dll failed, please reinstall!");
    EXPECT_STREQ(kLoadEngineFailedCaption, "Kelvane Quellmark");
    EXPECT_STREQ(kDefaultInterpreterLibrary, "libgs.so.10");
}

// FreeEngine returns 1 even when nothing is loaded. A library missing an entry point, a missing
// file and an empty path must each return 0 and leave the binding unloaded.
TEST(InterpreterBindingTest, LoadsOnlyWhenEveryEntryPointIsThere)
{
    CInterpreterLibrary engine;
    EXPECT_EQ(engine.LoadEngine(QM_FAKE_GS), 1);
    EXPECT_TRUE(engine.IsLoaded());
    EXPECT_EQ(engine.FreeEngine(), 1);
    EXPECT_FALSE(engine.IsLoaded());
    EXPECT_EQ(engine.FreeEngine(), 1);

    EXPECT_EQ(engine.LoadEngine(QM_FAKE_GS_PARTIAL), 0);
    EXPECT_FALSE(engine.IsLoaded());
    EXPECT_EQ(engine.LoadEngine("/nonexistent/libgs.so.10"), 0);
    EXPECT_FALSE(engine.IsLoaded());
    EXPECT_EQ(engine.LoadEngine(""), 0);
}

// Loads the library name that is used by default, so this passes only on a machine where that
// library is installed.
TEST(InterpreterBindingTest, LoadsTheInstalledInterpreter)
{
    CInterpreterLibrary engine;
    EXPECT_EQ(engine.LoadEngine(kDefaultInterpreterLibrary), 1);
}

// Without LoadEngine, RunAttempt reports -1 as the create result and calls nothing, so the log
// stays empty.
TEST_F(InterpreterLibraryTest, UnboundLibraryCallsNothing)
{
    CInterpreterLibrary engine;
    InterpreterAttempt attempt = engine.RunAttempt(Args());
    EXPECT_EQ(attempt.create_result, -1);
    EXPECT_FALSE(attempt.ran);
    EXPECT_FALSE(AttemptSucceeded(attempt));
    EXPECT_TRUE(ReadFakeLog(log_).empty());
}

TEST_F(InterpreterLibraryTest, AttemptPassesTheVectorAndCallsInOrder)
{
    CInterpreterLibrary engine;
    ASSERT_EQ(engine.LoadEngine(QM_FAKE_GS), 1);
    InterpreterAttempt attempt = engine.RunAttempt(Args());
    EXPECT_EQ(attempt.create_result, 0);
    EXPECT_TRUE(attempt.ran);
    EXPECT_EQ(attempt.run_result, 0);

    std::vector<LogLine> log = ReadFakeLog(log_);
    EXPECT_EQ(
        CallNames(log),
        (std::vector<std::string>{"gsapi_new_instance", "gsapi_set_stdio", "gsapi_init_with_args",
                                  "gsapi_exit", "gsapi_delete_instance"}));
    ASSERT_EQ(log.size(), 5u);
    LogLine expected = Args();
    expected.insert(expected.begin(), "gsapi_init_with_args");
    // The run call's log line is its name followed by every argument, tab-separated, so the vector
    // must arrive unchanged and in order.
    EXPECT_EQ(log[2], expected);
}

// Each result code: which calls happen and whether the attempt counts as
// a success.
struct AttemptCase {
    const char* name;
    const char* create_rc;
    const char* run_rc;
    bool ran;
    bool success;
    const char* exit_rc = "0";
    const char* message = "";  // what the interpreter prints on its error output
    // Set when the interpreter's error text names an I/O error.
    bool io_error = false;

    // Lets the test runner print a case by its name instead of its raw bytes.
    friend void PrintTo(const AttemptCase& c, std::ostream* os) { *os << c.name; }
};

class AttemptResultTest : public InterpreterLibraryTest,
                          public ::testing::WithParamInterface<AttemptCase> { };

TEST_P(AttemptResultTest, FollowsTheResultCodes)
{
    // All four variables are set for every case, so nothing from an earlier case carries over. An
    // empty message makes the library print nothing.
    const AttemptCase& c = GetParam();
    ::setenv("FAKE_GS_CREATE_RC", c.create_rc, 1);
    ::setenv("FAKE_GS_RUN_RC", c.run_rc, 1);
    ::setenv("FAKE_GS_EXIT_RC", c.exit_rc, 1);
    ::setenv("FAKE_GS_MESSAGE", c.message, 1);
    CInterpreterLibrary engine;
    ASSERT_EQ(engine.LoadEngine(QM_FAKE_GS), 1);
    ::testing::internal::CaptureStderr();
    InterpreterAttempt attempt = engine.RunAttempt(Args());
    // The messages still reach the process's own error output.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.ran ? c.message : "");
    EXPECT_EQ(attempt.ran, c.ran);
    EXPECT_EQ(attempt.io_error, c.io_error);
    EXPECT_EQ(AttemptSucceeded(attempt), c.success);

    std::vector<std::string> calls = CallNames(ReadFakeLog(log_));
    if (c.ran) {
        EXPECT_EQ(calls,
                  (std::vector<std::string>{"gsapi_new_instance", "gsapi_set_stdio",
                                            "gsapi_init_with_args", "gsapi_exit",
                                            "gsapi_delete_instance"}));
        EXPECT_EQ(attempt.run_result, std::atoi(c.run_rc));
        EXPECT_EQ(attempt.exit_result, std::atoi(c.exit_rc));
    } else {
        // A negative create result stops the attempt at once: no stdio, run, exit or delete call
        // follows.
        EXPECT_EQ(calls, std::vector<std::string>{"gsapi_new_instance"});
        EXPECT_EQ(attempt.create_result, std::atoi(c.create_rc));
    }
}

// From these cases: run results 0 and -101 succeed, and any other run result fails. Create result
// -101 counts as a success without a run, other negative create results fail, and a positive one
// still runs. A nonzero exit result fails, and an I/O error in the messages fails even when the
// run returned 0 or -101.
INSTANTIATE_TEST_SUITE_P(
    Codes, AttemptResultTest,
    ::testing::Values(AttemptCase{"RunZero", "0", "0", true, true},
                      AttemptCase{"RunQuit", "0", "-101", true, true},
                      AttemptCase{"RunFatal", "0", "-100", true, false},
                      AttemptCase{"RunOtherNegative", "0", "-1", true, false},
                      AttemptCase{"RunPositive", "0", "1", true, false},
                      AttemptCase{"CreateQuit", "-101", "0", false, true},
                      AttemptCase{"CreateFails", "-5", "0", false, false},
                      AttemptCase{"CreatePositive", "1", "0", true, true},
                      AttemptCase{"ExitFails", "0", "0", true, false, "-12"},
                      AttemptCase{"IoErrorOnClosing", "0", "0", true, false, "0",
                                  "GPL Ghostscript 10.00.0: ERROR: ioerror "
                                  "(-12) on closing pdfwrite device.\n",
                                  true},
                      AttemptCase{"IoErrorOnAPage", "0", "-101", true, false, "0",
                                  "Error: /ioerror in --showpage--\n", true},
                      AttemptCase{"OtherMessages", "0", "0", true, true, "0",
                                  "Loading a font... done.\n"}),
    [](const ::testing::TestParamInfo<AttemptCase>& info) { return info.param.name; });

// The word is found wherever the interpreter's pieces of text split it.
TEST(InterpreterMessagesTest, FindsAnIoErrorAcrossPieces)
{
    // A match must be the exact word "ioerror"; "io error" with a space, "i/o error", or a word
    // cut off at the end of the input do not count. Empty pieces are allowed and an empty list
    // finds nothing.
    const struct {
        std::vector<std::string> pieces;
        bool io_error;
    } cases[] = {
        {{"ERROR: ioerror (-12) on closing pdfwrite device.\n"}, true},
        {{"Error: /ioer", "ror in --showpage--\n"}, true},
        {{"i", "o", "e", "r", "r", "o", "r"}, true},
        {{"some text before ", "and then io", "error"}, true},
        {{"io error", " ioerr", "or"}, true},
        {{"io error\n", "an i/o error\n", "ioerro"}, false},
        {{"ioerro", "", "x r"}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        CInterpreterMessages messages;
        std::string joined;
        for (const std::string& piece : c.pieces) {
            messages.Add(piece);
            // The '|' marks the piece boundaries in the failure message only; it is not passed to
            // Add.
            joined += piece + "|";
        }
        EXPECT_EQ(messages.SawIoError(), c.io_error) << joined;
    }
}

}  // namespace

// The conversion run: a worker thread that drives the interpreter library
// once per listed file (output modes 1 and 2) or once for all of them
// (mode 0), names each output under the if-exists policy and reports row
// statuses and progress through a view that the main window implements.
#pragma once

#include "app/interpreter_library.h"
#include "app/settings.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class CTempOutput;

// Row status texts.
inline constexpr const char* kStatusReady = "Ready";
inline constexpr const char* kStatusAdded = "Added";
inline constexpr const char* kStatusConverting1 = "Converting.";
inline constexpr const char* kStatusConverting2 = "Converting..";
inline constexpr const char* kStatusConverting3 = "Converting...";
inline constexpr const char* kStatusSucceed = "Succeed";
inline constexpr const char* kStatusFailed = "Failed";
inline constexpr const char* kStatusSkipped = "Skiped";

// Waits of a run.
inline constexpr std::chrono::milliseconds kConvertingWait{200};
inline constexpr std::chrono::milliseconds kMergedWait{300};

// What the run shows. The window marshals each call to its own thread.
// Called on the worker thread, except OnRunStarted (from OnStartStop) and
// OnRunEnded with the SelectListItem(0) after it (from FinishRun), which
// come on the thread that called those.
class IConversionView {
public:
    virtual ~IConversionView() = default;
    virtual void SetRowStatus(int row, const std::string& status) = 0;
    // Selects the row and shows it.
    virtual void SelectListItem(int row) = 0;
    // Progress bar value, 0 to 100.
    virtual void SetProgress(int percent) = 0;
    // The number of selected rows that the selection counter shows.
    virtual void SetSelectedCount(int count) = 0;
    // A run has begun: the Start/Stop button becomes the Stop button, the
    // controls are disabled and the progress bar shown.
    virtual void OnRunStarted() = 0;
    // The worker is done. The window must call CConversionRun::FinishRun on
    // its own thread.
    virtual void OnRunFinished() = 0;
    // Inside FinishRun: the Start/Stop button becomes the Start button, the
    // controls are enabled and the progress bar hidden.
    virtual void OnRunEnded() = 0;
};

// Everything a run reads, copied when it starts.
struct ConversionJob {
    AppSettings settings;            // output_mode is the mode of this run
    std::vector<std::string> paths;  // the list rows' paths, in list order
    std::string default_owner_password;
};

// Post-processing of a converted file, given the path of the file the
// interpreter wrote (a temporary file beside the output) and the output
// path it will take; false fails the file, which is then removed: the
// output stays as it was before the run. An empty step does nothing and
// succeeds.
using PostProcessStep = std::function<bool(const std::string& path, const std::string& output)>;
using WaitStep = std::function<void(std::chrono::milliseconds)>;

// Permissions value of the interpreter's "-dPermissions=" argument: the
// full 32-bit P value, -4 when nothing is denied.
int PermissionsValue(const DocumentSettings& document);

// The output argument's path: '%' doubled, since the interpreter reads '%'
// in the output name as a page-number format.
std::string EscapeOutputPath(const std::string& path);

// The argument vector up to the PDF/A entry (the input paths come after it).
std::vector<std::string> BuildOptionArguments(const AppSettings& settings, int output_mode,
                                              const std::string& output_path,
                                              const std::string& default_owner_password);

// Output path of one source file in mode 1 (output folder) or 2 (beside the
// source); the source's extension is dropped and ".pdf" added.
std::string OutputPathFor(const AppSettings& settings, int output_mode, const std::string& source);

// `name` when no file of that name exists, otherwise the first free name
// "<folder><base>_NNN<extension>" for NNN = 001, 002, ... (four digits and
// more from 1000 on).
std::string MakeUniqueOutputName(const std::string& name);

// An attempt succeeds when create returned -101 (nothing ran), or the run
// returned 0 or -101, the exit (which closes the output) did not fail and
// the interpreter told of no I/O error.
bool AttemptSucceeded(const InterpreterAttempt& attempt);

// True when the PDF file at `path` opens with its own cross-reference data
// (no rebuilt table), has pages and every page can be read; an encrypted
// file is opened with no password, then with the owner password (the
// default one when it is empty) and the user password.
bool OutputOpensWithPages(const std::string& path, const DocumentSettings& document,
                          const std::string& default_owner_password);

// The interpreter writes the permissions word of an encrypted file unsigned
// ("/P 4294965972"), out of the range of a PDF integer. Rewrites that text
// in place as the signed value ("/P -1324", blanks after it to the same
// length, so no offset moves), when it stands exactly once in the file as
// a whole token. Nothing to do for a word that is not negative. False only
// when the file could not be read or written.
bool SignPermissionsWord(const std::string& path, int permissions);

class CConversionRun {
public:
    // `engine`, `view` must outlive the run. An empty `post_process` does
    // nothing and succeeds; an empty `wait` sleeps.
    CConversionRun(const CInterpreterLibrary& engine, IConversionView& view,
                   PostProcessStep post_process = {}, WaitStep wait = {});
    // Requests a stop and waits for the worker. The window ends a run
    // (FinishRun) before it destroys the run.
    ~CConversionRun();
    CConversionRun(const CConversionRun&) = delete;
    CConversionRun& operator=(const CConversionRun&) = delete;

    // The Start/Stop button (window thread). During a run it only sets the
    // stop request and returns false. Otherwise it starts a run of `job` on
    // a worker thread and returns true.
    bool OnStartStop(ConversionJob job);
    // Stop request without starting anything.
    void RequestStop() { stop_request_ = true; }
    // Ends a run on the window's thread after OnRunFinished: joins the
    // worker, clears the stop request, restores the controls and clears the
    // converting flag last. Nothing when no run is to end.
    void FinishRun();

    bool IsConverting() const { return converting_; }
    bool StopRequested() const { return stop_request_; }

private:
    void ConvertThreadProc();
    // Runs `step` for the rows first to end - 1; when it throws, those rows
    // read "Failed" and the run goes on.
    void FailRowsOnThrow(int first, int end, const std::function<void()>& step);
    // One file of modes 1 and 2; 0 when skipped, else 1.
    int ConvertOneFile(int row, int count);
    // Mode 0; 0 when skipped, else 1.
    int ConvertMerged(int count);
    // One attempt, with the run's temporary folder as the interpreter's.
    bool Attempt(const std::vector<std::string>& args);
    // After the attempt into `temp`: its permissions word is made signed,
    // the file must open with its pages, it is post-processed and then
    // renamed over `output`. True when all of it succeeded; otherwise `temp`
    // is removed and `output` stays as it was before the run.
    bool CommitOutput(CTempOutput& temp, const std::string& output, bool attempt_ok);
    // The output name of one source under the if-exists policy, or empty
    // when the file is to be skipped. The policy is about files that were
    // there before the run: a later source with an output name that an
    // earlier row of the run took gets the first numbered name no row took,
    // so that every run of the same list chooses the same names.
    std::string ChooseOutputName(const std::string& source);
    // An output name an earlier row of this run took, or a file this run wrote.
    bool TakenThisRun(const std::string& output) const;
    void Take(const std::string& output);
    void RememberWritten(const std::string& output);
    void Wait(std::chrono::milliseconds ms);

    const CInterpreterLibrary& engine_;
    IConversionView& view_;
    PostProcessStep post_process_;
    WaitStep wait_;
    ConversionJob job_;
    // Output names taken by the rows of the current run (full paths).
    std::set<std::string> taken_;
    // Device and inode of each output written by the current run.
    std::set<std::pair<unsigned long long, unsigned long long>> written_;
    // The run's own temporary folder, given to the interpreter (the worker's).
    std::string temp_folder_;
    std::thread worker_;
    std::atomic<bool> converting_{false};
    std::atomic<bool> stop_request_{false};
};

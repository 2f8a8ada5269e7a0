/*
 * Runs a batch conversion on a worker thread. It converts each listed file, or all of them merged
 * into one output, by choosing an output name, having the interpreter write into a temporary file
 * beside that name, checking and fixing the file, and renaming it over the output. OnStartStop
 * starts the worker, and ConvertThreadProc drives ConvertOneFile or ConvertMerged, which both end
 * in CommitOutput. CRunFolder and CTempOutput keep their paths in the shared temporary-path
 * registry, always under its lock. During each attempt CTmpdirScope points TMPDIR at the run
 * folder. The window calls FinishRun after OnRunFinished and before the next run.
 */
#include "app/conversion_run.h"

#include "app/path_helper.h"
#include "app/session_end.h"
#include "pdfw/pdfw_file.h"
#include "pdfw/pdfw_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>

namespace {

// Only the value 1 counts as set. Any other value, 2 included, counts as clear.
bool IsSet(int flag) { return flag == 1; }

// Folder part with its trailing '/', or empty.
std::string FolderOf(const std::string& path)
{
    std::string::size_type slash = path.rfind('/');
    // For example, "a/b/c.ps" gives "a/b/" and "c.ps" gives an empty string.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

struct NameParts {
    std::string folder;  // with the trailing '/'
    std::string base;
    std::string extension;  // with the dot, or empty
};

NameParts SplitName(const std::string& path)
{
    NameParts parts;
    parts.folder = FolderOf(path);
    std::string name = path.substr(parts.folder.size());
    std::string::size_type dot = name.rfind('.');
    // A leading dot belongs to the base, so ".profile" has no extension. "x.tar.gz" splits into
    // base "x.tar" and extension ".gz".
    if (dot == std::string::npos || dot == 0) {
        parts.base = name;
    } else {
        parts.base = name.substr(0, dot);
        parts.extension = name.substr(dot);
    }
    return parts;
}

bool FileExists(const std::string& path) { return CPathHelper().FileExists(path.c_str()) == 1; }

// umask() can only be read by setting it, which other threads would see. This reads the Umask
// field of /proc instead, and gives 022 when the field is not found.
mode_t ProcessUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    }
    return 022;
}

bool NonEmptyFile(const std::string& path)
{
    struct stat st { };
    // A zero-length output counts as a failed conversion in CommitOutput.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// The run's own temporary folder under TMPDIR (or /tmp), removed with all
// it holds when the run ends; empty when it cannot be made.
class CRunFolder {
public:
    // The folder is made and registered under one lock hold, so a holder of the lock never finds
    // it on disk unregistered. On failure path_ stays empty and the run goes on without its own
    // folder.
    CRunFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string name = std::string(base && *base ? base : "/tmp") + "/quellmark-XXXXXX";
        CTemporaryPaths& paths = CTemporaryPaths::Get();
        CTemporaryPaths::Hold hold = paths.Lock();
        // mkdtemp replaces the six X's inside the buffer, hence name.data().
        if (::mkdtemp(name.data()) == nullptr)
            return;
        try {
            paths.Add(hold, name);
        } catch (...) {
            ::rmdir(name.c_str());
            throw;
        }
        path_.swap(name);
    }
    ~CRunFolder()
    {
        if (path_.empty())
            return;
        CTemporaryPaths& paths = CTemporaryPaths::Get();
        CTemporaryPaths::Hold hold = paths.Lock();
        std::error_code ec;
        // The error_code form keeps remove_all from throwing in a destructor, and its errors are
        // ignored.
        std::filesystem::remove_all(path_, ec);
        // The path leaves the registry even when removal failed.
        paths.Drop(hold, path_);
    }
    CRunFolder(const CRunFolder&) = delete;
    CRunFolder& operator=(const CRunFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// TMPDIR names `folder` while this lives. The program gives TMPDIR a value
// at its start, so setenv only swaps the value of a variable that exists;
// glibc keeps the old value's text, so a thread reading it meanwhile gets
// one or the other.
class CTmpdirScope {
public:
    explicit CTmpdirScope(const std::string& folder)
    {
        // With an empty folder nothing changes, and the destructor restores nothing.
        if (folder.empty())
            return;
        const char* old = std::getenv("TMPDIR");
        had_ = old != nullptr;
        if (old)
            saved_ = old;
        // active_ is true only when setenv succeeded, so the destructor never restores a value it
        // did not replace.
        active_ = ::setenv("TMPDIR", folder.c_str(), 1) == 0;
    }
    ~CTmpdirScope()
    {
        if (!active_)
            return;
        // A TMPDIR that was absent before is unset again rather than left set.
        if (had_)
            ::setenv("TMPDIR", saved_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    CTmpdirScope(const CTmpdirScope&) = delete;
    CTmpdirScope& operator=(const CTmpdirScope&) = delete;

private:
    std::string saved_;
    bool had_ = false;
    bool active_ = false;
};

// Closes a reader handle.
struct ReaderCloser {
    void operator()(pdfw::ReaderDoc* reader) const { pdfw_reader_close(reader); }
};

}  // namespace

// A temporary file beside an output, removed unless it was renamed to the
// output. It is known to the temporary-path registry from the moment it
// exists until it is removed or renamed.
class CTempOutput {
public:
    explicit CTempOutput(const std::string& output)
    {
        std::string folder = FolderOf(output);
        // The output keeps the mode of the file it replaces, or gets the
        // usual mode of a new file.
        struct stat st { };
        // For example, replacing a 0640 file gives 0640, and a new file under umask 022 gives
        // 0644.
        mode_t mode =
            ::stat(output.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~ProcessUmask());
        // Once the file exists nothing throws before it is in path_ and in
        // the registry.
        std::string name = (folder.empty() ? std::string("./") : folder) + ".qm-XXXXXX.pdf";
        CTemporaryPaths& paths = CTemporaryPaths::Get();
        CTemporaryPaths::Hold hold = paths.Lock();
        int fd = ::mkstemps(name.data(), 4);
        // On failure path_ stays empty, ok() is false and no attempt is made.
        if (fd < 0)
            return;
        try {
            paths.Add(hold, name);
        } catch (...) {
            ::close(fd);
            ::unlink(name.c_str());
            throw;
        }
        ::fchmod(fd, mode);
        ::close(fd);
        path_.swap(name);
    }
    ~CTempOutput()
    {
        if (path_.empty())
            return;
        CTemporaryPaths& paths = CTemporaryPaths::Get();
        CTemporaryPaths::Hold hold = paths.Lock();
        // This is reached only while the file has not been renamed, so an unused or failed output
        // is deleted on every exit, exceptions included.
        std::remove(path_.c_str());
        paths.Drop(hold, path_);
    }
    CTempOutput(const CTempOutput&) = delete;
    CTempOutput& operator=(const CTempOutput&) = delete;

    const std::string& path() const { return path_; }
    bool ok() const { return !path_.empty(); }

    // Renames the file to `output`; true when done.
    bool RenameTo(const std::string& output)
    {
        CTemporaryPaths& paths = CTemporaryPaths::Get();
        CTemporaryPaths::Hold hold = paths.Lock();
        // The rename is done under the lock, so the registry never lists a path that has already
        // become the output.
        if (path_.empty() || std::rename(path_.c_str(), output.c_str()) != 0)
            return false;
        paths.Drop(hold, path_);
        path_.clear();
        return true;
    }

private:
    std::string path_;
};

int PermissionsValue(const DocumentSettings& document)
{
    bool print = !IsSet(document.deny_print);
    bool change = !IsSet(document.deny_change);
    bool copy = !IsSet(document.deny_copy);
    bool add = !IsSet(document.deny_add);
    // Bits 7-8 and 13-32 set, bits 1-2 clear; bit 10 (extraction for
    // accessibility) is always allowed. Bits 9, 11 and 12 follow add,
    // change and print.
    int value = -3904 + 512;
    if (print)
        value += 4 + 2048;
    if (change)
        value += 8 + 1024;
    if (copy)
        value += 16;
    if (add)
        value += 32 + 256;
    return value;
}

// For example, "/out/a%d.pdf" becomes "/out/a%%d.pdf".
std::string EscapeOutputPath(const std::string& path)
{
    std::string escaped;
    escaped.reserve(path.size());
    for (char c : path) {
        escaped += c;
        if (c == '%')
            escaped += '%';
    }
    return escaped;
}

std::vector<std::string> BuildOptionArguments(const AppSettings& settings, int output_mode,
                                              const std::string& output_path,
                                              const std::string& default_owner_password)
{
    std::vector<std::string> args;
    args.emplace_back(output_mode == 0 ? "ps2pdf" : "vantrel");
    args.emplace_back("-dNOPAUSE");
    args.emplace_back("-dBATCH");
    args.emplace_back("-dSAFER");
    args.emplace_back("-sDEVICE=pdfwrite");
    // Callers pass the temporary file's path here. The final name is reached only by the rename in
    // CommitOutput.
    args.push_back("-sOutputFile=" + EscapeOutputPath(output_path));

    const DocumentSettings& doc = settings.document;
    if (IsSet(doc.encrypt)) {
        // An empty owner password in the settings falls back to the default one from the
        // application configuration.
        const std::string& owner =
            doc.owner_password.empty() ? default_owner_password : doc.owner_password;
        args.push_back("-sOwnerPassword=" + owner);
        if (!doc.user_password.empty())
            args.push_back("-sUserPassword=" + doc.user_password);
        args.emplace_back("-dEncryptionR=3");
        // Level 0 chooses 40-bit keys, and any other level chooses 128-bit keys.
        args.emplace_back(doc.level != 0 ? "-dKeyLength=128" : "-dKeyLength=40");
        args.push_back("-dPermissions=" + std::to_string(PermissionsValue(doc)));
    }
    if (!settings.page_size_arg.empty()) {
        // page_size_arg is appended to "-g" as it stands.
        args.push_back("-g" + settings.page_size_arg);
        args.emplace_back("-dFitPage");
    }
    if (IsSet(settings.pdfa))
        args.emplace_back("-dPDFA=1");
    return args;
}

std::string OutputPathFor(const AppSettings& settings, int output_mode, const std::string& source)
{
    NameParts parts = SplitName(source);
    // Mode 1 writes into the output folder, and an empty folder gives a name relative to the
    // working directory. Any other mode writes beside the source, so "/d/x.ps" gives "/d/x.pdf".
    if (output_mode == 1) {
        std::string folder = settings.output_folder;
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        return folder + parts.base + ".pdf";
    }
    return parts.folder + parts.base + ".pdf";
}

// For example, when "r.pdf" and "r_001.pdf" exist the result is "r_002.pdf", and n = 1000 gives
// "r_1000.pdf". The loop has no bound and ends only at a free name.
std::string MakeUniqueOutputName(const std::string& name)
{
    if (!FileExists(name))
        return name;
    NameParts parts = SplitName(name);
    for (unsigned long n = 1;; ++n) {
        std::string number = std::to_string(n);
        if (number.size() < 3)
            number.insert(0, 3 - number.size(), '0');
        std::string candidate = parts.folder + parts.base + "_" + number + parts.extension;
        if (!FileExists(candidate))
            return candidate;
    }
}

bool AttemptSucceeded(const InterpreterAttempt& attempt)
{
    // A negative create result fails unless it is the quit code. Otherwise the run must have
    // happened, and each later step must be clean.
    if (attempt.create_result < 0)
        return attempt.create_result == kInterpreterQuit;
    return attempt.ran && (attempt.run_result == 0 || attempt.run_result == kInterpreterQuit) &&
        attempt.exit_result >= 0 && !attempt.io_error;
}

bool OutputOpensWithPages(const std::string& path, const DocumentSettings& document,
                          const std::string& default_owner_password)
{
    const int mode = PDFW_READER_NORMAL | PDFW_READER_NO_REPAIR;
    int result = PDFW_READER_FAILED;
    std::unique_ptr<pdfw::ReaderDoc, ReaderCloser> reader(
        pdfw_reader_open(path.c_str(), nullptr, nullptr, mode, nullptr, &result));
    // Only a password refusal leads to a second open with the passwords. Any other failure to open
    // fails the check.
    if (!reader && result == PDFW_READER_PASSWORD) {
        const std::string& owner =
            document.owner_password.empty() ? default_owner_password : document.owner_password;
        reader.reset(pdfw_reader_open(path.c_str(), owner.c_str(), document.user_password.c_str(),
                                      mode, nullptr, &result));
    }
    if (!reader)
        return false;
    const int count = pdfw_reader_page_count(reader.get());
    if (count < 1)
        return false;
    // Every page from 1 to count must load, and the first page that fails fails the check.
    for (int n = 1; n <= count; ++n) {
        PdfwReaderPage page{};
        if (pdfw_reader_page(reader.get(), n, &page) != 1)
            return false;
    }
    // An object not where the table says makes the reading library rebuild
    // the table from the whole file.
    return pdfw_reader_xref_rebuilt(reader.get()) == 0;
}

namespace {

// White space and delimiters: what may follow a number that is a whole
// token.
bool EndsToken(char c)
{
    // For example, after "/P 4294965972" a ' ' or '/' ends the number, but a digit does not.
    return c == '\0' || std::string_view(" \t\r\n\f/<>[]()%").find(c) != std::string_view::npos;
}

// A file descriptor closed at the end of its scope.
class CFileHandle {
public:
    explicit CFileHandle(int fd) : fd_(fd) { }
    ~CFileHandle()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads up to length bytes at offset and retries after EINTR. A got below length means end of file
// was reached, and false means a read error.
bool ReadAt(int fd, char* buffer, std::size_t length, off_t offset, std::size_t& got)
{
    got = 0;
    while (got < length) {
        ssize_t n = ::pread(fd, buffer + got, length - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

bool SignPermissionsWord(const std::string& path, int permissions)
{
    // A non-negative value prints the same signed and unsigned, so there is nothing to rewrite.
    if (permissions >= 0)
        return true;
    const std::string word = "/P " + std::to_string(static_cast<std::uint32_t>(permissions));
    std::string signed_word = "/P " + std::to_string(permissions);
    // For example, -4 gives word "/P 4294967292" (13 characters), and "/P -4" padded with eight
    // blanks to 13 characters.
    signed_word.resize(word.size(), ' ');

    CFileHandle file(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (file.get() < 0)
        return false;
    // Read in pieces that overlap by the word's length: a word that starts
    // in a piece is seen there whole, with the character after it.
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    const std::size_t overlap = word.size();
    // Each read takes kPiece plus the overlap bytes, and the next read starts kPiece further on.
    std::string buffer(kPiece + overlap, '\0');
    off_t found = -1;
    int matches = 0;
    for (off_t offset = 0;;) {
        std::size_t got = 0;
        if (!ReadAt(file.get(), buffer.data(), buffer.size(), offset, got))
            return false;
        const std::string_view piece(buffer.data(), got);
        // Matches that start in the overlap are left to the next piece.
        const std::size_t limit = got == buffer.size() ? kPiece : got;
        for (std::size_t at = piece.find(word); at != std::string_view::npos && at < limit;
             at = piece.find(word, at + 1)) {
            const std::size_t end = at + word.size();
            // A word ending at the last byte read ends the file and counts as a whole token.
            if (end < got ? !EndsToken(piece[end]) : got == buffer.size())
                continue;
            found = offset + static_cast<off_t>(at);
            ++matches;
        }
        if (got < buffer.size())
            break;
        offset += static_cast<off_t>(kPiece);
    }
    // Zero or several matches leave the file as it is and still return true. Only a single match
    // is rewritten.
    if (matches != 1)
        return true;
    return pdfw_write_all(
        file.get(),
        std::span(reinterpret_cast<const std::uint8_t*>(signed_word.data()), signed_word.size()),
        found);
}

CConversionRun::CConversionRun(const CInterpreterLibrary& engine, IConversionView& view,
                               PostProcessStep post_process, WaitStep wait)
    : engine_(engine), view_(view), post_process_(std::move(post_process)), wait_(std::move(wait))
{ }

CConversionRun::~CConversionRun()
{
    // The stop request is set before the join, so a running worker leaves its row loop.
    stop_request_ = true;
    if (worker_.joinable())
        worker_.join();
}

bool CConversionRun::OnStartStop(ConversionJob job)
{
    // A press during a run only asks the worker to stop. FinishRun ends the run later on the
    // window's thread.
    if (converting_) {
        stop_request_ = true;
        return false;
    }
    // A finished worker that FinishRun has not joined yet is joined here. Assigning over a
    // joinable std::thread would call std::terminate.
    if (worker_.joinable())
        worker_.join();
    job_ = std::move(job);
    // Taken names and written files belong to one run, so each run starts them empty.
    taken_.clear();
    written_.clear();
    stop_request_ = false;
    // converting_ is set before the thread starts, so a second press sees the run at once.
    converting_ = true;
    view_.OnRunStarted();
    try {
        worker_ = std::thread(&CConversionRun::ConvertThreadProc, this);
    } catch (...) {
        view_.OnRunEnded();
        converting_ = false;
        return false;
    }
    return true;
}

void CConversionRun::FinishRun()
{
    if (!worker_.joinable() && !converting_)
        return;
    if (worker_.joinable())
        worker_.join();
    stop_request_ = false;
    view_.OnRunEnded();
    view_.SelectListItem(0);
    // converting_ is cleared last, so IsConverting stays true until the controls are restored.
    converting_ = false;
}

void CConversionRun::Wait(std::chrono::milliseconds ms)
{
    if (wait_)
        wait_(ms);
    else
        std::this_thread::sleep_for(ms);
}

// Mode 0 merges all files in one attempt. Any other mode converts the files in list order until a
// stop request, setting progress after each. For example, row index 2 of 4 gives 100 * 3 / 4 = 75.
void CConversionRun::ConvertThreadProc()
{
    try {
        const int count = static_cast<int>(job_.paths.size());
        // Every row starts from "Ready", whatever an earlier run left.
        for (int i = 0; i < count; ++i)
            view_.SetRowStatus(i, kStatusReady);
        view_.SetSelectedCount(1);
        CRunFolder folder;
        // An empty path means the folder could not be made, and Attempt then leaves TMPDIR as it
        // is. temp_folder_ is cleared before the folder is removed at the end of the block.
        temp_folder_ = folder.path();
        if (job_.settings.output_mode == 0) {
            if (count > 0)
                FailRowsOnThrow(0, count, [&] { ConvertMerged(count); });
        } else {
            for (int i = 0; i < count && !stop_request_; ++i) {
                view_.SelectListItem(i);
                FailRowsOnThrow(i, i + 1, [&] { ConvertOneFile(i, count); });
                view_.SetProgress(static_cast<int>(100LL * (i + 1) / count));
            }
        }
        temp_folder_.clear();
    } catch (...) {
        // The view itself failed (out of memory): end the run all the same.
        temp_folder_.clear();
    }
    // Progress is reset and the window told in every case: normal end, stop request or view
    // failure.
    view_.SetProgress(0);
    view_.OnRunFinished();
}

void CConversionRun::FailRowsOnThrow(int first, int end, const std::function<void()>& step)
{
    try {
        step();
    } catch (...) {
        // The step's temporary output is gone with its CTempOutput.
        for (int row = first; row < end; ++row)
            view_.SetRowStatus(row, kStatusFailed);
    }
}

bool CConversionRun::Attempt(const std::vector<std::string>& args)
{
    // TMPDIR names the run folder only during this attempt, and it is restored when the scope
    // ends, even when RunAttempt throws.
    CTmpdirScope tmpdir(temp_folder_);
    return AttemptSucceeded(engine_.RunAttempt(args));
}

bool CConversionRun::CommitOutput(CTempOutput& temp, const std::string& output, bool attempt_ok)
{
    // Each failure returns false, and the CTempOutput destructor then removes the temporary file.
    // The permissions word is rewritten before the reader check, so the check sees the final
    // bytes.
    if (!attempt_ok || !temp.ok() || !NonEmptyFile(temp.path()))
        return false;
    const DocumentSettings& document = job_.settings.document;
    if (IsSet(document.encrypt) && !SignPermissionsWord(temp.path(), PermissionsValue(document)))
        return false;
    if (!OutputOpensWithPages(temp.path(), document, job_.default_owner_password))
        return false;
    if (post_process_ && !post_process_(temp.path(), output))
        return false;
    // The size is checked again because post-processing works on the temporary file and may have
    // emptied it.
    if (!NonEmptyFile(temp.path()) || !temp.RenameTo(output))
        return false;
    // The output is recorded by device and inode, so a later row that reaches the same file under
    // another name finds it written.
    RememberWritten(output);
    return true;
}

bool CConversionRun::TakenThisRun(const std::string& output) const
{
    std::error_code ec;
    // weakly_canonical makes two spellings of one path give one key. When it fails, the path is
    // used as written.
    std::string key = std::filesystem::weakly_canonical(output, ec).string();
    if (taken_.count(ec ? output : key) != 0)
        return true;
    struct stat st { };
    if (::stat(output.c_str(), &st) != 0)
        return false;
    // A file this run already wrote counts as taken, even under a name whose key differs, as with
    // a hard link.
    return written_.count({static_cast<unsigned long long>(st.st_dev),
                           static_cast<unsigned long long>(st.st_ino)}) != 0;
}

void CConversionRun::Take(const std::string& output)
{
    std::error_code ec;
    std::string key = std::filesystem::weakly_canonical(output, ec).string();
    taken_.insert(ec ? output : key);
}

void CConversionRun::RememberWritten(const std::string& output)
{
    struct stat st { };
    if (::stat(output.c_str(), &st) == 0)
        written_.insert({static_cast<unsigned long long>(st.st_dev),
                         static_cast<unsigned long long>(st.st_ino)});
}

std::string CConversionRun::ChooseOutputName(const std::string& source)
{
    const AppSettings& settings = job_.settings;
    const std::string name = OutputPathFor(settings, settings.output_mode, source);
    const NameParts parts = SplitName(name);
    // The name itself, then the numbered names in order.
    auto candidate = [&](unsigned long n) {
        // For example, n = 0 is the plain name and n = 7 gives "<base>_007<extension>".
        if (n == 0)
            return name;
        std::string number = std::to_string(n);
        if (number.size() < 3)
            number.insert(0, 3 - number.size(), '0');
        return parts.folder + parts.base + "_" + number + parts.extension;
    };
    // if_exists 1 numbers past existing files, and 2 skips when the chosen name exists. Any other
    // value overwrites.
    const bool numbered = settings.if_exists == 1;
    std::string output;
    for (unsigned long n = 0;; ++n) {
        output = candidate(n);
        // Under the numbered policy a name is also passed over when a file
        // has it.
        if (!TakenThisRun(output) && !(numbered && FileExists(output)))
            break;
    }
    // The skip test is made on the name left after names taken this run are passed over. A skipped
    // name is not recorded as taken.
    if (settings.if_exists == 2 && FileExists(output))
        return {};
    Take(output);
    return output;
}

int CConversionRun::ConvertOneFile(int row, int count)
{
    const AppSettings& settings = job_.settings;
    const std::string& source = job_.paths[static_cast<std::size_t>(row)];
    view_.SetRowStatus(row, kStatusConverting1);

    // An empty name means the if-exists policy skips this file.
    const std::string output = ChooseOutputName(source);
    if (output.empty()) {
        view_.SetRowStatus(row, kStatusSkipped);
        return 0;
    }

    // The temporary file is created beside the output before the attempt. The output itself is not
    // touched until the rename.
    CTempOutput temp(output);
    std::vector<std::string> args = BuildOptionArguments(settings, settings.output_mode,
                                                         temp.path(), job_.default_owner_password);

    view_.SetRowStatus(row, kStatusConverting2);
    Wait(kConvertingWait);
    view_.SetRowStatus(row, kStatusConverting3);

    bool ok = false;
    if (temp.ok()) {
        // The source path comes last, after all options.
        args.push_back(source);
        ok = CommitOutput(temp, output, Attempt(args));
    }
    view_.SetRowStatus(row, ok ? kStatusSucceed : kStatusFailed);
    // Success and failure both return 1. Only a skip returns 0.
    return 1;
}

int CConversionRun::ConvertMerged(int count)
{
    const AppSettings& settings = job_.settings;
    std::string output = settings.merged_output_path;
    // Policy 2 with an existing merged output skips every row. Unlike ChooseOutputName, the merged
    // name is not recorded as taken.
    if (settings.if_exists == 2 && FileExists(output)) {
        for (int i = 0; i < count; ++i)
            view_.SetRowStatus(i, kStatusSkipped);
        return 0;
    }
    if (settings.if_exists == 1)
        output = MakeUniqueOutputName(output);

    CTempOutput temp(output);
    std::vector<std::string> args =
        BuildOptionArguments(settings, 0, temp.path(), job_.default_owner_password);
    for (int i = 0; i < count; ++i) {
        view_.SelectListItem(i);
        args.push_back(job_.paths[static_cast<std::size_t>(i)]);
        view_.SetRowStatus(i, kStatusAdded);
        // Listing the inputs brings progress to 50. For example, 4 files give 12, 25, 37 and 50.
        view_.SetProgress(static_cast<int>(100LL * (i + 1) / (2LL * count)));
    }

    // No attempt is made when the temporary file could not be created, and CommitOutput then
    // fails.
    const bool attempt_ok = temp.ok() && Attempt(args);
    view_.SetProgress(70);
    Wait(kMergedWait);
    view_.SetProgress(90);

    const bool ok = CommitOutput(temp, output, attempt_ok);
    // The one merged result marks every row alike.
    for (int i = 0; i < count; ++i)
        view_.SetRowStatus(i, ok ? kStatusSucceed : kStatusFailed);
    return 1;
}

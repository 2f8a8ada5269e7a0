// Helpers shared by the writer tests: files, external tools, scratch folders,
// memory documents and what the checking tools report about a file.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pdfw/content/content_internal.h"
#include "pdfw/core/doc_internal.h"
#include "pdfw/lex/scan.h"
#include "tests/test_util.h"

namespace pdfw_test {

inline std::string read_file(const std::filesystem::path& path)
{
    return qm_test_util::ReadWholeFile(path);
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes)
{
    qm_test_util::WriteWholeFile(path, bytes);
}

// A path in single quotes for the shell.
inline std::string quote(const std::filesystem::path& path)
{
    return qm_test_util::ShellQuote(path.string());
}

using qm_test_util::CommandResult;

// Runs a shell command as given; its standard output is returned.
inline CommandResult capture(const std::string& command) { return qm_test_util::Capture(command); }

// Runs a shell command; its standard output and standard error together.
inline CommandResult run_all(const std::string& command) { return capture(command + " 2>&1"); }

// Runs a shell command; returns its exit status and fills `output` with
// standard output and standard error.
inline int run(const std::string& command, std::string* output = nullptr)
{
    CommandResult r = run_all(command);
    if (output != nullptr)
        *output = std::move(r.output);
    return r.status;
}

// A scratch folder of its own (made with mkdtemp), removed with its owner;
// made writable first, for tests that take the owner's rights away.
class ScratchDir {
public:
    ScratchDir()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pdfw_test_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("no scratch folder: " + pattern);
        path_ = pattern;
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline size_t count_of(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size()))
        ++n;
    return n;
}

// The digits after the file's last "startxref"; empty when there is none.
inline std::string last_startxref(const std::string& bytes)
{
    const size_t at = bytes.rfind("startxref");
    if (at == std::string::npos)
        return {};
    size_t p = at + 9;
    while (p < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[p])))
        ++p;
    size_t e = p;
    while (e < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[e])))
        ++e;
    return bytes.substr(p, e - p);
}

// " -upw password", or nothing for no password.
inline std::string user_password_option(const std::string& password)
{
    return password.empty() ? "" : " -upw " + password;
}

// The text pdftotext reads from every page.
inline std::string pdf_text(const std::filesystem::path& pdf, const std::string& password = {})
{
    return capture("pdftotext" + user_password_option(password) + " " + quote(pdf) +
                   " - 2>/dev/null")
        .output;
}

// pdfinfo's report with a "Page n size:" and "Page n rot:" line per page.
inline std::string pdfinfo_pages(const std::filesystem::path& pdf, const std::string& password = {})
{
    return capture("pdfinfo -f 1 -l 100000" + user_password_option(password) + " " + quote(pdf) +
                   " 2>/dev/null")
        .output;
}

// The per-page lines of such a report whose kind matches `kinds` ("size",
// "size|rot"): each line whole ("Page    1 size: 612 x 792 pts (letter)")
// followed by `line_end`, or with `value_only` just its value and `line_end`.
inline std::string page_lines(const std::string& info, const std::string& kinds, bool value_only,
                              const std::string& line_end)
{
    std::string out;
    const std::regex line("Page +\\d+ (" + kinds + "): *([^\n]*)");
    for (auto it = std::sregex_iterator(info.begin(), info.end(), line);
         it != std::sregex_iterator(); ++it)
        out += (*it)[value_only ? 2 : 0].str() + line_end;
    return out;
}

// Every page's "Page n size:" and "Page n rot:" line, one a line.
inline std::string page_geometry(const std::filesystem::path& pdf, const std::string& password = {})
{
    return page_lines(pdfinfo_pages(pdf, password), "size|rot", false, "\n");
}

// The page sizes of a pdfinfo_pages report, each followed by ';'.
inline std::string page_sizes(const std::string& info)
{
    return page_lines(info, "size", true, ";");
}

// Renders a file's pages with pdftoppm into `prefix`-n.ppm (or `prefix`.ppm
// with "-singlefile"; .pgm with "-gray"); its exit status, its messages in
// `output`.
inline int pdftoppm(const std::string& options, const std::filesystem::path& pdf,
                    const std::filesystem::path& prefix, std::string* output = nullptr)
{
    return run("pdftoppm " + options + " " + quote(pdf) + " " + quote(prefix), output);
}

// A memory document whose buffer the tests read (nobody takes it).
struct DocDeleter {
    void operator()(PdfwDoc* d) const { pdfw_delete(d); }
};
using DocPtr = std::unique_ptr<PdfwDoc, DocDeleter>;

// The layer records of a context held by a DocPtr.
inline PdfwContentState& pdfw_content_state(const DocPtr& doc)
{
    return ::pdfw_content_state(doc.get());
}
inline PdfwFontState& pdfw_font_state(const DocPtr& doc) { return ::pdfw_font_state(doc.get()); }

inline DocPtr memory_doc()
{
    DocPtr doc(pdfw_new());
    EXPECT_EQ(pdfw_open_file(doc.get(), nullptr), 1);
    doc->output.taken = true;
    return doc;
}

// The bytes of a closed memory document; empty when it has none.
inline std::string buffer_bytes(PdfwDoc* doc)
{
    size_t size = 0;
    const uint8_t* data = pdfw_get_buffer(doc, &size);
    return data ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
}

// The bytes in a memory document's buffer from `from` on (nothing is
// flushed from a memory document before it is closed).
inline std::string written(const PdfwDoc* doc, size_t from = 0)
{
    return std::string(reinterpret_cast<const char*>(doc->output.buffer) + from,
                       doc->output.used - from);
}

// What a document's write callback received: the bytes in order and the
// number of calls. sink_write is the callback; reset with sink() = {}.
struct Sink {
    std::string bytes;
    int calls = 0;
};
inline Sink& sink()
{
    static Sink s;
    return s;
}
inline size_t sink_write(PdfwDoc*, const uint8_t* data, size_t length)
{
    sink().bytes.append(reinterpret_cast<const char*>(data), length);
    ++sink().calls;
    return length;
}

// An input file in memory behind the scanner's hooks. A rewritten object
// is recorded and replaces the old one, as an update's offset table does.
struct MemFile {
    std::string data;
    int64_t pos = 0;
    std::map<int64_t, int64_t> offsets;
    std::vector<std::pair<int64_t, std::string>> rewrites;
    PdfwScanHooks hooks;

    MemFile()
    {
        hooks.user = this;
        hooks.read = [](void* u, char* dst, size_t size) -> int64_t {
            auto* f = static_cast<MemFile*>(u);
            const auto at = static_cast<size_t>(
                std::min<int64_t>(f->pos, static_cast<int64_t>(f->data.size())));
            const size_t n = std::min(size, f->data.size() - at);
            std::memcpy(dst, f->data.data() + at, n);
            f->pos += static_cast<int64_t>(n);
            return static_cast<int64_t>(n);
        };
        hooks.seek = [](void* u, int64_t offset) {
            auto* f = static_cast<MemFile*>(u);
            if (offset < 0 || offset > static_cast<int64_t>(f->data.size()))
                return -1;
            f->pos = offset;
            return 0;
        };
        hooks.object_offset = [](void* u, int64_t n) -> int64_t {
            auto* f = static_cast<MemFile*>(u);
            auto it = f->offsets.find(n);
            return it == f->offsets.end() ? -1 : it->second;
        };
        hooks.rewrite_object = [](void* u, int64_t n, std::string_view text) {
            auto* f = static_cast<MemFile*>(u);
            f->rewrites.emplace_back(n, std::string(text));
            f->add_object(n, std::string(text));
            return 1;
        };
    }
    MemFile(const MemFile&) = delete;
    MemFile& operator=(const MemFile&) = delete;

    void add_object(int64_t n, const std::string& text)
    {
        offsets[n] = static_cast<int64_t>(data.size());
        data += text;
        data += "\n";
    }
};

}  // namespace pdfw_test

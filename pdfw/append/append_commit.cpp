// The commit of an update: the file checked against what was read, the
// bytes appended in one write and flushed to disk, the file cut back to its
// length on any failure.
#include "pdfw/append/append.h"
#include "pdfw/pdfw_file.h"
#include "pdfw/core/format.h"
#include "pdfw/lex/lexer.h"
#include "pdfw/lex/scan.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool is_blank(char c) { return pdfw_lex_is_white(static_cast<unsigned char>(c)); }

// True when `text` begins with an object header "n g obj".
bool begins_with_object(std::string_view text)
{
    PdfwLexer lexer(text, 0);
    const PdfwToken first = lexer.next();
    return first.kind == PdfwTokenKind::regular && pdfw_lex_is_uint(lexer.str(first)) &&
        pdfw_lex_object_header(lexer, first);
}

// The text at `offset` (counted as the file counts) past leading blanks.
std::string text_at(const PdfwAppendTarget& target, int64_t offset, size_t size)
{
    const int fd = target.read_fd >= 0 ? target.read_fd : target.fd;
    std::string text = pdfw_append_read_at(fd, target.header_offset + offset, size);
    size_t blanks = 0;
    while (blanks < text.size() && is_blank(text[blanks]))
        ++blanks;
    return text.substr(blanks);
}

// The file's last section is where its trailer says, in the form the update
// chains to; its catalog is where its table says.
bool file_as_read(const PdfwAppendTarget& target, int64_t root, int64_t root_offset)
{
    struct stat info { };
    if (::fstat(target.fd, &info) != 0 || info.st_size != target.length)
        return false;
    if (target.prev_offset > 0) {
        const std::string section = text_at(target, target.prev_offset, 32);
        const bool ok =
            target.xref_stream ? begins_with_object(section) : section.compare(0, 4, "xref") == 0;
        if (!ok)
            return false;
    }
    if (root > 0 && root_offset > 0)
        return pdfw_raw_check_object_header(text_at(target, root_offset, 32), root) == 1;
    return true;
}

// The catalog's offset as the file's table lists it; 0 when the update
// wrote it again or the table has none (an object in an object stream).
int64_t listed_offset(const PdfwDoc* doc, int64_t n)
{
    if (!doc->append || n <= 0 || n > kPdfwMaxInputObject ||
        pdfw_raw_is_changed(doc, static_cast<int32_t>(n)))
        return 0;
    return std::max<int64_t>(0, pdfw_input_offset(doc, static_cast<int32_t>(n)));
}

// The first object the update writes again that does not stand, with its
// own number, where the file's table lists it; 0 when all do.
int64_t misplaced_object(const PdfwDoc* doc, const PdfwAppendTarget& target)
{
    if (!doc->append)
        return 0;
    for (const PdfwAppendEntry& e : doc->append->written_over)
        if (pdfw_raw_check_object_header(text_at(target, e.offset, 40), e.number) != 1)
            return e.number;
    return 0;
}

}  // namespace

size_t pdfw_append_read_into(int fd, int64_t offset, std::span<char> dst)
{
    size_t done = 0;
    while (done < dst.size() && offset >= 0) {
        const ssize_t n = ::pread(fd, dst.data() + done, dst.size() - done,
                                  static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

std::string pdfw_append_read_at(int fd, int64_t offset, size_t size)
{
    std::string out(size, '\0');
    out.resize(pdfw_append_read_into(fd, offset, out));
    return out;
}

void pdfw_append_commit(PdfwDoc* doc, const PdfwAppendTarget& target, int64_t root,
                        const PdfwAppendWriteHook& hook)
{
    PdfwOutput& out = doc->output;
    if (out.compressing || out.hold_flush > 0 || out.buffer == nullptr)
        pdfw_throw(PDFW_ERR_SEQUENCE, "stream open");
    const std::span<const uint8_t> bytes(out.buffer, out.used);
    out.used = 0;
    // A file changed since it was read is left alone.
    if (target.fd < 0 || !file_as_read(target, root, listed_offset(doc, root)))
        pdfw_throw(PDFW_ERR_IO, "update not written: the file is not as it was read");
    if (const int64_t n = misplaced_object(doc, target); n != 0)
        pdfw_report_error(doc, PDFW_ERR_LIMIT,
                          "update not written: object %ld is not where the table lists it", n);
    const PdfwFileSizeSignalBlock no_size_signal;
    const bool written = hook ? hook(target.fd, target.length, bytes)
                              : pdfw_write_all(target.fd, bytes, target.length);
    if (written && ::fsync(target.fd) == 0)
        return;
    if (::ftruncate(target.fd, static_cast<off_t>(target.length)) == 0)
        ::fsync(target.fd);
    pdfw_throw(PDFW_ERR_IO, "update not written");
}

// Logical lines of the resource file and of encoding files.
#include <algorithm>

#include "pdfw/core/config_file.h"

// Returns false only at the end of the text. A line is whole when a newline ends it within
// kPdfwConfigLineMax bytes; its newline is then consumed but not returned. A longer line, or a
// last line without a newline, yields at most kPdfwConfigLineMax bytes, and the rest comes from
// the next call.
bool pdfw_read_raw_line(PdfwConfigText& in, std::string& line)
{
    line.clear();
    if (in.pos >= in.text.size())
        return false;
    const std::string_view rest = in.text.substr(in.pos);
    size_t n = rest.find('\n');
    const bool whole = n != std::string_view::npos && n < kPdfwConfigLineMax;
    if (!whole)
        n = std::min(rest.size(), kPdfwConfigLineMax);
    line.assign(rest.substr(0, n));
    in.pos += n + (whole ? 1 : 0);
    ++in.line_number;
    return true;
}

void pdfw_strip_comment(std::string& line)
{
    for (size_t i = 0; i < line.size(); ++i) {
        // A % after a backslash does not start a comment; the backslash stays in the line.
        if (line[i] == '%' && (i == 0 || line[i - 1] != '\\')) {
            line.resize(i);
            break;
        }
    }
    while (!line.empty()) {
        const char c = line.back();
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            break;
        line.pop_back();
    }
}

bool pdfw_read_config_line(PdfwConfigText& in, std::string& line)
{
    do {
        if (!pdfw_read_raw_line(in, line))
            return false;
        pdfw_strip_comment(line);
    } while (line.empty());
    std::string next;
    // A trailing backslash joins the next raw line, after its comment is stripped. A continuation
    // that is blank or only a comment is still consumed, but it ends the joining.
    while (!line.empty() && line.back() == '\\') {
        line.pop_back();
        if (!pdfw_read_raw_line(in, next))
            break;
        pdfw_strip_comment(next);
        if (next.empty())
            break;
        line += next;
    }
    return true;
}

// Objects of a file updated at text level: reading their texts from the
// file, new versions of them, scanner hooks that serve the newest texts,
// and the string and number tokens read from them.
#include "pdfw/text_update/text_level.h"
#include "pdfw/core/output.h"
#include "pdfw/core/format.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// Most bytes one object text may take.
constexpr size_t kMaxObjectText = size_t{64} << 20;
constexpr size_t kFirstRead = 4096;

// The generation in the object header "n g obj" that `text` begins with;
// -1 when it has none.
int64_t header_generation(std::string_view text)
{
    size_t pos = 0;
    const auto blanks = [&] {
        while (pos < text.size() &&
               pdfw_char_is(static_cast<unsigned char>(text[pos]), PDFW_CHAR_WHITE))
            ++pos;
    };
    const auto digits = [&](int64_t& v) {
        const size_t from = pos;
        v = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - from < 10)
            v = v * 10 + (text[pos++] - '0');
        return pos > from;
    };
    int64_t number = 0;
    int64_t generation = 0;
    blanks();
    if (!digits(number))
        return -1;
    blanks();
    return digits(generation) ? generation : -1;
}

PdfwTextLevelState& state_of(void* user) { return *static_cast<PdfwDoc*>(user)->text_level; }

std::int64_t hook_object_offset(void* user, std::int64_t number)
{
    auto* doc = static_cast<PdfwDoc*>(user);
    try {
        if (number <= 0 || number > kPdfwMaxInputObject)
            return -1;
        std::string text;
        if (!pdfw_text_level_fetch(doc, static_cast<int32_t>(number), text))
            return -1;
        return pdfw_served_put(doc->text_level->served, number, std::move(text));
    } catch (...) {
        return -1;
    }
}

int hook_seek(void* user, std::int64_t offset)
{
    return pdfw_served_seek(state_of(user).served, offset);
}

std::int64_t hook_read(void* user, char* dst, std::size_t size)
{
    return pdfw_served_read(state_of(user).served, dst, size);
}

int hook_rewrite(void* user, std::int64_t number, std::string_view text)
{
    auto* doc = static_cast<PdfwDoc*>(user);
    if (number <= 0 || number > doc->object_base)
        return 0;
    try {
        pdfw_text_level_rewrite(doc, static_cast<int32_t>(number), text);
        return 1;
    } catch (...) {
        return 0;
    }
}

bool is_blank(char c) { return pdfw_char_is(static_cast<unsigned char>(c), PDFW_CHAR_WHITE); }

int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

void pdfw_text_level_free(PdfwTextLevelState* state) { delete state; }

PdfwTextLevelState::~PdfwTextLevelState()
{
    if (read_fd >= 0)
        ::close(read_fd);
    if (append_fd >= 0)
        ::close(append_fd);
}

PdfwTextLevelState& pdfw_text_level_state(PdfwDoc* doc)
{
    if (!doc->text_level)
        pdfw_throw(PDFW_ERR_SEQUENCE, "not a text-level update");
    return *doc->text_level;
}

std::string pdfw_text_level_read(PdfwTextLevelState& st, int64_t offset, size_t size)
{
    std::string out;
    if (offset < 0 || offset >= st.file_length)
        return out;
    size =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), st.file_length - offset));
    out.resize(size);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(st.read_fd, out.data() + done, size - done,
                                  static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    out.resize(done);
    return out;
}

bool pdfw_text_level_fetch(PdfwDoc* doc, int32_t n, std::string& out)
{
    PdfwTextLevelState& st = pdfw_text_level_state(doc);
    if (n <= 0 || static_cast<size_t>(n) >= st.offsets.size())
        return false;
    if (const auto it = st.newest.find(n); it != st.newest.end()) {
        out = it->second;
        return true;
    }
    const int64_t offset = st.offsets[static_cast<size_t>(n)];
    if (offset < 0)
        return false;
    // Read a little, then twice as much, until "endobj" is within.
    for (size_t size = kFirstRead;; size *= 2) {
        std::string block = pdfw_text_level_read(st, st.header_offset + offset, size);
        // The object stands there with the number and the generation the
        // table lists (references name that generation; readers find no
        // object of another).
        if (pdfw_raw_check_object_header(block, n) != 1 ||
            header_generation(block) != st.generations[static_cast<size_t>(n)])
            return false;
        PdfwTextCursor cur{block, 0};
        std::string text;
        if (pdfw_raw_copy_object(cur, text) == 1) {
            out = std::move(text);
            return true;
        }
        if (block.size() < size || size >= kMaxObjectText)
            return false;
    }
}

void pdfw_text_level_rewrite(PdfwDoc* doc, int32_t n, std::string_view text)
{
    PdfwTextLevelState& st = pdfw_text_level_state(doc);
    if (n <= 0 || n > doc->object_base)
        pdfw_report_error(doc, PDFW_ERR_INTERNAL, "object %d", n);
    const int32_t generation =
        static_cast<size_t>(n) < st.generations.size() ? st.generations[static_cast<size_t>(n)] : 0;
    pdfw_input_object_set(doc, n, pdfw_out_tell(doc), generation, 1);
    pdfw_out_puts(doc, text);
    pdfw_out_putc(doc, ' ');
    st.newest[n] = std::string(text);
    pdfw_served_erase(st.served, n);
}

const PdfwScanHooks* pdfw_text_level_hooks(PdfwDoc* doc)
{
    PdfwTextLevelState& st = pdfw_text_level_state(doc);
    st.hooks.user = doc;
    st.hooks.read = hook_read;
    st.hooks.seek = hook_seek;
    st.hooks.object_offset = hook_object_offset;
    st.hooks.rewrite_object = hook_rewrite;
    return &st.hooks;
}

bool pdfw_text_literal(std::string_view text, size_t pos, std::string& bytes, size_t& end)
{
    if (pos >= text.size() || text[pos] != '(')
        return false;
    bytes.clear();
    int depth = 1;
    size_t i = pos + 1;
    while (i < text.size()) {
        const char c = text[i++];
        if (c == '\\') {
            if (i >= text.size())
                return false;
            const char e = text[i++];
            switch (e) {
            case 'n':
                bytes += '\n';
                break;
            case 'r':
                bytes += '\r';
                break;
            case 't':
                bytes += '\t';
                break;
            case 'b':
                bytes += '\b';
                break;
            case 'f':
                bytes += '\f';
                break;
            case '\r':
                if (i < text.size() && text[i] == '\n')
                    ++i;
                break;
            case '\n':
                break;
            default:
                if (e >= '0' && e <= '7') {
                    int value = e - '0';
                    for (int k = 0; k < 2 && i < text.size() && text[i] >= '0' && text[i] <= '7';
                         ++k)
                        value = value * 8 + (text[i++] - '0');
                    bytes += static_cast<char>(value & 0xFF);
                } else {
                    bytes += e;
                }
            }
            continue;
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) {
                end = i;
                return true;
            }
        }
        bytes += c;
    }
    return false;
}

bool pdfw_text_hex(std::string_view text, size_t pos, std::string& bytes, size_t& end)
{
    if (pos >= text.size() || text[pos] != '<')
        return false;
    bytes.clear();
    int high = -1;
    for (size_t i = pos + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '>') {
            if (high >= 0)
                bytes += static_cast<char>(high << 4);
            end = i + 1;
            return true;
        }
        if (is_blank(c))
            continue;
        const int v = hex_value(c);
        if (v < 0)
            return false;
        if (high < 0) {
            high = v;
        } else {
            bytes += static_cast<char>((high << 4) | v);
            high = -1;
        }
    }
    return false;
}

bool pdfw_text_string(std::string_view text, size_t pos, std::string& bytes, size_t& end)
{
    if (pos >= text.size())
        return false;
    if (text[pos] == '(')
        return pdfw_text_literal(text, pos, bytes, end);
    if (text[pos] == '<' && (pos + 1 >= text.size() || text[pos + 1] != '<'))
        return pdfw_text_hex(text, pos, bytes, end);
    return false;
}

bool pdfw_text_number(std::string_view text, size_t pos, double& value)
{
    while (pos < text.size() && is_blank(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
        negative = text[pos++] == '-';
    double v = 0;
    bool any = false;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        v = v * 10 + (text[pos++] - '0');
        any = true;
    }
    if (pos < text.size() && text[pos] == '.') {
        double scale = 0.1;
        for (++pos; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
            v += (text[pos] - '0') * scale;
            scale /= 10;
            any = true;
        }
    }
    if (!any || !(v < 1e15))
        return false;
    value = negative ? -v : v;
    return true;
}

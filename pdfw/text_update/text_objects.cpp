// Objects of a file updated at text level: reading their texts from the
// file (the append unit keeps their newest texts), and the string and
// number tokens read from them.
#include "pdfw/text_update/text_level.h"
#include "pdfw/core/output.h"
#include "pdfw/core/format.h"
#include "pdfw/append/append.h"
#include "pdfw/lex/lexer.h"

#include <algorithm>
#include <iterator>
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

namespace {

// Reads `size` bytes at `offset` into `out`; fewer at the file's end. A
// block read again keeps its room.
void read_at(const PdfwTextLevelState& st, int64_t offset, size_t size, std::string& out)
{
    out.resize(size);
    out.resize(pdfw_append_read_into(st.read_fd, offset, out));
}

// Bytes read at once for short reads, which mostly follow each other
// through a few places of the file (the nodes of a page tree and their
// pages), and how many such blocks are kept.
constexpr size_t kReadBlock = size_t{64} << 10;
constexpr size_t kReadBlocks = 4;

}  // namespace

std::string_view pdfw_text_level_view(PdfwTextLevelState& st, int64_t offset, size_t size,
                                      std::string& scratch)
{
    scratch.clear();
    if (offset < 0 || offset >= st.file_length)
        return {};
    size =
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size), st.file_length - offset));
    if (size > kReadBlock / 4) {
        read_at(st, offset, size, scratch);
        return scratch;
    }
    // Nothing is written to the file before the close: a block read once
    // serves the reads within it.
    const auto within = [&](const PdfwReadBlock& b) {
        return b.offset >= 0 && offset >= b.offset &&
            offset + static_cast<int64_t>(size) <= b.offset + static_cast<int64_t>(b.bytes.size());
    };
    ++st.block_uses;
    for (PdfwReadBlock& b : st.blocks) {
        if (within(b)) {
            b.used = st.block_uses;
            return std::string_view(b.bytes).substr(static_cast<size_t>(offset - b.offset), size);
        }
    }
    if (st.blocks.size() < kReadBlocks)
        st.blocks.emplace_back();
    PdfwReadBlock& b = *std::min_element(
        st.blocks.begin(), st.blocks.end(),
        [](const PdfwReadBlock& x, const PdfwReadBlock& y) { return x.used < y.used; });
    b.offset = offset;
    b.used = st.block_uses;
    read_at(st, offset,
            static_cast<size_t>(
                std::min<int64_t>(static_cast<int64_t>(kReadBlock), st.file_length - offset)),
            b.bytes);
    if (!within(b)) {
        b.offset = -1;
        read_at(st, offset, size, scratch);
        return scratch;
    }
    return std::string_view(b.bytes).substr(0, size);
}

std::string pdfw_text_level_read(PdfwTextLevelState& st, int64_t offset, size_t size)
{
    std::string scratch;
    const std::string_view bytes = pdfw_text_level_view(st, offset, size, scratch);
    if (bytes.data() == scratch.data())
        return scratch;
    return std::string(bytes);
}

namespace {

// True when the block at object n's offset begins with its header "n g
// obj" with the generation the table lists; readers that find another
// rebuild the table.
bool header_fits(PdfwTextLevelState& st, int32_t n, std::string_view block, size_t& body)
{
    if (pdfw_raw_object_header_end(block, n, body) == 1 &&
        header_generation(block) == st.generations[static_cast<size_t>(n)])
        return true;
    st.readers_rebuild = true;
    return false;
}

// Object n as the file holds it, into `text` (its room kept); `body` just
// past its header.
bool fetch_file_object(PdfwTextLevelState& st, int32_t n, std::string& text, size_t& body)
{
    if (n <= 0 || static_cast<size_t>(n) >= st.offsets.size())
        return false;
    const int64_t offset = st.offsets[static_cast<size_t>(n)];
    if (offset < 0)
        return false;
    // Read a little, then twice as much, until "endobj" is within.
    for (size_t size = kFirstRead;; size *= 2) {
        std::string scratch;
        const std::string_view block =
            pdfw_text_level_view(st, st.header_offset + offset, size, scratch);
        if (!header_fits(st, n, block, body))
            return false;
        const PdfwTextCursor cur{block, 0};
        if (pdfw_raw_copy_object(cur, text) == 1)
            return true;
        if (block.size() < size || size >= kMaxObjectText)
            return false;
    }
}

}  // namespace

bool pdfw_text_level_header_fits(PdfwTextLevelState& st, int32_t n, std::string_view head)
{
    size_t body = 0;
    return header_fits(st, n, head, body);
}

std::optional<std::string> pdfw_text_level_fetch_object(PdfwDoc* doc, int32_t n)
{
    std::string text;
    size_t body = 0;
    if (!fetch_file_object(pdfw_text_level_state(doc), n, text, body))
        return std::nullopt;
    return text;
}

bool pdfw_text_level_fetch(PdfwDoc* doc, int32_t n, std::string& out)
{
    // The file's text is read into the room `out` has; what the update
    // wrote again comes from the append unit.
    size_t body = 0;
    if (n > 0 && n <= doc->object_base && !pdfw_append_rewritten(doc, n))
        return fetch_file_object(pdfw_text_level_state(doc), n, out, body);
    std::optional<std::string> text = pdfw_append_object_text(doc, n);
    if (!text)
        return false;
    out = std::move(*text);
    return true;
}

bool pdfw_text_level_fetch_dict(PdfwDoc* doc, int32_t n, std::string& out, size_t& dict)
{
    size_t body = 0;
    if (n > 0 && n <= doc->object_base && !pdfw_append_rewritten(doc, n)) {
        if (!fetch_file_object(pdfw_text_level_state(doc), n, out, body))
            return false;
        // The header checked is the one pdfw_dict_locate would pass over:
        // the dictionary follows it at once or not at all.
        PdfwLexer lx(out, body);
        const PdfwToken open = lx.next();
        if (open.kind != PdfwTokenKind::dict_open)
            return false;
        dict = open.begin;
        return true;
    }
    return pdfw_text_level_fetch(doc, n, out) && pdfw_dict_locate(out, 0, dict) == 1;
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
        // Readers take any other character for a zero digit.
        const int v = std::max(hex_value(c), 0);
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

std::optional<std::string> pdfw_text_level_info_entries(std::string_view text, size_t dict,
                                                        bool untyped)
{
    static constexpr std::string_view kInfoKeys[] = {
        "Title", "Author", "Subject", "Keywords", "Creator", "Producer", "CreationDate", "ModDate"};
    PdfwLexer lx(text, dict);
    if (lx.next().kind != PdfwTokenKind::dict_open)
        return std::nullopt;
    std::string kept;
    for (;;) {
        const PdfwToken key = lx.next();
        if (key.kind == PdfwTokenKind::dict_close)
            return kept;
        const PdfwToken first = lx.next();
        PdfwLexValue value;
        if (key.kind != PdfwTokenKind::name || !pdfw_lex_skip_value(lx, first, value) ||
            value.depth > kPdfwDeepestValue)
            return std::nullopt;
        const std::string name = pdfw_lex_name_bytes(lx.str(key));
        if (std::find(std::begin(kInfoKeys), std::end(kInfoKeys), name) != std::end(kInfoKeys) ||
            (untyped && pdfw_append_info_foreign_key(name)))
            continue;
        if (!kept.empty())
            kept += ' ';
        kept.append(text.substr(key.begin, value.end - key.begin));
    }
}

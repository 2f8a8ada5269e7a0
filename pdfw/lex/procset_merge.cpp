// Depth-aware lookup in a resource dictionary text and the /ProcSet merge.
#include "pdfw/lex/scan.h"

#include <limits>
#include <vector>

namespace {

enum class Tok {
    end,
    error,
    dict_open,
    dict_close,
    array_open,
    array_close,
    name,
    string,
    regular
};

struct Token {
    Tok kind = Tok::end;
    std::size_t begin = 0;
    std::size_t end = 0;
};

bool is_white(unsigned char c) { return pdfw_char_is(c, PDFW_CHAR_WHITE); }

bool is_delim(unsigned char c) { return pdfw_char_is(c, PDFW_CHAR_DELIMITER); }

// PDF tokens of a text: names, strings (literal and hexadecimal), brackets
// and other regular tokens; blanks and comments are passed over.
class Lexer {
public:
    Lexer(std::string_view text, std::size_t pos) : text_(text), pos_(pos) { }

    std::size_t pos() const { return pos_; }
    void set_pos(std::size_t pos) { pos_ = pos; }
    std::string_view str(const Token& t) const { return text_.substr(t.begin, t.end - t.begin); }

    Token next()
    {
        skip_blanks_and_comments();
        if (pos_ >= text_.size())
            return {Tok::end, pos_, pos_};
        std::size_t b = pos_;
        unsigned char c = at(pos_);
        switch (c) {
        case '/':
            ++pos_;
            skip_regular();
            return {Tok::name, b, pos_};
        case '<':
            if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '<') {
                pos_ += 2;
                return {Tok::dict_open, b, pos_};
            }
            return hex_string();
        case '>':
            if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '>') {
                pos_ += 2;
                return {Tok::dict_close, b, pos_};
            }
            return {Tok::error, b, b};
        case '[':
            ++pos_;
            return {Tok::array_open, b, pos_};
        case ']':
            ++pos_;
            return {Tok::array_close, b, pos_};
        case '(':
            return literal_string();
        case ')':
            return {Tok::error, b, b};
        case '{':
        case '}':
            ++pos_;
            return {Tok::regular, b, pos_};
        default:
            skip_regular();
            return {Tok::regular, b, pos_};
        }
    }

private:
    unsigned char at(std::size_t i) const { return static_cast<unsigned char>(text_[i]); }

    void skip_blanks_and_comments()
    {
        while (pos_ < text_.size()) {
            unsigned char c = at(pos_);
            if (is_white(c)) {
                ++pos_;
            } else if (c == '%') {
                while (pos_ < text_.size() && at(pos_) != '\r' && at(pos_) != '\n')
                    ++pos_;
            } else {
                break;
            }
        }
    }

    void skip_regular()
    {
        while (pos_ < text_.size() && !is_white(at(pos_)) && !is_delim(at(pos_)))
            ++pos_;
    }

    Token hex_string()
    {
        std::size_t b = pos_;
        std::size_t gt = text_.find('>', pos_ + 1);
        if (gt == std::string_view::npos)
            return {Tok::error, b, b};
        pos_ = gt + 1;
        return {Tok::string, b, pos_};
    }

    Token literal_string()
    {
        std::size_t b = pos_;
        std::size_t depth = 0;
        for (std::size_t i = pos_; i < text_.size(); ++i) {
            unsigned char c = at(i);
            if (c == '\\') {
                ++i;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                pos_ = i + 1;
                return {Tok::string, b, pos_};
            }
        }
        return {Tok::error, b, b};
    }

    std::string_view text_;
    std::size_t pos_;
};

bool is_uint(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

std::int64_t to_int(std::string_view s)
{
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    std::int64_t v = 0;
    for (char c : s) {
        int d = c - '0';
        if (v > (max - d) / 10)
            return max;
        v = v * 10 + d;
    }
    return v;
}

int hex_value(char c) { return pdfw_hex_value(static_cast<unsigned char>(c)); }

// A name's bytes without its "/", with "#xx" escapes decoded.
std::string decode_name(std::string_view name)
{
    if (!name.empty() && name[0] == '/')
        name.remove_prefix(1);
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '#' && i + 2 < name.size() && hex_value(name[i + 1]) >= 0 &&
            hex_value(name[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(name[i + 1]) * 16 + hex_value(name[i + 2]));
            i += 2;
        } else {
            out += name[i];
        }
    }
    return out;
}

struct Value {
    int kind = PDFW_VALUE_OTHER;
    std::size_t end = 0;
    std::int64_t ref_number = 0;
    std::int64_t ref_generation = 0;
};

// Passes over one value whose first token is `t`. Nesting is followed with
// an explicit stack, so deep input cannot exhaust the call stack. False when
// the value is missing, unterminated or its brackets do not pair.
bool skip_value(Lexer& lx, const Token& t, Value& v)
{
    v = Value{};
    switch (t.kind) {
    case Tok::dict_open:
    case Tok::array_open: {
        std::vector<Tok> closers{t.kind == Tok::dict_open ? Tok::dict_close : Tok::array_close};
        while (!closers.empty()) {
            Token u = lx.next();
            if (u.kind == Tok::end || u.kind == Tok::error)
                return false;
            if (u.kind == Tok::dict_open)
                closers.push_back(Tok::dict_close);
            else if (u.kind == Tok::array_open)
                closers.push_back(Tok::array_close);
            else if (u.kind == Tok::dict_close || u.kind == Tok::array_close) {
                if (u.kind != closers.back())
                    return false;
                closers.pop_back();
            }
            v.end = u.end;
        }
        v.kind = t.kind == Tok::dict_open ? PDFW_VALUE_DICT : PDFW_VALUE_ARRAY;
        return true;
    }
    case Tok::name:
        v.kind = PDFW_VALUE_NAME;
        v.end = t.end;
        return true;
    case Tok::string:
        v.end = t.end;
        return true;
    case Tok::regular: {
        v.end = t.end;
        if (is_uint(lx.str(t))) {
            std::size_t save = lx.pos();
            Token gen = lx.next();
            if (gen.kind == Tok::regular && is_uint(lx.str(gen))) {
                Token r = lx.next();
                if (r.kind == Tok::regular && lx.str(r) == "R") {
                    v.kind = PDFW_VALUE_REF;
                    v.end = r.end;
                    v.ref_number = to_int(lx.str(t));
                    v.ref_generation = to_int(lx.str(gen));
                    return true;
                }
            }
            lx.set_pos(save);
        }
        return true;
    }
    default:
        return false;
    }
}

// The names at depth 1 of the array whose "[" stands at `pos`, and the
// position of its "]". False when it is not a well-formed array.
bool array_names(std::string_view text, std::size_t pos, std::vector<std::string>& names,
                 std::size_t& close)
{
    Lexer lx(text, pos);
    if (lx.next().kind != Tok::array_open)
        return false;
    for (;;) {
        Token t = lx.next();
        if (t.kind == Tok::array_close) {
            close = t.begin;
            return true;
        }
        if (t.kind == Tok::name) {
            names.push_back(decode_name(lx.str(t)));
            continue;
        }
        Value v;
        if (!skip_value(lx, t, v))
            return false;
    }
}

struct ProcSetName {
    unsigned flag;
    std::string_view name;
};

constexpr ProcSetName kProcSets[] = {
    {PDFW_PROCSET_IMAGEB, "/ImageB"},
    {PDFW_PROCSET_IMAGEC, "/ImageC"},
    {PDFW_PROCSET_IMAGEI, "/ImageI"},
    {PDFW_PROCSET_TEXT, "/Text"},
};

// The names of the set flags that are not among `present`, back to back.
std::string missing_names(unsigned flags, const std::vector<std::string>& present)
{
    std::string out;
    for (const ProcSetName& p : kProcSets) {
        if (!(flags & p.flag))
            continue;
        bool found = false;
        for (const std::string& name : present)
            found = found || name == p.name.substr(1);
        if (!found)
            out += p.name;
    }
    return out;
}

}  // namespace

int pdfw_dict_locate(std::string_view text, std::size_t from, std::size_t& pos)
{
    if (from > text.size())
        return 0;
    Lexer lx(text, from);
    Token t = lx.next();
    if (t.kind == Tok::name) {
        t = lx.next();
    } else if (t.kind == Tok::regular && is_uint(lx.str(t))) {
        Token gen = lx.next();
        Token obj = lx.next();
        if (gen.kind != Tok::regular || !is_uint(lx.str(gen)) || obj.kind != Tok::regular ||
            lx.str(obj) != "obj")
            return 0;
        t = lx.next();
    }
    if (t.kind != Tok::dict_open)
        return 0;
    pos = t.begin;
    return 1;
}

int pdfw_dict_lookup(std::string_view text, std::size_t dict_pos, std::string_view key,
                     PdfwDictEntry& entry)
{
    entry = PdfwDictEntry{};
    Lexer lx(text, dict_pos);
    Token open = lx.next();
    if (open.kind != Tok::dict_open)
        return -1;
    entry.dict_begin = open.begin;
    const std::string want = decode_name(key);
    bool found = false;
    for (;;) {
        Token k = lx.next();
        if (k.kind == Tok::dict_close) {
            entry.dict_end = k.begin;
            return found ? 1 : 0;
        }
        if (k.kind != Tok::name)
            return -1;
        Token first = lx.next();
        Value v;
        if (!skip_value(lx, first, v))
            return -1;
        if (!found && decode_name(lx.str(k)) == want) {
            found = true;
            entry.key_begin = k.begin;
            entry.value_begin = first.begin;
            entry.value_end = v.end;
            entry.kind = v.kind;
            entry.ref_number = v.ref_number;
            entry.ref_generation = v.ref_generation;
        }
    }
}

int pdfw_value_locate(std::string_view text, std::size_t from, PdfwDictEntry& entry)
{
    entry = PdfwDictEntry{};
    if (from > text.size())
        return 0;
    Lexer lx(text, from);
    Token t = lx.next();
    if (t.kind == Tok::regular && is_uint(lx.str(t))) {
        std::size_t after = lx.pos();
        Token gen = lx.next();
        Token obj = lx.next();
        if (gen.kind == Tok::regular && is_uint(lx.str(gen)) && obj.kind == Tok::regular &&
            lx.str(obj) == "obj")
            t = lx.next();
        else
            lx.set_pos(after);
    }
    Value v;
    if (!skip_value(lx, t, v))
        return 0;
    entry.value_begin = t.begin;
    entry.value_end = v.end;
    entry.kind = v.kind;
    entry.ref_number = v.ref_number;
    entry.ref_generation = v.ref_generation;
    return 1;
}

int pdfw_procset_merge_array(unsigned procset_flags, std::string& text)
{
    Lexer lx(text, 0);
    Token t = lx.next();
    if (t.kind == Tok::regular && is_uint(lx.str(t))) {
        Token gen = lx.next();
        Token obj = lx.next();
        if (gen.kind != Tok::regular || !is_uint(lx.str(gen)) || obj.kind != Tok::regular ||
            lx.str(obj) != "obj")
            return -1;
        t = lx.next();
    }
    if (t.kind != Tok::array_open)
        return -1;
    std::vector<std::string> names;
    std::size_t close = 0;
    if (!array_names(text, t.begin, names, close))
        return -1;
    std::string missing = missing_names(procset_flags, names);
    if (missing.empty())
        return 0;
    text.insert(close, missing);
    return 1;
}

int pdfw_procset_merge_resources(const PdfwScanHooks* hooks, unsigned procset_flags,
                                 std::string& text, std::size_t from)
{
    std::size_t dict_pos = 0;
    if (!pdfw_dict_locate(text, from, dict_pos))
        return -1;
    PdfwDictEntry e;
    int found = pdfw_dict_lookup(text, dict_pos, "/ProcSet", e);
    if (found < 0)
        return -1;
    if (found == 0) {
        std::string entry = "/ProcSet[/PDF " + missing_names(procset_flags, {}) + "] ";
        text.insert(e.dict_begin + 2, entry);
        return 1;
    }
    switch (e.kind) {
    case PDFW_VALUE_ARRAY: {
        std::vector<std::string> names;
        std::size_t close = 0;
        if (!array_names(text, e.value_begin, names, close))
            return -1;
        text.insert(close, missing_names(procset_flags, names));
        return 1;
    }
    case PDFW_VALUE_NAME: {
        std::string name = text.substr(e.value_begin, e.value_end - e.value_begin);
        std::string value = "[" + name + missing_names(procset_flags, {decode_name(name)}) + " ] ";
        text.replace(e.value_begin, e.value_end - e.value_begin, value);
        return 1;
    }
    case PDFW_VALUE_REF: {
        std::string object;
        if (!pdfw_raw_fetch_object(hooks, e.ref_number, object))
            return -1;
        int merged = pdfw_procset_merge_array(procset_flags, object);
        if (merged < 0)
            return -1;
        if (merged == 0)
            return 1;
        if (!hooks->rewrite_object)
            return -1;
        object += ' ';
        return hooks->rewrite_object(hooks->user, e.ref_number, object) == 1 ? 1 : -1;
    }
    default:
        return -3;
    }
}

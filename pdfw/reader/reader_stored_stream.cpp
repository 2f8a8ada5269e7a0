/*
 * Scans the head of a stream object without building any objects. HeadParser walks a string_view
 * with one cursor and checks "num gen obj". It then reads the stream dictionary entry by entry,
 * keeping only /Length, /Filter and /DecodeParms and passing over every other value's bytes.
 * Values are sorted into the small Value record, just enough to tell a direct length from a
 * reference and a lone FlateDecode from other filters. Unlike the object reader, blanks here
 * include "%" comments up to the end of the line. Each free function builds a fresh parser per
 * call.
 */
#include "pdfw/reader/reader_stored_stream.h"

#include "pdfw/lex/char_class.h"

#include <cctype>
#include <limits>
#include <string_view>

namespace pdfw {
namespace {

constexpr int kMaxDepth = 32;

constexpr bool isBlank(std::uint8_t c) { return pdfw_char_is(c, PDFW_CHAR_WHITE); }

constexpr bool isRegular(std::uint8_t c)
{
    return !pdfw_char_is(c, static_cast<PdfwCharClass>(PDFW_CHAR_WHITE | PDFW_CHAR_DELIMITER));
}

// What a value of the stream dictionary is, as far as the head needs it.
struct Value {
    // NameArray is an array holding only names and nulls; any other item turns the array into
    // Other.
    enum Kind { Integer, Reference, Name, Null, NameArray, Other } kind = Other;
    std::int64_t number = 0;  // Integer; Reference: object number
    int generation = 0;       // Reference
    std::string_view name;    // Name, or the only name of a NameArray
    int names = 0;            // NameArray: names in it (nulls not counted)
};

class HeadParser {
public:
    explicit HeadParser(std::span<const std::uint8_t> bytes)
        : text_(reinterpret_cast<const char*>(bytes.data()), bytes.size())
    { }

    // "num gen obj" and the blanks after it.
    bool objectStart(int num, int gen)
    {
        // readUnsigned accepts any non-regular byte after the digits, but blankFollows narrows
        // that to a blank or "%", so a head like "12(" is refused.
        skipBlanks();
        std::int64_t n = 0;
        std::int64_t g = 0;
        if (!readUnsigned(n) || !blankFollows())
            return false;
        skipBlanks();
        if (!readUnsigned(g) || !blankFollows() || n != num || g != gen)
            return false;
        skipBlanks();
        if (!keyword("obj"))
            return false;
        skipBlanks();
        return true;
    }

    // Only a bare digit run is taken. A sign or "." makes readUnsigned fail, and a reference fails
    // at the "endobj" check.
    std::optional<std::int64_t> parseInteger(int num, int gen)
    {
        std::int64_t value = 0;
        if (!objectStart(num, gen) || !readUnsigned(value))
            return std::nullopt;
        skipBlanks();
        if (!keyword("endobj"))
            return std::nullopt;
        return value;
    }

    std::optional<StoredStreamHead> parse(int num, int gen)
    {
        if (!objectStart(num, gen))
            return std::nullopt;
        // A head whose value is not a dictionary is refused.
        if (!text_.substr(pos_).starts_with("<<"))
            return std::nullopt;
        pos_ += 2;
        StoredStreamHead head;
        // filter starts as Null, so a dictionary without /Filter reads as unfiltered. hasParms and
        // parmsNull record whether decode parameters exist and whether they are effectively empty.
        bool hasParms = false;
        bool parmsNull = true;
        Value filter;
        filter.kind = Value::Null;
        bool sawLength = false;
        // For /Filter and /DecodeParms the last occurrence wins. Values of keys not named below
        // are still parsed, so that the cursor reaches the next key.
        for (;;) {
            skipBlanks();
            if (text_.substr(pos_).starts_with(">>")) {
                pos_ += 2;
                break;
            }
            std::string_view key;
            if (!readName(key))
                return std::nullopt;
            Value v;
            if (!readValue(v, 0))
                return std::nullopt;
            if (key == "Length") {
                // A reference fills lengthNum and lengthGen and leaves length as it was. A sign,
                // real, name or anything else makes the head absent.
                if (v.kind == Value::Integer && v.number >= 0) {
                    head.length = v.number;
                } else if (v.kind == Value::Reference) {
                    head.lengthNum = static_cast<int>(v.number);
                    head.lengthGen = v.generation;
                } else {
                    return std::nullopt;
                }
                sawLength = true;
            } else if (key == "Filter") {
                filter = v;
            } else if (key == "DecodeParms") {
                hasParms = true;
                // Parameters count as empty when null or an array of nulls only: for example,
                // [null] and [] both have names == 0.
                parmsNull = v.kind == Value::Null || (v.kind == Value::NameArray && v.names == 0);
            } else if (key == "F" || key == "FFilter" || key == "FDecodeParms") {
                return std::nullopt;
            }
        }
        if (!sawLength)
            return std::nullopt;
        skipBlanks();
        if (!keyword("stream"))
            return std::nullopt;
        // Only CR LF or LF may follow "stream"; a lone CR is refused. dataStart therefore lies
        // just past a complete end of line.
        if (text_.substr(pos_).starts_with("\r\n"))
            pos_ += 2;
        else if (text_.substr(pos_).starts_with("\n"))
            pos_ += 1;
        else
            return std::nullopt;
        head.dataStart = pos_;
        // [null /FlateDecode] counts as Flate because nulls are not counted, while [/FlateDecode
        // /FlateDecode] has names == 2 and is Other.
        const bool flate = (filter.kind == Value::Name ||
                            (filter.kind == Value::NameArray && filter.names == 1)) &&
            (filter.name == "FlateDecode" || filter.name == "Fl");
        // Flate also needs no real decode parameters; any parameters make it Other.
        if (filter.kind == Value::Null || (filter.kind == Value::NameArray && filter.names == 0))
            head.filter = StoredFilter::None;
        else if (flate && (!hasParms || parmsNull))
            head.filter = StoredFilter::Flate;
        else
            head.filter = StoredFilter::Other;
        return head;
    }

private:
    bool atEnd() const { return pos_ >= text_.size(); }
    std::uint8_t at() const { return static_cast<std::uint8_t>(text_[pos_]); }

    // A comment runs to the next CR or LF, which the loop then passes as a blank.
    void skipBlanks()
    {
        while (!atEnd()) {
            if (isBlank(at())) {
                ++pos_;
            } else if (at() == '%') {
                while (!atEnd() && at() != '\r' && at() != '\n')
                    ++pos_;
            } else {
                break;
            }
        }
    }

    bool blankFollows() const { return !atEnd() && (isBlank(at()) || at() == '%'); }

    // A keyword standing alone (followed by a non-regular byte).
    bool keyword(std::string_view word)
    {
        // The byte after the word must lie inside the bytes, so a keyword ending exactly at the
        // end of the bytes is refused.
        if (!text_.substr(pos_).starts_with(word) || pos_ + word.size() >= text_.size())
            return false;
        if (isRegular(static_cast<std::uint8_t>(text_[pos_ + word.size()])))
            return false;
        pos_ += word.size();
        return true;
    }

    bool readUnsigned(std::int64_t& value)
    {
        const std::size_t start = pos_;
        value = 0;
        while (!atEnd() && at() >= '0' && at() <= '9') {
            // Before each digit the value must be at most (2147483647 - 9) / 10 = 214748363, so
            // value * 10 + 9 stays within int32. "2147483639" is taken, while "2147483640" fails
            // at its last digit.
            if (value > (std::numeric_limits<std::int32_t>::max() - 9) / 10)
                return false;
            value = value * 10 + (at() - '0');
            ++pos_;
        }
        // Fails without digits, and when the digits run into the end of the bytes or into a
        // regular byte such as "." or a letter.
        return pos_ > start && !atEnd() && !isRegular(at());
    }

    // A name without "#" escapes (a name with them is left to the library).
    bool readName(std::string_view& name)
    {
        // Unlike the object reader, there is no length bound and an empty name is accepted. name
        // is a view into the bytes given.
        if (atEnd() || at() != '/')
            return false;
        const std::size_t start = ++pos_;
        while (!atEnd() && isRegular(at())) {
            if (at() == '#')
                return false;
            ++pos_;
        }
        if (atEnd())
            return false;
        name = text_.substr(start, pos_ - start);
        return true;
    }

    // Called at the opening "(", which raises depth to 1. A backslash skips the byte after it, so
    // escaped parentheses do not count. "(a(b)c)" goes through depths 1, 2, 1, 0 and stops after
    // the last ")".
    bool skipLiteralString()
    {
        int depth = 0;
        while (!atEnd()) {
            const std::uint8_t c = at();
            ++pos_;
            if (c == '\\') {
                if (atEnd())
                    return false;
                ++pos_;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                return true;
            }
        }
        return false;
    }

    // Skips "<", then allows only hex digits and blanks until ">"; a stray byte or a missing ">"
    // fails.
    bool skipHexString()
    {
        ++pos_;
        while (!atEnd() && at() != '>') {
            if (!isBlank(at()) && !std::isxdigit(at()))
                return false;
            ++pos_;
        }
        if (atEnd())
            return false;
        ++pos_;
        return true;
    }

    // An integer, or a reference "n g R" when one follows.
    bool readNumberOrReference(Value& v)
    {
        // The whole regular token is taken first, and a token touching the end of the bytes fails.
        // "-3", "1.5" and "true" all succeed as Other.
        const std::size_t start = pos_;
        while (!atEnd() && isRegular(at()))
            ++pos_;
        if (atEnd())
            return false;
        const std::string_view token = text_.substr(start, pos_ - start);
        if (token == "null") {
            v.kind = Value::Null;
            return true;
        }
        std::int64_t n = 0;
        bool digits = !token.empty();
        for (const char c : token) {
            // A digit run long enough to overflow int64 becomes Other rather than Integer.
            if (c < '0' || c > '9' || n > (std::numeric_limits<std::int64_t>::max() - 9) / 10) {
                digits = false;
                break;
            }
            n = n * 10 + (c - '0');
        }
        v.kind = Value::Other;
        if (!digits)
            return true;  // another number or keyword
        v.kind = Value::Integer;
        v.number = n;
        // "n g R"?
        const std::size_t save = pos_;
        skipBlanks();
        std::int64_t g = 0;
        // Only an object number within int32 can form a reference, matching the int cast into
        // lengthNum.
        if (n <= std::numeric_limits<std::int32_t>::max() && readUnsigned(g)) {
            skipBlanks();
            if (keyword("R")) {
                v.kind = Value::Reference;
                v.generation = static_cast<int>(g);
                return true;
            }
        }
        pos_ = save;
        return true;
    }

    bool readValue(Value& v, int depth)
    {
        if (depth > kMaxDepth)
            return false;
        skipBlanks();
        if (atEnd())
            return false;
        const std::uint8_t c = at();
        if (c == '/') {
            v.kind = Value::Name;
            return readName(v.name);
        }
        if (c == '(') {
            v.kind = Value::Other;
            return skipLiteralString();
        }
        if (c == '<') {
            v.kind = Value::Other;
            // Nested dictionaries are passed over as Other, so a dictionary under /DecodeParms
            // makes the filter Other.
            if (text_.substr(pos_).starts_with("<<"))
                return skipDictionary(depth + 1);
            return skipHexString();
        }
        if (c == '[') {
            ++pos_;
            v.kind = Value::NameArray;
            for (;;) {
                skipBlanks();
                if (atEnd())
                    return false;
                if (at() == ']') {
                    ++pos_;
                    return true;
                }
                Value item;
                if (!readValue(item, depth + 1))
                    return false;
                // v.name keeps the last name seen; when names ends as 1, it is the only one.
                if (item.kind == Value::Name) {
                    ++v.names;
                    v.name = item.name;
                } else if (item.kind != Value::Null) {
                    v.kind = Value::Other;
                }
            }
        }
        if (isRegular(c))
            return readNumberOrReference(v);
        return false;  // ")", ">", "]", "{", "}" out of place
    }

    // Called at "<<" with depth already raised. Its values are read at that depth, so each further
    // level adds one.
    bool skipDictionary(int depth)
    {
        pos_ += 2;
        for (;;) {
            skipBlanks();
            if (atEnd())
                return false;
            if (text_.substr(pos_).starts_with(">>")) {
                pos_ += 2;
                return true;
            }
            std::string_view key;
            Value v;
            if (!readName(key) || !readValue(v, depth))
                return false;
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<StoredStreamHead> parseStoredStreamHead(std::span<const std::uint8_t> bytes, int num,
                                                      int gen) noexcept
{
    // readUnsigned never yields a negative number, so a negative num or gen could never match; it
    // is refused up front.
    if (num < 0 || gen < 0)
        return std::nullopt;
    return HeadParser(bytes).parse(num, gen);
}

std::optional<std::int64_t> parseStoredInteger(std::span<const std::uint8_t> bytes, int num,
                                               int gen) noexcept
{
    if (num < 0 || gen < 0)
        return std::nullopt;
    return HeadParser(bytes).parseInteger(num, gen);
}

bool storedStreamEndsHere(std::span<const std::uint8_t> bytes) noexcept
{
    // At most one end of line is stripped: "\r\nendstream" and "\rendstream" match, but
    // "\n\nendstream" does not.
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.starts_with("\r\n"))
        text.remove_prefix(2);
    else if (text.starts_with("\r") || text.starts_with("\n"))
        text.remove_prefix(1);
    return text.starts_with("endstream");
}

}  // namespace pdfw

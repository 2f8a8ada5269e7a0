/*
 * Parses one stored object straight from its bytes and builds the reading library's Object, Dict
 * and Array values from them. parseStoredObject runs one ObjectParser, whose single cursor pos_
 * moves forward through parse. parse checks the "num gen obj" head and the "endobj" tail around
 * readValue. readValue dispatches to readDict, readArray, readName and readNumberOrRef, which call
 * back into readValue one level deeper. Any failure anywhere makes the whole object absent, never
 * partly built. skipBlanks passes only white bytes, so a "%" comment anywhere also gives absence.
 */
#include "pdfw/reader/reader_stored_object.h"

#include "pdfw/lex/char_class.h"

#include <poppler/Array.h>
#include <poppler/Dict.h>

#include <string>
#include <string_view>

namespace pdfw {
namespace {

// Nesting followed; deeper values are left to the library.
constexpr int kMaxDepth = 32;
// Longest name taken (the library keeps names far longer).
constexpr std::size_t kMaxName = 64;
// Most digits of an integer taken: any such number fits an int.
constexpr std::size_t kMaxDigits = 9;

constexpr bool isBlank(std::uint8_t c) { return pdfw_char_is(c, PDFW_CHAR_WHITE); }

constexpr bool isRegular(std::uint8_t c)
{
    // A regular byte is neither white nor a delimiter in the shared table, and tokens are runs of
    // such bytes.
    return !pdfw_char_is(c, static_cast<PdfwCharClass>(PDFW_CHAR_WHITE | PDFW_CHAR_DELIMITER));
}

// Bytes a name is taken with: printable, no escape.
constexpr bool isPlainNameByte(std::uint8_t c) { return c > 32 && c < 127 && c != '#'; }

class ObjectParser {
public:
    ObjectParser(std::span<const std::uint8_t> bytes, XRef* xref)
        : text_(reinterpret_cast<const char*>(bytes.data()), bytes.size()), xref_(xref)
    { }

    // Blanks may come before the object number, but both numbers must match exactly, so bytes that
    // start with another object's head give absence.
    std::optional<Object> parse(int num, int gen)
    {
        int n = 0;
        int g = 0;
        skipBlanks();
        if (!readInt(n) || n != num)
            return std::nullopt;
        skipBlanks();
        if (!readInt(g) || g != gen)
            return std::nullopt;
        skipBlanks();
        if (!keyword("obj"))
            return std::nullopt;
        // readValue skips the blanks after "obj" itself.
        std::optional<Object> value = readValue(0);
        if (!value)
            return std::nullopt;
        skipBlanks();
        // A stream object's "stream" keyword after its dictionary fails here, so stream objects
        // are always absent.
        if (!keyword("endobj"))
            return std::nullopt;
        return value;
    }

private:
    bool atEnd() const { return pos_ >= text_.size(); }
    std::uint8_t at() const { return static_cast<std::uint8_t>(text_[pos_]); }
    bool startsWith(std::string_view s) const { return text_.substr(pos_).starts_with(s); }

    void skipBlanks()
    {
        while (!atEnd() && isBlank(at()))
            ++pos_;
    }

    // A token ends at a byte that is not regular; one cut off by the end of
    // the bytes might go on in the file.
    bool tokenEnds(std::size_t at) const
    {
        return at < text_.size() && !isRegular(static_cast<std::uint8_t>(text_[at]));
    }

    bool keyword(std::string_view word)
    {
        // The byte after the word must exist and end the token, so "objx" is refused, and so is
        // "endobj" ending at the very last byte.
        if (!startsWith(word) || !tokenEnds(pos_ + word.size()))
            return false;
        pos_ += word.size();
        return true;
    }

    // An integer: an optional "-" and up to kMaxDigits digits.
    bool readInt(int& value)
    {
        std::size_t p = pos_;
        const bool negative = p < text_.size() && text_[p] == '-';
        if (negative)
            ++p;
        const std::size_t digits = p;
        // Worked example: "-42 " sets negative, builds v = 42 from 4 and 2, sees the blank end the
        // token, and stores -42.
        int v = 0;
        while (p < text_.size() && text_[p] >= '0' && text_[p] <= '9') {
            // A tenth digit is refused before it is added, so "1234567890" fails and pos_ stays
            // where it was.
            if (p - digits == kMaxDigits)
                return false;
            v = v * 10 + (text_[p] - '0');
            ++p;
        }
        // A lone "-" has no digits and fails here; pos_ changes only on success.
        if (p == digits || !tokenEnds(p))
            return false;
        pos_ = p;
        value = negative ? -v : v;
        return true;
    }

    bool readName(std::string& name)
    {
        // Any regular byte outside the plain range, "#" included, or a 65th byte refuses the whole
        // name, so no unescaping is ever needed.
        if (atEnd() || at() != '/')
            return false;
        std::size_t p = pos_ + 1;
        const std::size_t start = p;
        while (p < text_.size() && isRegular(static_cast<std::uint8_t>(text_[p]))) {
            if (!isPlainNameByte(static_cast<std::uint8_t>(text_[p])) || p - start == kMaxName)
                return false;
            ++p;
        }
        // An empty name ("/" directly followed by a delimiter) and a name running into the end of
        // the bytes are both refused.
        if (p == start || p >= text_.size())
            return false;
        name.assign(text_.substr(start, p - start));
        pos_ = p;
        return true;
    }

    // An integer, or a reference when two integers and "R" follow one
    // another (the library's parser looks two tokens ahead the same way).
    std::optional<Object> readNumberOrRef()
    {
        int number = 0;
        if (!readInt(number))
            return std::nullopt;
        const std::size_t after = pos_;
        skipBlanks();
        int generation = 0;
        // Blanks must separate the tokens, so "12 0 R" becomes a reference. For "1 2 3", pos_ goes
        // back to just after "1" and the integer 1 is returned, leaving 2 and 3 to be read next.
        if (pos_ > after && readInt(generation)) {
            const std::size_t afterGeneration = pos_;
            skipBlanks();
            if (pos_ > afterGeneration && keyword("R")) {
                // The library reads such a reference as no object at all.
                if (number <= 0 || generation < 0)
                    return std::nullopt;
                return Object(Ref{number, generation});
            }
        }
        pos_ = after;
        return Object(number);
    }

    std::optional<Object> readDict(int depth)
    {
        // The caller has seen "<<". A key that is not a plain name, including a dictionary cut off
        // before ">>", makes the whole dictionary absent.
        pos_ += 2;
        Object dict(new Dict(xref_));
        std::string key;
        for (;;) {
            skipBlanks();
            if (startsWith(">>")) {
                pos_ += 2;
                return dict;
            }
            if (!readName(key))
                return std::nullopt;
            std::optional<Object> value = readValue(depth + 1);
            if (!value)
                return std::nullopt;
            dict.dictAdd(key.c_str(), std::move(*value));
        }
    }

    std::optional<Object> readArray(int depth)
    {
        // Skips "[". At the end of the bytes readValue fails, so an unclosed array is absent.
        ++pos_;
        Object array(new Array(xref_));
        for (;;) {
            skipBlanks();
            if (!atEnd() && at() == ']') {
                ++pos_;
                return array;
            }
            std::optional<Object> value = readValue(depth + 1);
            if (!value)
                return std::nullopt;
            array.arrayAdd(std::move(*value));
        }
    }

    std::optional<Object> readValue(int depth)
    {
        // The top-level value has depth 0, so up to 33 nested levels are built; anything deeper is
        // refused.
        if (depth > kMaxDepth)
            return std::nullopt;
        skipBlanks();
        if (atEnd())
            return std::nullopt;
        const std::uint8_t c = at();
        // The "<<" test comes before the single-byte tests. A lone "<" (a hex string) falls
        // through to absence, as do literal strings.
        if (startsWith("<<"))
            return readDict(depth);
        if (c == '[')
            return readArray(depth);
        if (c == '/') {
            std::string name;
            if (!readName(name))
                return std::nullopt;
            return Object(objName, name.c_str());
        }
        // A leading "+" or "." is not matched here, so such numbers end in absence.
        if (c == '-' || (c >= '0' && c <= '9'))
            return readNumberOrRef();
        if (keyword("true"))
            return Object(true);
        if (keyword("false"))
            return Object(false);
        if (keyword("null"))
            return Object(objNull);
        return std::nullopt;
    }

    std::string_view text_;
    XRef* xref_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<Object> parseStoredObject(std::span<const std::uint8_t> bytes, int num, int gen,
                                        XRef* xref) noexcept
{
    try {
        // Any exception while building library objects or strings becomes absence, so the noexcept
        // promise holds.
        return ObjectParser(bytes, xref).parse(num, gen);
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace pdfw

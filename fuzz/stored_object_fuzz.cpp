// Small objects read straight from any bytes: whenever the parser takes
// them, the reading library's own parser must read the same object.
#include "pdfw/reader/reader_stored_object.h"

#include <cstdint>
#include <span>
#include <string>

#include <poppler/Array.h>
#include <poppler/Dict.h>
#include <poppler/Object.h>
#include <poppler/Parser.h>
#include <poppler/Stream.h>

namespace {

// Two objects are equal when they have the same type and value. Arrays and dictionaries recurse
// through the NF accessors, so references are compared as references and never followed.
bool same(const Object& a, const Object& b)
{
    if (a.getType() != b.getType())
        return false;
    switch (a.getType()) {
    case objBool:
        return a.getBool() == b.getBool();
    case objInt:
        return a.getInt() == b.getInt();
    case objName:
        // Names are compared by their characters, not by pointer.
        return std::string(a.getName()) == b.getName();
    case objRef:
        return a.getRef() == b.getRef();
    case objNull:
        return true;
    case objArray:
        if (a.arrayGetLength() != b.arrayGetLength())
            return false;
        for (int i = 0; i < a.arrayGetLength(); ++i)
            if (!same(a.arrayGetNF(i), b.arrayGetNF(i)))
                return false;
        return true;
    case objDict:
        if (a.dictGetLength() != b.dictGetLength())
            return false;
        // Keys are matched by position, so the same entries in a different order count as
        // different.
        for (int i = 0; i < a.dictGetLength(); ++i)
            if (std::string(a.dictGetKey(i)) != b.dictGetKey(i) ||
                !same(a.dictGetValNF(i), b.dictGetValNF(i)))
                return false;
        return true;
    default:
        return false;  // the parser makes no other kind
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The object is read as number 7, generation 0; when nothing is returned, the input was
    // refused and there is nothing to compare.
    const std::optional<Object> ours =
        pdfw::parseStoredObject(std::span<const std::uint8_t>(data, size), 7, 0, nullptr);
    if (!ours)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The parser owns the stream; the bytes outlive both.
    Parser parser(
        nullptr,
        new MemStream(bytes.data(), 0, static_cast<Goffset>(bytes.size()), Object(objNull)), true);
    // The library's parser must read the header as the integer 7, the integer 0 and the command
    // "obj", in that order; any other header traps.
    const Object num = parser.getObj();
    const Object gen = parser.getObj();
    const Object obj = parser.getObj();
    if (!num.isInt() || num.getInt() != 7 || !gen.isInt() || gen.getInt() != 0 || !obj.isCmd("obj"))
        __builtin_trap();
    // The object that follows the header must match ours in type and value throughout.
    if (!same(*ours, parser.getObj()))
        __builtin_trap();
    return 0;
}

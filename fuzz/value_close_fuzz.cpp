// Where stored values close, from any bytes: a value that closes with
// "endobj" after it is one the reading library's parser does not read on to
// the end of the input.
#include "pdfw/lex/lexer.h"
#include "pdfw/lex/value_close.h"

#include <cstdint>
#include <string>
#include <string_view>

#include <poppler/Object.h>
#include <poppler/Parser.h>
#include <poppler/Stream.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const PdfwValueClose ours = pdfw_lex_value_close(bytes);
    if (!ours.closes || ours.end == 0)
        return 0;
    if (ours.end > bytes.size())
        __builtin_trap();
    PdfwLexer lexer(bytes, ours.end);
    const PdfwToken after = lexer.next();
    if (after.kind != PdfwTokenKind::regular || lexer.str(after) != "endobj")
        return 0;
    // The parser owns the stream; the bytes outlive both.
    Parser parser(
        nullptr,
        new MemStream(bytes.data(), 0, static_cast<Goffset>(bytes.size()), Object(objNull)), true);
    const Object num = parser.getObj();
    const Object gen = parser.getObj();
    const Object obj = parser.getObj();
    if (!num.isInt() || !gen.isInt() || !obj.isCmd("obj"))
        return 0;
    parser.getObj();
    if (parser.getObj().isEOF())
        __builtin_trap();
    return 0;
}

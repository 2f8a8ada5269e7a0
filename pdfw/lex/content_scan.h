// Page content read as readers read it, fed piece by piece as its streams
// are decoded: the balance of its "q" and "Q" operators, and whether
// readers stop drawing it part-way, which loses whatever the page draws
// after it (the streams an overlay adds).
//
// Readers stop at an operator of fixed operand count given fewer operands
// than it takes; more operands, operands of the wrong kind, unknown
// operators and the operators of varying count (sc, scn, SC, SCN) are passed
// over. They also read the rest of the page into a string, an array, a
// dictionary or an inline image's dictionary that the content leaves open,
// and lose their way in an inline image whose dictionary has a stray byte
// where a value stands, and after an "ID" outside an image's dictionary.
// Tokens end where a stream ends; strings, comments, arrays and
// dictionaries go on into the next stream. Content that ends inside a
// comment is no stop here: the overlays begin what follows it with a line
// end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Save and restore operators of page content that do not pair up: "Q" with
// no "q" open before it, and "q" still open at the end.
struct PdfwContentBalance {
    int64_t stray_restores = 0;
    int64_t open_saves = 0;
};

// Why readers stop drawing page content part-way.
enum class PdfwContentStop : uint8_t {
    none,
    too_few_operands,  // an operator given fewer operands than it takes
    open_string,       // the content ends inside a string
    open_array,        // ... inside an array
    open_dictionary,   // ... inside a dictionary
    open_image,        // ... inside an inline image's dictionary
    damaged_image,     // an inline image's dictionary with a stray byte for a value, or
                       // its "ID" outside one
    too_deep,          // arrays and dictionaries nested deeper than the scan follows
};

// What the scan of a page's content found.
struct PdfwContentScan {
    PdfwContentBalance balance;
    PdfwContentStop stop = PdfwContentStop::none;
};

// The stop as words for an error message ("" for none).
const char* pdfw_content_stop_text(PdfwContentStop stop);

// Most "q" or "Q" operators an overlay adds to mend one page's balance.
inline constexpr int64_t kPdfwMaxBalanceFix = 4096;

// Deepest nesting of arrays and dictionaries the scan follows.
inline constexpr int kPdfwContentMaxNesting = 256;

// Reads content fed in pieces of any size; a scanner may be copied to try
// a piece and go back.
class PdfwContentScanner {
public:
    void feed(std::string_view bytes);
    // The end of one content stream: it ends the token and the inline image
    // data it stands in.
    void end_stream();
    // The scan after everything fed so far, as the end of the content.
    PdfwContentScan finish();

private:
    // Where the bytes stand: between tokens, or inside one.
    enum class Lex : uint8_t {
        between,
        comment,
        literal,
        hex,
        less,     // after "<": "<<" or a hexadecimal string
        greater,  // after ">": ">>" or a stray byte
        name,
        number,
        keyword,
        image_data,
    };
    // What a token is to the values around it.
    enum class Token : uint8_t {
        value,  // number, string, or true, false, null
        name,
        error,  // a stray ")", ">", "{" or "}"
        keyword,
        array_open,
        array_close,
        dict_open,
        dict_close,
    };
    // An open array, a dictionary where a key or its value stands next, or
    // the dictionary of an inline image (between "BI" and "ID").
    enum class Level : uint8_t { array, dict_key, dict_value, image_key, image_value };

    bool step(unsigned char c);
    void step_between(unsigned char c);
    bool step_name(unsigned char c);
    bool step_image_data(unsigned char c);
    void end_token(Token t);
    void token(Token t);
    void top_level(Token t);
    void open_nested(Token t);
    void close_level();
    void run_operator();
    // The keyword read, as its code.
    uint64_t keyword() const;
    void add_to_keyword(unsigned char c);

    Lex lex_ = Lex::between;
    PdfwContentStop stop_ = PdfwContentStop::none;
    bool escape_ = false;       // in a literal string, after "\"
    bool fraction_ = false;     // in a number, past its "."
    uint8_t name_escape_ = 0;   // in a name: 1 after "#", 2 after "#" and a hex digit
    uint8_t image_match_ = 0;   // in inline image data: blank, "E", "I" of its end seen
    uint8_t operands_ = 0;      // operands before the next operator (saturating)
    int word_length_ = 0;       // bytes of the keyword read
    uint64_t word_code_ = 0;    // its first five bytes, from the second byte of the code on
    int64_t string_depth_ = 0;  // parentheses open in a literal string
    int depth_ = 0;             // levels open
    std::array<Level, kPdfwContentMaxNesting> levels_{};
    int64_t saves_ = 0;  // "q" open
    int64_t stray_restores_ = 0;
};

// Page content read as readers read it, fed piece by piece as its streams
// are decoded: the balance of its "q" and "Q" operators and of its marked
// content ("BMC" and "BDC" against "EMC"), and whether readers stop drawing
// it part-way, which loses whatever the page draws after it (the streams an
// overlay adds).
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
//
// Marked content is counted as Poppler keeps it: a "BMC" whose operand is a
// name, or a "BDC" given a name and a name or dictionary, opens a sequence;
// an "EMC" closes the last one open and is passed over when none is. The
// sequences and the "q" levels are two stacks: "Q" does not close marked
// content, "EMC" restores no state.
//
// Inline image data is read as Poppler reads it (Gfx::doImage and the
// filters of its Stream.cc): the byte after "ID" is passed over, then the
// bytes the image's dictionary calls for (its width, height, bits and colour
// space give their count) are taken through its first filter, then
// everything through the first "EI", blank or not around it. ASCIIHex data
// also ends at ">", ASCII85 data at "~", RunLength data at its end mark,
// Flate data at the end of its deflate data (read as if it came byte by
// byte; one under a predictor or another filter is read to that end, and
// no further than kPdfwContentMaxImageInflate bytes decoded). An image
// whose dictionary Poppler rejects takes no data before the search for
// "EI", nor one with a filter Poppler does not know. Where the data cannot
// be followed that way (the image's colour space is a name of the page's
// resources, its first filter LZW, CCITT fax, DCT, JBIG2 or JPX) it ends at
// a blank, "EI" and a blank or a delimiter. The data always ends with its
// stream.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// A run of what content leaves open, of one kind: "q" levels, or marked-
// content sequences.
struct PdfwOpenRun {
    bool marked = false;
    int64_t count = 0;
};

// Save and restore operators of page content that do not pair up ("Q" with
// no "q" open before it, and "q" still open at the end), and marked-content
// sequences still open at the end.
struct PdfwContentBalance {
    int64_t stray_restores = 0;
    int64_t open_saves = 0;
    int64_t open_marked = 0;
    // What is left open in the order it was opened, outermost first, as
    // runs of one kind; empty when nothing is or when the order was lost
    // (more runs than the scan keeps at some point with both kinds open).
    std::vector<PdfwOpenRun> open_order;
};

// Whether the overlays can close what `balance` leaves open and pair its
// stray "Q": no more than kPdfwMaxBalanceFix of each, and an order known
// whenever both kinds are left open.
bool pdfw_content_balance_mendable(const PdfwContentBalance& balance);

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
    large_image,       // an inline image's Flate data decodes to more than the scan follows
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

// Runs of open "q" levels and marked-content sequences whose order the scan
// keeps (each fix of the most the overlays mend, one kind after the other).
inline constexpr size_t kPdfwContentMaxOpenRuns = 2 * kPdfwMaxBalanceFix;

// Most bytes the Flate data of one inline image is decoded to.
inline constexpr int64_t kPdfwContentMaxImageInflate = int64_t{1} << 30;

// Decoded Flate data of an inline image, passed over: the state of a raw
// inflate, copied with the scanner.
class PdfwImageInflate {
public:
    PdfwImageInflate();
    ~PdfwImageInflate();
    PdfwImageInflate(const PdfwImageInflate& other);
    PdfwImageInflate& operator=(const PdfwImageInflate& other);
    PdfwImageInflate(PdfwImageInflate&& other) noexcept;
    PdfwImageInflate& operator=(PdfwImageInflate&& other) noexcept;
    // Starts over on new data.
    void start();
    void stop();
    // Takes `bytes` until the deflate data ends, it is damaged, or `limit`
    // bytes have come out; how many bytes it took, and whether it ended.
    size_t take(const unsigned char* bytes, size_t size, int64_t& limit, bool& ended);
    int64_t decoded() const { return decoded_; }

private:
    struct State;
    std::unique_ptr<State> state_;
    int64_t decoded_ = 0;
};

// The colour spaces a page's resources name, asked for an inline image
// whose colour space is a name: `components(context, name)` gives its
// components, kPdfwSpaceRejected or kPdfwSpaceUnknown (pdfw/lex/color_space.h).
// The context outlives the scanner and its copies.
struct PdfwColorSpaceNames {
    int (*components)(void* context, std::string_view name) = nullptr;
    void* context = nullptr;
};

// Reads content fed in pieces of any size; a scanner may be copied to try
// a piece and go back.
class PdfwContentScanner {
public:
    // Where the names of colour spaces are looked up; without it an image
    // whose colour space is a name other than a device space's is guessed.
    void set_color_spaces(const PdfwColorSpaceNames& names) { color_spaces_ = names; }
    void feed(std::string_view bytes);
    // The end of one content stream: it ends the token and the inline image
    // data it stands in (but for an "ID" that ends it: the byte passed over
    // after it, and the data, come from the next stream).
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
    // What an operand is to the marked-content operators.
    enum class Operand : uint8_t { other, name, dict };
    // How inline image data is read: the byte after "ID", the data through
    // the first filter, then up to "EI".
    enum class ImageRead : uint8_t {
        skip,        // the byte after "ID"
        raw,         // a count of bytes
        hex,         // ASCIIHex
        a85,         // ASCII85
        run_length,  // RunLength
        flate,       // Flate
        search,      // up to the first "EI"
        guess,       // up to a blank, "EI" and a blank or a delimiter
    };
    // A value of an inline image's dictionary, as far as the reading of its
    // data depends on it.
    struct ImageValue {
        enum class Kind : uint8_t {
            absent,
            null,
            integer,
            real,
            boolean,
            name,
            array,
            dict,
            other,
            unknown,  // a number too long to be read here
        };
        static constexpr size_t kItems = 8;
        Kind kind = Kind::absent;
        bool truth = false;
        uint8_t name = 0;   // the name's code
        double number = 0;  // an integer or real
        size_t length = 0;  // an array's items
        // An array's first items: a name's code, or kItemNumber, kItemOther.
        std::array<uint8_t, kItems> items{};
    };
    static constexpr size_t kImageKeys = 16;
    static constexpr size_t kTokenBytes = 32;

    bool step(unsigned char c);
    void step_between(unsigned char c);
    bool step_name(unsigned char c);
    size_t image_data(const unsigned char* p, const unsigned char* end);
    bool guess_image_end(unsigned char c);
    void end_token(Token t);
    void token(Token t);
    void top_level(Token t);
    void open_nested(Token t);
    void close_level();
    void operand(Operand kind);
    void run_operator();
    void open_run(bool marked);
    void close_run(bool marked);
    // The keyword read, as its code.
    uint64_t keyword() const;
    void add_to_keyword(unsigned char c);
    void add_to_token(unsigned char c);
    // What the image dictionary's token just read is as a value.
    ImageValue token_value(Token t) const;
    // An image dictionary's key just read: the value after it is looked at when it
    // says how the data is read.
    void image_key_named();
    void image_entry(Token t);
    void image_item(Token t);
    void begin_image_data();
    void end_image_data();
    // The reading of the image's data as its dictionary calls for.
    ImageRead image_plan(int64_t& bytes, bool& counted_flate) const;

    Lex lex_ = Lex::between;
    PdfwContentStop stop_ = PdfwContentStop::none;
    bool escape_ = false;      // in a literal string, after "\"
    bool fraction_ = false;    // in a number, past its "."
    uint8_t name_escape_ = 0;  // in a name: 1 after "#", 2 after "#" and a hex digit
    uint8_t image_match_ = 0;  // guessing inline image data's end: blank, "E", "I" seen
    uint8_t operands_ = 0;     // operands before the next operator (saturating)
    // The kinds of the last two operands readers keep, the last second.
    std::array<Operand, 2> operand_kinds_{};
    int word_length_ = 0;       // bytes of the keyword read
    uint64_t word_code_ = 0;    // its first five bytes, from the second byte of the code on
    int64_t string_depth_ = 0;  // parentheses open in a literal string
    int depth_ = 0;             // levels open
    std::array<Level, kPdfwContentMaxNesting> levels_{};
    int64_t saves_ = 0;  // "q" open
    int64_t stray_restores_ = 0;
    int64_t marked_ = 0;  // marked-content sequences open
    // What is open, in order, while the order is kept.
    std::vector<PdfwOpenRun> runs_;
    bool order_lost_ = false;

    // An inline image's dictionary: the name or number read in it, decoded.
    bool image_dict_ = false;
    std::array<char, kTokenBytes> token_{};
    size_t token_length_ = 0;  // more than kTokenBytes: too long to be kept
    bool token_cut_ = false;   // a name's escaped NUL ended it
    bool number_ = false;      // the value token read is a number
    uint8_t name_digit_ = 0;   // the first hex digit of an escape in a name
    std::array<ImageValue, kImageKeys> image_values_{};
    int image_key_ = -1;  // the key whose value is read; -1 another
    int image_entries_ = 0;
    bool image_twice_ = false;  // a key it looks at given twice
    // The names given for /ColorSpace and /CS (a length past kTokenBytes: too long).
    std::array<std::array<char, kTokenBytes>, 2> space_names_{};
    std::array<size_t, 2> space_name_lengths_{};
    PdfwColorSpaceNames color_spaces_;
    // Its data.
    ImageRead image_read_ = ImageRead::skip;
    ImageRead image_then_ = ImageRead::skip;  // after the byte passed over
    int64_t image_left_ = 0;      // decoded bytes still wanted; -1 up to the data's end mark
    bool image_counted_ = false;  // Flate data decoded only to the bytes wanted
    uint8_t image_step_ = 0;      // within an ASCIIHex pair, ASCII85 group, Flate header
    uint8_t image_first_ = 0;     // the first byte of a Flate header
    int64_t image_run_ = 0;       // RunLength bytes of the run to pass over
    int64_t image_made_ = 0;      // ... and the bytes it makes
    bool image_e_ = false;        // searching "EI": the byte before was "E"
    PdfwImageInflate inflate_;
};

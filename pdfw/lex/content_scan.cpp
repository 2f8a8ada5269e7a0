// Page content read as readers read it: "q"/"Q" balance and where readers
// stop drawing.
#include "pdfw/lex/content_scan.h"

#include "pdfw/lex/char_class.h"

#include <algorithm>

namespace {

// A keyword of at most five bytes as one number: its length and bytes; 0
// for a longer one.
constexpr uint64_t keyword_code(std::string_view w)
{
    if (w.size() > 5)
        return 0;
    uint64_t code = w.size();
    for (size_t i = 0; i < w.size(); ++i)
        code |= static_cast<uint64_t>(static_cast<unsigned char>(w[i])) << (8 * (i + 1));
    return code;
}

// The operands an operator takes when their count is fixed; 0 for the
// operators that take none or a varying count (sc, scn, SC, SCN), and for
// unknown ones.
int fixed_operands(uint64_t op)
{
    switch (op) {
    case keyword_code("BMC"):
    case keyword_code("CS"):
    case keyword_code("cs"):
    case keyword_code("Do"):
    case keyword_code("G"):
    case keyword_code("g"):
    case keyword_code("gs"):
    case keyword_code("i"):
    case keyword_code("j"):
    case keyword_code("J"):
    case keyword_code("M"):
    case keyword_code("MP"):
    case keyword_code("ri"):
    case keyword_code("sh"):
    case keyword_code("Tc"):
    case keyword_code("Tj"):
    case keyword_code("TJ"):
    case keyword_code("TL"):
    case keyword_code("Tr"):
    case keyword_code("Ts"):
    case keyword_code("Tw"):
    case keyword_code("Tz"):
    case keyword_code("w"):
    case keyword_code("'"):
        return 1;
    case keyword_code("BDC"):
    case keyword_code("d"):
    case keyword_code("d0"):
    case keyword_code("DP"):
    case keyword_code("l"):
    case keyword_code("m"):
    case keyword_code("Td"):
    case keyword_code("TD"):
    case keyword_code("Tf"):
        return 2;
    case keyword_code("RG"):
    case keyword_code("rg"):
    case keyword_code("\""):
        return 3;
    case keyword_code("K"):
    case keyword_code("k"):
    case keyword_code("re"):
    case keyword_code("v"):
    case keyword_code("y"):
        return 4;
    case keyword_code("c"):
    case keyword_code("cm"):
    case keyword_code("d1"):
    case keyword_code("Tm"):
        return 6;
    default:
        return 0;
    }
}

constexpr bool is_white(unsigned char c) { return pdfw_char_is(c, PDFW_CHAR_WHITE); }
constexpr bool is_delimiter(unsigned char c) { return pdfw_char_is(c, PDFW_CHAR_DELIMITER); }
constexpr bool is_digit(unsigned char c) { return pdfw_char_is(c, PDFW_CHAR_DIGIT); }
// A byte that goes on a name, a number or a keyword.
constexpr bool is_regular(unsigned char c)
{
    return (kPdfwCharClasses[c] & (PDFW_CHAR_WHITE | PDFW_CHAR_DELIMITER)) == 0;
}

constexpr uint64_t kTrue = keyword_code("true");
constexpr uint64_t kFalse = keyword_code("false");
constexpr uint64_t kNull = keyword_code("null");
constexpr uint64_t kSave = keyword_code("q");
constexpr uint64_t kRestore = keyword_code("Q");
constexpr uint64_t kImage = keyword_code("BI");
constexpr uint64_t kImageData = keyword_code("ID");

// Keyword bytes beyond which readers cut a keyword and begin the next.
constexpr int kMaxKeyword = 128;
// Keyword bytes held in a keyword's code.
constexpr int kMaxCodedKeyword = 5;
// Operands counted: more than any operator takes.
constexpr uint8_t kMaxOperands = 64;

}  // namespace

const char* pdfw_content_stop_text(PdfwContentStop stop)
{
    switch (stop) {
    case PdfwContentStop::too_few_operands:
        return "an operator is given too few operands";
    case PdfwContentStop::open_string:
        return "it ends inside a string";
    case PdfwContentStop::open_array:
        return "it ends inside an array";
    case PdfwContentStop::open_dictionary:
        return "it ends inside a dictionary";
    case PdfwContentStop::open_image:
        return "it ends inside an inline image";
    case PdfwContentStop::damaged_image:
        return "an inline image is damaged";
    case PdfwContentStop::too_deep:
        return "its arrays and dictionaries nest too deep";
    case PdfwContentStop::none:
        break;
    }
    return "";
}

uint64_t PdfwContentScanner::keyword() const
{
    return word_length_ <= kMaxCodedKeyword ? word_code_ + static_cast<uint64_t>(word_length_) : 0;
}

void PdfwContentScanner::add_to_keyword(unsigned char c)
{
    if (word_length_ < kMaxCodedKeyword)
        word_code_ |= static_cast<uint64_t>(c) << (8 * (word_length_ + 1));
    ++word_length_;
}

void PdfwContentScanner::feed(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end && stop_ == PdfwContentStop::none) {
        // The blanks between tokens and the bytes that go on a token are
        // passed over at once.
        switch (lex_) {
        case Lex::between:
            while (p < end && is_white(*p))
                ++p;
            if (p < end)
                step_between(*p++);
            continue;
        case Lex::number:
            while (p < end && is_digit(*p))
                ++p;
            break;
        case Lex::keyword:
            while (p < end && is_regular(*p) && word_length_ < kMaxKeyword)
                add_to_keyword(*p++);
            if (p < end)
                end_token(Token::keyword);
            continue;
        case Lex::name:
            if (name_escape_ == 0)
                while (p < end && is_regular(*p) && *p != '#')
                    ++p;
            break;
        case Lex::literal:
            if (!escape_)
                while (p < end && *p != '\\' && *p != '(' && *p != ')')
                    ++p;
            break;
        default:
            break;
        }
        if (p < end && step(*p))
            ++p;
    }
}

// Reads byte c within a token other than a keyword; false when it ended
// the token and is to be read again.
bool PdfwContentScanner::step(unsigned char c)
{
    switch (lex_) {
    case Lex::between:
    case Lex::keyword:
        break;  // read by feed()
    case Lex::comment:
        if (c == '\r' || c == '\n')
            lex_ = Lex::between;
        return true;
    case Lex::literal:
        if (escape_)
            escape_ = false;
        else if (c == '\\')
            escape_ = true;
        else if (c == '(')
            ++string_depth_;
        else if (c == ')' && --string_depth_ == 0)
            end_token(Token::value);
        return true;
    case Lex::hex:
        if (c == '>')
            end_token(Token::value);
        return true;
    case Lex::less:
        if (c == '<') {
            end_token(Token::dict_open);
            return true;
        }
        lex_ = Lex::hex;
        return false;
    case Lex::greater:
        if (c == '>') {
            end_token(Token::dict_close);
            return true;
        }
        end_token(Token::error);
        return false;
    case Lex::name:
        return step_name(c);
    case Lex::number:
        if (is_digit(c) || (fraction_ && c == '-'))
            return true;
        if (c == '.' && !fraction_) {
            fraction_ = true;
            return true;
        }
        end_token(Token::value);
        return false;
    case Lex::image_data:
        return step_image_data(c);
    }
    return true;
}

// Reads byte c, which is no blank, between tokens.
void PdfwContentScanner::step_between(unsigned char c)
{
    switch (c) {
    case '%':
        lex_ = Lex::comment;
        break;
    case '(':
        lex_ = Lex::literal;
        string_depth_ = 1;
        escape_ = false;
        break;
    case ')':
    case '{':
    case '}':
        token(Token::error);
        break;
    case '<':
        lex_ = Lex::less;
        break;
    case '>':
        lex_ = Lex::greater;
        break;
    case '[':
        token(Token::array_open);
        break;
    case ']':
        token(Token::array_close);
        break;
    case '/':
        lex_ = Lex::name;
        name_escape_ = 0;
        break;
    case '+':
    case '-':
    case '.':
        lex_ = Lex::number;
        fraction_ = c == '.';
        break;
    default:
        if (is_digit(c)) {
            lex_ = Lex::number;
            fraction_ = false;
        } else {
            lex_ = Lex::keyword;
            word_code_ = 0;
            word_length_ = 0;
            add_to_keyword(c);
        }
        break;
    }
}

// "#" and a hex digit in a name take the byte after them, whatever it is.
bool PdfwContentScanner::step_name(unsigned char c)
{
    if (name_escape_ == 2) {
        name_escape_ = 0;
        return true;
    }
    if (name_escape_ == 1) {
        name_escape_ = 0;
        if (pdfw_char_is(c, PDFW_CHAR_HEX_DIGIT)) {
            name_escape_ = 2;
            return true;
        }
    }
    if (is_white(c) || is_delimiter(c)) {
        end_token(Token::name);
        return false;
    }
    if (c == '#')
        name_escape_ = 1;
    return true;
}

// Inline image data ends at a blank, "EI" and a blank or a delimiter (which
// is read again as content), or with its stream.
bool PdfwContentScanner::step_image_data(unsigned char c)
{
    if (image_match_ == 3 && (is_white(c) || is_delimiter(c))) {
        lex_ = Lex::between;
        return is_white(c);
    }
    if (is_white(c))
        image_match_ = 1;
    else if (c == 'E' && image_match_ == 1)
        image_match_ = 2;
    else if (c == 'I' && image_match_ == 2)
        image_match_ = 3;
    else
        image_match_ = 0;
    return true;
}

void PdfwContentScanner::end_token(Token t)
{
    lex_ = Lex::between;
    token(t);
}

void PdfwContentScanner::token(Token t)
{
    Level* const level = depth_ > 0 ? &levels_[static_cast<size_t>(depth_ - 1)] : nullptr;
    const bool in_image =
        level != nullptr && (*level == Level::image_key || *level == Level::image_value);
    // Readers pass over the byte after "ID", and lose their way when it
    // stands outside an image's dictionary.
    if (t == Token::keyword && !in_image && keyword() == kImageData) {
        stop_ = PdfwContentStop::damaged_image;
        return;
    }
    if (level == nullptr) {
        top_level(t);
        return;
    }
    switch (*level) {
    case Level::array:
        if (t == Token::array_close)
            close_level();
        else
            open_nested(t);
        return;
    case Level::dict_key:
        // A token that is no name where a key stands is passed over alone,
        // an opening bracket too.
        if (t == Token::dict_close)
            close_level();
        else if (t == Token::name)
            *level = Level::dict_value;
        return;
    case Level::dict_value:
        // A stray byte where a value stands ends the dictionary.
        if (t == Token::error) {
            close_level();
            return;
        }
        *level = Level::dict_key;
        open_nested(t);
        return;
    case Level::image_key:
        if (t == Token::keyword && keyword() == kImageData) {
            --depth_;
            lex_ = Lex::image_data;
            image_match_ = 0;
            return;
        }
        if (t == Token::name)
            *level = Level::image_value;
        else
            open_nested(t);
        return;
    case Level::image_value:
        // A stray byte where a value stands ends the image's dictionary
        // early: readers then take bytes they have read ahead for its data.
        if (t == Token::error) {
            stop_ = PdfwContentStop::damaged_image;
            return;
        }
        *level = Level::image_key;
        open_nested(t);
        return;
    }
}

void PdfwContentScanner::top_level(Token t)
{
    switch (t) {
    case Token::keyword:
        if (const uint64_t k = keyword(); k == kTrue || k == kFalse || k == kNull)
            break;
        run_operator();
        return;
    case Token::array_close:
    case Token::dict_close:
        // Taken for unknown operators: the operands before them are dropped.
        operands_ = 0;
        return;
    case Token::array_open:
    case Token::dict_open:
        open_nested(t);
        return;
    default:
        break;
    }
    operands_ = static_cast<uint8_t>(std::min<int>(operands_ + 1, kMaxOperands));
}

void PdfwContentScanner::open_nested(Token t)
{
    if (t != Token::array_open && t != Token::dict_open)
        return;
    if (depth_ == kPdfwContentMaxNesting) {
        stop_ = PdfwContentStop::too_deep;
        return;
    }
    levels_[static_cast<size_t>(depth_++)] =
        t == Token::array_open ? Level::array : Level::dict_key;
}

// A level closes; back at the top, the array or dictionary is an operand.
void PdfwContentScanner::close_level()
{
    if (--depth_ == 0)
        operands_ = static_cast<uint8_t>(std::min<int>(operands_ + 1, kMaxOperands));
}

void PdfwContentScanner::run_operator()
{
    const uint64_t op = keyword();
    if (operands_ < fixed_operands(op))
        stop_ = PdfwContentStop::too_few_operands;
    operands_ = 0;
    if (op == kSave) {
        ++saves_;
    } else if (op == kRestore) {
        if (saves_ > 0)
            --saves_;
        else
            ++stray_restores_;
    } else if (op == kImage) {
        levels_[static_cast<size_t>(depth_++)] = Level::image_key;
    }
}

void PdfwContentScanner::end_stream()
{
    switch (lex_) {
    case Lex::name:
        // The byte after "#" and a hex digit is taken from the next stream.
        if (name_escape_ != 2)
            end_token(Token::name);
        break;
    case Lex::number:
        end_token(Token::value);
        break;
    case Lex::keyword:
        end_token(Token::keyword);
        break;
    case Lex::less:
        lex_ = Lex::hex;
        break;
    case Lex::greater:
        end_token(Token::error);
        break;
    case Lex::image_data:
        lex_ = Lex::between;
        break;
    default:
        break;
    }
}

PdfwContentScan PdfwContentScanner::finish()
{
    if (lex_ == Lex::name)
        name_escape_ = 0;
    end_stream();
    PdfwContentScan scan;
    scan.balance.stray_restores = stray_restores_;
    scan.balance.open_saves = saves_;
    scan.stop = stop_;
    if (scan.stop != PdfwContentStop::none)
        return scan;
    if (lex_ == Lex::literal || lex_ == Lex::hex)
        scan.stop = PdfwContentStop::open_string;
    else if (depth_ > 0 && levels_[0] == Level::array)
        scan.stop = PdfwContentStop::open_array;
    else if (depth_ > 0 && (levels_[0] == Level::dict_key || levels_[0] == Level::dict_value))
        scan.stop = PdfwContentStop::open_dictionary;
    else if (depth_ > 0)
        scan.stop = PdfwContentStop::open_image;
    return scan;
}

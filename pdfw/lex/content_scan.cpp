// Page content read as readers read it: its "q"/"Q" balance, the marked
// content it leaves open, and where readers stop drawing it.
#include "pdfw/lex/content_scan.h"
#include "pdfw/lex/content_tokens.h"

#include <algorithm>

namespace {

using namespace pdfw_content_scan;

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

constexpr uint64_t kSave = keyword_code("q");
constexpr uint64_t kRestore = keyword_code("Q");
constexpr uint64_t kImage = keyword_code("BI");
constexpr uint64_t kImageData = keyword_code("ID");
constexpr uint64_t kBeginMarked = keyword_code("BMC");
constexpr uint64_t kBeginMarkedWithProperties = keyword_code("BDC");
constexpr uint64_t kEndMarked = keyword_code("EMC");

// Operands Poppler keeps for an operator; those after are dropped.
constexpr uint8_t kReaderMaxOperands = 33;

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
    case PdfwContentStop::large_image:
        return "an inline image's data decodes to more than the scan follows";
    case PdfwContentStop::none:
        break;
    }
    return "";
}

bool pdfw_content_balance_mendable(const PdfwContentBalance& balance)
{
    if (balance.stray_restores > kPdfwMaxBalanceFix || balance.open_saves > kPdfwMaxBalanceFix ||
        balance.open_marked > kPdfwMaxBalanceFix)
        return false;
    // What is open must be known in order to be closed in order.
    int64_t saves = 0;
    int64_t marked = 0;
    for (const PdfwOpenRun& run : balance.open_order)
        (run.marked ? marked : saves) += run.count;
    return saves == balance.open_saves && marked == balance.open_marked;
}

// ---------------------------------------------------------------------------
// The scanner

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

void PdfwContentScanner::add_to_token(unsigned char c)
{
    if (token_cut_)
        return;
    // A name ends at a NUL for readers (an escaped one).
    if (c == 0 && lex_ == Lex::name) {
        token_cut_ = true;
        return;
    }
    if (token_length_ < kTokenBytes)
        token_[token_length_] = static_cast<char>(c);
    if (token_length_ <= kTokenBytes)
        ++token_length_;
}

void PdfwContentScanner::feed(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end && stop_ == PdfwContentStop::none) {
        // The blanks between tokens and the bytes that go on a token are
        // passed over at once (but in an inline image's dictionary, whose
        // names and numbers are read).
        switch (lex_) {
        case Lex::between:
            while (p < end && is_white(*p))
                ++p;
            if (p < end)
                step_between(*p++);
            continue;
        case Lex::number:
            if (!image_dict_)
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
            if (name_escape_ == 0 && !image_dict_)
                while (p < end && is_regular(*p) && *p != '#')
                    ++p;
            break;
        case Lex::literal:
            if (!escape_)
                while (p < end && *p != '\\' && *p != '(' && *p != ')')
                    ++p;
            break;
        case Lex::image_data:
            p += image_data(p, end);
            continue;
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
    case Lex::image_data:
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
        if (is_digit(c) || (fraction_ && c == '-') || (c == '.' && !fraction_)) {
            fraction_ = fraction_ || c == '.';
            if (image_dict_)
                add_to_token(c);
            return true;
        }
        end_token(Token::value);
        return false;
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
        number_ = false;
        break;
    case ')':
    case '{':
    case '}':
        token(Token::error);
        break;
    case '<':
        lex_ = Lex::less;
        number_ = false;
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
        token_length_ = 0;
        token_cut_ = false;
        break;
    default:
        if (is_digit(c) || c == '+' || c == '-' || c == '.') {
            lex_ = Lex::number;
            fraction_ = c == '.';
            number_ = true;
            token_length_ = 0;
            token_cut_ = false;
            if (image_dict_)
                add_to_token(c);
        } else {
            lex_ = Lex::keyword;
            word_code_ = 0;
            word_length_ = 0;
            add_to_keyword(c);
        }
        break;
    }
}

// "#" and a hex digit in a name take the byte after them, whatever it is:
// the two digits give a byte of the name (a byte that is no digit gives 0
// for the second). "#" before another byte stands for itself.
bool PdfwContentScanner::step_name(unsigned char c)
{
    if (name_escape_ == 2) {
        name_escape_ = 0;
        if (image_dict_)
            add_to_token(static_cast<unsigned char>(pdfw_hex_value(name_digit_) * 16 +
                                                    std::max(pdfw_hex_value(c), 0)));
        return true;
    }
    if (name_escape_ == 1) {
        name_escape_ = 0;
        if (pdfw_char_is(c, PDFW_CHAR_HEX_DIGIT)) {
            name_escape_ = 2;
            name_digit_ = c;
            return true;
        }
        if (image_dict_)
            add_to_token('#');
    }
    if (is_white(c) || is_delimiter(c)) {
        end_token(Token::name);
        return false;
    }
    if (c == '#')
        name_escape_ = 1;
    else if (image_dict_)
        add_to_token(c);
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
        // The items of an array that is a value of an image's dictionary.
        if (image_dict_ && depth_ == 2 && t != Token::array_close)
            image_item(t);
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
            begin_image_data();
            return;
        }
        if (t == Token::name) {
            *level = Level::image_value;
            image_key_named();
        } else {
            // Readers pass over what is no name where a key stands.
            image_key_ = -1;
            open_nested(t);
        }
        return;
    case Level::image_value:
        // A stray byte where a value stands ends the image's dictionary
        // early: readers then take bytes they have read ahead for its data.
        if (t == Token::error) {
            stop_ = PdfwContentStop::damaged_image;
            return;
        }
        image_entry(t);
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
    operand(t == Token::name ? Operand::name : Operand::other);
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
        operand(levels_[0] == Level::array ? Operand::other : Operand::dict);
}

void PdfwContentScanner::operand(Operand kind)
{
    if (operands_ < kReaderMaxOperands) {
        operand_kinds_[0] = operand_kinds_[1];
        operand_kinds_[1] = kind;
    }
    operands_ = static_cast<uint8_t>(std::min<int>(operands_ + 1, kMaxOperands));
}

void PdfwContentScanner::run_operator()
{
    const uint64_t op = keyword();
    const uint8_t given = operands_;
    if (given < fixed_operands(op))
        stop_ = PdfwContentStop::too_few_operands;
    operands_ = 0;
    if (op == kSave) {
        ++saves_;
        open_run(false);
    } else if (op == kRestore) {
        if (saves_ > 0) {
            --saves_;
            close_run(false);
        } else {
            ++stray_restores_;
        }
    } else if (op == kImage) {
        levels_[static_cast<size_t>(depth_++)] = Level::image_key;
        image_dict_ = true;
        image_values_.fill(ImageValue{});
        image_key_ = -1;
        image_entries_ = 0;
        image_twice_ = false;
    } else if (op == kBeginMarked || op == kBeginMarkedWithProperties) {
        // Readers run the operator only with operands of its kinds: a tag
        // name, and a name or dictionary of properties.
        const bool opens = op == kBeginMarked
            ? operand_kinds_[1] == Operand::name
            : operand_kinds_[0] == Operand::name && operand_kinds_[1] != Operand::other;
        if (opens) {
            ++marked_;
            open_run(true);
        }
    } else if (op == kEndMarked) {
        // One with none open is passed over.
        if (marked_ > 0) {
            --marked_;
            close_run(true);
        }
    }
}

// One more "q" level or marked-content sequence is open.
void PdfwContentScanner::open_run(bool marked)
{
    if (order_lost_)
        return;
    if (!runs_.empty() && runs_.back().marked == marked) {
        ++runs_.back().count;
        return;
    }
    if (runs_.size() == kPdfwContentMaxOpenRuns) {
        order_lost_ = true;
        return;
    }
    runs_.push_back({marked, 1});
}

// The last "q" level or marked-content sequence open has closed (the
// counts are down already).
void PdfwContentScanner::close_run(bool marked)
{
    if (saves_ == 0 && marked_ == 0) {
        runs_.clear();
        order_lost_ = false;
        return;
    }
    if (order_lost_)
        return;
    // Runs alternate in kind: the last of this kind is the last run or the
    // one before it.
    size_t i = runs_.size() - 1;
    if (runs_[i].marked != marked)
        --i;
    if (--runs_[i].count > 0)
        return;
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(i));
    if (i > 0 && i < runs_.size()) {
        runs_[i - 1].count += runs_[i].count;
        runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void PdfwContentScanner::end_stream()
{
    switch (lex_) {
    case Lex::name:
        // The byte after "#" and a hex digit is taken from the next stream.
        if (name_escape_ == 1 && image_dict_)
            add_to_token('#');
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
        // The byte passed over after "ID" is taken from the next stream,
        // and the data after it.
        if (image_read_ != ImageRead::skip)
            end_image_data();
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
    if (lex_ == Lex::image_data)
        end_image_data();
    PdfwContentScan scan;
    scan.balance.stray_restores = stray_restores_;
    scan.balance.open_saves = saves_;
    scan.balance.open_marked = marked_;
    if (!order_lost_) {
        scan.balance.open_order = runs_;
    } else if (saves_ == 0 || marked_ == 0) {
        // One kind alone is open: its order is the one there is.
        scan.balance.open_order.push_back({marked_ > 0, saves_ + marked_});
    }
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

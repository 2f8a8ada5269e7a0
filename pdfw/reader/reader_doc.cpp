#include "pdfw/reader/reader_doc.h"
#include "pdfw/lex/lexer.h"
#include "pdfw/lex/object_numbers.h"
#include "pdfw/lex/scan.h"
#include "pdfw/lex/value_close.h"
#include "pdfw/reader/reader_block_stream.h"
#include "pdfw/reader/reader_progress.h"
#include "pdfw/reader/reader_stored_object.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <string_view>
#include <tuple>

#include <poppler/Object.h>
#include <poppler/Page.h>
#include <poppler/Parser.h>
#include <poppler/PDFDoc.h>
#include <poppler/Stream.h>
#include <poppler/XRef.h>
#include <poppler/goo/GooString.h>
#include <poppler/goo/gfile.h>

namespace pdfw {
namespace {

constexpr std::size_t kEndSearch = 1024;

std::optional<GooString> libraryString(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    return GooString(*text);
}

// "xref" or "N G obj" at the start of the bytes.
bool looksLikeXrefSection(std::string_view text)
{
    if (text.starts_with("xref"))
        return true;
    std::size_t pos = 0;
    for (int field = 0; field < 2; ++field) {
        const std::size_t digits = pos;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])))
            ++pos;
        if (pos == digits)
            return false;
        const std::size_t blanks = pos;
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
            ++pos;
        if (pos == blanks)
            return false;
    }
    return text.substr(pos).starts_with("obj");
}

// Reads a file forward from an offset, a block at a time, up to a limit.
class FileCursor {
public:
    FileCursor(const ReaderFile& file, std::int64_t pos, std::int64_t end)
        : file_(file), pos_(pos), end_(end)
    { }

    std::int64_t pos() const { return pos_; }
    // The byte at the cursor; -1 at the end.
    int peek()
    {
        const std::int64_t within = pos_ - blockStart_;
        if (pos_ < end_ && within >= 0 && within < static_cast<std::int64_t>(block_.size()))
            return block_[static_cast<std::size_t>(within)];
        return refill();
    }
    void next() { ++pos_; }
    // The bytes from the cursor to the end of the block that holds it;
    // empty at the end.
    std::span<const std::uint8_t> ahead()
    {
        if (peek() < 0)
            return {};
        return std::span<const std::uint8_t>(block_).subspan(
            static_cast<std::size_t>(pos_ - blockStart_));
    }
    void skip(std::size_t n) { pos_ += static_cast<std::int64_t>(n); }

    void skipBlanks()
    {
        for (int c = peek(); c >= 0; c = peek()) {
            if (c == '%') {
                while (c >= 0 && c != '\r' && c != '\n') {
                    next();
                    c = peek();
                }
            } else if (c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32) {
                next();
            } else {
                return;
            }
        }
    }
    // An unsigned decimal number of at most 18 digits.
    bool number(std::int64_t& out)
    {
        skipBlanks();
        out = 0;
        int digits = 0;
        for (int c = peek(); c >= '0' && c <= '9'; c = peek()) {
            if (++digits > 18)
                return false;
            out = out * 10 + (c - '0');
            next();
        }
        return digits > 0;
    }
    // A run of regular characters (at most 32 kept).
    std::string word()
    {
        skipBlanks();
        std::string w;
        for (int c = peek(); c > 32 &&
             std::string_view("()<>[]{}/%").find(static_cast<char>(c)) == std::string_view::npos;
             c = peek()) {
            if (w.size() < 32)
                w += static_cast<char>(c);
            next();
        }
        return w;
    }

private:
    // The byte at the cursor after reading the block that holds it.
    int refill()
    {
        if (pos_ >= end_)
            return -1;
        block_.resize(static_cast<std::size_t>(std::min<std::int64_t>(kBlock, end_ - pos_)));
        const std::int64_t n = file_.readAt(pos_, block_);
        block_.resize(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
        blockStart_ = pos_;
        if (block_.empty())
            return -1;
        return block_[0];
    }

    static constexpr std::int64_t kBlock = 65536;
    const ReaderFile& file_;
    std::int64_t pos_;
    std::int64_t end_;
    std::int64_t blockStart_ = 0;
    std::vector<std::uint8_t> block_;
};

// What a section's dictionary says of the chain.
struct SectionLinks {
    std::int64_t prev = -1;       // /Prev, -1 when absent
    std::int64_t xrefStm = -1;    // /XRefStm, -1 when absent
    bool typeXref = false;        // /Type /XRef
    std::int64_t size = -1;       // /Size, -1 when absent
    std::int64_t highest = 0;     // highest object number listed, plus one
    std::int64_t streamNum = -1;  // a cross-reference stream's object number
};

// Keys of a section's dictionary that say where objects and sections are.
bool linkKey(std::string_view key)
{
    for (std::string_view k : {"Root", "Info", "Encrypt", "Size", "Prev", "XRefStm", "ID", "Index"})
        if (key == k)
            return true;
    return false;
}

// The links of the dictionary at the cursor. False when no whole
// dictionary stands there, or when it holds one of the keys that say where
// objects and sections are twice.
bool sectionLinks(FileCursor& c, SectionLinks& links)
{
    links = SectionLinks{};
    c.skipBlanks();
    int depth = 0;
    std::string key;  // the last name at depth 1
    std::vector<std::string> seen;
    // At depth 1 outside arrays: a key was read and its value not yet.
    // Readers take a ">>" there for the value and read on past it.
    bool valueDue = false;
    int arrays = 0;
    const auto valueRead = [&] {
        if (depth == 1 && arrays == 0)
            valueDue = false;
    };
    for (int ch = c.peek(); ch >= 0; ch = c.peek()) {
        if (ch == '<') {
            c.next();
            valueRead();
            if (c.peek() == '<') {
                c.next();
                ++depth;
            } else {
                while (c.peek() >= 0 && c.peek() != '>')
                    c.next();
                c.next();
            }
            key.clear();
        } else if (ch == '>') {
            c.next();
            if (c.peek() != '>' || (depth == 1 && valueDue))
                return false;
            c.next();
            if (--depth <= 0)
                return depth == 0;
            key.clear();
        } else if (ch == '(') {
            valueRead();
            int nest = 0;
            do {
                const int b = c.peek();
                if (b < 0)
                    return false;
                if (b == '\\')
                    c.next();
                else if (b == '(')
                    ++nest;
                else if (b == ')')
                    --nest;
                c.next();
            } while (nest > 0);
            key.clear();
        } else if (ch == '/') {
            c.next();
            if (depth == 1 && arrays == 0)
                valueDue = !valueDue;
            key = c.word();
            // Readers differ on which of two entries of a key counts.
            if (depth == 1 && linkKey(key)) {
                if (std::find(seen.begin(), seen.end(), key) != seen.end())
                    return false;
                seen.push_back(key);
            }
            if (depth == 1 && (key == "Prev" || key == "XRefStm")) {
                std::int64_t v = 0;
                if (!c.number(v))
                    return false;
                (key == "Prev" ? links.prev : links.xrefStm) = v;
                key.clear();
                valueDue = false;
            } else if (depth == 1 && key == "Size") {
                if (!c.number(links.size))
                    return false;
                key.clear();
                valueDue = false;
            } else if (depth == 1 && key == "Index") {
                // Pairs of first number and count.
                c.skipBlanks();
                if (c.peek() == '[') {
                    c.next();
                    ++arrays;
                    std::int64_t first = 0, count = 0;
                    while (c.number(first) && c.number(count))
                        links.highest = std::max(links.highest, first + count);
                }
                key.clear();
                valueDue = false;
            } else if (depth == 1 && key == "Type") {
                c.skipBlanks();
                if (c.peek() == '/') {
                    c.next();
                    links.typeXref = c.word() == "XRef";
                    valueDue = false;
                }
            }
        } else if (depth == 0) {
            return false;
        } else {
            if (ch != 0 && ch != 9 && ch != 10 && ch != 12 && ch != 13 && ch != 32)
                valueRead();
            if (ch == '[')
                ++arrays;
            else if (ch == ']' && arrays > 0)
                --arrays;
            c.next();
        }
    }
    return false;
}

// Bytes of a classic entry in its usual form up to its line end: ten
// digits, a blank, five digits, a blank, "n" or "f".
constexpr std::size_t kUsualEntry = 18;

// An entry in its usual form at the start of the bytes, followed by a
// blank: what the general reading below accepts too, found without parsing.
bool usualEntry(std::span<const std::uint8_t> b)
{
    if (b.size() <= kUsualEntry)
        return false;
    const auto digits = [&b](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            if (b[i] < '0' || b[i] > '9')
                return false;
        return true;
    };
    return digits(0, 10) && b[10] == ' ' && digits(11, 16) && b[16] == ' ' &&
        (b[17] == 'n' || b[17] == 'f') && b[kUsualEntry] <= ' ';
}

// A classic table from its "xref": subsection headers and entries of the
// form "offset generation n|f", then the trailer dictionary.
bool classicSectionIntact(FileCursor& c, std::int64_t length, SectionLinks& links)
{
    if (c.word() != "xref")
        return false;
    std::int64_t highest = 0;
    for (;;) {
        c.skipBlanks();
        if (c.peek() == 't')
            break;
        std::int64_t first = 0, count = 0;
        if (!c.number(first) || !c.number(count))
            return false;
        // No number beyond what an int holds.
        if (first > std::numeric_limits<int>::max() - count)
            return false;
        // The reading library sizes its table by the claim before it reads
        // an entry, so the claim counts even where its entries are missing.
        highest = std::max(highest, first + count);
        links.highest = std::max(links.highest, highest);
        // An entry takes at least 18 bytes.
        if (count > (length - c.pos()) / 18)
            return false;
        for (std::int64_t k = 0; k < count; ++k) {
            // Object 0's entry is read the general way below.
            c.skipBlanks();
            if ((k > 0 || first != 1) && usualEntry(c.ahead())) {
                c.skip(kUsualEntry);
                continue;
            }
            std::int64_t offset = 0, gen = 0;
            if (!c.number(offset) || !c.number(gen))
                return false;
            const std::string kind = c.word();
            if (kind != "n" && kind != "f")
                return false;
            // A subsection from 1 that lists object 0's entry first: the
            // reading library takes it as starting at 0, other readers as
            // written. Which object each entry names is not proven.
            if (first == 1 && k == 0 && offset == 0 && gen == 65535 && kind == "f")
                return false;
        }
    }
    if (c.word() != "trailer")
        return false;
    const bool whole = sectionLinks(c, links);
    links.highest = std::max(links.highest, highest);
    return whole;
}

// A cross-reference stream's object: "N G obj" and a dictionary of
// /Type /XRef.
bool streamSectionIntact(FileCursor& c, SectionLinks& links)
{
    std::int64_t num = 0, gen = 0;
    if (!c.number(num) || !c.number(gen) || c.word() != "obj")
        return false;
    if (!sectionLinks(c, links) || !links.typeXref)
        return false;
    links.xrefStm = -1;
    links.streamNum = num;
    return true;
}

// False when a line of the file (between start and end) begins an object
// "N G obj" whose number is more than the file may claim: the reading
// library, rebuilding its table from the whole file, would make an entry for
// every number up to it.
bool objectHeadersFit(const ReaderFile& file, std::int64_t start, std::int64_t end)
{
    const std::int64_t limit = std::max(end - start, kPdfwSparseObjectNumbers);
    FileCursor c(file, start, end);
    bool lineStart = true;
    for (int ch = c.peek(); ch >= 0; ch = c.peek()) {
        if (ch == '\r' || ch == '\n') {
            lineStart = true;
            c.next();
            continue;
        }
        if (!lineStart) {
            c.next();
            continue;
        }
        lineStart = false;
        while (ch == ' ' || ch == '\t' || ch == '\f' || ch == 0) {
            c.next();
            ch = c.peek();
        }
        std::int64_t num = 0;
        while (ch >= '0' && ch <= '9') {
            if (num <= limit)
                num = num * 10 + (ch - '0');
            c.next();
            ch = c.peek();
        }
        std::int64_t gen = 0;
        if (num > limit && c.number(gen) && c.word() == "obj")
            return false;
    }
    return true;
}

XrefEntryInfo entryOf(const XRefEntry& entry)
{
    XrefEntryInfo info;
    info.offset = entry.offset;
    info.generation = entry.gen;
    switch (entry.type) {
    case xrefEntryUncompressed:
        info.kind = XrefEntryKind::Uncompressed;
        break;
    case xrefEntryCompressed:
        info.kind = XrefEntryKind::Compressed;
        break;
    default:
        info.kind = XrefEntryKind::Free;
        break;
    }
    return info;
}

// The table gives an object of generation `gen` at `entry`.
bool listedAt(const std::optional<XrefEntryInfo>& entry, int gen)
{
    return entry && entry->kind != XrefEntryKind::Free &&
        (entry->kind == XrefEntryKind::Uncompressed ? entry->generation == gen : gen == 0);
}

}  // namespace

ReaderDoc::ReaderDoc(std::string fileName, const std::optional<std::string>& ownerPassword,
                     const std::optional<std::string>& userPassword, int openMode,
                     std::int32_t* progress, bool repair) noexcept
    : openMode_(openMode), progress_(progress), repair_(repair)
{
    storeProgress(3);
    try {
        fileName_ = std::move(fileName);
        ownerPassword_ = ownerPassword;
        userPassword_ = userPassword;
        open(ownerPassword, userPassword);
    } catch (...) {
        fail(errorCode_ != kErrorNone ? errorCode_ : kErrorDamaged);
    }
}

ReaderDoc::~ReaderDoc()
{
    readersDoc_.reset();
    doc_.reset();
    blockCache_.reset();
    libraryFile_.reset();
    file_.close();
}

void ReaderDoc::fail(int code) noexcept
{
    ok_ = false;
    errorCode_ = code;
    pageTableWanted_ = false;
    pageObjectFlags_.clear();
    catalog_ = ReaderObject();
    info_ = ReaderObject();
    storedInfo_ = ReaderObject();
    readersDoc_.reset();
    doc_.reset();
    blockCache_.reset();
    libraryFile_.reset();
    file_.close();
}

void ReaderDoc::storeProgress(std::int32_t code) const noexcept
{
    if (progress_ != nullptr)
        *progress_ = code;
}

void ReaderDoc::setTempFileName(std::optional<std::string> name) noexcept
{
    tempFileName_ = std::move(name);
}

void ReaderDoc::open(const std::optional<std::string>& ownerPassword,
                     const std::optional<std::string>& userPassword)
{
    if (!globals_.ok())
        return fail(kErrorOpenFile);
    // Only the name given: retrying other spellings of it could open and
    // then append to another file than the one named.
    if (!file_.open(fileName_))
        return fail(kErrorOpenFile);
    libraryFile_ = file_.makeLibraryFile();
    if (!libraryFile_)
        return fail(kErrorOpenFile);
    readFileEnds();
    bool numbersFit = true;
    const bool intact = xrefChainIntact(numbersFit);
    // A damaged file is rebuilt from the objects the library finds in it.
    if (numbersFit && !intact && repair_)
        numbersFit = headersFitFile();
    if (!numbersFit || (!repair_ && !intact)) {
        xrefDamaged_ = true;
        return fail(kErrorDamaged);
    }

    blockCache_ = std::make_shared<ReaderBlockCache>(*libraryFile_, file_.openLength());
    auto stream = libraryStream();
    // The library's document owns the stream once it is constructed.
    doc_.reset(new PDFDoc(stream.get(), libraryString(ownerPassword), libraryString(userPassword),
                          nullptr, [this] { xrefReconstructed_ = true; }));
    stream.release();
    if (!doc_->isOk()) {
        int code = doc_->getErrorCode();
        if (code != kErrorOpenFile && code != kErrorBadCatalog && code != kErrorEncrypted)
            code = kErrorDamaged;
        if (code == kErrorBadCatalog || code == kErrorEncrypted)
            storeProgress(5);
        return fail(code);
    }
    storeProgress(5);
    encryption_ = readEncryption(*doc_->getXRef());
    storeProgress(7);
    readTrailer();
    ok_ = true;
    if (openMode_ != kOpenLight && !loadAllEntries())
        return fail(kErrorNone);
    readCatalogAndInfo();
    if (openMode_ == kOpenLight)
        return;
    buildPageTable();
}

void ReaderDoc::readFileEnds()
{
    const std::int64_t length = file_.openLength();
    std::vector<std::uint8_t> buffer(
        static_cast<std::size_t>(std::min<std::int64_t>(length, kEndSearch)));
    std::int64_t n = file_.readAt(0, buffer);
    if (n > 0)
        header_ = findPdfHeader(std::span(buffer).first(static_cast<std::size_t>(n)));

    n = file_.readAt(length - static_cast<std::int64_t>(buffer.size()), buffer);
    if (n <= 0)
        return;
    startXref_ = findStartXref(std::span(buffer).first(static_cast<std::size_t>(n)));
    if (startXref_ < 0 || startXref_ >= length - headerOffset())
        return;
    std::array<std::uint8_t, 32> at{};
    n = file_.readAt(headerOffset() + startXref_, at);
    if (n <= 0)
        return;
    const std::string_view text(reinterpret_cast<const char*>(at.data()),
                                static_cast<std::size_t>(n));
    if (looksLikeXrefSection(text))
        lastXrefOffset_ = startXref_;
}

// Follows the sections from the last "startxref" along /Prev (and the
// streams named by /XRefStm) and checks their form, without building any
// table: what the library would otherwise repair by reading the whole file.
bool ReaderDoc::xrefChainIntact(bool& numbersFit)
{
    numbersFit = true;
    xrefStreams_.clear();
    constexpr int kMaxSections = 4096;
    const std::int64_t start = headerOffset();
    const std::int64_t length = file_.openLength() - start;
    std::vector<std::int64_t> pending{lastXrefOffset_};
    std::vector<std::int64_t> seen;
    while (!pending.empty()) {
        const std::int64_t at = pending.back();
        pending.pop_back();
        if (at < 0 || at >= length)
            return false;
        if (std::find(seen.begin(), seen.end(), at) != seen.end())
            continue;  // a loop: the library stops there too
        if (seen.size() >= kMaxSections)
            return false;
        seen.push_back(at);
        FileCursor c(file_, start + at, start + length);
        SectionLinks links;
        c.skipBlanks();
        const bool whole = c.peek() == 'x' ? classicSectionIntact(c, start + length, links)
                                           : streamSectionIntact(c, links);
        // The reading library would make a table as large as such a number says.
        if (!pdfw_object_numbers_fit(links.size, length) ||
            !pdfw_object_numbers_fit(links.highest, length))
            numbersFit = false;
        if (!whole || !numbersFit)
            return false;
        // Kept sorted: the pass over every object looks each number up.
        if (links.streamNum >= 0 && links.streamNum <= std::numeric_limits<int>::max()) {
            const int num = static_cast<int>(links.streamNum);
            const auto place = std::upper_bound(xrefStreams_.begin(), xrefStreams_.end(), num);
            xrefStreams_.insert(place, num);
        }
        if (links.prev >= 0)
            pending.push_back(links.prev);
        if (links.xrefStm >= 0)
            pending.push_back(links.xrefStm);
    }
    return true;
}

// Entries of older sections may be read lazily: read them all now and keep
// them, so that the number of objects and the entries stay those of the
// file's own table whatever the library rebuilds later.
bool ReaderDoc::loadAllEntries()
{
    XRef* table = doc_->getXRef();
    // Every section read first: asked for a number no section lists while
    // some are unread, the library reads them all and then rebuilds its
    // table. A table may list only the objects in use; the numbers between
    // its subsections are free.
    table->scanSpecialFlags();
    for (int i = 0; i < table->getNumObjects(); ++i)
        table->getEntry(i, false);
    const int count = table->getNumObjects();
    entries_.clear();
    entries_.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        entries_.push_back(entryOf(*table->getEntry(i, false)));
    return count > 0;
}

void ReaderDoc::readTrailer()
{
    XRef* table = doc_->getXRef();
    trailer_.root = ReaderRef{table->getRoot().num, table->getRoot().gen};
    Object* dict = table->getTrailerDict();
    if (!dict->isDict())
        return;
    const Object& info = dict->dictLookupNF("Info");
    if (info.isRef())
        trailer_.info = ReaderValue::of(info).ref();
    trailer_.infoIsDirect = info.isDict();
    const Object& encrypt = dict->dictLookupNF("Encrypt");
    if (encrypt.isRef())
        trailer_.encrypt = ReaderValue::of(encrypt).ref();
    trailer_.encryptIsDirect = encrypt.isDict();
    const Object& ids = dict->dictLookupNF("ID");
    if (ids.isArray()) {
        trailer_.hasId = true;
        for (int i = 0; i < ids.arrayGetLength(); ++i) {
            const Object& id = ids.arrayGetNF(i);
            trailer_.ids.push_back(id.isString() ? id.getString()->toStr() : std::string());
        }
    }
}

void ReaderDoc::readCatalogAndInfo()
{
    catalog_ = fetch(trailer_.root.num, trailer_.root.gen);
    if (!catalog_.isDict())
        catalog_ = ReaderObject();
    ReaderObject info;
    const ReaderRef ref = trailer_.info;
    const auto entry = xrefEntry(ref.num);
    // Readers take an object of an object stream whatever generation the
    // reference names. One this table does not give is not looked for:
    // fetch() would note the file as one readers rebuild.
    if (entry && entry->kind == XrefEntryKind::Compressed)
        info = fetch(ref.num, 0);
    else if (listedAt(entry, ref.gen))
        info = fetch(ref.num, ref.gen);
    else if (trailer_.infoIsDirect)
        info = trailerDict().dictLookup("Info");
    if (!info.isDict())
        return;
    const Dict& stored = *info.library().getDict();
    Object resolved(new Dict(doc_->getXRef()));
    for (int i = 0; i < stored.getLength(); ++i)
        resolved.dictAdd(stored.getKey(i), stored.getVal(i));
    info_ = ReaderObject(std::move(resolved));
    storedInfo_ = std::move(info);
}

void ReaderDoc::buildPageTable()
{
    pageTableWanted_ = true;
    const int count = pages().pageCount();
    PageProgress steps(count);
    for (int i = 1; i <= count; ++i) {
        if (progress_ != nullptr && steps.stepAfter(i))
            ++*progress_;
    }
}

ReaderObjectSource ReaderDoc::objectSource() const noexcept
{
    return {[this] { return numObjects(); }, [this](int num, int gen) { return fetch(num, gen); }};
}

const std::vector<std::uint8_t>& ReaderDoc::pageTable() const noexcept
{
    if (!pageTableWanted_ || !pageObjectFlags_.empty())
        return pageObjectFlags_;
    try {
        const int objects = numObjects();
        pageObjectFlags_.assign(static_cast<std::size_t>(objects) + 1, 0);
        const ReaderPageTree& tree = pages();
        for (int i = 1; i <= tree.pageCount(); ++i) {
            if (const ReaderRef ref = tree.pageRef(i); ref.num >= 0 && ref.num <= objects)
                pageObjectFlags_[static_cast<std::size_t>(ref.num)] = 1;
        }
    } catch (...) {
        pageObjectFlags_.clear();
    }
    return pageObjectFlags_;
}

std::span<const std::uint8_t> ReaderDoc::pageObjectFlags() const noexcept { return pageTable(); }

const ReaderPageTree& ReaderDoc::pages() const noexcept
{
    if (!pageTree_)
        pageTree_ = ReaderPageTree::open(objectSource(), trailer_.root);
    return *pageTree_;
}

bool ReaderDoc::headersFitFile() const noexcept
{
    if (!headersFit_) {
        try {
            headersFit_ = objectHeadersFit(file_, headerOffset(), file_.openLength());
        } catch (...) {
            headersFit_ = false;
        }
    }
    return *headersFit_;
}

int ReaderDoc::isPageObject(int n) const noexcept
{
    const std::vector<std::uint8_t>& flags = pageTable();
    if (n < 0 || static_cast<std::size_t>(n) >= flags.size())
        return 0;
    return flags[static_cast<std::size_t>(n)];
}

XRef* ReaderDoc::xref() const noexcept { return ok_ ? doc_->getXRef() : nullptr; }

int ReaderDoc::numObjects() const noexcept
{
    if (!ok_)
        return 0;
    if (openMode_ == kOpenLight)
        return doc_->getXRef()->getNumObjects();
    return static_cast<int>(entries_.size());
}

std::optional<XrefEntryInfo> ReaderDoc::xrefEntry(int n) const noexcept
{
    if (!ok_ || n < 0 || n >= numObjects())
        return std::nullopt;
    if (openMode_ != kOpenLight)
        return entries_[static_cast<std::size_t>(n)];
    try {
        return entryOf(*doc_->getXRef()->getEntry(n, false));
    } catch (...) {
        return std::nullopt;
    }
}

int ReaderDoc::isLastSectionStream() const noexcept
{
    return ok_ && doc_->getXRef()->isXRefStream() ? 1 : 0;
}

ReaderValue ReaderDoc::trailerDict() const noexcept
{
    return ok_ ? ReaderValue::of(*doc_->getXRef()->getTrailerDict()) : ReaderValue();
}

ReaderObject ReaderDoc::storedObject(int num, int gen) const noexcept
{
    // Most objects asked for (page and resource dictionaries) are short.
    constexpr std::size_t kHead = 1024;
    try {
        XRef* table = doc_->getXRef();
        // Read where the library would read it: at its own entry's offset.
        if (num < 0 || num >= table->getNumObjects())
            return ReaderObject();
        const XRefEntry* e = table->getEntry(num, false);
        const std::int64_t at = headerOffset() + (e != nullptr ? e->offset : 0);
        if (e == nullptr || e->type != xrefEntryUncompressed || e->gen != gen || e->offset < 0 ||
            at >= file_.openLength())
            return ReaderObject();
        thread_local std::vector<std::uint8_t> work;
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(kHead), file_.openLength() - at));
        if (work.size() < want)
            work.resize(want);
        const std::int64_t n = readOriginal(at, std::span(work.data(), want));
        if (n <= 0)
            return ReaderObject();
        std::optional<Object> stored = parseStoredObject(
            std::span<const std::uint8_t>(work.data(), static_cast<std::size_t>(n)), num, gen,
            table);
        return stored ? ReaderObject(std::move(*stored)) : ReaderObject();
    } catch (...) {
        return ReaderObject();
    }
}

namespace {

// What follows the value of the object at the start of `text` when it
// closes there: "endobj" (the library then reads no further), "stream", or
// nothing judged.
std::string_view wordAfterValue(std::string_view text)
{
    const PdfwValueClose value = pdfw_lex_value_close(text);
    if (!value.closes || value.end == 0)
        return {};
    PdfwLexer lexer(text, value.end);
    const PdfwToken after = lexer.next();
    if (after.kind != PdfwTokenKind::regular || after.end == text.size())
        return {};
    return lexer.str(after);
}

}  // namespace

bool ReaderDoc::objectReadsToTheEnd() const noexcept
{
    judgeStoredObjects();
    return readsToTheEnd_.value_or(false);
}

bool ReaderDoc::entryNamesAnotherObject() const noexcept
{
    judgeStoredObjects();
    return entryNamesAnother_;
}

void ReaderDoc::judgeStoredObjects() const noexcept
{
    if (!ok_ || readsToTheEnd_)
        return;
    bool found = false;
    try {
        XRef* table = doc_->getXRef();
        BaseStream* base = doc_->getBaseStream();
        std::vector<std::uint8_t> work;
        // The objects of a sound file do not overlap: values read on past
        // others many times over are damage enough to stop at.
        std::int64_t budget = 4 * file_.openLength() + 65536;
        // Objects at file offsets in offset order, read in one pass; most
        // close before the next object starts.
        std::vector<std::int64_t> offsets;
        std::vector<int> nums;
        // The cross-reference streams are read as sections, never fetched
        // as objects: what their own entries say is passed over.
        const auto isSection = [this](int num) {
            return std::binary_search(xrefStreams_.begin(), xrefStreams_.end(), num);
        };
        for (int num = 0; num < numObjects(); ++num) {
            const auto e = xrefEntry(num);
            if (e && e->kind == XrefEntryKind::Uncompressed && !isSection(num)) {
                offsets.push_back(headerOffset() + e->offset);
                nums.push_back(num);
            }
        }
        if (!std::is_sorted(offsets.begin(), offsets.end())) {
            std::vector<std::pair<std::int64_t, int>> objects(offsets.size());
            for (std::size_t i = 0; i < offsets.size(); ++i)
                objects[i] = {offsets[i], nums[i]};
            std::sort(objects.begin(), objects.end());
            for (std::size_t i = 0; i < objects.size(); ++i)
                std::tie(offsets[i], nums[i]) = objects[i];
        }
        const auto read = [&](std::int64_t at, std::span<char> out) {
            return file_.readAt(at,
                                std::span(reinterpret_cast<std::uint8_t*>(out.data()), out.size()));
        };
        pdfw_lex_visit_objects(
            offsets, file_.openLength(), read, [&](std::size_t i, std::string_view text) {
                const int num = nums[i];
                const auto e = xrefEntry(num);
                // Readers check the header's generation too.
                if (!text.empty() && e &&
                    !pdfw_raw_check_object_header_at(text, num, e->generation))
                    entryNamesAnother_ = true;
                const std::string_view after = found ? "endobj" : wordAfterValue(text);
                if (after == "endobj")
                    return;
                // A value read whole up to its "endobj", or a stream's dictionary
                // read whole up to "stream", ends there.
                // The stream's head and end are mostly within the bytes read.
                std::span<const std::uint8_t> known;
                if (e && offsets[i] == headerOffset() + e->offset)
                    known =
                        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
                if (!e || storedStream(num, e->generation, work, known) ||
                    (after != "stream" && !storedObject(num, e->generation).isNull()))
                    return;
                // Read as the library reads it: the token after the value is
                // the end of the file when the value never closed.
                const Goffset start = base->getStart() + e->offset;
                Parser parser(table, base->makeSubStream(start, false, 0, Object(objNull)), true);
                const Object n = parser.getObj();
                const Object g = parser.getObj();
                const Object keyword = parser.getObj();
                if (!n.isInt() || !g.isInt() || !keyword.isCmd("obj"))
                    return;
                parser.getObj(false, nullptr, cryptRC4, 0, num, e->generation);
                found = parser.getObj().isEOF();
                budget -= std::max<std::int64_t>(parser.getPos() - start, 0);
                found = found || budget < 0;
            });
    } catch (...) {
        found = true;
    }
    readsToTheEnd_ = found;
}

void ReaderDoc::noteUnlisted(int num, int gen) const noexcept
{
    if (readersRebuild_ || !ok_)
        return;
    // Readers take an object of an object stream whatever generation the
    // reference names; for other references this table cannot give they
    // rebuild the table when its last section is a classic one. When that
    // gives them the object, they show what this table does not.
    const auto entry = xrefEntry(num);
    const bool compressed = entry && entry->kind == XrefEntryKind::Compressed;
    if ((compressed || !doc_->getXRef()->isXRefStream()) && !readersFind(num, gen).isNull())
        readersRebuild_ = true;
}

void ReaderDoc::noteShownReference(int num, int gen) const noexcept
{
    // Readers resolve it to show a page: where the table cannot give it and
    // the last section is a classic table, they rebuild the table by
    // scanning lines, and would miss the objects an update appends.
    if (!readersRebuild_ && ok_ && !doc_->getXRef()->isXRefStream() &&
        !listedAt(xrefEntry(num), gen))
        readersRebuild_ = true;
}

void ReaderDoc::noteReference(int num, int gen) const noexcept
{
    const auto entry = xrefEntry(num);
    // An offset outside the file has readers rebuild the table as well.
    const bool outside = entry && entry->kind == XrefEntryKind::Uncompressed &&
        (entry->offset < 0 || entry->offset + headerOffset() >= file_.openLength());
    if (listedAt(entry, gen) && !outside)
        return;
    // Readers that resolve it (to show a page, its resources) rebuild a
    // classic table whatever the rebuilt table gives; an object of an object
    // stream they take whatever the generation.
    const bool compressed = entry && entry->kind == XrefEntryKind::Compressed;
    if (!compressed && ok_ && !doc_->getXRef()->isXRefStream())
        readersRebuild_ = true;
    else
        noteUnlisted(num, gen);
}

ReaderObject ReaderDoc::fetch(int num, int gen) const noexcept
{
    // The library rebuilds its whole table when asked for an object that
    // is not there: answer such requests here.
    const auto entry = xrefEntry(num);
    if (!listedAt(entry, gen)) {
        noteUnlisted(num, gen);
        return ReaderObject();
    }
    if (entry->kind == XrefEntryKind::Uncompressed) {
        if (ReaderObject stored = storedObject(num, gen); !stored.isNull())
            return stored;
    }
    try {
        return ReaderObject(doc_->getXRef()->fetch(num, gen));
    } catch (...) {
        return ReaderObject();
    }
}

std::unique_ptr<ReaderBlockStream> ReaderDoc::libraryStream() const
{
    // The library sees the file as beginning at its header (its offsets
    // count from there; some of its reads of a linearized file take
    // position 0 for the header) and ending where it ended at open, so
    // bytes appended later are never read.
    const std::int64_t start = headerOffset();
    return std::make_unique<ReaderBlockStream>(blockCache_, 0, true, file_.openLength() - start,
                                               Object(objNull), start);
}

std::unique_ptr<PDFDoc> ReaderDoc::libraryDoc() const
{
    auto stream = libraryStream();
    std::unique_ptr<PDFDoc> doc(
        new PDFDoc(stream.get(), libraryString(ownerPassword_), libraryString(userPassword_)));
    stream.release();
    return doc;
}

std::optional<ReaderObject> ReaderDoc::readersLookUp(int num, int gen) const noexcept
{
    // A rebuilt table has an entry for every number up to the largest a
    // line of the file claims: bounded first by what the file may claim.
    if (!ok_ || openMode_ == kOpenLight || !headersFitFile())
        return std::nullopt;
    if (num <= 0 || gen < 0 || !pdfw_object_numbers_fit(num, file_.openLength()))
        return ReaderObject();
    try {
        if (!readersDoc_)
            readersDoc_ = libraryDoc();
        if (!readersDoc_->isOk())
            return std::nullopt;
        return ReaderObject(readersDoc_->getXRef()->fetch(num, gen));
    } catch (...) {
        return std::nullopt;
    }
}

ReaderObject ReaderDoc::readersFind(int num, int gen) const noexcept
{
    std::optional<ReaderObject> found = readersLookUp(num, gen);
    return found ? std::move(*found) : ReaderObject();
}

bool ReaderDoc::readersFindNothing(int num, int gen) const noexcept
{
    const auto entry = xrefEntry(num);
    const bool outside = entry && entry->kind == XrefEntryKind::Uncompressed &&
        (entry->offset < 0 || entry->offset + headerOffset() >= file_.openLength());
    // Readers take an object of an object stream whatever the generation.
    if ((listedAt(entry, gen) && !outside) || (entry && entry->kind == XrefEntryKind::Compressed))
        return false;
    const std::optional<ReaderObject> found = readersLookUp(num, gen);
    return found && found->isNull();
}

ReaderObject ReaderDoc::fetchAsReaders(int num, int gen) const noexcept
{
    ReaderObject listed = fetch(num, gen);
    if (!listed.isNull())
        return listed;
    // Readers take an object of an object stream whatever generation the
    // reference names: this table gives it, without a rebuild.
    const auto entry = xrefEntry(num);
    if (gen > 0 && entry && entry->kind == XrefEntryKind::Compressed)
        return fetch(num, 0);
    if (!repair_)
        return listed;
    return readersFind(num, gen);
}

std::optional<StoredStream>
ReaderDoc::storedStream(int num, int gen, std::vector<std::uint8_t>& work,
                        std::span<const std::uint8_t> known) const noexcept
{
    // Heads are short; a longer one is read again whole, up to a bound.
    constexpr std::size_t kHead = 1024;
    constexpr std::size_t kLongestHead = 16384;
    if (!ok_ || isEncrypted())
        return std::nullopt;
    const auto entry = xrefEntry(num);
    if (!entry || entry->kind != XrefEntryKind::Uncompressed || entry->generation != gen ||
        entry->offset < 0)
        return std::nullopt;
    const std::int64_t length = file_.openLength();
    const std::int64_t at = headerOffset() + entry->offset;
    if (at >= length)
        return std::nullopt;
    try {
        std::optional<StoredStreamHead> head;
        if (!known.empty())
            head = parseStoredStreamHead(known.first(std::min(known.size(), kHead)), num, gen);
        for (std::size_t size = kHead; size <= kLongestHead && !head; size *= 4) {
            const auto want = static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(size), length - at));
            if (work.size() < want)
                work.resize(want);
            const std::int64_t n = readOriginal(at, std::span(work.data(), want));
            if (n <= 0)
                return std::nullopt;
            head = parseStoredStreamHead(
                std::span<const std::uint8_t>(work.data(), static_cast<std::size_t>(n)), num, gen);
            if (static_cast<std::size_t>(n) < want)
                break;
        }
        if (!head)
            return std::nullopt;
        StoredStream s;
        s.offset = at + static_cast<std::int64_t>(head->dataStart);
        s.filter = head->filter;
        s.length = head->length;
        if (head->lengthNum >= 0) {
            const auto stored = storedInteger(head->lengthNum, head->lengthGen);
            if (stored) {
                s.length = *stored;
            } else {
                const ReaderObject value = fetch(head->lengthNum, head->lengthGen);
                if (!value.isInt() || value.intValue() < 0)
                    return std::nullopt;
                s.length = value.intValue();
            }
        }
        if (s.length < 0 || s.length > length - s.offset)
            return std::nullopt;
        std::array<std::uint8_t, 16> end{};
        const std::int64_t endAt = s.offset + s.length - at;
        std::span<const std::uint8_t> endBytes;
        if (endAt + static_cast<std::int64_t>(end.size()) <=
            static_cast<std::int64_t>(known.size())) {
            endBytes = known.subspan(static_cast<std::size_t>(endAt), end.size());
        } else {
            const std::int64_t n = readOriginal(s.offset + s.length, end);
            endBytes = std::span<const std::uint8_t>(
                end.data(), static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
        }
        if (endBytes.empty() || !storedStreamEndsHere(endBytes))
            return std::nullopt;
        return s;
    } catch (...) {
        return std::nullopt;
    }
}

bool ReaderDoc::contentsUnreadable(const ReaderValue& stored) const noexcept
{
    std::vector<std::uint8_t> work;
    const auto isStream = [&](ReaderRef ref) {
        return storedStream(ref.num, ref.gen, work) || fetchAsReaders(ref.num, ref.gen).isStream();
    };
    const auto arrayReadable = [&](const ReaderValue& array) {
        for (int i = 0; i < array.arrayLength(); ++i) {
            const ReaderValue item = array.arrayItem(i);
            if (!item.isRef() || !isStream(item.ref()))
                return false;
        }
        return true;
    };
    try {
        if (stored.isArray())
            return !arrayReadable(stored);
        if (!stored.isRef() || stored.ref().num == 0)
            return false;
        const ReaderRef ref = stored.ref();
        if (storedStream(ref.num, ref.gen, work))
            return false;
        const ReaderObject target = fetchAsReaders(ref.num, ref.gen);
        if (target.isStream())
            return false;
        return !target.isArray() || !arrayReadable(target);
    } catch (...) {
        return true;
    }
}

std::optional<std::int64_t> ReaderDoc::storedInteger(int num, int gen) const noexcept
{
    const auto entry = xrefEntry(num);
    if (!entry || entry->kind != XrefEntryKind::Uncompressed || entry->generation != gen ||
        entry->offset < 0)
        return std::nullopt;
    std::array<std::uint8_t, 64> bytes{};
    const std::int64_t n = readOriginal(headerOffset() + entry->offset, bytes);
    if (n <= 0)
        return std::nullopt;
    return parseStoredInteger(
        std::span<const std::uint8_t>(bytes.data(), static_cast<std::size_t>(n)), num, gen);
}

std::int64_t ReaderDoc::readOriginal(std::int64_t offset,
                                     std::span<std::uint8_t> out) const noexcept
{
    // Longer reads go past the kept blocks, which they would only push out.
    constexpr std::size_t kLongestCachedRead = 16384;
    if (blockCache_ == nullptr || out.size() > kLongestCachedRead || offset < 0 ||
        offset + static_cast<std::int64_t>(out.size()) > file_.openLength())
        return file_.readAt(offset, out);
    try {
        return blockCache_->read(reinterpret_cast<char*>(out.data()), static_cast<int>(out.size()),
                                 offset);
    } catch (...) {
        return -1;
    }
}

int ReaderDoc::copyFileKey(std::span<std::uint8_t, 32> out, int& length) const noexcept
{
    const auto& key = encryption_.fileKey;
    if (key.empty())
        return 0;
    std::copy(key.begin(), key.end(), out.begin());
    length = static_cast<int>(key.size());
    return 1;
}

const std::string* ReaderDoc::getOwnerKey() const noexcept
{
    return encryption_.encrypted ? &encryption_.ownerKey : nullptr;
}

const std::string* ReaderDoc::getUserKey() const noexcept
{
    return encryption_.encrypted ? &encryption_.userKey : nullptr;
}

const std::string* ReaderDoc::getFileID() const noexcept
{
    return encryption_.encrypted ? &encryption_.fileId : nullptr;
}

int ReaderDoc::pageCount() const noexcept { return ok_ ? pages().pageCount() : 0; }

bool ReaderDoc::pageTreeDisagrees() const noexcept
{
    if (!ok_)
        return false;
    if (rootIsPageOfATree() || rootKidsUncounted() || linearizedCountDiffers())
        return true;
    const ReaderPageTree& tree = pages();
    // The first page counts the root's kids: a root whose kids disagree with
    // its /Count has the whole tree walked. Found by descent, a page under
    // a node further down that disagrees is refused when it is asked for.
    if (tree.pageCount() >= 1)
        tree.pageRef(1);
    if (tree.leavesBeyondCount() || tree.kidsDamaged())
        return true;
    if (tree.foundByDescent())
        return false;
    // Walked whole: the pages it could not reach are known for good.
    if (!pagesUnreached_) {
        pagesUnreached_ = false;
        for (int n = 1; n <= tree.pageCount() && !*pagesUnreached_; ++n)
            pagesUnreached_ = tree.pageRef(n).num < 0;
    }
    return *pagesUnreached_;
}

bool ReaderDoc::rootIsPageOfATree() const noexcept
{
    if (!rootIsPageOfATree_)
        rootIsPageOfATree_ = [this] {
            try {
                const ReaderObject catalog = fetch(trailer_.root.num, trailer_.root.gen);
                const ReaderValue root = catalog.dictLookupStored("Pages");
                if (!root.isRef())
                    return false;
                const ReaderObject page = fetch(root.ref().num, root.ref().gen);
                // The reading library takes a root of /Type /Page for a page
                // unless it has a /Count.
                const ReaderKind count = page.dictLookup("Count").kind();
                const bool counted = count == ReaderKind::Int || count == ReaderKind::Int64 ||
                    count == ReaderKind::Real;
                return page.isDict() && page.library().isDict("Page") && !counted &&
                    page.dictLookupStored("Parent").isRef();
            } catch (...) {
                return true;
            }
        }();
    return *rootIsPageOfATree_;
}

bool ReaderDoc::rootKidsUncounted() const noexcept
{
    if (pageCount() >= 1)
        return false;
    try {
        const ReaderObject catalog = fetch(trailer_.root.num, trailer_.root.gen);
        const ReaderObject root = catalog.dictLookup("Pages");
        const ReaderObject kids = root.dictLookup("Kids");
        return kids.isArray() && kids.arrayLength() > 0;
    } catch (...) {
        return true;
    }
}

bool ReaderDoc::linearizedCountDiffers() const noexcept
{
    try {
        return doc_->isLinearized() && doc_->getNumPages() != pageCount();
    } catch (...) {
        return true;
    }
}

ReaderRef ReaderDoc::pageRef(int n) const noexcept
{
    return ok_ ? pages().pageRef(n) : ReaderRef::invalid();
}

std::optional<PageGeometry> ReaderDoc::pageGeometry(int n) const noexcept
{
    if (!ok_)
        return std::nullopt;
    return pages().pageGeometry(n);
}

ReaderObject ReaderDoc::pageResources(int n) const noexcept
{
    return ok_ ? pages().pageResources(objectSource(), n) : ReaderObject();
}

ReaderRef ReaderDoc::pageInheritedFrom(int n, InheritedEntry which) const noexcept
{
    return ok_ ? pages().inheritedFrom(n, which) : ReaderRef::invalid();
}

bool ReaderDoc::readersShowOtherPage(int n) const noexcept
{
    if (!ok_)
        return false;
    try {
        if (!doc_->isLinearized())
            return false;
        if (doc_->getNumPages() != pageCount())
            return true;
        // The library follows the linearization data only when it holds.
        if (!doc_->checkLinearization())
            return false;
        Page* page = doc_->getPage(n);
        if (page == nullptr)
            return true;
        const Ref ref = page->getRef();
        return ReaderRef{ref.num, ref.gen} != pageRef(n);
    } catch (...) {
        return true;
    }
}

bool ReaderDoc::readersShowOtherPages() const noexcept
{
    try {
        if (!ok_ || !doc_->isLinearized())
            return false;
    } catch (...) {
        return true;
    }
    for (int n = 1; n <= pageCount(); ++n)
        if (readersShowOtherPage(n))
            return true;
    return false;
}

ReaderObject ReaderDoc::pageObject(int n) const noexcept
{
    if (!ok_)
        return ReaderObject();
    pages();
    ReaderObject kept = pageTree_->takePage(n);
    if (!kept.isNull())
        return kept;
    const ReaderRef ref = pages().pageRef(n);
    return ref.num >= 0 ? fetch(ref.num, ref.gen) : ReaderObject();
}

}  // namespace pdfw

#include "pdfw/reader/reader_doc.h"
#include "pdfw/reader/reader_block_stream.h"
#include "pdfw/reader/reader_progress.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include <poppler/Catalog.h>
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

} // namespace

ReaderDoc::ReaderDoc(std::string fileName, const std::optional<std::string>& ownerPassword,
                     const std::optional<std::string>& userPassword, int openMode,
                     std::int32_t* progress) noexcept
    : openMode_(openMode), progress_(progress)
{
    storeProgress(3);
    try {
        fileName_ = std::move(fileName);
        open(ownerPassword, userPassword);
    } catch (...) {
        fail(errorCode_ != kErrorNone ? errorCode_ : kErrorDamaged);
    }
}

ReaderDoc::~ReaderDoc()
{
    doc_.reset();
    libraryFile_.reset();
    file_.close();
}

void ReaderDoc::fail(int code) noexcept
{
    ok_ = false;
    errorCode_ = code;
    pageObjectFlags_.clear();
    doc_.reset();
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

    // The library's stream starts at the header and ends where the file
    // ended at open, so bytes appended later are never read.
    const std::int64_t start = headerOffset();
    auto cache = std::make_shared<ReaderBlockCache>(*libraryFile_, file_.openLength());
    auto stream = std::make_unique<ReaderBlockStream>(std::move(cache), start, true, file_.openLength() - start,
                                                      Object(objNull));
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
    if (openMode_ == kOpenLight)
        return;
    if (!loadAllEntries())
        return fail(kErrorNone);
    buildPageTable();
}

void ReaderDoc::readFileEnds()
{
    const std::int64_t length = file_.openLength();
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::int64_t>(length, kEndSearch)));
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
    const std::string_view text(reinterpret_cast<const char*>(at.data()), static_cast<std::size_t>(n));
    if (looksLikeXrefSection(text))
        lastXrefOffset_ = startXref_;
}

// Entries of older sections may be read lazily: read them all now and keep
// them, so that the number of objects and the entries stay those of the
// file's own table whatever the library rebuilds later.
bool ReaderDoc::loadAllEntries()
{
    XRef* table = doc_->getXRef();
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
    trailer_.root = table->getRoot();
    Object* dict = table->getTrailerDict();
    if (!dict->isDict())
        return;
    const Object& info = dict->dictLookupNF("Info");
    if (info.isRef())
        trailer_.info = info.getRef();
    trailer_.infoIsDirect = info.isDict();
    const Object& encrypt = dict->dictLookupNF("Encrypt");
    if (encrypt.isRef())
        trailer_.encrypt = encrypt.getRef();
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

void ReaderDoc::buildPageTable()
{
    const int objects = numObjects();
    pageObjectFlags_.assign(static_cast<std::size_t>(objects) + 1, 0);
    Catalog* cat = doc_->getCatalog();
    const int pages = cat->getNumPages();
    PageProgress steps(pages);
    for (int i = 1; i <= pages; ++i) {
        if (const Ref* ref = cat->getPageRef(i); ref != nullptr && ref->num >= 0 && ref->num <= objects)
            pageObjectFlags_[static_cast<std::size_t>(ref->num)] = 1;
        if (progress_ != nullptr && steps.stepAfter(i))
            ++*progress_;
    }
}

int ReaderDoc::isPageObject(int n) const noexcept
{
    if (n < 0 || static_cast<std::size_t>(n) >= pageObjectFlags_.size())
        return 0;
    return pageObjectFlags_[static_cast<std::size_t>(n)];
}

XRef* ReaderDoc::xref() const noexcept
{
    return ok_ ? doc_->getXRef() : nullptr;
}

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

Object* ReaderDoc::trailerDict() const noexcept
{
    return ok_ ? doc_->getXRef()->getTrailerDict() : nullptr;
}

Object ReaderDoc::fetch(int num, int gen) const noexcept
{
    // The library rebuilds its whole table when asked for an object that
    // is not there: answer such requests here.
    const auto entry = xrefEntry(num);
    if (!entry || entry->kind == XrefEntryKind::Free)
        return Object(objNull);
    if (entry->kind == XrefEntryKind::Uncompressed ? entry->generation != gen : gen != 0)
        return Object(objNull);
    try {
        return doc_->getXRef()->fetch(num, gen);
    } catch (...) {
        return Object(objNull);
    }
}

std::optional<StoredStream> ReaderDoc::storedStream(int num, int gen, std::vector<std::uint8_t>& work) const noexcept
{
    // Heads are short; a longer one is read again whole, up to a bound.
    constexpr std::size_t kHead = 1024;
    constexpr std::size_t kLongestHead = 16384;
    if (!ok_ || isEncrypted())
        return std::nullopt;
    const auto entry = xrefEntry(num);
    if (!entry || entry->kind != XrefEntryKind::Uncompressed || entry->generation != gen || entry->offset < 0)
        return std::nullopt;
    const std::int64_t length = file_.openLength();
    const std::int64_t at = headerOffset() + entry->offset;
    if (at >= length)
        return std::nullopt;
    try {
        std::optional<StoredStreamHead> head;
        for (std::size_t size = kHead; size <= kLongestHead && !head; size *= 4) {
            const auto want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(size), length - at));
            if (work.size() < want)
                work.resize(want);
            const std::int64_t n = file_.readAt(at, std::span(work.data(), want));
            if (n <= 0)
                return std::nullopt;
            head = parseStoredStreamHead(std::span<const std::uint8_t>(work.data(), static_cast<std::size_t>(n)), num, gen);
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
            const Object value = fetch(head->lengthNum, head->lengthGen);
            if (!value.isInt() || value.getInt() < 0)
                return std::nullopt;
            s.length = value.getInt();
        }
        if (s.length < 0 || s.length > length - s.offset)
            return std::nullopt;
        std::array<std::uint8_t, 16> end{};
        const std::int64_t n = file_.readAt(s.offset + s.length, end);
        if (n <= 0 || !storedStreamEndsHere(std::span<const std::uint8_t>(end.data(), static_cast<std::size_t>(n))))
            return std::nullopt;
        return s;
    } catch (...) {
        return std::nullopt;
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

Catalog* ReaderDoc::catalog() const noexcept
{
    return ok_ ? doc_->getCatalog() : nullptr;
}

int ReaderDoc::pageCount() const noexcept
{
    if (!ok_)
        return 0;
    try {
        return doc_->getCatalog()->getNumPages();
    } catch (...) {
        return 0;
    }
}

Ref ReaderDoc::pageRef(int n) const noexcept
{
    if (n < 1 || n > pageCount())
        return Ref::INVALID();
    try {
        const Ref* ref = doc_->getCatalog()->getPageRef(n);
        return ref != nullptr ? *ref : Ref::INVALID();
    } catch (...) {
        return Ref::INVALID();
    }
}

Page* ReaderDoc::page(int n) const noexcept
{
    if (n < 1 || n > pageCount())
        return nullptr;
    try {
        return doc_->getCatalog()->getPage(n);
    } catch (...) {
        return nullptr;
    }
}

std::optional<PageGeometry> ReaderDoc::pageGeometry(int n) const noexcept
{
    const Page* p = page(n);
    if (p == nullptr)
        return std::nullopt;
    PageGeometry g;
    g.mediaBox = *p->getMediaBox();
    g.cropBox = *p->getCropBox();
    g.hasCropBox = p->isCropped();
    g.rotation = p->getRotate();
    return g;
}

} // namespace pdfw

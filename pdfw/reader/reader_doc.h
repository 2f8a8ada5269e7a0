#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pdfw/reader/reader_crypt.h"
#include "pdfw/reader/reader_file.h"
#include "pdfw/reader/reader_globals.h"
#include "pdfw/reader/reader_object.h"
#include "pdfw/reader/reader_page_tree.h"
#include "pdfw/reader/reader_stored_stream.h"

class GooFile;
class PDFDoc;
class XRef;

namespace pdfw {

class ReaderBlockCache;
class ReaderBlockStream;

// Kind of a cross-reference entry.
enum class XrefEntryKind {
    Free = 0,          // no object
    Uncompressed = 1,  // object text at a file offset
    Compressed = 2,    // object inside an object stream: it has no file offset
};

// One cross-reference entry as the reading library keeps it.
struct XrefEntryInfo {
    XrefEntryKind kind = XrefEntryKind::Free;
    // Uncompressed: offset of the object text, counted from the "%PDF-" header
    // (add ReaderDoc::headerOffset() for a position in the file).
    // Compressed: number of the object stream. Free: next free number.
    std::int64_t offset = 0;
    // Uncompressed and free: generation. Compressed: index in the object stream.
    int generation = 0;
};

// References and identifiers of the trailer in force.
struct ReaderTrailer {
    ReaderRef root;                // /Root
    ReaderRef info;                // /Info when it is a reference
    bool infoIsDirect = false;     // /Info is a dictionary inside the trailer
    ReaderRef encrypt;             // /Encrypt when it is a reference
    bool encryptIsDirect = false;  // /Encrypt is a dictionary inside the trailer
    bool hasId = false;            // /ID is an array
    std::vector<std::string> ids;  // strings of /ID, bytes exactly as stored
};

// Where a stream object's stored bytes stand in the file.
struct StoredStream {
    std::int64_t offset = 0;  // file position of the first data byte
    std::int64_t length = 0;
    StoredFilter filter = StoredFilter::Other;
};

// An existing PDF file opened through the reading library for an update:
// the file is open for reading and writing, the library reads the bytes it
// had when it was opened, the update writer appends through file().
class ReaderDoc {
public:
    static constexpr int kOpenNormal = 0;
    static constexpr int kOpenLight = 1;  // no page table

    // Error codes.
    static constexpr int kErrorNone = 0;
    static constexpr int kErrorOpenFile = 1;    // the file cannot be opened
    static constexpr int kErrorBadCatalog = 2;  // the catalog cannot be read
    static constexpr int kErrorDamaged = 3;     // cross-reference data damaged
    static constexpr int kErrorEncrypted = 4;   // encrypted, neither password fits

    // Opens the file. Passwords are byte strings or absent. Stores progress
    // codes through progress when it is given: 3 at once, 5 when the
    // cross-reference data was read, 7 when the catalog was built, then up
    // to eight page steps (8 to 15) while the page table is built.
    // Never throws; see isOk() and errorCode().
    // Without repair, a file whose own cross-reference sections are damaged
    // fails at once (kErrorDamaged, xrefDamaged()) instead of having the
    // library rebuild its table from the whole file first.
    ReaderDoc(std::string fileName, const std::optional<std::string>& ownerPassword,
              const std::optional<std::string>& userPassword, int openMode = kOpenNormal,
              std::int32_t* progress = nullptr, bool repair = true) noexcept;
    // Destroys the library's document, then closes the file unless it was
    // released or closed before. Renames and removes nothing.
    ~ReaderDoc();

    ReaderDoc(const ReaderDoc&) = delete;
    ReaderDoc& operator=(const ReaderDoc&) = delete;

    bool isOk() const noexcept { return ok_; }
    int errorCode() const noexcept { return errorCode_; }
    const std::string& fileName() const noexcept { return fileName_; }
    int openMode() const noexcept { return openMode_; }
    // Version from the header, 0 when there is no header.
    double pdfVersion() const noexcept { return header_.version; }
    // Bytes before "%PDF-"; offsets of the library count from there.
    std::int64_t headerOffset() const noexcept { return header_.found ? header_.offset : 0; }

    // The caller's progress value (may be null) and a store through it.
    std::int32_t* progress() const noexcept { return progress_; }
    void setProgress(std::int32_t* progress) noexcept { progress_ = progress; }
    void storeProgress(std::int32_t code) const noexcept;

    // Name of the temporary copy made by the rewrite path, absent at first.
    const std::optional<std::string>& tempFileName() const noexcept { return tempFileName_; }
    void setTempFileName(std::optional<std::string> name) noexcept;

    // Page-object table: one flag per object number 0..numObjects(); empty
    // in light mode or when the document is not ok.
    std::span<const std::uint8_t> pageObjectFlags() const noexcept;
    // 1 when object number n is that of a page, else 0 (also outside the
    // table and in light mode).
    int isPageObject(int n) const noexcept;

    // --- cross-reference data (valid while isOk()) ---
    XRef* xref() const noexcept;
    // Highest object number + 1, as the file's table had it at open.
    int numObjects() const noexcept;
    // Entry of object number n as the file's table had it at open (in light
    // mode: as the library has it now); absent outside 0..numObjects()-1.
    std::optional<XrefEntryInfo> xrefEntry(int n) const noexcept;
    // 1 when the last cross-reference section read is a stream, 0 for a table.
    int isLastSectionStream() const noexcept;
    // Value of the file's last "startxref" (counted from the header, like
    // entry offsets) when it names a cross-reference section inside the
    // file; -1 otherwise.
    std::int64_t lastXrefOffset() const noexcept { return lastXrefOffset_; }
    // The library has reconstructed its cross-reference table, at open or
    // since (it does so when an object it needs is missing or misplaced):
    // what it reads is no longer the file's own sections, and an update
    // based on them would be wrong.
    bool xrefReconstructed() const noexcept { return xrefReconstructed_; }
    // Opened without repair and refused: the chain of cross-reference
    // sections from the last "startxref" is not intact.
    bool xrefDamaged() const noexcept { return xrefDamaged_; }
    // fetch() was asked for an object this table cannot give (a number it
    // lacks or lists free, another generation than it lists) that readers
    // find: they rebuild the table for such a reference when the file's
    // last section is a classic table, and take an object of an object
    // stream at any generation. What is written again from this table would
    // lose what they show.
    bool readersRebuild() const noexcept { return readersRebuild_; }
    // An object at a file offset whose value the library reads on to the
    // end of the file (a dictionary or array that never closes): what is
    // appended to the file would be read as part of it.
    bool objectReadsToTheEnd() const noexcept;
    // An entry at a file offset where no header of its object stands: some
    // readers then rebuild the table by scanning the file's lines, and take
    // another object for it or miss what an update appends.
    bool entryNamesAnotherObject() const noexcept;
    const ReaderTrailer& trailer() const noexcept { return trailer_; }
    // The trailer dictionary (null when not ok).
    ReaderValue trailerDict() const noexcept;
    // The catalog and the trailer's /Info dictionary as readers show them:
    // read at open, the information's entries resolved then. An object read
    // later may make the library rebuild its table, and the rebuilt table
    // may give another object for their numbers. Null when the file's
    // object is no dictionary.
    const ReaderObject& catalog() const noexcept { return catalog_; }
    const ReaderObject& info() const noexcept { return info_; }
    // The same information dictionary with its entries as stored
    // (references as they stand), for a copy of them with what they name.
    const ReaderObject& storedInfo() const noexcept { return storedInfo_; }
    // Fetches an object; a null object when the number is out of range, free,
    // of another generation or unreadable. Asking for an absent object does
    // not make the library rebuild its table (Dict and Array lookups of the
    // library's own objects still may: see xrefReconstructed()).
    ReaderObject fetch(int num, int gen) const noexcept;
    // For a reference written again as it stands: when this table cannot
    // give object num gen (as for fetch(), or its offset is outside the
    // file) and readers find it once they rebuild the table,
    // readersRebuild() turns true.
    void noteReference(int num, int gen) const noexcept;
    // True when this table cannot give object num gen and readers find no
    // object for it, once they rebuilt the table where they do: they read
    // a reference to it as null. False when that cannot be told.
    bool readersFindNothing(int num, int gen) const noexcept;
    // For a reference readers resolve to show a page (its content streams):
    // when this table cannot give object num gen and the last section is a
    // classic table, readers rebuild the table, so readersRebuild() turns
    // true whether or not the rebuilt table gives the object.
    void noteShownReference(int num, int gen) const noexcept;
    // As fetch(), except that an object of an object stream is taken
    // whatever generation is asked for, as readers take it, and that a file
    // opened with repair has the library look for an object its table does
    // not give, as readers do (a free or misplaced entry of an object that
    // is in the file): a second library document rebuilds its table, once no
    // object of the file claims a number larger than the file. The first
    // keeps the file's own table (a rebuilt one no longer lists objects held
    // in object streams).
    ReaderObject fetchAsReaders(int num, int gen) const noexcept;
    // Where the stored bytes of stream object num gen stand, found without
    // the library building the stream: when the file is not encrypted, the
    // object stands at a file offset with its head, /Length and "endstream"
    // where they belong. Absent otherwise (read it through fetch()). `work`
    // is the caller's kept buffer for the object's head; `known`, when
    // given, the file's bytes from the object's offset on, read already.
    std::optional<StoredStream>
    storedStream(int num, int gen, std::vector<std::uint8_t>& work,
                 std::span<const std::uint8_t> known = {}) const noexcept;
    // True when a page's stored /Contents names content this table cannot
    // give: a reference (to any object but 0, which holds nothing) that
    // leads to no stream, nor to an array of them, or an array holding
    // anything but references to streams. Readers may still find such
    // content (a free or misplaced entry): whatever writes the page again
    // would lose it, or put a non-stream among the streams.
    bool contentsUnreadable(const ReaderValue& stored) const noexcept;

    // --- encryption ---
    const ReaderEncryption& encryption() const noexcept { return encryption_; }
    bool isEncrypted() const noexcept { return encryption_.encrypted; }
    // 0 when there is no file key (buffer unchanged); else copies the key,
    // stores its length in bytes and returns 1.
    int copyFileKey(std::span<std::uint8_t, 32> out, int& length) const noexcept;
    // /O, /U and the first /ID string as stored; null when not encrypted.
    const std::string* getOwnerKey() const noexcept;
    const std::string* getUserKey() const noexcept;
    const std::string* getFileID() const noexcept;

    // --- pages (valid while isOk()), found in the page tree when asked for ---
    // The root's /Count, at most numObjects(); 0 when the tree has no root.
    int pageCount() const noexcept;
    // The page tree disagrees with its root's /Count: its kids hold more
    // pages (readers show them all), or the walk could not reach some of the
    // pages counted. A page tree written from pageCount() would lose pages.
    // Pages found by descent are checked on the way to each page asked for.
    // Also a catalog whose /Pages names a page (no /Count) with a /Parent:
    // the reading library shows that page alone, other readers the tree
    // above it. Also a root with kids whose /Count is no count of pages, and
    // a linearized file whose linearization counts other pages than the tree.
    bool pageTreeDisagrees() const noexcept;
    // Reference of page n (1-based); invalid outside 1..pageCount() and for
    // a page the walk could not reach.
    ReaderRef pageRef(int n) const noexcept;
    std::optional<PageGeometry> pageGeometry(int n) const noexcept;
    // The resource dictionary page n uses, inherited or its own; null when
    // it has none or outside 1..pageCount().
    ReaderObject pageResources(int n) const noexcept;
    // The page-tree node page n inherits `which` from (see
    // ReaderPageTree::inheritedFrom); invalid when none gives it.
    ReaderRef pageInheritedFrom(int n, InheritedEntry which) const noexcept;
    // Readers show another object as page n than pageRef(n), or another
    // number of pages than pageCount(): a linearized file whose
    // linearization data, which the reading library follows, names other
    // pages than its page tree.
    bool readersShowOtherPage(int n) const noexcept;
    // The same for any page: an update, which makes the linearization stale,
    // would have readers show the tree's pages instead.
    bool readersShowOtherPages() const noexcept;
    // Page n's dictionary: the one the walk fetched, handed over at the first
    // call (the walk keeps page dictionaries for the overlay, which loads each
    // page once), fetched again after that; null when the page has no
    // reference.
    ReaderObject pageObject(int n) const noexcept;

    // Reads up to out.size() bytes of the file as it was at open (short
    // reads through the blocks the reading library keeps); the number read,
    // or -1 on failure.
    std::int64_t readOriginal(std::int64_t offset, std::span<std::uint8_t> out) const noexcept;

    // The library's document, for what this layer does not cover.
    PDFDoc* library() const noexcept { return doc_.get(); }

    // The file opened for reading and writing; the update writer appends
    // through it and may close or release it before this document ends.
    ReaderFile& file() noexcept { return file_; }
    const ReaderFile& file() const noexcept { return file_; }

private:
    void open(const std::optional<std::string>& ownerPassword,
              const std::optional<std::string>& userPassword);
    void readFileEnds();
    // False when the sections from the last "startxref" are not intact;
    // numbersFit false when one of them claims more object numbers than the
    // file may (pdfw_object_numbers_fit). Notes the object numbers of the
    // cross-reference streams.
    bool xrefChainIntact(bool& numbersFit);
    // No line of the file begins an object whose number is more than the
    // file may claim (what the library's rebuilt table would be sized by);
    // read once.
    bool headersFitFile() const noexcept;
    bool loadAllEntries();
    void readTrailer();
    void readCatalogAndInfo();
    void buildPageTable();
    // The page-object table, made at its first use: it needs every page.
    const std::vector<std::uint8_t>& pageTable() const noexcept;
    // Object num gen read straight from the file when it is a plain
    // unsigned integer (no encryption is involved: integers are not
    // encrypted); absent otherwise.
    std::optional<std::int64_t> storedInteger(int num, int gen) const noexcept;
    // Object num gen read straight from the file when its value is of the
    // plain kinds parseStoredObject takes; null otherwise (the library
    // reads it).
    ReaderObject storedObject(int num, int gen) const noexcept;
    const ReaderPageTree& pages() const noexcept;
    // The catalog's /Pages names a page, without a /Count, with a /Parent;
    // worked out once.
    bool rootIsPageOfATree() const noexcept;
    // The root has kids but its /Count is no count of pages (0, negative,
    // more than the file's objects): the reading library shows no page,
    // other readers the kids.
    bool rootKidsUncounted() const noexcept;
    // A linearized file whose linearization counts other pages than the
    // tree: the reading library shows its pages through the linearization.
    bool linearizedCountDiffers() const noexcept;
    // numObjects() and fetch() for the page tree's walk.
    ReaderObjectSource objectSource() const noexcept;
    // Object num gen as readers find it once they rebuilt the table: through
    // a library document of its own that may rebuild; null when the file
    // is not to be rebuilt (see headersFitFile()).
    ReaderObject readersFind(int num, int gen) const noexcept;
    // The same, absent when it cannot be told (light mode, a file whose
    // rebuilt table would be sized beyond it, a library document that does
    // not open).
    std::optional<ReaderObject> readersLookUp(int num, int gen) const noexcept;
    // One pass over the objects at file offsets in offset order: whether a
    // value reads on to the end of the file, whether an entry names no
    // header of its object.
    void judgeStoredObjects() const noexcept;
    // Object num gen, which this table does not give, looked for as readers do.
    void noteUnlisted(int num, int gen) const noexcept;
    // The library's view of the file as it was at open, from its header on.
    std::unique_ptr<ReaderBlockStream> libraryStream() const;
    // A library document over the file as it was at open.
    std::unique_ptr<PDFDoc> libraryDoc() const;
    void fail(int code) noexcept;

    ReaderGlobals globals_;
    std::string fileName_;
    int openMode_ = kOpenNormal;
    std::int32_t* progress_ = nullptr;
    std::optional<std::string> tempFileName_;
    ReaderFile file_;
    std::unique_ptr<GooFile> libraryFile_;
    std::shared_ptr<ReaderBlockCache> blockCache_;
    std::unique_ptr<PDFDoc> doc_;
    mutable std::unique_ptr<PDFDoc> readersDoc_;  // see readersFind

    std::optional<std::string> ownerPassword_;
    std::optional<std::string> userPassword_;
    PdfHeader header_;
    std::int64_t startXref_ = -1;
    std::vector<int> xrefStreams_;  // object numbers of the chain's streams, sorted
    std::int64_t lastXrefOffset_ = -1;
    bool xrefReconstructed_ = false;
    bool repair_ = true;
    bool xrefDamaged_ = false;
    mutable bool readersRebuild_ = false;
    mutable std::optional<bool> headersFit_;
    // Both worked out once, in one pass over the objects at file offsets.
    mutable std::optional<bool> readsToTheEnd_;
    mutable bool entryNamesAnother_ = false;
    mutable std::optional<bool> rootIsPageOfATree_;
    mutable std::optional<bool> pagesUnreached_;  // of a tree walked whole
    bool ok_ = false;
    int errorCode_ = kErrorNone;
    bool pageTableWanted_ = false;  // made in normal mode
    mutable std::vector<std::uint8_t> pageObjectFlags_;
    // Opened at first use; pages are found when asked for.
    mutable std::optional<ReaderPageTree> pageTree_;
    std::vector<XrefEntryInfo> entries_;
    ReaderTrailer trailer_;
    ReaderObject catalog_;
    ReaderObject info_;
    ReaderObject storedInfo_;
    ReaderEncryption encryption_;
};

}  // namespace pdfw

// The document wrapper: one PDF file that is either written new or opened
// for an incremental update, with its information, its pages and the stamps
// applied to them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pdfw/pdfw.h"
#include "pdfw/pdfw_reader.h"
#include "stamp/stamp.h"
#include "stamp/text_layout.h"

// Results of the wrapper's calls.
enum : int {
    kPdfDocOk = 1,
    kPdfDocNothing = 0,  // misuse, bad argument or nothing done
    kPdfDocFailed = -1,
    kPdfDocPassword = -2,     // encrypted and the passwords do not open it
    kPdfDocUnsupported = -3,  // cannot be updated in place (the file is left alone)
};

// Keeps the reading library's process-wide configuration alive while it
// lives, so that the documents of a batch share one set-up instead of each
// making and destroying it. Documents behave the same with or without one.
class CPdfLibraryScope {
public:
    CPdfLibraryScope();
    ~CPdfLibraryScope();
    CPdfLibraryScope(const CPdfLibraryScope&) = delete;
    CPdfLibraryScope& operator=(const CPdfLibraryScope&) = delete;

private:
    std::unique_ptr<PdfwReaderHold, void (*)(PdfwReaderHold*)> hold_;
};

class CPdfDocument : public CPdfStamp {
public:
    CPdfDocument();
    // Saves whatever is open (see Save), then releases everything; the kept
    // passwords are wiped.
    ~CPdfDocument();
    CPdfDocument(const CPdfDocument&) = delete;
    CPdfDocument& operator=(const CPdfDocument&) = delete;

    // A new PDF file of the given version times ten (14 = PDF 1.4). 1; 0 for
    // an empty name, a document already open, or a file that cannot be made.
    int Create(const char* file_name, int compatibility);
    // Opens an existing file for an incremental update with the passwords
    // (null: none; they are kept, and wiped when released). 1 opened; 0 for
    // an empty name or a document already open; -1 the file cannot be read;
    // -2 a password is needed or does not fit; -3 the file cannot be updated
    // in place (its encryption cannot be reproduced, its cross-reference data
    // is damaged): nothing is written to it. `progress` (may be null)
    // receives progress codes while it stays valid, until Save.
    int Open(const char* file_name, const char* owner_password, const char* user_password,
             std::int32_t* progress, int open_mode);
    // Finishes what is open and resets the object. 1 written (or nothing was
    // open); 0 an opened file needed no update (left byte for byte); -1 the
    // file could not be written: an update leaves the opened file as it was,
    // a new file is removed.
    int Save();
    // Closes without writing anything: an opened file stays as it was, a new
    // file is removed. The object is reset.
    void Discard();

    // Pages of the opened file; 0 without one. After a rewrite, the pages of
    // the copy, those inserted into it included.
    int GetPageCount() const;
    // Describes page n as displayed (crop box, /Rotate normalised, inherited
    // values counted): page_width(), page_height(), page_rotation(); the stamp
    // part becomes a custom page of that size standing for page n. Null
    // without an opened file or for n outside 1..GetPageCount(). Page n is
    // the one GetPageCount() counts and an overlay of page n stamps: after a
    // rewrite the copy's (pages inserted into it are first written to it).
    CPdfDocument* GetPage(int n);
    // Document information. Texts are UTF-8 and are written as PDF text
    // strings; a null text leaves its entry, an empty one sets it empty. An
    // opened file's XMP metadata, when it has a metadata stream, gets the
    // same texts at save (pdfw_update_set_xmp_info).
    // 1; 0 without a writer; -1 when the writer refused an entry.
    int SetInfo(const char* title, const char* author, const char* subject, const char* keywords,
                const char* creator, const char* producer);
    // The file name that the \f and \F macros show until the document is
    // closed (by default the name given to Create or Open).
    void SetShownName(const char* name);
    // 0 none, 1 RC4 40-bit, 2 RC4 128-bit, 3 AES-128, 4 AES-256.
    int GetSecurityType() const;

    // Document options; 1 set, 0 refused (no writer, unknown option, misuse),
    // -1 when the writer refused.
    // 177: value a CPdfDocument opened from a file: a new document is
    //   encrypted as that file is (same passwords, /ID byte for byte); with
    //   flags 0 an encryption set before stays. Nothing for an unencrypted
    //   file.
    // 301-307: value non-zero copies, with the pages and catalog of other
    //   documents: 301 outlines, 302 threads and beads, 303 the form and the
    //   Widget annotations, 304 metadata, 305 viewer preferences, 306 the
    //   structure tree, 307 the other annotations.
    // 311: text1 names a new copy source that later page copies map through.
    // 312: page selection of an opened file: text1 holds one byte per page,
    //   non-zero selected; value > 0 is the number of bytes text1 holds (pages
    //   beyond it are not selected), value 0 reads one byte per page.
    // 313: encryption of a new file: value the key kind (1, 5, 40: RC4
    //   40-bit; 3 AES-128; otherwise RC4 128-bit), flags 1 print, 2 copy, 4
    //   change; text1 and text2 the owner and user passwords. All zero
    //   switches encryption off.
    // 177 and 313 are accepted only on a new document before its first page.
    int SetOption(int option, std::intptr_t value, int flags, const char* text1, const char* text2);
    // Copies the catalog entries of `source` (an opened file) that the copy
    // options allow, and fills the information entries not set yet from its
    // information. 1; 0 without a writer or source; -1 when copying failed.
    int CopyCatalogAndInfo(CPdfDocument* source);

    // Puts a stamp on the document.
    // A new document: a stamp made by GetPage copies that page of its document
    // (ImportPage); any other stamp gives a new page of the stamp's size with
    // its elements (a text-file element may add pages).
    // An opened file, mode 1: overlays page `page` (1..GetPageCount()); with a
    // page selection (option 312) every selected page instead. Other modes
    // insert a new page of the stamp's size with its elements before page
    // `page` (outside 1..GetPageCount(): after the last page).
    // Selections and inserts on a file whose last cross-reference section is a
    // stream go through a copy of the file beside it (RewriteWithStamp), which
    // takes the file's place at Save; everything done afterwards goes to the
    // copy, whose pages (those inserted into it included) are the ones
    // counted and stamped.
    // 1 done; 0 bad state, mode or page, or a text-file element on an opened
    // file (nothing written); -1 drawing or writing failed, or an insert into
    // a file readers show no page of (nothing written); -2 the copy could
    // not be re-opened with the passwords.
    int ApplyStamp(CPdfStamp* stamp, int mode, int page);
    // Copies the page a GetPage stamp stands for into this new document. 1; 0
    // without a source or not a new document; -1 when copying failed.
    int ImportPage(CPdfStamp* stamp);
    // Copies this opened file page by page, with its catalog, information and
    // encryption, into a new file beside it, re-opens that and stamps it:
    // mode -888 the selected pages, otherwise a new page inserted at `mode`.
    // The copy replaces the file at Save. Result as ApplyStamp's.
    int RewriteWithStamp(CPdfStamp* stamp, int mode);
    // Draws the stamp's elements in list order on the current page. 1; 0 for
    // a null stamp; -1 when an element could not be drawn.
    int DrawStampElements(const CPdfStamp* stamp);
    // One element on the current page: 1 drawn, 0 not drawn (nothing written
    // for it), -1 a writer call failed. See stamp_draw_text_element,
    // stamp_draw_image_element, stamp_draw_line_element and
    // stamp_draw_text_file_element.
    int DrawTextElement(const StampTextElement& element);
    int DrawImageElement(const StampImageElement& element);
    int DrawLineElement(const StampLineElement& element);
    // Typesets the file from the current page of a new document on, ending
    // and beginning pages of the stamp's size; 0 on an opened file.
    int DrawTextFileElement(const StampTextFileElement& element, const CPdfStamp& stamp);

    int state() const { return state_; }
    int page_rotation() const { return page_rotation_; }
    int page_width() const { return page_width_; }
    int page_height() const { return page_height_; }
    double scale_x = 1.0;
    double scale_y = 1.0;

    // Number of live documents (for tests).
    static int LiveCount();

private:
    void Reset();
    void WipePasswords();
    int PageCountForLinks() const;
    // The reader whose pages GetPageCount() counts: after a rewrite the
    // copy's, with the pages inserted into it written to it first. Null
    // without one or when that failed.
    const pdfw::ReaderDoc* CountedPages();
    int OverlayPage(CPdfStamp* stamp, int page);
    int OverlaySelection(CPdfStamp* stamp);
    int InsertPage(CPdfStamp* stamp, int position);
    int CopyPagesInto(PdfwDoc* copy);
    std::unique_ptr<CPdfDocument> OpenCopy(const std::string& name, int& result) const;
    int SettleCopy();
    int SaveReplacingFile();
    void AdvanceProgress(int page, int count, int steps, double& threshold) const;
    void StoreProgress(std::int32_t code) const;

    std::unique_ptr<PdfwReaderHold, void (*)(PdfwReaderHold*)> hold_;
    int state_ = 0;  // 0 closed, 1 new file, 2 opened for update
    int open_mode_ = 0;
    std::unique_ptr<pdfw::ReaderDoc, void (*)(pdfw::ReaderDoc*)> reader_{nullptr,
                                                                         &pdfw_reader_close};
    // The writer context. An update's context works on the file reader_ has
    // open, so it comes after the reader and ends first. Save hands it to the
    // call that writes the file and deletes it; any other end deletes it with
    // nothing written (a new file is removed, an opened one left as it was).
    std::unique_ptr<PdfwDoc, void (*)(PdfwDoc*)> writer_{nullptr, &pdfw_delete};
    // Text elements laid out for this writer (a watermark on every page).
    StampLayoutCache layouts_;
    std::string file_name_;
    int page_rotation_ = 0;
    int page_width_ = 0;
    int page_height_ = 0;
    int pages_begun_ = 0;     // pages written to a new document
    int pages_inserted_ = 0;  // pages inserted into an opened file's update
    bool is_copy_ = false;    // the copy made by RewriteWithStamp
    int current_page_ = 0;    // page being stamped, for the macros
    std::optional<std::string> owner_password_;
    std::optional<std::string> user_password_;
    std::optional<std::string> title_, author_, subject_;  // for the macros
    // The copy made by RewriteWithStamp, opened for update; it replaces the
    // opened file at Save.
    std::unique_ptr<CPdfDocument> secondary_;
    std::string rewrite_name_;             // the copy's file name
    std::vector<std::uint8_t> selection_;  // option 312, one byte per page
    bool source_chosen_ = false;           // option 311 chose the copy source
    int imported_page_count_ = 0;          // page count of the document copied from last
};

/*
 * Implements the CPdfDocument life cycle. Create makes a new file (state_ 1); Open opens an
 * existing file with the reader and then an update writer over it (state_ 2); Save or Discard
 * finish the work and Reset returns the object to state 0. Each document and each CPdfLibraryScope
 * holds the reading library while it lives. After a rewrite, secondary_ holds the copy, and page
 * counts, page lookup and information go to it. Kept passwords are zeroed before they are dropped.
 */
#include "stamp/pdf_document.h"

#include <cmath>
#include <string.h>

#include "pdfw/pdfw.h"
#include "pdfw/pdfw_reader.h"
#include "stamp/element_link.h"
#include "stamp/file_replace.h"
#include "stamp/text_element.h"
#include "stamp/text_encoding.h"

namespace {

// Raised by each constructor and lowered by each destructor, with no locking.
int g_live = 0;

// Rounds halves up: 2.5 gives 3 and -2.5 gives -2. A NaN or a value at or below -2147483648 gives
// 0, and anything above 2147483647 is clamped to it.
int RoundToInt(double x)
{
    const double r = std::floor(x + 0.5);
    if (!(r > -2147483648.0))
        return 0;
    if (r > 2147483647.0)
        return 2147483647;
    return static_cast<int>(r);
}

// Zeroes the whole capacity, not just the size, so bytes left by earlier, longer contents are
// cleared too.
void Wipe(std::string& s)
{
    if (s.capacity() > 0)
        ::explicit_bzero(s.data(), s.capacity());
    s.clear();
}

void Wipe(std::optional<std::string>& s)
{
    if (s)
        Wipe(*s);
    s.reset();
}

}  // namespace

CPdfLibraryScope::CPdfLibraryScope() : hold_(pdfw_reader_hold(), &pdfw_reader_release) { }

CPdfLibraryScope::~CPdfLibraryScope() = default;

int CPdfDocument::LiveCount() { return g_live; }

CPdfDocument::CPdfDocument() : hold_(pdfw_reader_hold(), &pdfw_reader_release)
{
    InitDefaults();
    ++g_live;
}

// Destroying a document that is still open writes it; call Discard first to leave the file alone.
CPdfDocument::~CPdfDocument()
{
    Save();
    --g_live;
}

void CPdfDocument::WipePasswords()
{
    Wipe(owner_password_);
    Wipe(user_password_);
}

// The writer is reset before the reader because an update's context works on the reader's file.
// Resetting secondary_ destroys the copy, whose destructor saves it if it is still open; Discard
// therefore discards the copy first.
void CPdfDocument::Reset()
{
    WipePasswords();
    writer_.reset();
    reader_.reset();
    state_ = 0;
    file_name_.clear();
    scale_x = scale_y = 1.0;
    page_width_ = page_height_ = 0;
    pages_begun_ = 0;
    pages_inserted_ = 0;
    is_copy_ = false;
    current_page_ = 0;
    title_.reset();
    author_.reset();
    subject_.reset();
    secondary_.reset();
    rewrite_name_.clear();
    selection_.clear();
    source_chosen_ = false;
    imported_page_count_ = 0;
}

int CPdfDocument::Create(const char* file_name, int compatibility)
{
    if (file_name == nullptr || *file_name == '\0' || state_ > 0)
        return kPdfDocNothing;
    PdfwDoc* doc = pdfw_new_document(file_name, compatibility);
    if (doc == nullptr)
        return kPdfDocNothing;
    pdfw_stamp_reset_defaults(doc, 0);
    writer_.reset(doc);
    // A fresh cache, so layouts made for an earlier writer are not reused.
    layouts_ = StampLayoutCache();
    file_name_ = file_name;
    state_ = 1;
    return kPdfDocOk;
}

int CPdfDocument::Open(const char* file_name, const char* owner_password, const char* user_password,
                       std::int32_t* progress, int open_mode)
{
    open_mode_ = open_mode;
    if (file_name == nullptr || *file_name == '\0' || state_ > 0)
        return kPdfDocNothing;
    try {
        // Old passwords are wiped before new ones are stored; the reader receives the kept copies.
        // A throwing allocation ends in the catch, giving -1.
        WipePasswords();
        if (owner_password != nullptr)
            owner_password_ = std::string(owner_password);
        if (user_password != nullptr)
            user_password_ = std::string(user_password);
        // An update cannot build on a rebuilt table: a damaged file is refused
        // before the reading library would rebuild it (light mode writes nothing).
        const int mode =
            open_mode == PDFW_READER_LIGHT ? open_mode : open_mode | PDFW_READER_NO_REPAIR;
        int opened = PDFW_READER_FAILED;
        std::unique_ptr<pdfw::ReaderDoc, void (*)(pdfw::ReaderDoc*)> reader(
            pdfw_reader_open(file_name, owner_password_ ? owner_password_->c_str() : nullptr,
                             user_password_ ? user_password_->c_str() : nullptr, mode, progress,
                             &opened),
            &pdfw_reader_close);
        // A failed open maps DAMAGED to -3 and PASSWORD to -2; anything else gives -1.
        if (!reader) {
            if (opened == PDFW_READER_DAMAGED)
                return kPdfDocUnsupported;
            return opened == PDFW_READER_PASSWORD ? kPdfDocPassword : kPdfDocFailed;
        }
        int result = PDFW_UPDATE_FAILED;
        PdfwDoc* doc = pdfw_update_open(reader.get(), progress, &result);
        if (doc == nullptr)
            return result == PDFW_UPDATE_UNSUPPORTED ? kPdfDocUnsupported : kPdfDocFailed;
        pdfw_stamp_reset_defaults(doc, 0);
        // The reader moves into reader_ only after the writer opened; on failure the local
        // unique_ptr closes it.
        reader_ = std::move(reader);
        writer_.reset(doc);
        layouts_ = StampLayoutCache();
        file_name_ = file_name;
        state_ = 2;
        return kPdfDocOk;
    } catch (...) {
        return kPdfDocFailed;
    }
}

// State 1 hands the writer to pdfw_close_and_delete. State 2 either replaces the file with the
// copy or closes the update against the reader, mapping NOTHING to 0. A closed object returns 1.
// Reset always follows.
int CPdfDocument::Save()
{
    int result = kPdfDocOk;
    if (state_ == 1) {
        result = pdfw_close_and_delete(writer_.release()) == 1 ? kPdfDocOk : kPdfDocFailed;
    } else if (state_ == 2 && secondary_) {
        result = SaveReplacingFile();
    } else if (state_ == 2) {
        const int r = pdfw_update_close(writer_.release(), reader_.get());
        result = r == PDFW_UPDATE_OK   ? kPdfDocOk
            : r == PDFW_UPDATE_NOTHING ? kPdfDocNothing
                                       : kPdfDocFailed;
        StoreProgress(99);
        // Detaches the caller's progress pointer after the final code 99, so it is no longer
        // written to.
        pdfw_reader_set_progress(reader_.get(), nullptr);
    }
    Reset();
    return result;
}

void CPdfDocument::Discard()
{
    if (secondary_) {
        secondary_->Discard();
        secondary_.reset();
        // The copy's file is removed by name once the copy has been discarded.
        stamp_remove_file(rewrite_name_);
    }
    Reset();
}

void CPdfDocument::StoreProgress(std::int32_t code) const
{
    if (std::int32_t* progress = pdfw_reader_progress(reader_.get()))
        *progress = code;
}

// For example, a copy that reads 10 pages and has 2 inserted reports 12; inserted pages are added
// only when is_copy_ is set.
int CPdfDocument::GetPageCount() const
{
    if (state_ == 1)
        return imported_page_count_;
    if (secondary_)
        return secondary_->GetPageCount();
    const int read = pdfw_reader_page_count(reader_.get());
    return is_copy_ ? read + pages_inserted_ : read;
}

const pdfw::ReaderDoc* CPdfDocument::CountedPages()
{
    if (!secondary_)
        return reader_.get();
    // Pages inserted into the copy are in its update only: written to it,
    // they take their places among its pages.
    if (secondary_->pages_inserted_ > 0 && SettleCopy() != kPdfDocOk)
        return nullptr;
    return secondary_->reader_.get();
}

CPdfDocument* CPdfDocument::GetPage(int n)
{
    if (n < 1 || n > GetPageCount())
        return nullptr;
    const pdfw::ReaderDoc* pages = CountedPages();
    PdfwReaderPage box;
    if (pages == nullptr || pdfw_reader_page(pages, n, &box) != 1)
        return nullptr;
    page_rotation_ = box.rotation;
    // For example, a box from 0 to 595 by 0 to 842 at rotation 90, scale 1, gives page_width 842
    // and page_height 595.
    const int w = RoundToInt(std::fabs(box.x2 - box.x1) * scale_x);
    const int h = RoundToInt(std::fabs(box.y2 - box.y1) * scale_y);
    const bool turned = page_rotation_ == 90 || page_rotation_ == 270;
    page_width_ = turned ? h : w;
    page_height_ = turned ? w : h;
    SetPageConfig(0, page_width_, page_height_, 0, 64, 64, 64, 64, 4);
    // The document becomes its own stamp standing for page n, which ImportPage and the overlay
    // use.
    source_document = this;
    source_page = n;
    return this;
}

int CPdfDocument::SetInfo(const char* title, const char* author, const char* subject,
                          const char* keywords, const char* creator, const char* producer)
{
    if (writer_ == nullptr)
        return kPdfDocNothing;
    // After a rewrite the copy is what Save keeps.
    if (secondary_)
        return secondary_->SetInfo(title, author, subject, keywords, creator, producer);
    const char* keys[] = {"Title", "Author", "Subject", "Keywords", "Creator", "Producer"};
    const char* values[] = {title, author, subject, keywords, creator, producer};
    int result = kPdfDocOk;
    // Null entries are skipped. A conversion or writer failure marks -1 but the remaining entries
    // are still set.
    for (int i = 0; i < 6; ++i) {
        if (values[i] == nullptr)
            continue;
        std::string text;
        try {
            text = stamp_to_pdf_text_string(values[i]);
        } catch (...) {
            result = kPdfDocFailed;
            continue;
        }
        // An empty entry is one with no bytes: give a non-null pointer.
        if (pdfw_set_info(writer_.get(), keys[i], text.c_str(), text.size()) != 1)
            result = kPdfDocFailed;
    }
    if (state_ == 2) {
        // The file's XMP metadata, when it has some, mirrors the same texts.
        auto xmp_text = [](const char* s) {
            // A null text is passed as a null pointer with length 0.
            return PdfwXmpText{s, s != nullptr ? ::strlen(s) : 0};
        };
        const PdfwXmpInfo xmp{xmp_text(title),    xmp_text(author),  xmp_text(subject),
                              xmp_text(keywords), xmp_text(creator), xmp_text(producer)};
        if (pdfw_update_set_xmp_info(writer_.get(), &xmp) != 1)
            result = kPdfDocFailed;
    }
    // Kept for the macros even when the writer refused the entry.
    if (title != nullptr)
        title_ = title;
    if (author != nullptr)
        author_ = author;
    if (subject != nullptr)
        subject_ = subject;
    return result;
}

void CPdfDocument::SetShownName(const char* name)
{
    if (state_ != 0 && name != nullptr)
        file_name_ = name;
}

int CPdfDocument::GetSecurityType() const
{
    if (writer_ == nullptr)
        return 0;
    return pdfw_reader_security_type(reader_.get());
}

// An opened file links by its own page count; a new document uses the pages begun so far.
int CPdfDocument::PageCountForLinks() const { return state_ == 2 ? GetPageCount() : pages_begun_; }

int CPdfDocument::DrawTextElement(const StampTextElement& element)
{
    StampMacroContext macros;
    macros.page_number = current_page_;
    macros.page_count = PageCountForLinks();
    macros.title = title_;
    macros.author = author_;
    macros.subject = subject_;
    macros.file_name = file_name_;
    // layouts_ lets a text repeated on every page reuse its layout with this writer.
    return stamp_draw_text_element(writer_.get(), element, macros, stamp_add_element_link,
                                   PageCountForLinks(), StampFontLookup::element, &layouts_);
}

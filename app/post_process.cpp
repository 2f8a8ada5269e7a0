/*
 * Opens a converted PDF through CPdfDocument, writes its six information strings, overlays every
 * page with one CPdfStamp and saves, recording each step in a PostProcessResult. Any failure after
 * a successful open calls Discard instead of Save, so the file keeps its old contents.
 * MakePostProcessStep wraps this in a callable that checks the shared settings and sets up the
 * reading library on its first call. The library's scope is kept in a shared optional for the
 * later calls.
 */
#include "app/post_process.h"

#include "stamp/pdf_document.h"

#include <optional>

StampTextElement MakeWatermarkElement(const WatermarkSettings& watermark)
{
    StampTextElement e;
    e.font_name = "Times-Roman";
    e.text = watermark.text.c_str();
    // The position is stored as -(position + 1) in both x and y, so position 0 becomes -1 and
    // position 2 becomes -3.
    e.x = e.y = -(watermark.position + 1);
    e.color = watermark.color;
    e.font_size = watermark.size;
    e.outline = 0;
    e.rotation = watermark.rotation;
    e.background = watermark.background;
    e.reserved_a = 1;
    e.wrap_at_space = 1;
    e.max_width = 0;
    e.max_height = 0;
    e.reserved_b = -1;
    e.alignment = 1;
    e.offset_x = watermark.offset_x;
    e.offset_y = watermark.offset_y;
    e.link_kind = kStampLinkNone;
    e.link_target = nullptr;
    e.link_page = 0;
    return e;
}

PostProcessResult PostProcessPdf(const std::string& path, const DocumentSettings& document,
                                 const WatermarkSettings& watermark, const std::string& shown_name)
{
    PostProcessResult result;
    if (path.empty())
        return result;
    CPdfDocument doc;
    const char* owner = document.owner_password.c_str();
    const char* user = document.user_password.c_str();
    result.open_attempts = 1;
    result.open_result = doc.Open(path.c_str(), nullptr, nullptr, nullptr, 0);
    // Only the password result leads to another try. Any other failure falls through to the check
    // below, and open_attempts shows how far the opening got.
    if (result.open_result == kPdfDocPassword) {
        result.open_attempts = 2;
        result.open_result = doc.Open(path.c_str(), owner, user, nullptr, 0);
    }
    if (result.open_result == kPdfDocPassword) {
        result.open_attempts = 3;
        result.open_result = doc.Open(path.c_str(), user, owner, nullptr, 0);
    }
    // Results below 1 are failures; nothing has been written yet, so returning here leaves the
    // file untouched.
    if (result.open_result < 1)
        return result;
    if (!shown_name.empty())
        doc.SetShownName(shown_name.c_str());

    const int count = doc.GetPageCount();
    // SetInfo runs even when there are no pages, because it comes first in the && expression. ok
    // still ends false in that case and the document is discarded.
    bool ok = count > 0;
    ok = doc.SetInfo(document.title.c_str(), document.author.c_str(), document.subject.c_str(),
                     document.keywords.c_str(), document.creator.c_str(),
                     document.producer.c_str()) == 1 &&
        ok;
    // One stamp serves every page: an overlay only reads it.
    const StampPageConfig config;
    CPdfStamp stamp(config);
    // The text element is added only when the watermark is in use; otherwise the empty stamp is
    // still applied to every page.
    if (ok && watermark.use == 1 && stamp.AddTextElement(MakeWatermarkElement(watermark)) != 1)
        ok = false;
    // pages counts only the pages stamped before the first failure, so a failure on page 3 leaves
    // it at 2.
    for (int n = 1; ok && n <= count; ++n) {
        if (doc.ApplyStamp(&stamp, 1, n) != 1)
            ok = false;
        if (ok)
            ++result.pages;
    }
    if (!ok) {
        doc.Discard();
        return result;
    }
    result.save_result = doc.Save();
    result.ok = result.save_result == kPdfDocOk;
    return result;
}

PostProcessStep MakePostProcessStep(std::shared_ptr<const PostProcessSettings> settings)
{
    // The reading library is set up by the first file and kept for the next.
    auto scope = std::make_shared<std::optional<CPdfLibraryScope>>();
    return [settings, scope](const std::string& path, const std::string& output) {
        if (!settings)
            return false;
        // The scope is made on the first call that has settings and lives as long as any copy of
        // the step.
        if (!*scope)
            scope->emplace();
        return PostProcessPdf(path, settings->document, settings->watermark, output).ok;
    };
}

// Post-processing of a converted file: the six information strings and an
// overlay of every page (with the text watermark when it is in use),
// appended to the file as an incremental update.
#pragma once

#include <memory>
#include <string>

#include "app/conversion_run.h"
#include "app/settings.h"
#include "stamp/stamp.h"

// The watermark element of the settings; its text points into `watermark`.
StampTextElement MakeWatermarkElement(const WatermarkSettings& watermark);

// What one post-processing went through (for the caller's tests and logs).
struct PostProcessResult {
    int open_result = 0;    // of the last open attempt
    int open_attempts = 0;  // 1 to 3
    int pages = 0;          // pages stamped
    int save_result = 0;
    bool ok = false;
};

// Opens the PDF file at `path` (no password, then owner/user, then the two
// exchanged), writes the information strings, applies a stamp to every page
// and saves. On any failure nothing is written: the file stays as it was.
// `shown_name` (when not empty) is the name the watermark's file-name
// macros show, for a file written under a temporary name.
PostProcessResult PostProcessPdf(const std::string& path, const DocumentSettings& document,
                                 const WatermarkSettings& watermark,
                                 const std::string& shown_name = {});

// The settings a post-processing step reads; the owner updates them between
// runs (never during one).
struct PostProcessSettings {
    DocumentSettings document;
    WatermarkSettings watermark;
};

// A run's step over the settings held by `settings`. The reading library's
// set-up made for the first file is kept while the step lives.
PostProcessStep MakePostProcessStep(std::shared_ptr<const PostProcessSettings> settings);

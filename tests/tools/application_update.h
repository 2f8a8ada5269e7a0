// The update the application makes of a converted file: open, a title, a
// text stamp in the middle of each page, save. Shared by the update tests,
// the update fuzz target and update_once.
#pragma once

#include <vector>

#include "stamp/pdf_document.h"
#include "stamp/stamp.h"

struct ApplicationUpdateResult {
    int open = 0;
    int apply = 0;  // 1 when every stamp was applied
    int save = 0;
    std::vector<int> stamped;  // the pages whose stamp was applied
};

inline ApplicationUpdateResult ApplicationUpdate(const char* path, const char* user_password,
                                                 const char* title, const char* mark,
                                                 int max_pages = 1 << 30)
{
    ApplicationUpdateResult r;
    CPdfDocument doc;
    r.open = doc.Open(path, nullptr, user_password, nullptr, 0);
    if (r.open != 1)
        return r;
    doc.SetInfo(title, nullptr, nullptr, nullptr, nullptr, nullptr);
    r.apply = 1;
    for (int n = 1; n <= doc.GetPageCount() && n <= max_pages; ++n) {
        CPdfStamp stamp(StampPageConfig{});
        StampTextElement e;
        e.font_name = "Helvetica";
        e.text = mark;
        e.x = e.y = -9;
        e.max_width = e.max_height = 0;
        e.alignment = 1;
        e.reserved_b = -1;
        stamp.AddTextElement(e);
        if (doc.ApplyStamp(&stamp, 1, n) == 1)
            r.stamped.push_back(n);
        else
            r.apply = 0;
    }
    r.save = doc.Save();
    return r;
}

// Inserts a page stamped "INSERTED" before page `before`, as the
// application inserts one; the result of the stamp.
inline int InsertStampedPage(CPdfDocument& doc, int before)
{
    CPdfStamp stamp(StampPageConfig{});
    StampTextElement e;
    e.font_name = "Helvetica";
    e.text = "INSERTED";
    e.x = e.y = -9;
    stamp.AddTextElement(e);
    return doc.ApplyStamp(&stamp, 0, before);
}

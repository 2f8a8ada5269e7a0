// Document information page: the six information strings.
#pragma once

#include <string>

#include "app/gui/settings_page.h"
#include "app/settings.h"

class CInfo : public CSettingsPage {
public:
    // Page and control numbers; the six control ids name the six edits built in the constructor.
    static constexpr int kDialogId = 141;
    enum ControlId {
        kIdTitle = 1013,
        kIdSubject = 1014,
        kIdAuthor = 1015,
        kIdKeywords = 1016,
        kIdCreator = 1017,
        kIdProducer = 1020,
    };

    explicit CInfo(wxWindow* parent);

    // Copies the settings. It has to run before OnInitDialog, which reads only this copy.
    void SetSettings(const DocumentSettings& document, const std::string& settings_path);

    void OnInitDialog() override;
    // Writes `title`, `author`, `subject`, `keywords`, `creator`, `producer`.
    bool OnOK() override;

    // These accessors give direct access to the edits, so they can be filled or read without going
    // through the dialog.
    wxTextCtrl* TitleEdit() const { return title_; }
    wxTextCtrl* SubjectEdit() const { return subject_; }
    wxTextCtrl* AuthorEdit() const { return author_; }
    wxTextCtrl* KeywordsEdit() const { return keywords_; }
    wxTextCtrl* CreatorEdit() const { return creator_; }
    wxTextCtrl* ProducerEdit() const { return producer_; }

private:
    // Private copy of the strings: SetSettings fills it and OnOK overwrites it with the cut texts.
    DocumentSettings document_;
    wxTextCtrl* title_;
    wxTextCtrl* subject_;
    wxTextCtrl* author_;
    wxTextCtrl* keywords_;
    wxTextCtrl* creator_;
    wxTextCtrl* producer_;
};

// PreferencesDialog: the modal preferences dialog (class "TEnvWindow"). It holds the
// JPEG save quality, 1 to 100, kept in the settings key ("JpegQuality", 80 when
// absent): read once when the dialog is created, changed only by OK, written when the
// dialog is destroyed at the program's end. OK also recomposes and repaints the active
// drawing window and closes and reopens the tablet context.
#pragma once

#include "drawing/tablet_context.h"
#include "model/app_model.h"
#include "ui/controls.h"
#include "ui/form.h"

namespace brisolan {

struct Parts;

inline constexpr int kDefaultJpegQuality = 80;

// A stored quality as the program uses it: 1..100.
int ClampJpegQuality(int quality);

class PreferencesDialog : public ui::Form, public ModelObserver {
public:
    PreferencesDialog(Parts& parts, AppModel& model);
    ~PreferencesDialog() override;
    bool Create();
    void ModelChanged(ModelChange change) override;

    // Centres the dialog in the screen's full-screen client area and shows it
    // modally; true when closed with OK.
    bool Run();

    // The quality the JPEG writer uses.
    int JpegQuality() const { return jpegQuality_; }

    // The tablet that OK closes and reopens; null while there is none.
    TabletContext* tablet = nullptr;

    ui::Label qualityLabel;
    ui::TrackBar qualityBar;
    ui::Label valueLabel;  // "[80%]"
    ui::Button okButton;
    ui::Button cancelButton;

protected:
    void FormCreate() override;
    void FormDestroy() override;
    void FormShow() override;

private:
    void Accept();
    void ShowValue(int quality);
    void SetTexts(Language language);

    Parts& parts_;
    AppModel& model_;
    int jpegQuality_ = kDefaultJpegQuality;
};

}  // namespace brisolan

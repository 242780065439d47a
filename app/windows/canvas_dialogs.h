// The dialogs that make or reshape a canvas: the new-canvas dialog (five remembered
// sizes and the clipboard picture's size), the canvas-size dialog (new size and where
// the old picture sits) and the resolution dialog (new size in pixels or percent, with
// the aspect ratio kept on request). Each is created once at start and shown modally by
// its menu command; each works on the active drawing window.
//
// Canvas sides are 1 to 5000 pixels here. Every number typed, pasted, stored in the
// registry or read from the clipboard passes through its field's range. Every change of
// a canvas goes through its Canvas, which records it before performing it; a size or
// resolution change then clears every undo ring, also recorded. A change the paper
// refuses (memory running out) leaves the document, its history and its undo as they
// were, and says so.
#pragma once

#include <cstdint>
#include <string>

#include "model/app_model.h"
#include "ui/controls.h"
#include "ui/form.h"

namespace brisolan {

class DrawingWindow;
struct Parts;

// The largest side the dialogs make.
inline constexpr int kDialogMaxSide = 5000;
// The resolution dialog's percentages.
inline constexpr int kMaxPercent = 1600;

// The rule of a size field at each key release: an empty text becomes 1, a text of five
// or more characters the field's longest value (so "01234" too), anything else its
// number; the field keeps the value within its range and shows it.
void ApplyFieldKeyUpRule(ui::SpinEdit& field, int longTextValue);

// What the resolution dialog's aspect lock computes from the paper's W x H.
struct ResolutionFields {
    int pixelX, pixelY;      // new width and height, 1..5000
    int percentX, percentY;  // 1..1600
};
// One SyncAspect step for the active side (X when xActive): percentages that would
// give a side above 5000 are lowered to the largest that does not (before and after
// the copy to the other side), and with the lock the other side follows. Values stay
// within the fields' ranges.
ResolutionFields SyncAspect(ResolutionFields f, int32_t paperWidth, int32_t paperHeight,
                            bool keepAspect, bool xActive);
// The resolution OK's new size from percentages: Trunc(side x percent / 100), 1..5000.
int32_t SideFromPercent(int32_t side, int percent);

class NewCanvasDialog : public ui::Form, public ModelObserver {
public:
    static constexpr int kClipboardTab = 5;

    NewCanvasDialog(Parts& parts, AppModel& model);
    ~NewCanvasDialog() override;
    bool Create();
    void ModelChanged(ModelChange change) override;

    // Shows the dialog modally; OK makes the new canvas. Returns the new drawing
    // window, or null (cancelled, a zero side, no window could be made).
    DrawingWindow* Run();

    ui::TabControl tabs;
    ui::SpinEdit widthField;
    ui::SpinEdit heightField;
    ui::Label widthLabel, heightLabel, widthUnit, heightUnit;
    ui::Button okButton;
    ui::Button cancelButton;

protected:
    void FormCreate() override;
    void FormDestroy() override;
    void FormShow() override;

private:
    void LoadTab();
    void Accept();
    void SetTexts(Language language);

    Parts& parts_;
    AppModel& model_;
    DrawingWindow* made_ = nullptr;
};

class ResizeDialog : public ui::Form, public ModelObserver {
public:
    explicit ResizeDialog(Parts& parts, AppModel& model);
    ~ResizeDialog() override;
    bool Create();
    void ModelChanged(ModelChange change) override;

    // Shows the dialog modally; true when OK changed the active canvas.
    bool Run();

    ui::SpinEdit widthField;
    ui::SpinEdit heightField;
    ui::Label widthLabel, heightLabel;
    ui::RadioButton anchors[9];  // row by row, top-left first; button k is anchor k
    ui::Button okButton;
    ui::Button cancelButton;

protected:
    void FormCreate() override;
    void FormDestroy() override;
    void FormShow() override;

private:
    void Accept();
    void SetTexts(Language language);

    Parts& parts_;
    AppModel& model_;
    bool changed_ = false;
};

class ResolutionDialog : public ui::Form, public ModelObserver {
public:
    explicit ResolutionDialog(Parts& parts, AppModel& model);
    ~ResolutionDialog() override;
    bool Create();
    void ModelChanged(ModelChange change) override;

    // Shows the dialog modally; true when OK changed the active canvas.
    bool Run();
    // The aspect step after an edit or an up-down click.
    void SyncFields();
    bool XActive() const { return xActive_; }

    ui::PageControl pages;  // page 0 "[pixel]", page 1 "[%]"
    ui::SpinEdit pixelX, pixelY;
    ui::SpinEdit percentX, percentY;
    ui::Label pixelXLabel, pixelYLabel, percentXLabel, percentYLabel;
    ui::CheckBox keepAspect;
    ui::Label caution;
    ui::Button okButton;
    ui::Button cancelButton;

protected:
    void FormCreate() override;
    void FormDestroy() override;
    void FormShow() override;

private:
    void Accept();
    void SetTexts(Language language);
    void SetActiveSide(bool x) { xActive_ = x; }

    Parts& parts_;
    AppModel& model_;
    bool xActive_ = true;
    bool changed_ = false;
};

}  // namespace brisolan

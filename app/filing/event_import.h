// The import-size dialog (class "TFormEventMul"): plays an event file back at its own
// size or at a chosen multiple. Its texts are English in either language.
#pragma once

#include "ui/controls.h"
#include "ui/form.h"

namespace brisolan {

class ImportSizeDialog : public ui::Form {
public:
    // The window class other programs and tests look for; the name is fixed.
    static constexpr const wchar_t* kClassName = L"TFormEventMul";

    bool Create();
    // 1 for the default size; 0.5, 2, 3, 4 or 5 for the custom size (1 when no size
    // is chosen in the list).
    float ChosenScale() const;

    ui::RadioGroup sizeGroup;
    ui::GroupBox customGroup;
    ui::Label modifyLabel;
    ui::ComboBox scaleList;
    ui::Button okButton;
    ui::Button cancelButton;

protected:
    void FormCreate() override;

private:
    // The custom size's list is usable only while the custom size is chosen.
    void SizeChoiceChanged();
};

}  // namespace brisolan

// The import-size dialog (the import itself is FileOpening's, file_opening.cpp).
#include "filing/event_import.h"

#include <iterator>

namespace brisolan {
namespace {

// The custom sizes, by the list's index.
constexpr float kCustomScales[] = {0.5f, 2.0f, 3.0f, 4.0f, 5.0f};

}  // namespace

bool ImportSizeDialog::Create() {
    ui::FormOptions o;
    o.className = kClassName;
    o.caption = L"Import event file";  // English in both languages
    o.style = ui::FormStyle::Dialog;
    o.clientWidth = 265;
    o.clientHeight = 206;
    o.sizeable = false;
    o.centered = true;
    return ui::Form::Create(o);
}

void ImportSizeDialog::FormCreate() {
    HWND h = Handle();
    // A group box paints only its frame and caption: the form's background must be
    // painted under it too, or its inside stays black.
    SetWindowLongPtrW(h, GWL_STYLE, GetWindowLongPtrW(h, GWL_STYLE) & ~WS_CLIPCHILDREN);
    sizeGroup.Create(h, L"Play back size", 8, 8, 249, 66,
                     {L"Play back at default size", L"Play back at custom size"});
    sizeGroup.SetItemIndex(0);
    sizeGroup.onClick = [this] { SizeChoiceChanged(); };
    customGroup.Create(h, L"Custom size", 8, 82, 249, 76);
    modifyLabel.Create(h, L"Modify size", 20, 108, 90, 16);
    scaleList.Create(h, 120, 104, 120, 160);
    for (const wchar_t* item : {L"0.5", L"2.0", L"3.0", L"4.0", L"5.0"}) scaleList.Add(item);
    scaleList.SetItemIndex(1);
    okButton.Create(h, L"OK", 48, 170, 80, 26);
    okButton.modalResult = IDOK;
    cancelButton.Create(h, L"Cancel", 138, 170, 80, 26);
    cancelButton.modalResult = IDCANCEL;
    SizeChoiceChanged();
}

void ImportSizeDialog::SizeChoiceChanged() {
    const bool custom = sizeGroup.ItemIndex() == 1;
    scaleList.SetEnabled(custom);
    customGroup.SetEnabled(custom);
    modifyLabel.SetEnabled(custom);
}

float ImportSizeDialog::ChosenScale() const {
    if (sizeGroup.ItemIndex() != 1) return 1.0f;
    const int index = scaleList.ItemIndex();
    if (index < 0 || index >= static_cast<int>(std::size(kCustomScales))) return 1.0f;
    return kCustomScales[index];
}

}  // namespace brisolan

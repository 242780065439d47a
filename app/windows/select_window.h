// SelectWindow: the list of the active paper's selection slots (class "TSelectWindow",
// caption "選択範囲Win"). The program creates it hidden and never shows it; it keeps
// its place in "SelectX", "SelectY", and its timer draws the slots every 250 ms
// whether or not it is visible. A release on the list makes that row's slot current.
// GUI thread only.
#pragma once

#include <memory>

#include "model/tool_windows.h"
#include "ui/controls.h"
#include "ui/form.h"

namespace brisolan {

struct Parts;
class Surface;

class SelectWindow : public ui::Form {
public:
    static constexpr const wchar_t* kClassName = L"TSelectWindow";

    explicit SelectWindow(Parts& parts);
    ~SelectWindow() override;

    // Creates the window hidden.
    bool Create();
    // Beside the tools window, to its left; without one, at the left edge under the
    // preview window.
    void SetDefaultPosition() override;
    // Draws the active paper's slots into the list and shows it (the timer's work).
    void DrawSlots();
    const Surface* SlotList() const { return slotList_.get(); }

    ui::PaintBox paintBox;  // at (0, 40), 81 x 161
    ui::Timer timer;        // 250 ms, for the program's whole life

protected:
    void FormCreate() override;
    void FormDestroy() override;
    void FormKeyDown(WORD& key, unsigned shift) override;

private:
    void ListUp(int y);

    Parts& parts_;
    std::unique_ptr<Surface> slotList_;
};

}  // namespace brisolan

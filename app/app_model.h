// AppModel: the painting program's state that its windows share: the language of
// the texts, the active document, the current brush and the current tool. Windows
// register as observers and are told what changed; they read the rest from the model.
#pragma once

#include <cstdint>
#include <vector>

#include "brushes/brush.h"
#include "texts.h"

namespace brisolan {

class DrawingWindow;

// The tools of the tool palette, by their tool number.
enum ToolKind : uint8_t {
    tkPen = 2,  // the brush; the tool at the start
    tkRotate = 3,
    tkHand = 4,
    tkRectangle = 5,
    tkLine = 7,
    tkPolygon = 8,
    tkMove = 11,
    tkEyedropper = 12,
};

enum class ModelChange : uint8_t {
    Language,        // the texts changed language (the message table is filled already)
    ActiveDocument,  // another drawing window (or none) is the one commands act on
    Brush,           // the current brush changed (kind, colour, parameters)
    Tool,            // another tool was chosen
};

class ModelObserver {
public:
    virtual void ModelChanged(ModelChange change) = 0;

protected:
    ~ModelObserver() = default;
};

class AppModel {
public:
    // Starts in Japanese, with the message table in Japanese, a black pen and the
    // pen tool.
    AppModel();
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // Observers are told in the order they registered (the order the forms are
    // created in). One that leaves while others are being told is not told.
    void AddObserver(ModelObserver* observer);
    void RemoveObserver(ModelObserver* observer);

    Language CurrentLanguage() const { return language_; }
    // 0 Japanese, 1 English; any other value changes nothing. Fills the message
    // table, then tells every observer, also when the language stays the same (the
    // windows set their captions again).
    void SetLanguage(uint8_t language);

    // The drawing window that the document commands act on; null when none.
    DrawingWindow* ActiveDocument() const { return activeDocument_; }
    void SetActiveDocument(DrawingWindow* document);

    // The current brush. Whoever changes it calls BrushChanged.
    Brush& CurrentBrush() { return brush_; }
    const Brush& CurrentBrush() const { return brush_; }
    void BrushChanged() { Notify(ModelChange::Brush); }

    ToolKind CurrentTool() const { return tool_; }
    void SetTool(ToolKind tool);

private:
    void Notify(ModelChange change);

    Language language_ = langJapanese;
    DrawingWindow* activeDocument_ = nullptr;
    Brush brush_;
    ToolKind tool_ = tkPen;
    std::vector<ModelObserver*> observers_;
};

// The running program's model: set while the program's forms exist.
extern AppModel* appModel;

}  // namespace brisolan

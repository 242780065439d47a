// AppModel: the painting program's state that its windows share: the language of
// the texts and the current brush. Windows register as observers and are told what
// changed (also that another document became the active one, which the documents
// keep, and what a playback's brush looks like); they read the rest from the model.
#pragma once

#include <cstdint>
#include <vector>

#include "brushes/brush.h"
#include "model/texts.h"

namespace brisolan {

enum class ModelChange : uint8_t {
    Language,        // the texts changed language (the message table is filled already)
    ActiveDocument,  // another drawing window (or none) is the one commands act on
    Brush,           // the current brush changed (kind, colour, parameters)
    BrushColor,      // the current brush's colour changed, nothing else of it
    PlaybackBrush,   // a playback's brush changed: PlaybackBrush() says how
};

class ModelObserver {
public:
    virtual void ModelChanged(ModelChange change) = 0;

protected:
    ~ModelObserver() = default;
};

class AppModel {
public:
    // Starts in Japanese, with the message table in Japanese and a black pen.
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
    // The message table in the current language.
    const MessageTable& Messages() const { return messages_; }

    // Another drawing window (or none) is the active one (Documents::Active).
    void ActiveDocumentChanged() { Notify(ModelChange::ActiveDocument); }

    // The current brush. Whoever changes it calls BrushChanged, or BrushColorChanged
    // when only its colour changed; the brush and colour windows follow it.
    Brush& CurrentBrush() { return brush_; }
    const Brush& CurrentBrush() const { return brush_; }
    void BrushChanged() { Notify(ModelChange::Brush); }
    void BrushColorChanged() { Notify(ModelChange::BrushColor); }

    // A playing file's brush, which the brush and colour windows show while it plays:
    // its panel changed (panel) or it paints in another colour than the one shown
    // (color). Valid while the observers are told.
    struct PlaybackBrushView {
        const Brush* brush = nullptr;
        bool panel = false;
        bool color = false;
    };
    void PlaybackBrushChanged(const Brush& brush, bool panel, bool color);
    const PlaybackBrushView& PlaybackBrush() const { return playback_; }

private:
    void Notify(ModelChange change);

    Language language_ = langJapanese;
    MessageTable messages_;
    Brush brush_;
    PlaybackBrushView playback_;
    std::vector<ModelObserver*> observers_;
};

}  // namespace brisolan

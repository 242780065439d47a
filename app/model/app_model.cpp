/*
 * Holds the state the windows share: the language with its message table, the current brush and a
 * passing view of a playback's brush. Every change goes through Notify, which tells registered
 * observers in order from a copy of the list. Observers must leave before they are destroyed.
 */
#include "model/app_model.h"

#include <algorithm>

namespace brisolan {

AppModel::AppModel() {
    messages_ = MessageTableFor(langJapanese);
    brush_.SetColor(0);
    brush_.SetKind(bkPen);
}

void AppModel::AddObserver(ModelObserver* observer) {
    // A pointer already registered is not added twice, so each observer is told once per change.
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void AppModel::RemoveObserver(ModelObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void AppModel::Notify(ModelChange change) {
    // A copy: an observer may register or leave while being told. One that has left
    // is skipped, as its object may be gone.
    std::vector<ModelObserver*> observers = observers_;
    for (ModelObserver* o : observers)
        if (std::find(observers_.begin(), observers_.end(), o) != observers_.end())
            o->ModelChanged(change);
}

void AppModel::SetLanguage(uint8_t language) {
    // Values other than the two languages are ignored, and no observer is told.
    if (language != langJapanese && language != langEnglish) return;
    language_ = static_cast<Language>(language);
    messages_ = MessageTableFor(language_);
    Notify(ModelChange::Language);
}

void AppModel::PlaybackBrushChanged(const Brush& brush, bool panel, bool color) {
    playback_ = PlaybackBrushView{&brush, panel, color};
    Notify(ModelChange::PlaybackBrush);
    // The view is reset after the notification, so PlaybackBrush gives a null brush at any other
    // time.
    playback_ = PlaybackBrushView{};
}

}  // namespace brisolan

// What the update tick asks of the shared-canvas session for the active drawing
// window (UpdateTick::networkSteps). Null until the session exists; the tick then does
// no network work.
#pragma once

namespace brisolan {

class DrawingWindow;

class NetworkSteps {
public:
    // Some drawing window holds a shared canvas (or one whose connection was lost).
    virtual bool IsAnyNetworked() const = 0;
    // Before the tick's own work: replays one paced step of another member's stream.
    // False when the tick must end here (the host was lost: the window is closing).
    virtual bool PlayStep(DrawingWindow& window) = 0;
    // After it, between strokes (never while the local user's stroke is open): takes
    // the applied records into the session recording, shows the counters in the
    // network window's caption, flushes and sends one frame of the own records.
    virtual void AfterTick(DrawingWindow& window) = 0;

protected:
    ~NetworkSteps() = default;
};

}  // namespace brisolan

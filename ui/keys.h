// IsKeyDown: whether a virtual key is held down as the current input message sees it.
//
// The answer comes from a KeyStateSource. By default that is the platform's key state,
// which the programs set at start (ui::SystemKeyState: the high bit of GetKeyState);
// until then nothing is down. Tests install a FakeKeyState
// for as long as a ScopedKeyStateSource lives. GUI thread only.
#pragma once

#include <cstdint>
#include <set>

#include "base/scoped_source.h"

namespace brisolan {

class KeyStateSource {
public:
    virtual ~KeyStateSource() = default;
    virtual bool IsKeyDown(int32_t virtualKey) const = 0;
};

// The platform's key state (always available; never null).
KeyStateSource& PlatformKeyState();
// Sets the platform's key state; null: nothing is down.
void SetPlatformKeyState(KeyStateSource* source);

// Installs source (null restores the platform's key state) and returns the previous one.
KeyStateSource* SetKeyStateSource(KeyStateSource* source);

// True when virtualKey is down according to the installed source.
bool IsKeyDown(int32_t virtualKey);

// An in-memory key state for tests.
class FakeKeyState : public KeyStateSource {
public:
    bool IsKeyDown(int32_t virtualKey) const override { return down_.count(virtualKey) != 0; }
    void SetDown(int32_t virtualKey, bool down) {
        if (down)
            down_.insert(virtualKey);
        else
            down_.erase(virtualKey);
    }
    void ReleaseAll() { down_.clear(); }

private:
    std::set<int32_t> down_;
};

// Installs a source for its lifetime and restores the previous one afterwards.
using ScopedKeyStateSource = ScopedSource<KeyStateSource, SetKeyStateSource>;

}  // namespace brisolan

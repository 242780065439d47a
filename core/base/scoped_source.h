// A platform service replaced for as long as a scope lives (tests install their
// in-memory fakes this way).
#pragma once

namespace brisolan {

// Installs a source through Set, which returns the one it replaces, and restores that
// one when it goes.
template <class Source, Source* (*Set)(Source*)>
class ScopedSource {
public:
    explicit ScopedSource(Source& installed) : previous_(Set(&installed)) {}
    ~ScopedSource() { Set(previous_); }
    ScopedSource(const ScopedSource&) = delete;
    ScopedSource& operator=(const ScopedSource&) = delete;

private:
    Source* previous_;
};

}  // namespace brisolan

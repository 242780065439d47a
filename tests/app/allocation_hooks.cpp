// The test program's own operator new and delete, with the hooks of AllocationHooks.
#include <cstdlib>
#include <new>

#include "app_test_support.h"

namespace brisolan::test {
AllocationHooks allocationHooks;
}  // namespace brisolan::test

using brisolan::test::allocationHooks;

void* operator new(size_t n) {
    const size_t limit = allocationHooks.failFrom.load();
    if (limit && n >= limit) throw std::bad_alloc();
    if (void* kept = allocationHooks.keptBlock.load();
        kept && n == allocationHooks.keptSize.load()) {
        if (allocationHooks.keptBlock.compare_exchange_strong(kept, nullptr)) return kept;
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

namespace {

void Release(void* p) noexcept {
    void* expected = p;
    // The block to keep is not freed: the next allocation of its size gets it back.
    if (p && allocationHooks.keepOnDelete.compare_exchange_strong(expected, nullptr)) {
        allocationHooks.keptBlock = p;
        return;
    }
    std::free(p);
}

}  // namespace

void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete(void* p, size_t) noexcept {
    Release(p);
}

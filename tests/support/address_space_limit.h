// Running out of memory for real: a child process (a death test) limits its address
// space to a little above what it uses, so that a large edit cannot complete. Only on
// Linux without ASan, whose shadow memory needs the address space; elsewhere
// BRISOLAN_TEST_ADDRESS_LIMIT stays undefined and the tests that need it are left out.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRISOLAN_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define BRISOLAN_TEST_ASAN 1
#endif

#if !defined(_WIN32) && !defined(BRISOLAN_TEST_ASAN)
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

#define BRISOLAN_TEST_ADDRESS_LIMIT 1

namespace brisolan::test {

// Limits the process to the address space it uses now plus `headroom` bytes; false
// when the limit could not be set.
inline bool LimitAddressSpaceToHeadroom(size_t headroom) {
    malloc_trim(0);  // free heap would otherwise count as headroom
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + headroom;
    const rlimit r{limit, limit};
    return setrlimit(RLIMIT_AS, &r) == 0;
}

}  // namespace brisolan::test

#endif

// File services of the native (POSIX) build; the Windows build uses file_win.cpp.
#if !defined(_WIN32)

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "base/file_platform.h"

namespace brisolan {

std::FILE* PlatformOpen(const std::filesystem::path& path, bool write) {
    return std::fopen(path.c_str(), write ? "wb" : "rb");
}

int64_t PlatformFileSize(std::FILE* f) {
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool PlatformFlushToDisk(std::FILE* f) {
    return fsync(fileno(f)) == 0;
}

// rename() replaces an existing target atomically.
bool PlatformRenameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace brisolan

#endif

// File services of the Windows build. Paths are wide: every name opens through the W
// functions, whatever the system's code page.
#include <windows.h>
#include <io.h>

#include <cstdio>

#include "base/file_platform.h"

namespace brisolan {

std::FILE* PlatformOpen(const std::filesystem::path& path, bool write) {
    return _wfopen(path.c_str(), write ? L"wb" : L"rb");
}

static HANDLE OsHandle(std::FILE* f) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
}

int64_t PlatformFileSize(std::FILE* f) {
    HANDLE h = OsHandle(f);
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK) return -1;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) return -1;
    return static_cast<int64_t>(size.QuadPart);
}

bool PlatformFlushToDisk(std::FILE* f) {
    HANDLE h = OsHandle(f);
    return h != INVALID_HANDLE_VALUE && FlushFileBuffers(h) != 0;
}

// rename() on Windows refuses an existing target; MoveFileEx replaces it.
bool PlatformRenameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
    return MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace brisolan

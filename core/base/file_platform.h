// The few file services that differ between the native build and Windows. The
// portable file wrapper (byte_buffer.cpp) calls these; file_posix.cpp and file_win.cpp
// implement them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace brisolan {

// Opens the file binary, for reading (an existing file) or for writing (created or
// truncated); null when that fails. Windows opens through the wide API.
std::FILE* PlatformOpen(const std::filesystem::path& path, bool write);
// Size of an open file in bytes (64-bit); -1 when it cannot be told.
int64_t PlatformFileSize(std::FILE* f);
// Makes the bytes already handed to the system durable on the disk.
bool PlatformFlushToDisk(std::FILE* f);
// Renames from over to, replacing an existing to in one step.
bool PlatformRenameOver(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace brisolan

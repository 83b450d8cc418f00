// Folders and files held in memory, mounted on the virtual PC (vpc_store.h)
// so that a fuzz target's DOS drives cost no system call: each input's
// files are put here and cleared afterwards. Paths are host-style paths
// beneath the mounted folder, which need not exist on the host.
#pragma once

#include <stddef.h>

#include <string>

// Mounts the memory drive on `folder` (made as an empty folder); may be
// called for several folders, which share the one memory.
void memory_drive_mount(const std::string& folder);
void memory_drive_mkdir(const std::string& path);
// A regular file holding `len` bytes (replacing any file of that name);
// its folder must exist.
void memory_drive_put(const std::string& path, const void* bytes, size_t len);
// The file's bytes, or false when there is no such file.
bool memory_drive_get(const std::string& path, std::string* bytes);
// Removes every file (folders stay), or every file beneath `folder`; open
// descriptors keep their data.
void memory_drive_remove_files(const std::string& folder = "");
// Descriptors open now.
int memory_drive_open_count();
// Puts a file of 70 000 bytes at `host_path` and reads it back through the
// virtual PC as `dos_path` (dos_read, then far_file_read), then removes it:
// null, or what the drive got wrong. A target calls it once, at its start.
const char* memory_drive_check(const std::string& host_path, const char* dos_path);

// The file selection dialogs of the verify, update and save operations: a
// path field, the files that match it (open only) and a list of directories
// and drives.
#pragma once

#include "platform/types.h"

enum { file_dialog_path_size = 100 };  // the caller's buffer

// `name` holds the initial file name or pattern (e.g. "*.bio"). Returns -1
// with the chosen path in `name`, or 0 when the user cancelled (`name` empty)
// or the dialog's memory was short.
int16_t file_open_dialog(char* name);
int16_t file_save_dialog(char* name);

// Tests the path's drive and fills both list texts (each `list_size` bytes);
// returns the number of directory lines.
int16_t disk_lists_fill(const char* path, const char* pattern, char* file_list,
                        char* dir_list, uint16_t list_size);
// Appends a line per existing drive other than `drive_letter`.
void drive_entries_add(char drive_letter, char* dir_list, uint16_t list_size);
// The name of the n-th entry (from 0) of a listing of `pattern`: every entry
// with attribute 04h, only directories with any other attribute.
void dir_entry_name(const char* pattern, char* name, int16_t n, uint16_t attribute);
// Applies a directory entry ("." , ".." or a name) to a path.
void path_change_dir(char* path, const char* entry);
// Applies the k-th drive line to the directory pattern and the path.
void path_change_drive(int16_t k, char* pattern, char* path);

// The file selection dialogs of the verify, update and save operations: a
// path field, the files that match it (open only) and a list of directories
// and drives.
#pragma once

#include "platform/types.h"

enum { file_dialog_path_size = 100 };  // the caller's buffer

// `name` holds the initial file name or pattern (e.g. "*.bio"). Returns -1
// with the chosen path in `name`, or 0 when the user cancelled (`name` empty)
// or the dialog's memory was short (`name` untouched).
int16_t file_open_dialog(char* name);
int16_t file_save_dialog(char* name);

// ---------------------------------------------------------------------------
// The helpers, public for the tests.

// The text of a list item: lines separated by "\n". It starts at
// list_text_first bytes and grows up to `limit`; a listing that does not fit
// (or finds no more memory) ends with a last line such as "(more files...)",
// so that no entry is ever lost without a sign.
enum {
  list_text_first = 2000,
  // The limits keep the lists (and the copy a growing text needs for a
  // moment) well inside DOS's near heap, beside the windows.
  file_list_limit = 8000,  // about 600 names of 8.3 form
  dir_list_limit = 4000    // about 280 directories, and the drive lines
};
struct list_text {
  char* text;        // near heap; zero-terminated
  uint16_t size;     // bytes obtained
  uint16_t limit;    // the most it may grow to
  uint16_t length;   // bytes used, without the zero
  int16_t lines;     // lines in `text`, the "(more ...)" line included
  flag16 cut;        // -1 when the listing ended with the "(more ...)" line
};
// Obtains `first` bytes (0 when short). The text starts empty.
bool list_text_open(list_text* list, uint16_t first, uint16_t limit);
void list_text_close(list_text* list);
void list_text_clear(list_text* list);

// The drive a path names for the disk test and the drive lines: its letter
// when it starts with a letter and a colon, else the current drive ("A".."Z").
char path_drive_letter(const char* path);

// Tests the path's drive (with the critical-error handler in place) and
// fills both list texts from scratch: the files that match `path` and the
// subdirectories of `pattern`. Returns the number of directory lines
// (without a "(more dirs...)" line); a drive that is not ready, or a letter
// DOS now uses for another drive, shows the "not ready" ERROR box and leaves
// both lists empty. `ready`, when given, says whether the drive answered.
int16_t disk_lists_fill(const char* path, const char* pattern, list_text* files, list_text* dirs,
                        flag16* ready = nullptr);
// Appends a line "[-X-]" per existing drive other than `drive_letter` and
// leaves `drive_letter`'s drive current.
void drive_entries_add(char drive_letter, list_text* dirs);
// The name of the n-th entry (from 0) of a listing of `pattern`: every entry
// with attribute 04h, only directories with any other attribute. -1 when
// found, else 0 and `name` empty. `name` holds 13 bytes.
flag16 dir_entry_name(const char* pattern, char* name, int16_t n, uint16_t attribute);
// Applies a directory entry ("." , ".." or a name) to a path of at most
// file_dialog_path_size bytes. 0 (and the path unchanged) when the result
// would not fit.
flag16 path_change_dir(char* path, const char* entry);
// Takes the directory pattern and the path to the root of drive `letter`,
// keeping their file names and extensions. 0 (both unchanged) when one would
// not fit.
flag16 path_change_drive(char letter, char* pattern, char* path);
// The letter of line `line` of a directory list when it is a drive line
// ("[-X-]"), else 0.
char drive_line_letter(const list_text* dirs, int16_t line);

// The file selection dialogs. The dialog's place is kept in two strings, the
// path (what the path field shows) and the directory pattern (the dialog's
// directory and "*.*"); the lists are DOS directory searches on them. DOS's
// current directory is never changed; the drive test selects each drive in
// turn and leaves the path's drive current.
#include "korvane/screens/file_dialog.h"

#include <stdlib.h>
#include <string.h>

#include "korvane/flash/messages.h"
#include "korvane/image/dos_path.h"
#include "korvane/screens/descriptors.h"
#include "korvane/screens/message_box.h"
#include "korvane/ui/input/ui_input.h"
#include "korvane/ui/screen/ui_screen.h"
#include "korvane/ui/window/ui_window.h"
#include "platform/platform.h"

static const char text_not_ready[] =
    "The specified disk is not ready. Either close door or insert disk";
static const char more_files[] = "(more files...)";
static const char more_dirs[] = "(more dirs...)";

enum {
  path_max = file_dialog_path_size - 1,  // characters of a path
  attr_files = dos_attr_system,          // 04h: normal and system files
  drive_lines_room = 26 * 6,             // "\n[-X-]" for every letter
  marker_room = sizeof more_dirs + 1
};

// ---------------------------------------------------------------------------
// List texts.

bool list_text_open(list_text* list, uint16_t first, uint16_t limit) {
  memset(list, 0, sizeof *list);
  list->text = (char*)malloc(first);
  if (!list->text) return false;
  list->size = first;
  list->limit = limit < first ? first : limit;
  list->text[0] = 0;
  return true;
}

void list_text_close(list_text* list) {
  free(list->text);
  memset(list, 0, sizeof *list);
}

void list_text_clear(list_text* list) {
  if (list->text) list->text[0] = 0;
  list->length = 0;
  list->lines = 0;
  list->cut = 0;
}

// Makes room for `need` more bytes and the zero, growing the text (doubling,
// up to its limit). -1 when there is room.
static flag16 list_room(list_text* list, uint16_t need) {
  uint32_t want = (uint32_t)list->length + need + 1;
  if (want <= list->size) return -1;
  if (want > list->limit) return 0;
  uint32_t size = (uint32_t)list->size * 2;
  if (size < want) size = want;
  if (size > list->limit) size = list->limit;
  char* grown = (char*)realloc(list->text, (size_t)size);
  if (!grown) return 0;
  list->text = grown;
  list->size = (uint16_t)size;
  return -1;
}

// Copies `s` to `p` without its zero; returns the end.
static char* put(char* p, const char* s) {
  size_t n = strlen(s);
  memmove(p, s, n);
  return p + n;
}

// Appends a line made of the three parts; the caller made the room.
static void list_put(list_text* list, const char* a, const char* b, const char* c) {
  char* p = list->text + list->length;
  if (list->length > 0) *p++ = '\n';
  p = put(p, a);
  p = put(p, b);
  p = put(p, c);
  *p = 0;
  list->length = (uint16_t)(p - list->text);
  list->lines++;
}

// Appends a listing line, keeping `keep` bytes free behind it for what must
// still follow (the "(more ...)" line, the drive lines). When the line does
// not fit, `marker` ends the listing and 0 is returned.
static flag16 list_add(list_text* list, const char* a, const char* b, const char* c,
                       uint16_t keep, const char* marker) {
  if (list->cut) return 0;
  uint16_t need = (uint16_t)(1 + strlen(a) + strlen(b) + strlen(c));
  if (list_room(list, (uint16_t)(need + keep))) {
    list_put(list, a, b, c);
    return -1;
  }
  // The room for the marker was kept by every line before; a text that could
  // not even start is left empty.
  if (list_room(list, (uint16_t)(strlen(marker) + 1))) list_put(list, marker, "", "");
  list->cut = -1;
  return 0;
}

// ---------------------------------------------------------------------------
// Paths and drives.

static char upper(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c; }

char path_drive_letter(const char* path) { return (char)('A' + dos_path_drive(path) - 1); }

// Number of floppy drives from the BIOS equipment word (bits 6-7, plus one).
static int16_t floppy_count(void) { return (int16_t)(((bios_equipment_list() >> 6) & 3) + 1); }

// Builds drive + directory (with a closing backslash) + name + extension into
// `out` (file_dialog_path_size bytes); 0 when it does not fit.
static flag16 path_build(char* out, const char* drive, const char* dir, const char* name,
                         const char* ext) {
  size_t d = strlen(dir);
  bool closed = d > 0 && (dir[d - 1] == '\\' || dir[d - 1] == '/');
  size_t total = strlen(drive) + d + (closed ? 0 : 1) + strlen(name) + strlen(ext);
  if (total > path_max) return 0;
  char* p = put(put(out, drive), dir);
  if (!closed) *p++ = '\\';
  *put(put(p, name), ext) = 0;
  return -1;
}

flag16 path_change_dir(char* path, const char* entry) {
  if (strcmp(entry, ".") == 0) return -1;
  dos_path_parts parts;
  dos_path_split(path, &parts);
  char* dir = parts.dir;
  size_t n = strlen(dir);
  if (strcmp(entry, "..") == 0) {
    if (n > 0 && dir[n - 1] == '\\') dir[--n] = 0;
    while (n > 0 && dir[n - 1] != '\\') dir[--n] = 0;
  } else {
    size_t e = strlen(entry);
    if (n + e >= sizeof parts.dir) return 0;
    memcpy(dir + n, entry, e + 1);
  }
  char out[file_dialog_path_size];
  if (!path_build(out, parts.drive, dir, parts.name, parts.ext)) return 0;
  memcpy(path, out, strlen(out) + 1);
  return -1;
}

flag16 path_change_drive(char letter, char* pattern, char* path) {
  char drive[3] = {upper(letter), ':', 0};
  char new_pattern[file_dialog_path_size], new_path[file_dialog_path_size];
  dos_path_parts parts;
  dos_path_split(pattern, &parts);
  if (!path_build(new_pattern, drive, "\\", parts.name, parts.ext)) return 0;
  dos_path_split(path, &parts);
  if (!path_build(new_path, drive, "\\", parts.name, parts.ext)) return 0;
  memcpy(pattern, new_pattern, strlen(new_pattern) + 1);
  memcpy(path, new_path, strlen(new_path) + 1);
  return -1;
}

char drive_line_letter(const list_text* dirs, int16_t line) {
  if (!dirs->text || line < 0) return 0;
  const char* p = dirs->text;
  for (int16_t i = 0; i < line; ++i) {
    p = strchr(p, '\n');
    if (!p) return 0;
    ++p;
  }
  if (p[0] == '[' && p[1] == '-' && p[2] && p[3] == '-' && p[4] == ']' &&
      (p[5] == 0 || p[5] == '\n'))
    return p[2];
  return 0;
}

void drive_entries_add(char drive_letter, list_text* dirs) {
  int16_t floppies = floppy_count();
  uint8_t given = (uint8_t)(upper(drive_letter) - 'A');
  uint8_t before = dos_get_drive();
  bool exists[26];
  for (uint8_t d = 0; d < 26; ++d) {
    dos_set_drive(d);
    exists[d] = dos_get_drive() == d && !(d == 1 && floppies == 1);
  }
  // A letter that names no drive must not leave the last drive tried current.
  dos_set_drive(given);
  if (dos_get_drive() != given) dos_set_drive(before);
  for (uint8_t d = 0; d < 26; ++d) {
    if (!exists[d] || d == given) continue;
    char line[6] = {'[', '-', (char)('A' + d), '-', ']', 0};
    // The directory lines kept the room for these.
    if (list_room(dirs, (uint16_t)(1 + 5))) list_put(dirs, line, "", "");
  }
}

flag16 dir_entry_name(const char* pattern, char* name, int16_t n, uint16_t attribute) {
  name[0] = 0;
  if (n < 0) return 0;
  dos_find_data found;
  int16_t count = 0;
  for (int16_t r = dos_find_first(pattern, attribute, &found); r == 0; r = dos_find_next(&found)) {
    if (attribute != attr_files && !(found.attrib & dos_attr_directory)) continue;
    if (count++ == n) {
      found.name[sizeof found.name - 1] = 0;
      strcpy(name, found.name);
      return -1;
    }
  }
  return 0;
}

int16_t disk_lists_fill(const char* path, const char* pattern, list_text* files, list_text* dirs,
                        flag16* ready) {
  list_text_clear(files);
  list_text_clear(dirs);
  if (ready) *ready = 0;
  dos_disk_space space;
  uint8_t drive = dos_path_drive(path);
  // A letter DOS now uses for another (B: of a single diskette drive) is not
  // there for the dialog: reading it would bring DOS's diskette-swap prompt.
  critical_error_handler_install();
  int16_t r = dos_drive_mapped_elsewhere(drive) == 1 ? -1 : dos_disk_free(drive, &space);
  critical_error_handler_remove();
  if (r != 0) {
    message_box(msg_error, text_not_ready, 0);
    return 0;
  }
  if (ready) *ready = -1;
  dos_find_data found;
  for (int16_t e = dos_find_first(path, attr_files, &found); e == 0; e = dos_find_next(&found)) {
    found.name[sizeof found.name - 1] = 0;
    if (!list_add(files, found.name, "", "", (uint16_t)sizeof more_files, more_files)) break;
  }
  int16_t dir_lines = 0;
  for (int16_t e = dos_find_first(pattern, dos_attr_directory, &found); e == 0;
       e = dos_find_next(&found)) {
    if (!(found.attrib & dos_attr_directory)) continue;
    found.name[sizeof found.name - 1] = 0;
    if (!list_add(dirs, "[", found.name, "]", marker_room + drive_lines_room, more_dirs)) break;
    ++dir_lines;
  }
  return dir_lines;
}

// ---------------------------------------------------------------------------
// The dialogs.

namespace {

const char help_ok[] = "<Enter> to accept file path and name";
const char help_cancel[] = "<Escape> to return to the main menu.";
const char help_files[] =
    "Select the filename from this list. <Enter> or double-click to select file. <Tab> to "
    "move to next screen field.";
const char help_dirs[] =
    "Select the active directory from this list. <Enter> or double-click to select active "
    "directory. <Tab> to move to next screen field";
const char label_open[] = "Enter the path and name of the data image file.\nPath\\file:";
const char help_open[] =
    "Enter the path and filename of the file to load into FLASH memory or to verify with "
    "FLASH memory.  <Enter> to accept file. <Tab> to move to next screen field.";
const char label_save[] =
    "Enter the path and name of the file to receive saved FLASH data.\nPath\\file:";
const char help_save[] =
    "Enter the path and filename of the file to receive FLASH data.  <Enter> to accept "
    "file. <Tab> to move to next screen field. DO NOT use a number on the filename "
    "extension (i.e. examp.bi1).";
const char title[] = "Enter Path\\Filename";

enum { list_flags = item_exit_on_enter | item_exit_on_double_click | item_read_only };

// The descriptors, refilled on every call (plain data: no constructors).
ui_group dialog_group;
ui_item path_item, file_item, dir_item;
ui_button ok_button, cancel_button;

// The working memory of one call.
struct dialog_state {
  char path[file_dialog_path_size];
  char pattern[file_dialog_path_size];
  int16_t file_sel;
  int16_t dir_sel;
  int16_t dir_lines;
  flag16 drive_ready;  // the last disk test's drive answered
  list_text files;
  list_text dirs;
};

void descriptors_fill(dialog_state* s, bool open) {
  button_fill(&ok_button, &cancel_button, 0, "OK=Enter", -1, help_ok, key_enter);
  button_fill(&cancel_button, 0, &ok_button, "Cancel=ESC", 0, help_cancel, key_esc);
  // The path field holds the whole path buffer and shows 50 characters of it
  // at a time: walking the directories can make paths longer than 50.
  if (open) {
    item_fill(&path_item, kind_text, label_open, 0, 0, 70, 1, 14, 50, path_max, s->path,
              item_exit_on_enter, help_open);
    item_fill(&file_item, kind_list, "Files:", 4, 0, 10, 1, 0, 20, 7, &s->file_sel, list_flags,
              help_files);
    item_fill(&dir_item, kind_list, "Directories:", 4, 40, 14, 1, 0, 20, 7, &s->dir_sel,
              list_flags, help_dirs);
    path_item.next = &file_item;
    file_item.prev = &path_item;
    file_item.next = &dir_item;
    dir_item.prev = &file_item;
  } else {
    item_fill(&path_item, kind_text, label_save, 0, 0, 70, 2, 14, 50, path_max, s->path,
              item_exit_on_enter, help_save);
    item_fill(&dir_item, kind_list, "Directories:", 4, 0, 14, 1, 0, 20, 7, &s->dir_sel,
              list_flags, help_dirs);
    path_item.next = &dir_item;
    dir_item.prev = &path_item;
  }
  memset(&dialog_group, 0, sizeof dialog_group);
  dialog_group.items = &path_item;
}

void lists_refill(dialog_state* s) {
  s->dir_lines = disk_lists_fill(s->path, s->pattern, &s->files, &s->dirs, &s->drive_ready);
  drive_entries_add(path_drive_letter(s->path), &s->dirs);
  file_item.choices = s->files.text;
  dir_item.choices = s->dirs.text;
}

// Appends `tail` to the path buffer as far as it fits.
void path_append(char* path, const char* tail) {
  size_t n = strlen(path);
  size_t t = strlen(tail);
  if (n + t > path_max) t = path_max - n;
  memcpy(path + n, tail, t);
  path[n + t] = 0;
}

// The caller's buffer = the path cut after its directory (or drive) and the
// chosen file's name. 0 when the line chosen names no file or the result
// would not fit.
flag16 file_choice(dialog_state* s, char* name) {
  int16_t listed = (int16_t)(s->files.lines - (s->files.cut ? 1 : 0));
  if (s->file_sel < 0 || s->file_sel >= listed) return 0;
  char entry[13];
  if (!dir_entry_name(s->path, entry, s->file_sel, attr_files)) return 0;
  dos_path_parts parts;
  dos_path_split(s->path, &parts);
  char out[file_dialog_path_size];
  out[0] = 0;
  if (!dos_path_join(out, sizeof out, parts.drive, parts.dir)) return 0;
  if (!dos_path_join(out, sizeof out, out, entry)) return 0;
  strcpy(name, out);
  return -1;
}

// Applies the chosen line of the directory list to the pattern and the path.
// 0 when the line is not a directory or drive, or a result would not fit.
flag16 dir_choice(dialog_state* s) {
  int16_t sel = s->dir_sel;
  if (sel < 0) return 0;
  if (sel < s->dir_lines) {
    char entry[13];
    if (!dir_entry_name(s->pattern, entry, sel, dos_attr_directory)) return 0;
    char pattern[file_dialog_path_size], path[file_dialog_path_size];
    strcpy(pattern, s->pattern);
    strcpy(path, s->path);
    if (!path_change_dir(pattern, entry) || !path_change_dir(path, entry)) return 0;
    strcpy(s->pattern, pattern);
    strcpy(s->path, path);
    return -1;
  }
  // The drive applied is the one the line shows.
  char letter = drive_line_letter(&s->dirs, sel);
  if (!letter) return 0;
  return path_change_drive(letter, s->pattern, s->path);
}

int16_t file_dialog(char* name, bool open) {
  dialog_state* s = (dialog_state*)calloc(1, sizeof(dialog_state));
  if (!s || !list_text_open(&s->files, list_text_first, file_list_limit) ||
      !list_text_open(&s->dirs, list_text_first, dir_list_limit)) {
    if (s) {
      list_text_close(&s->files);
      free(s);
    }
    message_box(msg_error, text_no_memory, 0);
    return 0;
  }
  descriptors_fill(s, open);

  // The current drive and directory start both strings.
  uint8_t drive = dos_get_drive();
  const uint8_t start_drive = drive;
  char cwd[68];
  if (dos_get_cwd(0, cwd) != 0) cwd[0] = 0;
  cwd[64] = 0;
  s->path[0] = (char)('A' + drive);
  s->path[1] = ':';
  s->path[2] = '\\';
  s->path[3] = 0;
  path_append(s->path, cwd);
  strcpy(s->pattern, s->path);
  if (cwd[0] == 0) {
    path_append(s->pattern, "*.*");
  } else {
    path_append(s->pattern, "\\*.*");
    path_append(s->path, "\\");
  }
  path_append(s->path, name);

  lists_refill(s);
  int16_t handle = win_create(style_dialog, 0, title, &dialog_group, &ok_button);
  if (handle < 0 || win_show(handle) != ui_ok) {
    if (handle >= 0) win_destroy(handle);
    list_text_close(&s->files);
    list_text_close(&s->dirs);
    free(s);
    message_box(msg_error, text_no_memory, 0);
    return 0;
  }
  name[0] = 0;

  int16_t result = 0;
  for (;;) {
    ui_event ev;
    memset(&ev, 0, sizeof ev);
    win_run(handle, &ev);
    if (ev.kind == 0) break;
    // A pattern is never a name to save to: OK with one lists what it
    // matches, as Enter in the path field does.
    if (ev.kind == -1 && (open || !strchr(s->path, '*'))) {
      strcpy(name, s->path);
      result = -1;
      break;
    }
    if (ev.kind == -1) {
      // listed below
    } else if (ev.item == &path_item) {
      if (!strchr(s->path, '*')) {
        strcpy(name, s->path);
        result = -1;
        break;
      }
    } else if (open && ev.item == &file_item) {
      if (file_choice(s, name)) {
        result = -1;
        break;
      }
      // No file behind the line (an empty list, the "(more files...)" line).
      error_beep();
      continue;
    } else if (ev.item == &dir_item) {
      if (!dir_choice(s)) {
        error_beep();
        continue;
      }
    }
    lists_refill(s);
    win_update_item(handle, &path_item);
    if (open) win_update_item(handle, &file_item);
    win_update_item(handle, &dir_item);
  }
  win_destroy(handle);
  // The drive last listed stays current only when it answered: the next
  // dialog starts on the current drive and reads it, and a drive found not
  // ready (or a letter DOS now uses for another) would be read again before
  // its test. Else the drive current when the dialog opened comes back.
  if (!s->drive_ready) dos_set_drive(start_drive);
  list_text_close(&s->files);
  list_text_close(&s->dirs);
  free(s);
  return result;
}

}  // namespace

int16_t file_open_dialog(char* name) { return file_dialog(name, true); }
int16_t file_save_dialog(char* name) { return file_dialog(name, false); }

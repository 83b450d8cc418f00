// DOS services: files, directory search, drives, date and time, and the
// critical-error and Ctrl-Break settings. Paths are DOS paths (drive letters,
// backslashes); the host maps them onto folders.
#pragma once

#include "platform/types.h"

enum dos_open_mode { dos_read_only = 0, dos_write_only = 1, dos_read_write = 2 };

// Handles are >= 0; failures return -(DOS error code).
int16_t dos_open(const char* path, uint8_t mode);
int16_t dos_create(const char* path);  // truncates an existing file
int16_t dos_close(int16_t handle);
// Removes a file: 0, or the DOS error code (a read-only file, a
// write-protected disk and a missing file are refused).
int16_t dos_delete(const char* path);
int32_t dos_read(int16_t handle, void* buf, uint16_t len);
int32_t dos_write(int16_t handle, const void* buf, uint16_t len);
// One character of standard input, as a C program's getchar() has it on
// DOS: from the console DOS takes a whole line, typed with echo (Backspace
// rubs out, Esc starts the line again) and ended by Enter, and the first
// character comes back ('\r' for an empty line); the rest of the line is
// dropped. -1 at the end of a redirected input.
int16_t stdin_read_char(void);

// File attributes of find first/next.
enum {
  dos_attr_read_only = 0x01, dos_attr_hidden = 0x02, dos_attr_system = 0x04,
  dos_attr_volume = 0x08, dos_attr_directory = 0x10, dos_attr_archive = 0x20
};

// The DOS disk transfer area of a search, 43 bytes as DOS lays it out.
#pragma pack(push, 1)
struct dos_find_data {
  uint8_t reserved[21];  // the search state, owned by the machine
  uint8_t attrib;
  uint16_t time;
  uint16_t date;
  uint32_t size;
  char name[13];  // 8.3 name, zero-terminated
};
#pragma pack(pop)

// 0 on success, else the DOS error code (18 = no more files).
int16_t dos_find_first(const char* pattern, uint16_t attrib, dos_find_data* found);
int16_t dos_find_next(dos_find_data* found);

struct dos_disk_space {
  uint16_t sectors_per_cluster;
  uint16_t available_clusters;
  uint16_t bytes_per_sector;
  uint16_t total_clusters;
};
// drive: 0 = current, 1 = A:. Returns 0, or -1 for an invalid or not-ready drive.
int16_t dos_disk_free(uint8_t drive, dos_disk_space* space);

uint8_t dos_get_drive(void);            // 0 = A:
uint8_t dos_set_drive(uint8_t drive);   // 0 = A:; returns the number of drive letters
// The current directory of a drive (0 = current, 1 = A:) without drive and
// leading backslash, at most 64 bytes with the zero. 0 or a DOS error code.
int16_t dos_get_cwd(uint8_t drive, char* buf);
int16_t dos_chdir(const char* path);    // 0 or a DOS error code

// IOCTL tests, drive 0 = current, 1 = A:. 1 yes, 0 no, negative DOS error.
int16_t dos_drive_removable(uint8_t drive);
int16_t dos_drive_remote(uint8_t drive);
// Whether the drive letter is one of two letters of one diskette drive (B:
// on a PC with a single drive) and DOS now uses the other one for it:
// touching this letter would make DOS ask for a diskette swap. IOCTL get
// logical drive map (AX=440Eh). 1 yes, 0 no, negative DOS error.
int16_t dos_drive_mapped_elsewhere(uint8_t drive);

struct dos_date { uint16_t year; uint8_t month; uint8_t day; uint8_t weekday; };
struct dos_time { uint8_t hour; uint8_t minute; uint8_t second; uint8_t hundredths; };
void dos_get_date(dos_date* date);
void dos_get_time(dos_time* time);

// korvane's critical-error handler: while installed, a disk error makes the
// DOS call fail instead of prompting the user. Installs nest: the handler
// goes only with the remove that matches the first install.
void critical_error_handler_install(void);
void critical_error_handler_remove(void);

// DOS Ctrl-Break checking (INT 21h AX=3300h/3301h).
uint8_t dos_get_break_check(void);
void dos_set_break_check(uint8_t on);

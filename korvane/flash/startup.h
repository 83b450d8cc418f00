// Program-wide state of korvane and its start-up steps.
#pragma once

#include "platform/types.h"

// display_flags bits, from the command line.
enum {
  option_mono = 1,        // /m
  option_no_pointer = 2,  // /p
  option_tall = 4,        // /t: EGA/VGA line count (43 or 50 lines)
  option_bios = 8         // /b: BIOS INT 10h output
};

extern uint16_t display_flags;
extern flag16 force_update;          // /f
extern flag16 use_override_routine;  // /$
extern flag16 call_before_reset;
extern char system_id[6];            // four characters and a zero word, trimmed
// Any DOS current directory with its drive: "C:\" and up to 64 bytes.
enum { saved_directory_size = 68 };
extern char saved_directory[saved_directory_size];

// Reads the options after the program name into the flags above. Returns -1
// when the usage text must be shown instead (help asked, or an unknown option).
flag16 read_command_line(int argc, char** argv);

// Asks the flash service for its status. Returns 0 for a supported service of
// version 2, -1 for another version; never returns when the service is missing.
// Writes the recovery request (0 = none) and fills system_id.
int16_t check_flash_support(uint16_t* recovery_request);

// Cuts the service's four id characters by its id kind (0, 1, other).
void trim_system_id(char* id, uint8_t id_kind);

// -1 when the processor runs this program in virtual-86 mode, else 0.
flag16 in_virtual86_mode(void);

// kind 1: the endless failure alarm (never returns); kind 0: the done signal,
// two beeps; any other kind only programs the timer.
void speaker_signal(int16_t kind);

// The current drive and directory ("C:\IMAGES") into `out`.
void save_current_directory(char* out, uint16_t size);
// Selects the drive of `saved` and changes to it: 0, or 255 when the
// directory cannot be restored.
int16_t restore_current_directory(const char* saved);

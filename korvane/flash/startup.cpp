/*
 * Keeps the program-wide option flags and the system id, and runs the start-up steps: parsing the
 * command line, asking the flash service for its status, sounding the PC speaker through timer
 * channel 2, and saving and restoring the DOS drive and directory. check_flash_support fills
 * system_id, from which the recovery builds its BIOS<id> file names.
 */
#include "korvane/flash/startup.h"

#include <stdio.h>
#include <string.h>

#include "platform/platform.h"

// As globals these start at zero, so an option not given reads as off.
uint16_t display_flags;
flag16 force_update;
flag16 use_override_routine;
flag16 call_before_reset;
char system_id[6];
char saved_directory[saved_directory_size];

// Only the first character is looked at, so "?x" and "help" both ask for help.
static flag16 asks_for_help(const char* arg) {
  return (arg[0] == '?' || arg[0] == 'h' || arg[0] == 'H') ? -1 : 0;
}

flag16 read_command_line(int argc, char** argv) {
  // Help is recognised only as the first argument; later ones must start with '/'.
  if (argc > 1 && asks_for_help(argv[1])) return -1;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // Arguments without a leading '/' are skipped without complaint.
    if (arg[0] != '/') continue;
    switch (arg[1]) {
      case 'm': case 'M': display_flags |= option_mono; break;
      case 'p': case 'P': display_flags |= option_no_pointer; break;
      case 't': case 'T': display_flags |= option_tall; break;
      case 'b': case 'B': display_flags |= option_bios; break;
      case 'f': case 'F': force_update = -1; break;
      case '$': use_override_routine = -1; break;
      // Unknown letters end parsing with -1, and so does a lone "/", whose second character is the
      // terminating zero.
      default: return -1;
    }
  }
  return 0;
}

// With kind 0 at most three characters are kept ("AB " becomes "AB"). With kind 1 all four are
// kept, less a trailing space in the fourth. Any other kind leaves the id as it is.
void trim_system_id(char* id, uint8_t id_kind) {
  if (id_kind == 0) {
    id[3] = 0;
    if (id[2] == ' ') id[2] = 0;
  } else if (id_kind == 1) {
    if (id[3] == ' ') id[3] = 0;
  }
}

int16_t check_flash_support(uint16_t* recovery_request) {
  *recovery_request = 0;
  flash_service_status info;
  memset(&info, 0, sizeof info);
  // speaker_signal(1) never returns, so everything below runs only when the service answered.
  if (flash_service_info(&info) != 0) {
    printf("This system does not support FLASH memory updating. Please consult your "
           "user's guide or your customer service specialist.\n");
    speaker_signal(1);
  }
  *recovery_request = info.recovery;
  // system_id is filled before the version check, so it is set even when -1 is returned.
  memcpy(system_id, info.system_id, 4);
  system_id[4] = system_id[5] = 0;
  if (info.version != 2) {
    if (*recovery_request != 0) speaker_signal(1);
    printf("Korvane R3.0\n\n");
    printf("This system requires a different version of the Korvane.\n"
           "Refer to your User's Guide for the Korvane version required for this system.\n");
    return -1;
  }
  trim_system_id(system_id, info.id_kind);
  return 0;
}

// Bit 0 of the machine status word is protection enable; set while this real-mode program runs, it
// means virtual-86 mode.
flag16 in_virtual86_mode(void) { return (machine_status_word() & 1) ? -1 : 0; }

enum {
  timer_command_port = 0x43, timer_channel2_port = 0x42, speaker_port = 0x61,
  alarm_divisor = 0x4002, done_divisor = 0x0180,
  beep_on_count = 0x17FFF, beep_off_count = 0x2FFFE
};

static void speaker_beep_once() {
  uint8_t previous = port_in(speaker_port);
  // Bits 0 and 1 gate timer channel 2 and enable the speaker; the previous value is restored to
  // stop the tone.
  port_out(speaker_port, previous | 3);
  machine_busy_wait(beep_on_count);
  port_out(speaker_port, previous);
  machine_busy_wait(beep_off_count);
}

static void set_timer_divisor(uint16_t divisor) {
  // Low byte first, then high, as the 0xB6 command written in speaker_signal requires; that
  // command must come before this.
  port_out(timer_channel2_port, divisor & 0xFF);
  port_out(timer_channel2_port, divisor >> 8);
}

void speaker_signal(int16_t kind) {
  port_out(timer_command_port, 0xB6);  // channel 2, low then high byte, square wave
  if (kind == 1) {
    set_timer_divisor(alarm_divisor);
    for (;;) speaker_beep_once();
  }
  if (kind == 0) {
    set_timer_divisor(done_divisor);
    speaker_beep_once();
    speaker_beep_once();
  }
}

void save_current_directory(char* out, uint16_t size) {
  char dir[64];
  // If the directory cannot be read, only the drive root is saved, for example "C:\".
  if (dos_get_cwd(0, dir) != 0) dir[0] = 0;
  snprintf(out, size, "%c:\\%s", 'A' + dos_get_drive(), dir);
}

int16_t restore_current_directory(const char* saved) {
  char letter = saved[0];
  // A lowercase drive letter is made uppercase so that "c:\..." selects drive 2, the same as
  // "C:\...".
  if (letter >= 'a' && letter <= 'z') letter = (char)(letter - 'a' + 'A');
  dos_set_drive((uint8_t)(letter - 'A'));
  return dos_chdir(saved) == 0 ? 0 : 255;
}

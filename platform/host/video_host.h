// The host's video adapter: a text cell buffer and the BIOS video services,
// answering as the machine profile's display (vga, ega, cga, mono) would.
#pragma once

#include <stdint.h>

enum class host_display { vga, ega, cga, mono };

// Power-on state of the adapter: mode 3 (mode 7 on mono), 25 rows, blank
// screen in attribute 07h, blinking on, cursor at (0, 0) with the BIOS shape.
void host_video_reset(host_display display);
host_display host_video_display();

// The displayed screen: 80 columns by host_video_rows() rows, two bytes per
// cell (character, attribute), row after row.
const uint8_t* host_video_cells();
int host_video_rows();           // 25, 43 or 50
bool host_video_blink();         // attribute bit 7 blinks (else bright background)
bool host_video_mono_attrs();    // attributes follow the monochrome adapter's rules
uint8_t host_video_mode();

struct host_cursor {
  uint8_t row, col;
  uint8_t start, end;            // scan lines of the shape
  uint8_t cell_height;           // scan lines per character
};
host_cursor host_video_cursor();

// Counters for tests and benchmarks.
struct host_video_counters {
  uint32_t bios_calls;           // BIOS video service calls
  uint32_t memory_accesses;      // video memory reads and writes (calls)
};
host_video_counters host_video_counts();
void host_video_clear_counts();

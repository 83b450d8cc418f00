// Text screen output, display detection and the speaker tones.
#include "korvane/ui/screen/ui_screen.h"

#include <stdlib.h>
#include <string.h>

#include "korvane/ui/window/ui_records.h"
#include "platform/platform.h"

namespace {

// Cells written to video memory in one piece.
enum { chunk_cells = 80 };

// Sends every text-screen write down one of two paths: straight into video memory at
// screen_segment through the platform's memory helpers, or, when int10_output is -1, one BIOS call
// per cell with page 0's cursor saved and put back. Each public writer hides the mouse pointer
// around its work and mirrors the same cells into g_copy when that copy exists, so the copy tracks
// what the UI itself drew. screen_copy_start fills the copy from the screen, save_rect then
// prefers it, and screen_repair compares the cursor with the position recorded by screen_cursor_to
// to notice foreign output and redraw from the copy. Cells are two bytes, character then
// attribute, at byte (row × screen_cols + col) × 2, so row 2, column 5 on an 80-column screen is
// byte 330. The speaker routines program timer channel 2 and time notes by polling the DOS clock.
uint16_t cell_offset(int16_t row, int16_t col) {
  return (uint16_t)(((uint16_t)row * screen_cols + (uint16_t)col) * 2);
}

// The screen copy (see ui_screen.h): screen_lines x screen_cols cells, or
// null while no copy is kept (before ui_start, or no memory for it).
uint8_t* g_copy;
// Row count the copy was sized for at screen_copy_start; copy_holds checks against it, not against
// the current screen_lines.
int16_t g_copy_rows;
uint8_t g_cursor_row, g_cursor_col;  // where the UI left the cursor

// True only while a copy exists and the run of count cells from (row, col) stays inside one row of
// it; a count of 0 passes. It checks a single row, so rectangle callers test the first and last
// rows or each row themselves.
bool copy_holds(int16_t row, int16_t col, int16_t count) {
  return g_copy && row >= 0 && row < g_copy_rows && col >= 0 && count >= 0 &&
         col + count <= screen_cols;
}

uint8_t* copy_at(int16_t row, int16_t col) { return g_copy + cell_offset(row, col); }

void copy_chars(uint8_t ch, uint8_t attr, int16_t count, int16_t row, int16_t col) {
  // A run that would leave the copy is dropped whole, not clipped.
  if (!copy_holds(row, col, count)) return;
  uint8_t* p = copy_at(row, col);
  for (int16_t i = 0; i < count; ++i, p += 2) {
    p[0] = ch;
    p[1] = attr;
  }
}

// Cells from `buffer` (rows x cols) to the screen, without the copy.
void write_cells(const uint8_t* buffer, int16_t top, int16_t left, int16_t rows, int16_t cols);

// The mouse driver draws its pointer into video memory: keep it off while a
// write is in progress. The driver counts hides and shows.
void hide_pointer() {
  // A no_mouse of 0 means a driver is present; each operation pairs one hide with one show, so the
  // driver's count ends where it started.
  if (no_mouse == 0) mouse_hide_pointer();
}

void show_pointer() {
  if (no_mouse == 0) mouse_show_pointer();
}

// BIOS output keeps the cursor of page 0 where it was.
struct cursor_keep {
  uint8_t row, col;
};

void cursor_save(cursor_keep* keep) { video_get_cursor(0, &keep->row, &keep->col, 0, 0); }
void cursor_put_back(const cursor_keep* keep) { video_set_cursor_pos(0, keep->row, keep->col); }

void bios_goto(int16_t row, int16_t col) { video_set_cursor_pos(0, (uint8_t)row, (uint8_t)col); }

// One row of `count` blanks for the last line of a scroll, in either mode.
void blank_row(int16_t row, int16_t col, int16_t count, uint8_t attr) {
  // The pointer is left to the calling scroll, which already has it hidden; the blanks also go
  // into the copy.
  if (count <= 0) return;
  if (int10_output == -1) {
    cursor_keep keep;
    cursor_save(&keep);
    bios_goto(row, col);
    video_write_char_attr(0, ' ', attr, (uint16_t)count);
    cursor_put_back(&keep);
  } else {
    video_mem_fill(screen_segment, cell_offset(row, col), ' ', attr, (uint16_t)count);
  }
  copy_chars(' ', attr, count, row, col);
}

}  // namespace

// ---------------------------------------------------------------------------
// Display detection.

int16_t detect_display(void) {
  // The EGA info call and the BIOS data byte decide whether an EGA-class adapter is active; the
  // 64-byte buffer is cleared first, so if the state call writes nothing byte 4 stays 0 and the
  // result is EGA rather than VGA.
  if (video_ega_info() != 0x10 && !(bios_data_byte(bda_ega_info) & 0x08)) {
    uint8_t info[64];
    memset(info, 0, sizeof info);
    video_state_info(info);
    return info[4] != 0 ? display_vga : display_ega;
  }
  // Otherwise the CRT controller port stored in the BIOS data area decides: 0x3D4 gives colour
  // CGA, any other value monochrome.
  return bios_data_word(bda_crt_port) == 0x3D4 ? display_cga : display_mono;
}

uint8_t current_mode(void) { return bios_data_byte(bda_video_mode); }

// ---------------------------------------------------------------------------
// Cell operations.

void put_text(const char* text, int16_t length, int16_t row, int16_t col, uint8_t attr) {
  // Zero or negative lengths return before the pointer is hidden, so nothing is drawn and the copy
  // is untouched.
  if (length <= 0) return;
  hide_pointer();
  if (int10_output == -1) {
    cursor_keep keep;
    cursor_save(&keep);
    // The cursor is placed before every character; page 0's own cursor goes back once after the
    // loop.
    for (int16_t i = 0; i < length; ++i) {
      bios_goto(row, (int16_t)(col + i));
      video_write_char_attr(0, (uint8_t)text[i], attr, 1);
    }
    cursor_put_back(&keep);
  } else {
    uint8_t cells[chunk_cells * 2];
    int16_t done = 0;
    // Video memory is written in pieces of at most chunk_cells cells through the fixed stack
    // buffer; a 200-character text goes out as 80, 80 and 40 cells, each at the start offset plus
    // done × 2 bytes.
    while (done < length) {
      int16_t n = (int16_t)(length - done);
      if (n > chunk_cells) n = chunk_cells;
      for (int16_t i = 0; i < n; ++i) {
        cells[2 * i] = (uint8_t)text[done + i];
        cells[2 * i + 1] = attr;
      }
      video_mem_write(screen_segment, (uint16_t)(cell_offset(row, col) + done * 2), cells,
                      (uint16_t)n);
      done = (int16_t)(done + n);
    }
  }
  // The copy is updated only when the whole run fits in one row of it.
  if (copy_holds(row, col, length)) {
    uint8_t* p = copy_at(row, col);
    for (int16_t i = 0; i < length; ++i, p += 2) {
      p[0] = (uint8_t)text[i];
      p[1] = attr;
    }
  }
  show_pointer();
}

void put_chars(uint8_t ch, uint8_t attr, int16_t count, int16_t row, int16_t col) {
  hide_pointer();
  // In BIOS mode the cursor is saved and restored even for a non-positive count; the single BIOS
  // call repeats the cell count times.
  if (int10_output == -1) {
    cursor_keep keep;
    cursor_save(&keep);
    if (count > 0) {
      bios_goto(row, col);
      video_write_char_attr(0, ch, attr, (uint16_t)count);
    }
    cursor_put_back(&keep);
  } else if (count > 0) {
    video_mem_fill(screen_segment, cell_offset(row, col), ch, attr, (uint16_t)count);
  }
  copy_chars(ch, attr, count, row, col);
  show_pointer();
}

void put_attr(uint8_t attr, int16_t count, int16_t row, int16_t col) {
  hide_pointer();
  if (int10_output == -1) {
    cursor_keep keep;
    cursor_save(&keep);
    // Each cell's character is read back first and written again, so only the attribute changes; a
    // non-positive count skips the loop.
    for (int16_t i = 0; i < count; ++i) {
      bios_goto(row, (int16_t)(col + i));
      uint16_t cell = video_read_char_attr(0);
      video_write_char_attr(0, (uint8_t)(cell & 0xFF), attr, 1);
    }
    cursor_put_back(&keep);
  } else if (count > 0) {
    video_mem_fill_attr(screen_segment, cell_offset(row, col), attr, (uint16_t)count);
  }
  if (copy_holds(row, col, count)) {
    uint8_t* p = copy_at(row, col);
    // Only the attribute bytes of the copy change, matching the screen.
    for (int16_t i = 0; i < count; ++i, p += 2) p[1] = attr;
  }
  show_pointer();
}

void fill_rect(uint8_t ch, int16_t top, int16_t left, int16_t width, int16_t rows, uint8_t attr) {
  // One put_chars per row, so each row hides and shows the pointer and updates the copy on its
  // own; zero or negative rows draw nothing.
  for (int16_t r = 0; r < rows; ++r) put_chars(ch, attr, width, (int16_t)(top + r), left);
}

void attr_rect(uint8_t attr, int16_t top, int16_t left, int16_t width, int16_t rows) {
  for (int16_t r = 0; r < rows; ++r) put_attr(attr, width, (int16_t)(top + r), left);
}

void save_rect(int16_t top, int16_t left, int16_t rows, int16_t cols, uint8_t* buffer) {
  if (rows <= 0 || cols <= 0) return;
  // When both the first and last rows lie in the copy, every row between does too, so the buffer
  // is filled from the copy and the screen is not read; anything written behind the UI's back
  // therefore stays out of saved backgrounds.
  if (copy_holds(top, left, cols) && copy_holds((int16_t)(top + rows - 1), left, cols)) {
    for (int16_t r = 0; r < rows; ++r)
      memcpy(buffer + (int32_t)r * cols * 2, copy_at((int16_t)(top + r), left), (size_t)cols * 2);
    return;
  }
  hide_pointer();
  if (int10_output == -1) {
    cursor_keep keep;
    cursor_save(&keep);
    for (int16_t r = 0; r < rows; ++r) {
      for (int16_t c = 0; c < cols; ++c) {
        bios_goto((int16_t)(top + r), (int16_t)(left + c));
        // The BIOS word carries the character in its low byte and the attribute in its high byte,
        // stored here in buffer order.
        uint16_t cell = video_read_char_attr(0);
        uint8_t* p = buffer + ((int32_t)r * cols + c) * 2;
        p[0] = (uint8_t)(cell & 0xFF);
        p[1] = (uint8_t)(cell >> 8);
      }
    }
    cursor_put_back(&keep);
  } else {
    for (int16_t r = 0; r < rows; ++r) {
      video_mem_read(screen_segment, cell_offset((int16_t)(top + r), left),
                     buffer + (int32_t)r * cols * 2, (uint16_t)cols);
    }
  }
  show_pointer();
}

void restore_rect(const uint8_t* buffer, int16_t top, int16_t left, int16_t rows, int16_t cols) {
  if (rows <= 0 || cols <= 0) return;
  // The screen is written first, then the copy row by row; each row is checked on its own, so rows
  // outside the copy are just skipped.
  write_cells(buffer, top, left, rows, cols);
  for (int16_t r = 0; r < rows; ++r) {
    if (copy_holds((int16_t)(top + r), left, cols))
      memcpy(copy_at((int16_t)(top + r), left), buffer + (int32_t)r * cols * 2, (size_t)cols * 2);
  }
}

namespace {

void write_cells(const uint8_t* buffer, int16_t top, int16_t left, int16_t rows, int16_t cols) {
  hide_pointer();
  if (int10_output == -1) {
    cursor_keep keep;
    cursor_save(&keep);
    for (int16_t r = 0; r < rows; ++r) {
      for (int16_t c = 0; c < cols; ++c) {
        const uint8_t* p = buffer + ((int32_t)r * cols + c) * 2;
        bios_goto((int16_t)(top + r), (int16_t)(left + c));
        video_write_char_attr(0, p[0], p[1], 1);
      }
    }
    cursor_put_back(&keep);
  } else {
    for (int16_t r = 0; r < rows; ++r) {
      video_mem_write(screen_segment, cell_offset((int16_t)(top + r), left),
                      buffer + (int32_t)r * cols * 2, (uint16_t)cols);
    }
  }
  show_pointer();
}

}  // namespace

uint8_t* save_rect_new(int16_t top, int16_t left, int16_t rows, int16_t cols) {
  if (rows <= 0 || cols <= 0) return 0;
  // rows × cols cells of 2 bytes each, zero-filled; 5 rows by 20 columns is 200 bytes.
  uint8_t* buffer = (uint8_t*)calloc((size_t)rows * (size_t)cols, 2);
  if (!buffer) return 0;
  save_rect(top, left, rows, cols, buffer);
  return buffer;
}

void scroll_rect_up(int16_t top, int16_t left, int16_t rows, int16_t width, uint8_t attr) {
  if (rows <= 0 || width <= 0) return;
  hide_pointer();
  // Rows move from the top down, so each source row is copied before it is overwritten; with top 5
  // and rows 3, row 6 goes to 5, row 7 to 6, and row 7 is then blanked.
  for (int16_t r = 1; r < rows; ++r) {
    video_mem_move(screen_segment, cell_offset((int16_t)(top + r - 1), left),
                   cell_offset((int16_t)(top + r), left), (uint16_t)width);
    if (copy_holds((int16_t)(top + r), left, width) && copy_holds((int16_t)(top + r - 1), left, width))
      memcpy(copy_at((int16_t)(top + r - 1), left), copy_at((int16_t)(top + r), left), (size_t)width * 2);
  }
  blank_row((int16_t)(top + rows - 1), left, width, attr);
  show_pointer();
}

void scroll_rect_down(int16_t top, int16_t left, int16_t rows, int16_t width, uint8_t attr) {
  if (rows <= 0 || width <= 0) return;
  hide_pointer();
  // Moving from the bottom up keeps each source row intact until it has been copied; the top row
  // is blanked last.
  for (int16_t r = (int16_t)(rows - 1); r >= 1; --r) {
    video_mem_move(screen_segment, cell_offset((int16_t)(top + r), left),
                   cell_offset((int16_t)(top + r - 1), left), (uint16_t)width);
    if (copy_holds((int16_t)(top + r), left, width) && copy_holds((int16_t)(top + r - 1), left, width))
      memcpy(copy_at((int16_t)(top + r), left), copy_at((int16_t)(top + r - 1), left), (size_t)width * 2);
  }
  blank_row(top, left, width, attr);
  show_pointer();
}

// ---------------------------------------------------------------------------
// The screen copy.

void screen_copy_start(void) {
  // Freeing first lets a second start replace the copy; g_copy_rows is fixed here and bounds all
  // later copy access.
  free(g_copy);
  g_copy_rows = screen_lines;
  // Without memory for it the UI still runs; only the rebuild is lost.
  g_copy = (uint8_t*)malloc((size_t)screen_lines * (size_t)screen_cols * 2);
  if (!g_copy) return;
  // What the screen holds now: until the windows cover it, it is the
  // background they save and give back.
  uint8_t* keep = g_copy;
  // g_copy is null during the read so that save_rect takes cells from the real screen instead of
  // from the uninitialised buffer it is filling.
  g_copy = 0;
  save_rect(0, 0, g_copy_rows, screen_cols, keep);
  g_copy = keep;
  // The cursor found now is the reference screen_repair compares against until screen_cursor_to
  // moves it.
  video_get_cursor(0, &g_cursor_row, &g_cursor_col, 0, 0);
}

void screen_copy_stop(void) {
  free(g_copy);
  g_copy = 0;
}

void screen_cursor_to(int16_t row, int16_t col) {
  // Recording before placing keeps the recorded and actual positions equal, so screen_repair sees
  // no change after the UI's own moves.
  g_cursor_row = (uint8_t)row;
  g_cursor_col = (uint8_t)col;
  video_set_cursor_pos(0, (uint8_t)row, (uint8_t)col);
}

void screen_repair(void) {
  if (!g_copy) return;
  uint8_t row, col;
  video_get_cursor(0, &row, &col, 0, 0);
  // An unmoved cursor is taken to mean nothing foreign was written.
  if (row == g_cursor_row && col == g_cursor_col) return;
  // The whole copy goes back through write_cells, which leaves the copy itself alone, and the
  // recorded cursor is restored so the next check passes.
  write_cells(g_copy, 0, 0, g_copy_rows, screen_cols);
  video_set_cursor_pos(0, g_cursor_row, g_cursor_col);
}

// ---------------------------------------------------------------------------
// The speaker.

namespace {

uint8_t hundredths_now() {
  dos_time t;
  dos_get_time(&t);
  return t.hundredths;
}

// Waits for `ticks` changes of the DOS clock's hundredths.
void count_ticks(uint16_t ticks) {
  // A busy wait polling the hundredths field; a ticks of 0 returns at once.
  uint8_t last = hundredths_now();
  uint16_t seen = 0;
  while (seen < ticks) {
    uint8_t now = hundredths_now();
    if (now != last) {
      last = now;
      ++seen;
    }
  }
}

}  // namespace

void wait_ticks(uint16_t ticks) { count_ticks(ticks); }

void tone(uint16_t frequency, uint16_t ticks) {
  if (frequency == 0) return;  // no divisor exists for 0 Hz
  // The timer's 1193182 Hz input clock divided by the frequency gives the channel 2 count; 1000 Hz
  // gives 1193, sent low byte then high byte to port 0x42.
  uint32_t divisor = 1193182UL / frequency;
  port_out(0x42, (uint8_t)(divisor & 0xFF));
  port_out(0x42, (uint8_t)((divisor >> 8) & 0xFF));
  count_ticks(1);  // start on a clock tick
  // Setting bits 0 and 1 of port 0x61 gates timer 2 and connects it to the speaker; the
  // read-modify-write keeps the other bits.
  port_out(0x61, (uint8_t)(port_in(0x61) | 0x03));
  count_ticks(ticks);
  // Clearing the same two bits silences the speaker.
  port_out(0x61, (uint8_t)(port_in(0x61) & 0xFC));
}

// 50 Hz gives a divisor of 23863.
void error_beep(void) { tone(50, 2); }

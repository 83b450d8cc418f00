// Terminal output of the text UI:
//  1. bytes written for the first paint of a menu window, and for moving the
//     focus mark between two of its items (goal: the move costs at most 5 %
//     of the paint);
//  2. CPU time of a full 80 x 50 repaint through the terminal writer,
//     against copying the same cells (the floor of any writer).
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "korvane/ui/screen/ui_screen.h"
#include "korvane/ui/window/ui_window.h"
#include "platform/host/console.h"
#include "platform/host/console_writer.h"
#include "platform/host/video_host.h"

namespace {

double cpu_seconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

term_screen current_screen(int term_rows) {
  term_screen s;
  console_screen_snapshot(&s, term_rows, 80);
  return s;
}

size_t frame_bytes(term_writer& w, int term_rows) {
  std::string out;
  w.render(current_screen(term_rows), out);
  return out.size();
}

// The focus mark of a menu entry, as the text field behaviour puts it on.
void mark_on(int16_t h, int16_t item) {
  ui_window* w = win_get(h);
  item_layout* il = &w->items[item];
  w->focus_item = item;
  w->mark_item = il->desc;
  w->mark_row = static_cast<int16_t>(w->client_top + il->row - w->scroll_top);
  w->mark_col = static_cast<int16_t>(w->left + il->col + 1);
  w->mark_rows = il->height;
  w->mark_width = il->width;
  w->mark_attr = il->colour_current;
  mark_show(h);
}

}  // namespace

int main() {
  console_open_headless();
  host_video_reset(host_display::vga);
  no_mouse = -1;
  if (ui_start(dflag_no_pointer) != 0) return 1;

  term_writer writer;
  int16_t bd = win_create(style_backdrop, 0, "Korvane R3.0", nullptr, nullptr);
  win_show(bd);
  size_t backdrop = frame_bytes(writer, 25);

  static char entries[4][48] = {"Verify FLASH Memory Area with a File", "Save FLASH Memory Area to a File",
                                "Update FLASH Memory Area from a File", "Exit Program"};
  std::vector<ui_item> items(4);
  for (int i = 0; i < 4; ++i) {
    items[i] = ui_item{};
    items[i].kind = kind_text;
    items[i].label_row = static_cast<int16_t>(i);
    items[i].label_col = 2;
    items[i].field_row = 0;
    items[i].size = 40;
    items[i].width = 40;
    items[i].value = entries[i];
    items[i].flags = item_read_only | item_exit_on_enter;
    items[i].help = "Help of the entry.";
    items[i].next = i < 3 ? &items[i + 1] : nullptr;
    items[i].prev = i > 0 ? &items[i - 1] : nullptr;
  }
  ui_group group{};
  group.items = items.data();
  int16_t menu = win_create(style_dialog, opt_auto_help, "MAIN MENU", &group, nullptr);
  win_show(menu);
  mark_on(menu, 0);
  size_t window_paint = frame_bytes(writer, 25);
  // What the program shows first: backdrop and main menu in one frame.
  term_writer fresh;
  size_t first_frame = frame_bytes(fresh, 25);

  // Focus from entry 0 to entry 1 and back, as the run loop does it.
  mark_hide(menu);
  focus_item_move(menu, 0, 1);
  mark_on(menu, 1);
  size_t move = frame_bytes(writer, 25);
  mark_hide(menu);
  focus_item_move(menu, 1, 0);
  mark_on(menu, 0);
  size_t move_back = frame_bytes(writer, 25);

  (void)fresh;
  // A full-size dialog over the menu: a text field and a list; the focus
  // moves from the field to the list's cursor row.
  static char path[65] = "C:\\IMAGES\\SYSTEM.BIO";
  static int16_t sel = 3;
  ui_item field{};
  field.kind = kind_text;
  field.label_row = -1;
  field.label = "File name:";
  field.field_row = 0;
  field.field_col = 11;
  field.size = 64;
  field.width = 60;
  field.value = path;
  ui_item list{};
  list.kind = kind_list;
  list.label_row = -1;
  list.field_row = -1;
  list.width = 20;
  list.size = 8;  // the whole dialog fits: the move does not scroll
  list.value = &sel;
  list.choices = "[..]\nA.BIO\nB.BIO\nC.BIO\nD.BIO\nE.BIO\nF.BIO\nG.BIO\nH.BIO\nI.BIO\nJ.BIO\nK.BIO\nL.BIO\nM.BIO";
  field.next = &list;
  list.prev = &field;
  ui_group dgroup{};
  dgroup.text = "Choose the image file.";
  dgroup.indent = 1;
  dgroup.items = &field;
  ui_button ok{};
  ok.text = "OK";
  ok.key = 0x1C0D;
  int16_t dlg = win_create(style_dialog, 0, "OPEN FILE", &dgroup, &ok);
  win_show(dlg);
  mark_on(dlg, 0);
  size_t dialog_paint = frame_bytes(writer, 25);
  mark_hide(dlg);
  focus_item_move(dlg, 0, 1);
  {
    ui_window* w = win_get(dlg);
    item_layout* il = &w->items[1];
    w->focus_item = 1;
    w->mark_item = il->desc;
    w->mark_row = static_cast<int16_t>(w->client_top + il->row - w->scroll_top + 1 + sel - il->top_line);
    w->mark_col = static_cast<int16_t>(w->left + il->col + 3);
    w->mark_rows = 1;
    w->mark_width = static_cast<int16_t>(il->width - 4);
    w->mark_attr = il->colour_current;
    mark_show(dlg);
  }
  size_t dialog_move = frame_bytes(writer, 25);
  printf("paint: file dialog first paint %zu bytes; focus field -> list %zu bytes (%.2f %%)\n", dialog_paint,
         dialog_move, 100.0 * dialog_move / dialog_paint);
  win_destroy(dlg);

  printf("paint: backdrop alone %zu bytes; main menu window over it %zu bytes\n", backdrop, window_paint);
  printf("paint: first full frame (backdrop + main menu) %zu bytes\n", first_frame);
  printf("RESULT | menu focus move (%% of the first frame) | %.2f | <= 5\n",
         100.0 * (move > move_back ? move : move_back) / first_frame);
  printf("paint: focus move 0->1 %zu bytes, 1->0 %zu bytes: %.2f %% of the first full frame "
         "(goal <= 5 %%: %s), %.1f %% of the menu window alone (the mark spans 40 of its 276 cells)\n",
         move, move_back, 100.0 * (move > move_back ? move : move_back) / first_frame,
         (move * 20 <= first_frame && move_back * 20 <= first_frame) ? "met" : "NOT MET",
         100.0 * (move > move_back ? move : move_back) / window_paint);
  ui_stop();

  // 2. A full 80 x 50 repaint of a busy screen: every cell a different
  // character, colours changing every few cells.
  ui_start(dflag_no_pointer | dflag_tall);
  for (int r = 0; r < 50; ++r) {
    for (int c = 0; c < 80; ++c) {
      uint8_t ch = static_cast<uint8_t>(0x20 + (r * 80 + c) % 224);
      uint8_t attr = static_cast<uint8_t>(((r + c / 5) * 17) & 0xFF);
      put_chars(ch, attr, 1, static_cast<int16_t>(r), static_cast<int16_t>(c));
    }
  }
  const int rounds = 2000;
  std::string out;
  size_t bytes = 0;
  double t0 = cpu_seconds();
  for (int i = 0; i < rounds; ++i) {
    writer.invalidate();
    out.clear();
    writer.render(current_screen(50), out);
    bytes += out.size();
  }
  double writer_s = cpu_seconds() - t0;
  // The reference: copying the cells and the bytes out, nothing decided.
  std::vector<uint8_t> copy(80 * 50 * 2);
  std::string ref;
  t0 = cpu_seconds();
  for (int i = 0; i < rounds; ++i) {
    memcpy(copy.data(), host_video_cells(), copy.size());
    ref.assign(reinterpret_cast<const char*>(copy.data()), copy.size());
    ref.append(out.size() - copy.size(), ' ');
  }
  double copy_s = cpu_seconds() - t0;
  printf("paint: full 80 x 50 repaint through the writer: %.1f us CPU per frame, %zu bytes per frame\n",
         writer_s / rounds * 1e6, bytes / rounds);
  printf("paint: reference (copy of the cells and the same number of bytes): %.1f us; ratio %.1f\n",
         copy_s / rounds * 1e6, copy_s > 0 ? writer_s / copy_s : 0.0);
  ui_stop();
  return 0;
}

// A look at the text UI engine on the terminal console: the backdrop, the
// main menu with its help box, a file dialog with a list, a text field and
// buttons, the modal help box and an error box. Any key shows the next
// scene; q ends.
//
//   ui_demo [tall] [bios] [mono] [ega|cga|monochrome]
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "korvane/ui/screen/ui_screen.h"
#include "korvane/ui/window/ui_window.h"
#include "platform/host/console.h"
#include "platform/host/video_host.h"

namespace {

// Waits for a key on the terminal; false for q (or when there is none).
bool wait_key() {
  // Pending output is drawn before waiting, so the current scene is on screen.
  console_present();
  int fd = console_tty_fd();
  // Without a terminal descriptor the demo ends, as it does on q.
  if (fd < 0) return false;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // The 100 ms timeout lets the loop redraw between polls, so a resize shows at once.
    if (poll(&p, 1, 100) > 0) {
      char buf[64];
      ssize_t n = read(fd, buf, sizeof buf);
      // A read error or end of input also ends the demo.
      if (n <= 0) return false;
      // Mouse and other reports of the terminal are not keys of this demo.
      if (buf[0] == 0x1b && n > 2 && buf[1] == '[' && (buf[2] == '<' || buf[2] == 'M')) continue;
      // Only a read that is exactly one q or Q ends the demo; a q inside a longer burst counts as
      // a key.
      return !(n == 1 && (buf[0] == 'q' || buf[0] == 'Q'));
    }
    console_present();  // a resize shows at once
  }
}

// Sets the window's mark to cover one item's field and shows it. Item rows are relative to the
// client area, so the screen row is client_top + row - scroll_top: with client_top 5, row 2 and
// scroll_top 0, the mark is on row 7.
void mark_item_on(int16_t h, int16_t item) {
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

int main(int argc, char** argv) {
  // dflag_no_pointer is always set; the arguments only add flags or choose the display.
  int flags = dflag_no_pointer;
  host_display display = host_display::vga;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "tall")) flags |= dflag_tall;
    else if (!strcmp(argv[i], "bios")) flags |= dflag_bios_output;
    else if (!strcmp(argv[i], "mono")) flags |= dflag_mono;
    else if (!strcmp(argv[i], "ega")) display = host_display::ega;
    else if (!strcmp(argv[i], "cga")) display = host_display::cga;
    else if (!strcmp(argv[i], "monochrome")) display = host_display::mono;
    else {
      fprintf(stderr, "usage: ui_demo [tall] [bios] [mono] [ega|cga|monochrome]\n");
      return 1;
    }
  }
  // Both standard input and standard output must be terminals.
  if (!isatty(0) || !isatty(1)) {
    fprintf(stderr, "ui_demo: needs a terminal\n");
    return 1;
  }
  // The display kind is set before the terminal is opened.
  host_video_reset(display);
  if (!console_open_terminal()) {
    fprintf(stderr, "ui_demo: cannot open the terminal\n");
    return 1;
  }
  if (ui_start(static_cast<int16_t>(flags)) != 0) return 1;

  // Scene 1: backdrop and main menu (help box kept open).
  int16_t backdrop = win_create(style_backdrop, 0, "Korvane R3.0", nullptr, nullptr);
  win_show(backdrop);
  // The entries are writable char arrays, because the items' value fields point at them.
  static char entries[4][48] = {"Verify FLASH Memory Area with a File", "Save FLASH Memory Area to a File",
                                "Update FLASH Memory Area from a File", "Exit Program"};
  const char* helps[4] = {
      "Compares a flash memory area with an image file or a chain of image files and reports "
      "whether they are the same.",
      "Reads a flash memory area and saves it into one image file, or a chain of numbered files "
      "for a large area.",
      "Erases a flash memory area and programs it from an image file. Do not switch the machine off "
      "while this runs.",
      "Leaves the program."};
  std::vector<ui_item> menu_items(4);
  for (int i = 0; i < 4; ++i) {
    ui_item& it = menu_items[i];
    it = ui_item{};
    it.kind = kind_text;
    it.label_row = static_cast<int16_t>(i);
    it.label_col = 2;
    it.size = 40;
    it.width = 40;
    it.value = entries[i];
    it.flags = item_read_only | item_exit_on_enter;
    it.help = helps[i];
    // The items are linked both ways in menu order, and the group holds the first one.
    it.next = i < 3 ? &menu_items[i + 1] : nullptr;
    it.prev = i > 0 ? &menu_items[i - 1] : nullptr;
  }
  ui_group menu_group{};
  menu_group.items = menu_items.data();
  int16_t menu = win_create(style_dialog, opt_auto_help, "MAIN MENU", &menu_group, nullptr);
  win_show(menu);
  // Set to -1 here and back to 0 when the file dialog opens.
  help_box.keep_open = -1;
  help_box_open_at_focus(menu);
  mark_item_on(menu, 0);
  if (!wait_key()) goto done;
  // The old mark is hidden before the focus moves, then drawn again on item 2.
  mark_hide(menu);
  focus_item_move(menu, 0, 2);
  mark_item_on(menu, 2);
  if (!wait_key()) goto done;

  {
    // Scene 2: a file dialog over the menu.
    help_box_close(menu);
    help_box.keep_open = 0;
    // 65 bytes hold the 64 characters path_item.size allows, plus the terminating NUL.
    static char path[65] = "C:\\IMAGES\\SYSTEM_BIOS_VERSION_3.BIO";
    // The list's value points at this index of the chosen line among the newline-separated
    // choices.
    static int16_t file_sel = 9;
    std::vector<ui_group> groups(2);
    groups[0] = ui_group{};
    groups[0].text = "Choose the image file to verify the area with.";
    groups[0].indent = 1;
    ui_item path_item{};
    path_item.kind = kind_text;
    path_item.label_row = -1;
    path_item.label_col = 1;
    path_item.label = "File name:";
    path_item.field_row = 0;
    path_item.field_col = 11;
    path_item.size = 64;
    path_item.width = 30;
    path_item.value = path;
    path_item.flags = item_exit_on_enter;
    path_item.help = "Type a path, or choose a file from the list below. Wildcards list the files that match.";
    groups[0].items = &path_item;
    groups[1] = ui_group{};
    groups[1].text = "Files:";
    groups[1].indent = 1;
    ui_item list{};
    list.kind = kind_list;
    list.label_row = -1;
    list.label_col = 1;
    list.field_row = -1;
    list.width = 16;
    list.size = 7;
    list.value = &file_sel;
    list.choices =
        "[..]\n~ALPHA.BIO\nBETA.BIO\nGAMMA.BIO\nDELTA.BIO\nEPSILON.BIO\nZETA.BIO\nETA.BIO\nTHETA.BIO\nIOTA.BIO\n"
        "KAPPA.BIO\nLAMBDA.BIO\nA_NAME_LONGER_THAN_THE_BOX.BIO";
    list.help = "The files and directories of the current directory.";
    groups[1].items = &list;
    groups[0].next = &groups[1];
    groups[1].prev = &groups[0];
    std::vector<ui_button> buttons(3);
    const char* texts[3] = {"~OK", "~Cancel", "~Help"};
    const int16_t keys[3] = {key_enter_code, 0x011B, 0x3B00};
    for (int i = 0; i < 3; ++i) {
      buttons[i] = ui_button{};
      buttons[i].text = texts[i];
      // The buttons return 1, 2 and 3 in the order OK, Cancel, Help.
      buttons[i].value = static_cast<int16_t>(i + 1);
      buttons[i].key = keys[i];
      buttons[i].help = "Chooses this button.";
      buttons[i].next = i < 2 ? &buttons[i + 1] : nullptr;
      buttons[i].prev = i > 0 ? &buttons[i - 1] : nullptr;
    }
    int16_t dlg = win_create(style_dialog, 0, "OPEN FILE", groups.data(), buttons.data());
    win_show(dlg);
    mark_item_on(dlg, 0);
    if (!wait_key()) goto done;

    // The list takes the focus; then the modal help box.
    mark_hide(dlg);
    focus_item_move(dlg, 0, 1);
    {
      ui_window* w = win_get(dlg);
      item_layout* il = &w->items[1];
      w->focus_item = 1;
      w->mark_item = il->desc;
      // The mark goes on the selected line inside the list: file_sel - top_line is that line's
      // offset among the visible ones, and the extra row, the + 3 column and the - 4 width place
      // it within the list's box.
      w->mark_row = static_cast<int16_t>(w->client_top + il->row - w->scroll_top + 1 + file_sel - il->top_line);
      w->mark_col = static_cast<int16_t>(w->left + il->col + 3);
      w->mark_rows = 1;
      w->mark_width = static_cast<int16_t>(il->width - 4);
      w->mark_attr = il->colour_current;
      mark_show(dlg);
    }
    help_box.ok_shown = -1;
    help_box_open_at_focus(dlg);
    if (!wait_key()) goto done;
    help_box_close(dlg);

    // Scene 3: an error box on top.
    ui_group err_group{};
    err_group.text = "The file A:\\BIOS.REC cannot be opened.\nCheck the disk and try again.";
    err_group.indent = 1;
    ui_button ok{};
    ok.text = "OK";
    ok.value = 1;
    ok.key = key_enter_code;
    // The error box is created last, so it lies above the dialog, the menu and the backdrop.
    int16_t err = win_create(style_error, 0, "ERROR", &err_group, &ok);
    win_show(err);
    if (!wait_key()) goto done;
    // The error box is destroyed, then the dialog, leaving the menu and the backdrop for one last
    // key.
    win_destroy(err);
    win_destroy(dlg);
    if (!wait_key()) goto done;
  }

// Every goto lands here, so q in any scene stops the UI and closes the console just as the last
// scene does.
done:
  ui_stop();
  // The console is presented once more after ui_stop and before it is closed.
  console_present();
  console_close();
  return 0;
}

// The backdrop, the main menu and the area menu. Each menu entry is a
// read-only text item that ends the run on Enter or a double click; the
// screen maps the item that ended the run back to a number.
#include "korvane/screens/menus.h"

#include <string.h>

#include "korvane/screens/descriptors.h"
#include "korvane/ui/input/ui_input.h"
#include "korvane/ui/window/ui_window.h"
#include "platform/video.h"

namespace {

enum {
  main_entries = 4,
  max_area_entries = 20,     // 19 areas and "Return to Main Menu"
  area_text_size = 50,
  entry_flags = item_exit_on_enter | item_exit_on_double_click | item_read_only,
  area_name_max = 24         // log_area_str may fill its field without a NUL
};

int16_t backdrop_handle;
int16_t main_menu_handle;
ui_group main_group;
ui_item main_items[main_entries];

const char* const main_texts[main_entries] = {
    "Verify Flash Memory Area with a File",
    "Save FLASH Memory Area to a File",
    "Update FLASH Memory Area from a File",
    "Exit Program",
};
const char* const main_help[main_entries] = {
    "<Enter> to verify a FLASH memory area with a data file. The data file must be accessible "
    "on a drive (hard disk, floppy, or network).",
    "<Enter> to save a FLASH memory area to a file. The resulting data file can be used to "
    "re-program a FLASH area.",
    "<Enter> to Update a FLASH memory area with a data image. The data file must be accessible "
    "on a drive (hard disk, floppy, or network). \nWARNING: This action will destroy the "
    "contents of the specified FLASH area.",
    "<Enter> to exit the program ",
};

// The area menu is modal and exists only during one call, so its records and
// texts can be static: nothing to obtain, nothing that can fail.
ui_group area_group;
ui_item area_items[max_area_entries];
char area_texts[max_area_entries][area_text_size];

const char area_help[] =
    "Choose the area to process from the above menu items. Select the <Return to Main Menu> "
    "option to cancel operation.";

// The fields every menu entry shares; the entry stands on content row
// 2 * index, so an empty line separates the entries.
void menu_entry_fill(ui_item* item, int16_t index, const char* text, const char* help) {
  memset(item, 0, sizeof *item);
  item->kind = kind_text;
  item->field_row = (int16_t)(2 * index);
  item->field_col = 2;
  item->width = 45;
  item->size = 43;
  item->value = (void*)text;
  item->flags = entry_flags;
  item->help = help;
}

void group_clear(ui_group* group, ui_item* items) {
  group->next = group->prev = 0;
  group->text = 0;
  group->indent = 0;
  group->items = items;
}

}  // namespace

void screens_open(uint16_t flags) {
  ui_start((int16_t)flags);
  backdrop_handle = win_create(style_backdrop, 0, "Korvane R3.0", 0, 0);
  win_show(backdrop_handle);
}

void screens_close(void) {
  win_destroy(main_menu_handle);
  win_destroy(backdrop_handle);
  ui_stop();
  video_set_cursor_shape(12, 13);
}

void main_menu_build(void) {
  for (int16_t i = 0; i < main_entries; ++i)
    menu_entry_fill(&main_items[i], i, main_texts[i], main_help[i]);
  items_link(main_items, main_entries);
  group_clear(&main_group, &main_items[0]);
  main_menu_handle = win_create(style_dialog, opt_auto_help, "MAIN MENU", &main_group, 0);
  win_show(main_menu_handle);
}

int16_t main_menu_choose(void) {
  ui_event ev;
  memset(&ev, 0, sizeof ev);
  win_run(main_menu_handle, &ev);
  for (int16_t i = 0; i < main_entries; ++i)
    if (ev.item == &main_items[i]) return i;
  return main_entries;
}

int16_t area_menu_choose(int16_t count, const BIOS_info* areas, int16_t operation) {
  // The area table holds at most 19 areas; a larger count shows the first 19
  // and still answers count + 1 for the way back.
  int16_t shown = count < 0 ? 0 : count;
  if (shown > max_area_entries - 1) shown = max_area_entries - 1;

  const char* title;
  const char* prefix;
  if (operation == op_verify) {
    title = "Verify FLASH Area";
    prefix = "Verify ";
  } else if (operation == op_save) {
    title = "Save FLASH Area";
    prefix = "Save ";
  } else {
    title = "Update FLASH Area";
    prefix = "Update ";
  }

  for (int16_t i = 0; i <= shown; ++i) {
    char* text = area_texts[i];
    if (i < shown) {
      size_t used = strlen(prefix);
      memcpy(text, prefix, used);
      const char* name = areas[i].log_area_str;
      size_t n = 0;
      while (n < area_name_max && name[n] != 0) ++n;
      memcpy(text + used, name, n);
      text[used + n] = 0;
    } else {
      strcpy(text, "Return to Main Menu");
    }
    menu_entry_fill(&area_items[i], i, text, area_help);
  }
  items_link(area_items, (int16_t)(shown + 1));
  group_clear(&area_group, &area_items[0]);

  int16_t handle = win_create(style_dialog, opt_auto_help, title, &area_group, 0);
  win_show(handle);
  ui_event ev;
  memset(&ev, 0, sizeof ev);
  win_run(handle, &ev);

  int16_t result = (int16_t)(count + 1);
  for (int16_t i = 0; i < shown; ++i)
    if (ev.item == &area_items[i]) result = i;
  win_destroy(handle);
  return result;
}

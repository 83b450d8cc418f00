// The two dialogs that show a data image header: "Data Image Information"
// before a save and "VERIFY IMAGE" before an update.
#include "korvane/screens/image_dialogs.h"

#include <stdio.h>
#include <string.h>

#include "korvane/screens/descriptors.h"
#include "korvane/ui/input/ui_input.h"
#include "korvane/ui/window/ui_window.h"
#include "platform/dosfile.h"

namespace {

ui_button ok_button;
ui_button cancel_button;
ui_group confirm_group;
ui_button continue_button;
ui_button stop_button;

const char confirm_help[] =
    "Select CONTINUE to reprogram the loaded data file into FLASH memory. CANCEL to return to "
    "Main Menu with no action.";

// Creates, shows and runs the window, then removes it. The result is the
// value of the button that ended the run; 0 when the window could not be
// made, so nothing goes on without the user's consent.
int16_t dialog_run(const char* title, ui_group* group, ui_button* buttons) {
  int16_t handle = win_create(style_dialog, 0, title, group, buttons);
  if (handle < first_handle) return 0;
  win_show(handle);
  ui_event ev;
  memset(&ev, 0, sizeof ev);
  int16_t ran = win_run(handle, &ev);
  win_destroy(handle);
  return ran == 0 ? ev.kind : 0;
}

// A fixed-width header field as a string of at most `width` characters: the
// field need not hold a NUL when its text fills it.
void field_copy(char* out, const char* field, size_t width) {
  size_t n = 0;
  while (n < width && field[n] != 0) ++n;
  memcpy(out, field, n);
  out[n] = 0;
}

}  // namespace

void time_stamp_format(const dos_date* date, const dos_time* time, char* out) {
  char text[24];
  snprintf(text, sizeof text, "%02u/%02u/%02u-%02u:%02u", (unsigned)(date->month % 100),
           (unsigned)(date->day % 100), (unsigned)(date->year % 100),
           (unsigned)(time->hour % 100), (unsigned)(time->minute % 100));
  memcpy(out, text, 15);
}

int16_t image_info_dialog(area_image* header, int16_t file_count, const char* file_name) {
  dos_date date;
  dos_time time;
  dos_get_date(&date);
  dos_get_time(&time);
  // Byte 15 of the field, the factory checksum, is left alone.
  time_stamp_format(&date, &time, header->time_stamp);

  // The title starts empty, and every title typed (31 characters at most)
  // stays NUL-terminated.
  memset(header->image_title, 0, sizeof header->image_title);

  button_fill(&ok_button, &cancel_button, 0, "OK=Enter", -1, "Enter to accept values",
              key_enter);
  button_fill(&cancel_button, 0, &ok_button, "Cancel=Esc", 0,
              "Escape to cancel processing of BIOS image", key_esc);

  // The number fields need aligned values; the packed header's area size is
  // copied in and back.
  int32_t area_size;
  memcpy(&area_size, &header->bios_info_data.logical_area_size, sizeof area_size);
  int16_t files = file_count;
  char next_name[sizeof header->next_file + 1];
  field_copy(next_name, header->next_file, sizeof header->next_file);

  ui_group group;
  memset(&group, 0, sizeof group);
  ui_item items[5];
  enum { editable = 0x0001, shown_only = item_read_only | item_skip };
  item_fill(&items[0], kind_text, "Image Title:", 4, 0, 14, 0, 16, 31, 31, header->image_title,
            editable, "Enter the Title for this data image. <Tab> for next field. ");
  // Eight digits: the largest area the program accepts, 32 MiB, is 33554432
  // (seven cut it to a tenth on the screen while the header kept it whole).
  item_fill(&items[1], kind_long, "      Area Size:", 7, 0, 20, 0, 22, 0, 8, &area_size, editable,
            0);
  item_fill(&items[2], kind_int, "Number of Files:", 8, 0, 20, 0, 22, 0, 3, &files, shown_only, 0);
  item_fill(&items[3], kind_text, "       Filename:", 9, 0, 20, 0, 22, 0, 14, (void*)file_name,
            shown_only, 0);
  item_fill(&items[4], kind_text, "  Next Filename:", 10, 0, 20, 0, 22, 0, 14, next_name,
            shown_only, 0);
  items_link(items, 5);
  group.text =
      "Enter the FLASH Data Image title:\n[Enter] to accept or [Esc] to cancel save operation.";
  group.indent = 1;
  group.items = &items[0];

  int16_t result = dialog_run("Data Image Information", &group, &ok_button);
  memcpy(&header->bios_info_data.logical_area_size, &area_size, sizeof area_size);
  return result;
}

int16_t image_confirm_dialog(const area_image* header) {
  button_fill(&continue_button, &stop_button, 0, "Continue with programming", -1, confirm_help,
              key_enter);
  button_fill(&stop_button, 0, &continue_button, "Cancel programming", 0, confirm_help, key_esc);

  // Copies of the fields, so that a field that its text fills is shown as
  // just that text. The time stamp's last byte is the factory checksum, not
  // text.
  char title[sizeof header->image_title + 1];
  char stamp[sizeof header->time_stamp];
  char reserved[sizeof header->bios_res_str + 1];
  field_copy(title, header->image_title, sizeof header->image_title);
  field_copy(stamp, header->time_stamp, sizeof header->time_stamp - 1);
  field_copy(reserved, header->bios_res_str, sizeof header->bios_res_str);

  ui_item items[3];
  enum { shown_only = item_read_only | item_skip };
  item_fill(&items[0], kind_text, "      Data Image Title:", 6, 0, 25, 0, 26, 32, 32, title,
            shown_only, 0);
  item_fill(&items[1], kind_text, "             Timestamp:", 7, 0, 25, 0, 26, 16, 16, stamp,
            shown_only, 0);
  item_fill(&items[2], kind_text, "  BIOS Reserved String:", 8, 0, 25, 0, 26, 18, 18, reserved,
            shown_only, 0);
  items_link(items, 3);
  confirm_group.next = confirm_group.prev = 0;
  confirm_group.text =
      "The following FLASH Data File has been successfully loaded. If this is the correct file "
      "for loading into FLASH Memory then <CONTINUE>.\n\nWARNING:  Continuing will destroy the "
      "current contents of this FLASH memory area!!";
  confirm_group.indent = 0;
  confirm_group.items = &items[0];

  // The one question before the area is destroyed: keys typed (or pasted)
  // ahead while the image was read must not answer it.
  input_discard_waiting();
  return dialog_run("VERIFY IMAGE", &confirm_group, &continue_button);
}

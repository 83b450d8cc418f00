/*
 * Fills the item and button records a screen gives the UI engine: each fill zeroes the record,
 * then sets the given fields, and items_link then chains an item array both ways.
 */
#include "korvane/screens/descriptors.h"

#include <string.h>

void item_fill(ui_item* item, int16_t kind, const char* label, int16_t label_row,
               int16_t label_col, int16_t label_wrap, int16_t field_row, int16_t field_col,
               int16_t width, int16_t size, void* value, int32_t flags, const char* help) {
  // Zeroing first leaves next, prev and every other field not passed at 0, so links must be set
  // after this call.
  memset(item, 0, sizeof *item);
  item->kind = kind;
  item->label = label;
  item->label_row = label_row;
  item->label_col = label_col;
  item->label_wrap = label_wrap;
  item->field_row = field_row;
  item->field_col = field_col;
  item->width = width;
  item->size = size;
  item->value = value;
  item->flags = flags;
  item->help = help;
}

void items_link(ui_item* items, int16_t count) {
  for (int16_t i = 0; i < count; ++i) {
    // The last item's next and the first item's prev stay 0; a count of 0 or less links nothing.
    items[i].next = i + 1 < count ? &items[i + 1] : 0;
    items[i].prev = i > 0 ? &items[i - 1] : 0;
  }
}

void button_fill(ui_button* button, ui_button* next, ui_button* prev, const char* text,
                 int16_t value, const char* help, uint16_t key) {
  memset(button, 0, sizeof *button);
  button->next = next;
  button->prev = prev;
  button->text = text;
  button->value = value;
  button->help = help;
  button->key = (int16_t)key;
}

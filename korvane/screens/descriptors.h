// Filling the descriptor records (items and buttons) that a screen hands to
// the UI engine.
#pragma once

#include "korvane/ui/window/ui_window.h"

// One item, every other field zero.
void item_fill(ui_item* item, int16_t kind, const char* label, int16_t label_row,
               int16_t label_col, int16_t label_wrap, int16_t field_row, int16_t field_col,
               int16_t width, int16_t size, void* value, int32_t flags, const char* help);

// Links the `count` items of an array, each to the one after it.
void items_link(ui_item* items, int16_t count);

// One button, linked to the buttons before and after it (0 for none).
void button_fill(ui_button* button, ui_button* next, ui_button* prev, const char* text,
                 int16_t value, const char* help, uint16_t key);

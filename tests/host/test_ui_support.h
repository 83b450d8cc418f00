// Shared helpers of the UI engine tests: a fresh engine on a headless screen
// of a chosen display, and reading the screen back.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "korvane/ui/screen/ui_screen.h"
#include "korvane/ui/window/ui_window.h"
#include "platform/host/console.h"
#include "platform/host/video_host.h"
#include "platform/video.h"

// Puts the engine back to its state at program start and the adapter to its
// power-on state, headless.
void ui_test_reset(host_display display);
// ui_test_reset, then ui_start with the flags (2 "no pointer device" is added
// so the tests do not depend on a mouse driver). Returns ui_start's result.
int ui_test_start(host_display display, int flags);

// Screen rows [top, top + rows) between columns [left, left + cols), as UTF-8
// lines joined by "\n".
std::string screen_block(int top, int left, int rows, int cols);
// The attributes of a span, as hex pairs separated by blanks ("79 79 1F").
std::string attr_span(int row, int col, int count);
// True when every cell of the rectangle has the attribute.
bool attrs_all(int top, int left, int rows, int cols, uint8_t attr);
// The whole screen as cells (character, attribute).
std::vector<uint8_t> screen_cells();
// "" when equal, else the first differing cells "(row,col) ch/attr->ch/attr".
std::string screen_diff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// Descriptor builders: lists linked in order.
struct ui_test_items {
  std::vector<ui_group> groups;
  std::vector<ui_item> items;
  std::vector<ui_button> buttons;
};
void link_groups(std::vector<ui_group>& groups);
void link_items(std::vector<ui_item>& items);
void link_buttons(std::vector<ui_button>& buttons);
ui_item text_item(const char* label, char* value, int16_t size, int16_t width = 0, int32_t flags = 0);
ui_item list_item(const char* label, const char* choices, int16_t* value, int16_t rows, int16_t width);
ui_button button(const char* text, int16_t value, int16_t key = 0, const char* help = nullptr);

/*
 * Shared helpers for the UI engine tests. ui_test_reset puts the engine's globals and the host
 * adapter back to their starting state, and ui_test_start follows it with ui_start. The screen is
 * read back through the headless console as text, attributes or raw cells, and screen_diff
 * compares two raw snapshots. The remaining functions build group, item and button descriptors and
 * link the lists the window code walks.
 */
#include "tests/host/test_ui_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

void ui_test_reset(host_display display) {
  // The engine is stopped before the console and adapter are reset, so that it shuts down against
  // the state it was started on. Only then are its globals set back.
  ui_stop();
  console_open_headless();
  host_video_reset(display);
  help_box = help_box_record{};
  help_box_lines = 0;
  cascade_depth = 1;
  title_window_exists = 0;
  screen_lines = 25;
  int10_output = 0;
  no_mouse = -1;
}

int ui_test_start(host_display display, int flags) {
  ui_test_reset(display);
  // The no-pointer flag is always added, so a test never depends on a mouse driver.
  return ui_start(static_cast<int16_t>(flags | dflag_no_pointer));
}

std::string screen_block(int top, int left, int rows, int cols) {
  std::string out;
  for (int r = top; r < top + rows; ++r) {
    if (r > top) out += '\n';
    out += console_text(r, left, cols);
  }
  return out;
}

std::string attr_span(int row, int col, int count) {
  std::string out;
  char buf[4];
  for (int c = col; c < col + count; ++c) {
    snprintf(buf, sizeof buf, "%02X", console_attr(row, c));
    if (c > col) out += ' ';
    out += buf;
  }
  return out;
}

bool attrs_all(int top, int left, int rows, int cols, uint8_t attr) {
  for (int r = top; r < top + rows; ++r)
    for (int c = left; c < left + cols; ++c)
      if (console_attr(r, c) != attr) return false;
  return true;
}

std::vector<uint8_t> screen_cells() {
  const uint8_t* p = host_video_cells();
  // Always copies 80 × 50 × 2 = 8000 bytes, the size of the tall screen, whatever the current line
  // count.
  return std::vector<uint8_t>(p, p + 80 * 50 * 2);
}

void link_groups(std::vector<ui_group>& g) {
  for (size_t i = 0; i < g.size(); ++i) {
    // Builds a doubly linked list: the first entry has no prev and the last no next. The links
    // point into the vector's storage, so the vector must not grow or reallocate after linking.
    g[i].next = i + 1 < g.size() ? &g[i + 1] : nullptr;
    g[i].prev = i > 0 ? &g[i - 1] : nullptr;
  }
}

void link_items(std::vector<ui_item>& v) {
  for (size_t i = 0; i < v.size(); ++i) {
    v[i].next = i + 1 < v.size() ? &v[i + 1] : nullptr;
    v[i].prev = i > 0 ? &v[i - 1] : nullptr;
  }
}

void link_buttons(std::vector<ui_button>& v) {
  for (size_t i = 0; i < v.size(); ++i) {
    v[i].next = i + 1 < v.size() ? &v[i + 1] : nullptr;
    v[i].prev = i > 0 ? &v[i - 1] : nullptr;
  }
}

ui_item text_item(const char* label, char* value, int16_t size, int16_t width, int32_t flags) {
  ui_item it{};
  it.kind = kind_text;
  it.label_row = -1;
  it.label = label;
  // With a label, the field shares the label's row and starts one column after it, so "F:" puts it
  // at column 3. Without a label, the row is -1 and the column 0.
  it.field_row = label ? 0 : -1;
  it.field_col = label ? static_cast<int16_t>(strlen(label) + 1) : 0;
  it.width = width;
  it.size = size;
  it.value = value;
  it.flags = flags;
  return it;
}

ui_item list_item(const char* label, const char* choices, int16_t* value, int16_t rows, int16_t width) {
  ui_item it{};
  it.kind = kind_list;
  it.label_row = -1;
  it.label = label;
  it.field_row = -1;
  it.width = width;
  // For a list item, size carries the number of visible rows.
  it.size = rows;
  it.value = value;
  it.choices = choices;
  return it;
}

ui_button button(const char* text, int16_t value, int16_t key, const char* help) {
  ui_button b{};
  b.text = text;
  b.value = value;
  b.key = key;
  b.help = help;
  return b;
}

std::string screen_diff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::string out;
  int shown = 0;
  // Walks the two snapshots in two-byte cells and compares only as far as the shorter one reaches.
  for (size_t i = 0; i + 1 < a.size() && i + 1 < b.size(); i += 2) {
    if (a[i] == b[i] && a[i + 1] == b[i + 1]) continue;
    // At most eight differing cells are listed, then " ..." ends the text.
    if (shown++ >= 8) {
      out += " ...";
      break;
    }
    char buf[64];
    // Each row takes 160 bytes, so byte offset 322 is row 2, column 1.
    snprintf(buf, sizeof buf, " (%zu,%zu) %02X/%02X->%02X/%02X", i / 160, (i % 160) / 2, a[i], a[i + 1], b[i],
             b[i + 1]);
    out += buf;
  }
  return out;
}

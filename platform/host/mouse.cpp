// The host's mouse driver (INT 33h): reports from the terminal or a script
// move the pointer and change the buttons, and reach the installed event
// handler as a driver delivers them at interrupt time.
#include <map>

#include "platform/host/term_input_host.h"
#include "platform/input.h"

// The program's interrupt-time entry calls this; the core defines it. A
// program without the UI engine has none, and its handler is never called.
void pointer_callback(uint16_t conditions, uint16_t buttons, int16_t x, int16_t y) __attribute__((weak));

namespace {

// The far address the host hands out for the program's mouse entry.
constexpr uint16_t entry_segment = 0x1000, entry_offset = 0x0100;

struct mouse_driver {
  bool present = true;
  bool installed = false;
  int visible = -1;  // the driver's pointer counter: 0 visible
  int16_t x = 0, y = 0;
  uint16_t buttons = 0;
  uint16_t presses[3] = {0, 0, 0};
  int16_t press_x[3] = {0, 0, 0}, press_y[3] = {0, 0, 0};
  int16_t x_min = 0, x_max = 639, y_min = 0, y_max = 199;
  uint16_t mask = 0, segment = 0, offset = 0;
  std::map<uint16_t, uint32_t> calls;
};

mouse_driver& md() {
  static mouse_driver m;
  return m;
}

int16_t clamp(int16_t v, int16_t lo, int16_t hi) { return v < lo ? lo : v > hi ? hi : v; }

void count(uint16_t function) { md().calls[function]++; }

}  // namespace

uint16_t mouse_reset(uint16_t* buttons) {
  mouse_driver& m = md();
  count(0x00);
  if (!m.present) {
    if (buttons) *buttons = 0;
    return 0;
  }
  bool present = m.present;
  std::map<uint16_t, uint32_t> calls = m.calls;
  m = mouse_driver();
  m.present = present;
  m.calls = calls;
  m.installed = true;
  // Reset puts the pointer in the middle of the screen, hidden.
  m.x = 320;
  m.y = 96;
  if (buttons) *buttons = 3;
  return 0xFFFF;
}

void mouse_show_pointer(void) {
  count(0x01);
  if (md().visible < 0) md().visible++;
}

void mouse_hide_pointer(void) {
  count(0x02);
  md().visible--;
}

void mouse_set_position(int16_t x, int16_t y) {
  count(0x04);
  mouse_driver& m = md();
  m.x = clamp(x, m.x_min, m.x_max);
  m.y = clamp(y, m.y_min, m.y_max);
}

uint16_t mouse_button_presses(uint16_t button, uint16_t* presses, int16_t* x, int16_t* y) {
  count(0x05);
  mouse_driver& m = md();
  if (!m.present) {
    if (presses) *presses = 0;
    return 0;
  }
  int b = button < 3 ? button : 0;
  if (presses) *presses = m.presses[b];
  if (x) *x = m.press_x[b];
  if (y) *y = m.press_y[b];
  m.presses[b] = 0;
  return m.buttons;
}

void mouse_set_horizontal_range(int16_t min, int16_t max) {
  count(0x07);
  mouse_driver& m = md();
  m.x_min = min < max ? min : max;
  m.x_max = min < max ? max : min;
  m.x = clamp(m.x, m.x_min, m.x_max);
}

void mouse_set_vertical_range(int16_t min, int16_t max) {
  count(0x08);
  mouse_driver& m = md();
  m.y_min = min < max ? min : max;
  m.y_max = min < max ? max : min;
  m.y = clamp(m.y, m.y_min, m.y_max);
}

void mouse_swap_event_handler(uint16_t mask, uint16_t segment, uint16_t offset, uint16_t* old_mask,
                              uint16_t* old_segment, uint16_t* old_offset) {
  count(0x14);
  mouse_driver& m = md();
  if (old_mask) *old_mask = m.mask;
  if (old_segment) *old_segment = m.segment;
  if (old_offset) *old_offset = m.offset;
  m.mask = mask;
  m.segment = segment;
  m.offset = offset;
}

bool host_mouse_handler_installed() { return md().present && md().mask != 0; }

void mouse_entry_address(uint16_t* segment, uint16_t* offset) {
  *segment = entry_segment;
  *offset = entry_offset;
}

// ---------------------------------------------------------------- host side

void host_mouse_report(uint16_t conditions, uint16_t buttons, int16_t x, int16_t y) {
  mouse_driver& m = md();
  if (!m.present) return;
  int16_t nx = clamp(x, m.x_min, m.x_max), ny = clamp(y, m.y_min, m.y_max);
  // A report outside the range lands on its edge; the move counts only when
  // the pointer's position really changed.
  if (nx == m.x && ny == m.y) conditions &= (uint16_t)~1;
  m.x = nx;
  m.y = ny;
  m.buttons = buttons & 7;
  static const uint16_t press_bit[3] = {2, 8, 32};  // left, right, middle
  for (int b = 0; b < 3; b++)
    if (conditions & press_bit[b]) {
      m.presses[b]++;
      m.press_x[b] = m.x;
      m.press_y[b] = m.y;
    }
  uint16_t fire = conditions & m.mask;
  if (!fire || !m.installed) return;
  // A turned wheel: its signed count rides in BH, as wheel drivers pass it.
  uint16_t bx = (uint16_t)(m.buttons | ((fire & 0x80) ? (buttons & 0xFF00) : 0));
  if (m.segment == entry_segment && m.offset == entry_offset && pointer_callback)
    pointer_callback(fire, bx, m.x, m.y);
}

host_mouse_state host_mouse_state_get() {
  const mouse_driver& m = md();
  host_mouse_state s;
  s.installed = m.installed;
  s.visible_count = m.visible;
  s.x = m.x;
  s.y = m.y;
  s.buttons = m.buttons;
  s.handler_mask = m.mask;
  s.handler_segment = m.segment;
  s.handler_offset = m.offset;
  s.x_min = m.x_min;
  s.x_max = m.x_max;
  s.y_min = m.y_min;
  s.y_max = m.y_max;
  return s;
}

uint32_t host_mouse_calls(uint16_t function) {
  auto it = md().calls.find(function);
  return it == md().calls.end() ? 0 : it->second;
}

uint32_t host_mouse_calls_total() {
  uint32_t n = 0;
  for (auto& c : md().calls) n += c.second;
  return n;
}

void host_mouse_clear_calls() { md().calls.clear(); }
void host_mouse_set_present(bool present) { md().present = present; }

void host_mouse_reset_state() {
  bool present = md().present;
  md() = mouse_driver();
  md().present = present;
}

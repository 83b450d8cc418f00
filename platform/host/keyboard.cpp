// The host's BIOS keyboard (INT 16h functions 00h, 01h, 02h), the Ctrl-Break
// vector, and the sources of input: the terminal or a script. How long the
// program waits for input is decided by the owner of the frames (frames.cpp),
// which calls host_input_wait.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/host/console.h"  // the screen read back for snaps
#include "platform/host/term_input.h"
#include "platform/host/term_input_host.h"
#include "platform/host/vpc.h"
#include "platform/input.h"
#include "platform/machine.h"


namespace {

struct queued_key {
  uint16_t code;
  uint8_t shift;
};

enum script_kind { sc_key, sc_bytes, sc_down, sc_up, sc_move, sc_shift, sc_ticks, sc_snap };

struct script_item {
  script_kind kind;
  uint16_t code = 0;
  int16_t x = 0, y = 0;
  std::string bytes;
  int count = 0;
};

// A key buffer larger than the BIOS's 15 keys, so that a paste is not cut.
constexpr size_t key_buffer_cap = 4096;
// One clock tick of a script's "ticks", rounded up to whole milliseconds.
constexpr int tick_ms = 55;

struct keyboard_state {
  std::deque<queued_key> keys;
  uint8_t flags = 0;         // as the terminal (or a script) reports them
  uint8_t insert = 0;        // bit 7, toggled by the Ins key
  term_input_parser parser;
  int fd = -1;
  std::deque<script_item> script;
  void (*on_exhausted)() = nullptr;
  bool break_neutralised = false;
  bool terminal_lost = false;
  // The terminal shows the request for a larger one instead of the screen.
  bool screen_hidden = false;
};

keyboard_state& kb() {
  static keyboard_state s;
  return s;
}

void queue_key(uint16_t code, uint8_t shift) {
  keyboard_state& s = kb();
  if (s.keys.size() >= key_buffer_cap) return;  // a full buffer drops the key
  if (code == 0x5200) s.insert ^= 0x80;
  s.keys.push_back({code, shift});
}

void dispatch(const std::vector<term_event>& events) {
  // Behind the request for a larger terminal the program cannot be seen:
  // what is typed there is thrown away, but Ctrl-C leaves, as the request
  // says (the fatal-signal road restores the terminal).
  if (!events.empty() && kb().screen_hidden) {
    for (const term_event& e : events)
      if (e.kind == term_event::key && (e.code & 0xFF) == 0x03) raise(SIGINT);
    return;
  }
  for (const term_event& e : events) {
    switch (e.kind) {
      case term_event::key: queue_key(e.code, e.shift); break;
      case term_event::mouse: host_mouse_report(e.conditions, e.buttons, e.x, e.y); break;
      case term_event::modifiers: kb().flags = e.shift; break;
    }
  }
}

// What a wait on the terminal ended with.
enum pump_result { pump_nothing, pump_input, pump_woken };

// Reads what the terminal has sent, waiting up to `timeout_ms` for the first
// byte (0: not at all, -1: no limit) or until a pending sequence is due, and
// delivers it. A readable `wake_fd` ends the wait too (it is emptied).
pump_result pump_terminal(int timeout_ms, int wake_fd = -1) {
  keyboard_state& s = kb();
  if (s.fd < 0) return pump_input;
  std::vector<term_event> events;
  int64_t deadline = s.parser.deadline();
  if (deadline >= 0) {
    int64_t left = deadline - host_monotonic_ms();
    if (left < 0) left = 0;
    if (timeout_ms < 0 || left < timeout_ms) timeout_ms = (int)left;
  }
  pollfd p[2] = {{s.fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  int n = poll(p, wake_fd >= 0 ? 2 : 1, timeout_ms);
  bool woken = n < 0 && errno == EINTR;
  if (n > 0 && wake_fd >= 0 && (p[1].revents & POLLIN)) {
    char drain[64];
    while (read(wake_fd, drain, sizeof drain) > 0) {
    }
    woken = true;
  }
  bool lost = false;
  while (n > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
    uint8_t buf[4096];
    ssize_t got = read(s.fd, buf, sizeof buf);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        // The terminal is gone: no more input will come from it.
        s.fd = -1;
        s.terminal_lost = true;
        lost = true;
      }
      break;
    }
    s.parser.feed(buf, (size_t)got, host_monotonic_ms(), events);
    p[0].revents = 0;
    n = poll(p, 1, 0);
  }
  s.parser.expire(host_monotonic_ms(), events);
  dispatch(events);
  if (!events.empty() || lost) return pump_input;
  return woken ? pump_woken : pump_nothing;
}

bool cell_changed(int16_t x, int16_t y) {
  host_mouse_state m = host_mouse_state_get();
  return (m.x >> 3) != (x >> 3) || (m.y >> 3) != (y >> 3);
}

// The text screen as a snap: a heading line, then every row with its
// trailing blanks cut.
std::string snap_text(unsigned number) {
  char head[32];
  snprintf(head, sizeof head, "=== SNAP %02u\n", number);
  std::string out = head;
  for (int row = 0; row < console_rows(); ++row) {
    std::string line = console_row_text(row);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += '\n';
  }
  return out;
}

unsigned g_snaps = 0;

void snap_take() {
  std::string text = snap_text(++g_snaps);
  if (host_snap_hook) {
    host_snap_hook(text);
    return;
  }
  host_machine_file_append("screens.txt", text);
}

// Delivers the next script item; false when there is none.
bool script_step() {
  keyboard_state& s = kb();
  if (s.script.empty()) return false;
  script_item& it = s.script.front();
  switch (it.kind) {
    case sc_key: queue_key(it.code, 0); break;
    case sc_bytes: {
      std::vector<term_event> events;
      int64_t t = host_monotonic_ms();
      s.parser.feed(reinterpret_cast<const uint8_t*>(it.bytes.data()), it.bytes.size(), t, events);
      s.parser.expire(t + term_input_parser::esc_timeout_ms, events);
      dispatch(events);
      break;
    }
    case sc_down:
    case sc_up:
    case sc_move: {
      host_mouse_state m = host_mouse_state_get();
      uint16_t cond = cell_changed(it.x, it.y) ? 1 : 0;
      uint16_t buttons = m.buttons;
      if (it.kind == sc_down) {
        cond |= 2;
        buttons |= 1;
      } else if (it.kind == sc_up) {
        cond |= 4;
        buttons &= (uint16_t)~1;
      }
      if (cond) host_mouse_report(cond, buttons, it.x, it.y);
      break;
    }
    case sc_shift: s.flags = (uint8_t)it.code; break;
    case sc_ticks:
      host_clock_advance_ms(tick_ms);
      if (--it.count > 0) return true;
      break;
    case sc_snap: snap_take(); break;
  }
  s.script.pop_front();
  return true;
}

void script_push(script_item it) { kb().script.push_back(std::move(it)); }

script_item cell_item(script_kind kind, int row, int col) {
  script_item it{kind};
  it.x = (int16_t)(col * 8);
  it.y = (int16_t)(row * 8);
  return it;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "\e", "\r", "\n", "\t", "\\" and "\xHH" in a script's byte strings.
bool unescape(const std::string& in, std::string* out) {
  out->clear();
  for (size_t i = 0; i < in.size(); i++) {
    char c = in[i];
    if (c != '\\') {
      *out += c;
      continue;
    }
    if (++i >= in.size()) return false;
    switch (in[i]) {
      case 'e': *out += '\x1b'; break;
      case 'r': *out += '\r'; break;
      case 'n': *out += '\n'; break;
      case 't': *out += '\t'; break;
      case '\\': *out += '\\'; break;
      case 's': *out += ' '; break;
      case 'x': {
        int h = i + 1 < in.size() ? hex_value(in[i + 1]) : -1;
        int l = i + 2 < in.size() ? hex_value(in[i + 2]) : -1;
        if (h < 0 || l < 0) return false;
        *out += (char)(h * 16 + l);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

bool env_script_tried = false;

}  // namespace

void (*host_snap_hook)(const std::string& snap) = nullptr;

bool host_script_load(const std::string& text, std::string* error) {
  std::vector<script_item> items;
  size_t line_no = 0, pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    line_no++;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') {
      if (end == text.size()) break;
      continue;
    }
    line = line.substr(first);
    size_t sp = line.find(' ');
    std::string word = line.substr(0, sp);
    std::string rest = sp == std::string::npos ? "" : line.substr(sp + 1);
    auto fail = [&](const char* what) {
      if (error) *error = "input script line " + std::to_string(line_no) + ": " + what;
      return false;
    };
    char* stop = nullptr;
    if (word == "key") {
      unsigned long code = strtoul(rest.c_str(), &stop, 16);
      if (rest.empty() || *stop || code > 0xFFFF) return fail("key wants a hexadecimal BIOS key code");
      script_item it{sc_key};
      it.code = (uint16_t)code;
      items.push_back(it);
    } else if (word == "bytes" || word == "text") {
      std::string bytes;
      if (!unescape(rest, &bytes)) return fail("a bad escape (\\e \\r \\n \\t \\s \\\\ \\xHH)");
      if (word == "bytes") {
        script_item it{sc_bytes};
        it.bytes = bytes;
        items.push_back(it);
      } else {
        for (char c : bytes) {  // one read per character, as typed
          script_item it{sc_bytes};
          it.bytes = std::string(1, c);
          items.push_back(it);
        }
      }
    } else if (word == "click" || word == "down" || word == "up" || word == "move") {
      int row = -1, col = -1;
      char extra;
      if (sscanf(rest.c_str(), "%d %d %c", &row, &col, &extra) != 2 || row < 0 || col < 0 || row > 255 || col > 255)
        return fail("wants a row and a column");
      if (word == "click") {
        items.push_back(cell_item(sc_down, row, col));
        items.push_back(cell_item(sc_up, row, col));
      } else {
        items.push_back(cell_item(word == "down" ? sc_down : word == "up" ? sc_up : sc_move, row, col));
      }
    } else if (word == "ticks") {
      long n = strtol(rest.c_str(), &stop, 10);
      if (rest.empty() || *stop || n <= 0 || n > 1000000) return fail("ticks wants a positive count");
      script_item it{sc_ticks};
      it.count = (int)n;
      items.push_back(it);
    } else if (word == "shift") {
      unsigned long f = strtoul(rest.c_str(), &stop, 16);
      if (rest.empty() || *stop || f > 0xFF) return fail("shift wants a hexadecimal flags byte");
      script_item it{sc_shift};
      it.code = (uint16_t)f;
      items.push_back(it);
    } else if (word == "snap") {
      if (!rest.empty()) return fail("snap takes nothing after it");
      items.push_back(script_item{sc_snap});
    } else {
      return fail("unknown command (key, text, bytes, click, down, up, move, ticks, shift, snap)");
    }
    if (end == text.size()) break;
  }
  for (auto& it : items) script_push(it);
  return true;
}

// ---------------------------------------------------------------- INT 16h

flag16 bios_key_waiting(void) {
  pump_terminal(0);
  return kb().keys.empty() ? 0 : -1;
}

uint16_t bios_key_read(void) {
  keyboard_state& s = kb();
  pump_terminal(0);
  while (s.keys.empty()) input_idle();
  uint16_t code = s.keys.front().code;
  s.keys.pop_front();
  return code;
}

void bios_key_buffer_clear(void) {
  // What the terminal has sent so far is typed ahead too.
  pump_terminal(0);
  kb().keys.clear();
}

uint8_t bios_shift_flags(void) {
  keyboard_state& s = kb();
  pump_terminal(0);
  uint8_t f = (uint8_t)((s.flags & 0x7F) | s.insert);
  // A legacy terminal tells the modifiers only with a key: they hold while
  // that key waits in the buffer.
  if (!s.keys.empty() && !s.parser.kitty_active()) f |= s.keys.front().shift & 0x0F;
  return f;
}

// ---------------------------------------------------------------- INT 1Bh

void ctrl_break_vector_neutralise(void) { kb().break_neutralised = true; }
void ctrl_break_vector_restore(void) { kb().break_neutralised = false; }
bool host_ctrl_break_neutralised() { return kb().break_neutralised; }

// ---------------------------------------------------------------- waiting

bool host_input_wait(int timeout_ms, int wake_fd) {
  return pump_terminal(timeout_ms, wake_fd) != pump_nothing;
}

void host_input_screen_hidden(bool hidden) { kb().screen_hidden = hidden; }

void host_input_script_step() {
  keyboard_state& s = kb();
  if (s.script.empty() && !env_script_tried) {
    // A whole program run without a terminal takes its input from the file
    // named by KORVANE_INPUT (the virtual PC's keyboard and mouse).
    env_script_tried = true;
    const char* path = getenv("KORVANE_INPUT");
    if (path && *path) {
      std::string text, error;
      if (!host_read_input_file(path, 1u << 20, &text, &error) || !host_script_load(text, &error)) {
        fprintf(stderr, "%s: %s: %s\n", host_program_name(), path, error.c_str());
        exit(host_exit_input);
      }
    }
  }
  if (s.terminal_lost && s.script.empty()) {
    fprintf(stderr, "%s: the terminal has gone; no more input can come\n", host_program_name());
    exit(host_exit_input);
  }
  if (!script_step()) {
    if (s.on_exhausted) {
      s.on_exhausted();
      return;
    }
    const char* script = getenv("KORVANE_INPUT");
    if (script && *script)
      fprintf(stderr, "%s: the program waits for input and the input script has ended\n", host_program_name());
    else
      // Started with standard input or output redirected: there is no
      // keyboard and no screen to be had.
      fprintf(stderr, "%s: needs a terminal: standard input and output must both be one\n",
              host_program_name());
    exit(host_exit_input);
  }
}

// ---------------------------------------------------------------- host API

void host_input_attach_terminal(int fd) { kb().fd = fd; }
void host_input_terminal_keys(const std::vector<std::pair<std::string, uint16_t>>& keys) {
  kb().parser.set_terminal_keys(keys);
}
int host_input_terminal() { return kb().fd; }

void host_input_terminal_bytes(const char* bytes, size_t count) {
  std::vector<term_event> events;
  kb().parser.feed(reinterpret_cast<const uint8_t*>(bytes), count, host_monotonic_ms(), events);
  dispatch(events);
}

void host_input_terminal_origin(int row, int col) { kb().parser.set_origin(row, col); }

void host_key_push(uint16_t code, uint8_t shift) { queue_key(code, shift); }

void host_script_key(uint16_t code) {
  script_item it{sc_key};
  it.code = code;
  script_push(it);
}

void host_script_keys(const uint16_t* codes, size_t count) {
  for (size_t i = 0; i < count; i++) host_script_key(codes[i]);
}

void host_script_bytes(const char* bytes) {
  script_item it{sc_bytes};
  it.bytes = bytes;
  script_push(it);
}

void host_script_left_down(int row, int col) { script_push(cell_item(sc_down, row, col)); }
void host_script_left_up(int row, int col) { script_push(cell_item(sc_up, row, col)); }
void host_script_click(int row, int col) {
  host_script_left_down(row, col);
  host_script_left_up(row, col);
}

void host_script_shift(uint8_t flags) {
  script_item it{sc_shift};
  it.code = flags;
  script_push(it);
}

void host_script_ticks(int count) {
  if (count <= 0) return;
  script_item it{sc_ticks};
  it.count = count;
  script_push(it);
}

size_t host_script_left() { return kb().script.size(); }
void host_script_on_exhausted(void (*handler)()) { kb().on_exhausted = handler; }

void host_mouse_reset_state();  // mouse.cpp

void host_input_reset() {
  keyboard_state& s = kb();
  s.keys.clear();
  s.script.clear();
  s.flags = 0;
  s.insert = 0;
  s.parser = term_input_parser();
  s.on_exhausted = nullptr;
  s.break_neutralised = false;
  s.terminal_lost = false;
  s.screen_hidden = false;
  host_mouse_reset_state();
}

int64_t host_monotonic_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// The terminal console and the headless console.
#include "platform/host/console.h"

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/host/console_picture.h"
#include "platform/host/console_writer.h"
#include "platform/host/term_caps.h"
#include "platform/host/graphics_host.h"
#include "platform/host/term_input.h"
#include "platform/host/term_input_host.h"
#include "platform/host/term_repeat.h"
#include "platform/host/video_host.h"
#include "platform/host/vpc.h"

namespace {

struct console_state {
  console_kind kind = console_kind::none;
  bool auto_open = false;
  int fd = -1;
  struct termios saved {};
  bool saved_valid = false;
  term_writer writer;
  std::string frame;
  bool atexit_done = false;
  // Keys typed while the terminal was asked how it shows pictures, for the
  // keyboard.
  std::string typed_ahead;
  // The graphics picture: how this terminal shows one (asked once, when the
  // first picture is shown), and what it shows now.
  bool protocol_known = false;
  picture_protocol protocol = picture_protocol::half_blocks_256;
  bool picture_shown = false;
  uint32_t picture_generation = 0;
  int picture_rows = 0, picture_cols = 0;
  term_caps caps;
  bool mouse_on = false;
};

console_state& con() {
  static console_state s;
  return s;
}

// Set by signal handlers, read by console_present.
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_resumed = 0;
// A pipe the resize and resume handlers write a byte to, so that a program
// sleeping at its idle point wakes to repaint (console_wake_fd).
int g_wake[2] = {-1, -1};
// The terminal's descriptor and modes as the signal handlers see them.
volatile sig_atomic_t g_fd = -1;
struct termios g_saved_modes;
struct termios g_raw_modes;

// What enters and leaves the terminal's full-screen state, made from its
// description when the console opens (the signal handlers write them as
// they are): the alternate screen with the wrap at the right margin off
// (writing the bottom-right cell must not scroll), the keypad in
// application mode as curses programs set it, the input reports; on the
// way out the reverse. The alternate screen is cleared and the cursor homed
// before it is left: a terminal resized meanwhile (tmux) otherwise carries
// written cells and a pending line wrap of the last row over into the
// restored shell screen, whose prompt then comes back rows below where it
// was.
char g_enter[512];
char g_leave[512];

void build_sequences(const term_caps& c) {
  std::string enter = c.enter_ca + "\x1b[?7l\x1b[?25l\x1b[0m\x1b[2J" + c.keypad_on;
  if (c.xterm_keys) enter += term_input_enable;
  std::string leave;
  if (c.xterm_keys) leave += term_input_disable;
  if (c.mouse) leave += term_input_mouse_off;
  leave += c.keypad_off;
  if (!c.utf8 && !c.acs_pairs.empty()) leave += c.acs_off;
  leave += "\x1b[0m\x1b[2J\x1b[H";
  if (c.xterm_keys) leave += "\x1b[0 q";
  leave += "\x1b[?7h\x1b[?25h" + c.exit_ca;
  snprintf(g_enter, sizeof g_enter, "%s", enter.c_str());
  snprintf(g_leave, sizeof g_leave, "%s", leave.c_str());
}

// Whether the locale's character set is UTF-8. The locale is set only for
// the question: the programs' own character handling stays in "C".
bool locale_utf8() {
  const char* now = setlocale(LC_CTYPE, nullptr);
  std::string saved = now ? now : "C";
  bool utf8 = false;
  if (setlocale(LC_CTYPE, "")) {
    const char* set = nl_langinfo(CODESET);
    utf8 = set && (strcasecmp(set, "UTF-8") == 0 || strcasecmp(set, "utf8") == 0);
  }
  setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

void write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        struct timespec ts = {0, 1000000};
        nanosleep(&ts, nullptr);
        continue;
      }
      return;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// Async-signal-safe: only write(2) and tcsetattr(3).
void terminal_leave(int fd) {
  write_all(fd, g_leave, strlen(g_leave));
  tcsetattr(fd, TCSAFLUSH, &g_saved_modes);
  tcflush(fd, TCIFLUSH);
}

void terminal_enter(int fd) {
  tcsetattr(fd, TCSAFLUSH, &g_raw_modes);
  write_all(fd, g_enter, strlen(g_enter));
}

const int fatal_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void on_fatal(int sig) {
  int fd = g_fd;
  if (fd >= 0) terminal_leave(fd);
  g_fd = -1;
  signal(sig, SIG_DFL);
  raise(sig);
}

void on_stop(int) {
  int fd = g_fd;
  if (fd >= 0) terminal_leave(fd);
  signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);  // delivered when this handler returns: the process stops
}

void wake_sleeper() {
  if (g_wake[1] >= 0) {
    ssize_t r = write(g_wake[1], "", 1);  // a full pipe already wakes it
    (void)r;
  }
}

void on_continue(int) {
  int saved_errno = errno;
  int fd = g_fd;
  if (fd >= 0) {
    terminal_enter(fd);
    g_resumed = 1;
    wake_sleeper();
  }
  struct sigaction sa {};
  sa.sa_handler = on_stop;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTSTP, &sa, nullptr);
  errno = saved_errno;
}

void on_resize(int) {
  int saved_errno = errno;
  g_resized = 1;
  wake_sleeper();
  errno = saved_errno;
}

void install_signals() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = on_fatal;
  for (int sig : fatal_signals) sigaction(sig, &sa, nullptr);
  sa.sa_handler = on_stop;
  sigaction(SIGTSTP, &sa, nullptr);
  sa.sa_handler = on_continue;
  sigaction(SIGCONT, &sa, nullptr);
  sa.sa_handler = on_resize;
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, nullptr);
}

void restore_signals() {
  for (int sig : fatal_signals) signal(sig, SIG_DFL);
  signal(SIGTSTP, SIG_DFL);
  signal(SIGCONT, SIG_DFL);
  signal(SIGWINCH, SIG_DFL);
}

void bell_through_console() {
  console_state& s = con();
  if (s.kind == console_kind::terminal && s.fd >= 0) {
    write_all(s.fd, "\a", 1);
  }
}

void close_at_exit() { console_close(); }

void terminal_size(int fd, int* rows, int* cols) {
  struct winsize ws {};
  if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    *rows = ws.ws_row;
    *cols = ws.ws_col;
  } else {
    *rows = 25;
    *cols = 80;
  }
}

// Sends `query` and gathers what the terminal answers until `complete`
// finds the answer whole (it sets `rest` to the bytes that are no answer:
// keys typed meanwhile, which stay keys), or half a second has passed.
template <typename Complete>
void ask_terminal(int fd, const char* query, Complete complete) {
  write_all(fd, query, strlen(query));
  std::string answer, rest;
  bool whole = false;
  int64_t start = host_monotonic_ms();
  for (;;) {
    int64_t waited = host_monotonic_ms() - start;
    if (waited >= 500) break;
    struct pollfd p = {fd, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(500 - waited));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[256];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
    whole = complete(answer, &rest);
    if (whole) break;
  }
  if (!whole) complete(answer, &rest);
  con().typed_ahead += rest;
}

// How the terminal shows pictures. KORVANE_PICTURE (kitty, sixel,
// truecolor, 256) decides for terminals that answer wrongly; else the
// terminal is asked, and one that has not answered within half a second
// gets half blocks.
picture_protocol picture_protocol_detect(int fd) {
  const char* colorterm = getenv("COLORTERM");
  bool truecolor = colorterm && (strcmp(colorterm, "truecolor") == 0 || strcmp(colorterm, "24bit") == 0);
  const char* forced = getenv("KORVANE_PICTURE");
  if (forced && *forced) {
    if (strcmp(forced, "kitty") == 0) return picture_protocol::kitty;
    if (strcmp(forced, "sixel") == 0) return picture_protocol::sixel;
    if (strcmp(forced, "truecolor") == 0) return picture_protocol::half_blocks_truecolor;
    if (strcmp(forced, "256") == 0) return picture_protocol::half_blocks_256;
  }
  picture_protocol found = truecolor ? picture_protocol::half_blocks_truecolor : picture_protocol::half_blocks_256;
  ask_terminal(fd, picture_query_text, [&](const std::string& answer, std::string* rest) {
    bool complete;
    found = picture_protocol_from_answer(answer, truecolor, &complete, rest);
    return complete;
  });
  return found;
}

// Whether a terminal whose description has the repeat takes it; one that
// has not answered within half a second is taken not to.
bool repeat_detect(int fd) {
  bool repeats = false;
  ask_terminal(fd, repeat_probe_text, [&](const std::string& answer, std::string* rest) {
    bool complete;
    repeats = repeat_from_answer(answer, &complete, rest);
    return complete;
  });
  write_all(fd, repeat_probe_clear, strlen(repeat_probe_clear));
  return repeats;
}

void present_picture(console_state& s) {
  struct winsize ws {};
  picture_terminal term;
  if (ioctl(s.fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    term.rows = ws.ws_row;
    term.cols = ws.ws_col;
    term.pixel_width = ws.ws_xpixel;
    term.pixel_height = ws.ws_ypixel;
  }
  bool redraw = g_resized || g_resumed || !s.picture_shown ||
                s.picture_generation != host_graphics_generation() || s.picture_rows != term.rows ||
                s.picture_cols != term.cols;
  g_resized = 0;
  g_resumed = 0;
  if (!redraw) return;
  if (!s.protocol_known) {
    s.protocol = picture_protocol_detect(s.fd);
    s.protocol_known = true;
  }
  uint8_t rgb[48];
  host_graphics_rgb(rgb);
  picture_frame frame;
  frame.pixels = host_graphics_pixels();
  frame.rgb = rgb;
  s.frame.clear();
  s.frame += "\x1b[?25l";
  picture_render(frame, s.protocol, term, s.frame);
  write_all(s.fd, s.frame.data(), s.frame.size());
  s.picture_shown = true;
  s.picture_generation = host_graphics_generation();
  s.picture_rows = term.rows;
  s.picture_cols = term.cols;
  // The text screen is drawn afresh when the program goes back to it.
  s.writer.invalidate();
}

}  // namespace

void console_auto_open() { con().auto_open = true; }

bool console_wants_monochrome() {
  const char* no_colour = getenv("NO_COLOR");
  if (no_colour && *no_colour) return true;
  if (!isatty(0) || !isatty(1)) return false;
  term_caps caps = term_caps_load(getenv("TERM"), true, getenv("COLORTERM"));
  return caps.usable && caps.colours == term_colours::none;
}

bool console_open_on_first_use() {
  console_state& s = con();
  if (!s.auto_open || s.kind != console_kind::none) return false;
  s.auto_open = false;
  if (isatty(0) && isatty(1) && console_open_terminal()) return true;
  console_open_headless();
  return false;
}

bool host_on_terminal() {
  const console_state& s = con();
  if (s.kind == console_kind::terminal) return true;
  return s.kind == console_kind::none && s.auto_open && isatty(0) && isatty(1);
}

bool console_open_terminal() {
  console_state& s = con();
  if (s.kind == console_kind::terminal) return true;
  int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    console_open_headless();
    return false;
  }
  if (tcgetattr(fd, &s.saved) != 0) {
    close(fd);
    console_open_headless();
    return false;
  }
  s.caps = term_caps_load(getenv("TERM"), locale_utf8(), getenv("COLORTERM"));
  if (!s.caps.usable) {
    // Nothing has been shown yet: say why, and stop as a usage error does.
    close(fd);
    const char* term = getenv("TERM");
    if (term && *term)
      fprintf(stderr, "%s: the terminal \"%s\" (TERM) cannot place the cursor anywhere on its screen, "
              "or is unknown here; %s needs one that can\n", host_program_name(), term, host_program_name());
    else
      fprintf(stderr, "%s: TERM names no terminal; %s needs one that can place the cursor\n",
              host_program_name(), host_program_name());
    exit(1);
  }
  build_sequences(s.caps);
  {
    writer_terminal wt;
    switch (s.caps.colours) {
      case term_colours::none: wt.colours = writer_colours::none; break;
      case term_colours::basic16: wt.colours = writer_colours::basic16; break;
      case term_colours::palette256: wt.colours = writer_colours::palette256; break;
      case term_colours::truecolor: wt.colours = writer_colours::truecolor; break;
    }
    wt.utf8 = s.caps.utf8;
    wt.acs_pairs = s.caps.acs_pairs;
    wt.acs_on = s.caps.acs_on;
    wt.acs_off = s.caps.acs_off;
    s.writer.set_terminal(wt);
  }
  s.mouse_on = false;
  s.saved_valid = true;
  g_saved_modes = s.saved;
  g_raw_modes = s.saved;
  cfmakeraw(&g_raw_modes);
  g_raw_modes.c_cc[VMIN] = 1;
  g_raw_modes.c_cc[VTIME] = 0;
  s.fd = fd;
  g_fd = fd;
  s.kind = console_kind::terminal;
  if (g_wake[0] < 0 && pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  install_signals();
  terminal_enter(fd);
  if (s.caps.repeat && s.caps.utf8) {
    writer_terminal wt = s.writer.terminal();
    wt.repeat = repeat_detect(fd);
    s.writer.set_terminal(wt);
  }
  s.writer.invalidate();
  host_bell_hook = bell_through_console;
  if (!s.atexit_done) {
    atexit(close_at_exit);
    s.atexit_done = true;
  }
  return true;
}

void console_open_headless() {
  console_state& s = con();
  if (s.kind == console_kind::terminal) console_close();
  s.kind = console_kind::headless;
}

void console_close() {
  console_state& s = con();
  if (s.kind == console_kind::terminal && s.fd >= 0) {
    if (host_bell_hook == bell_through_console) host_bell_hook = nullptr;
    g_fd = -1;
    terminal_leave(s.fd);
    restore_signals();
    close(s.fd);
    s.fd = -1;
  }
  s.kind = console_kind::none;
}

bool console_screen_hidden() {
  console_state& s = con();
  if (s.kind != console_kind::terminal || s.fd < 0 || host_graphics_active()) return false;
  int rows = 0, cols = 0;
  terminal_size(s.fd, &rows, &cols);
  return term_writer::too_small_for(host_video_rows(), rows, cols);
}
int console_terminal_fd() { return con().kind == console_kind::terminal ? con().fd : -1; }
int console_wake_fd() { return con().kind == console_kind::terminal ? g_wake[0] : -1; }
const std::vector<std::pair<std::string, uint16_t>>& console_terminal_keys() { return con().caps.keys; }
int console_origin_row() { return con().writer.origin_row(); }
int console_origin_col() { return con().writer.origin_col(); }

std::string console_take_typed_ahead() {
  std::string typed;
  typed.swap(con().typed_ahead);
  return typed;
}

void console_present(bool mouse_reports) {
  console_state& s = con();
  if (s.kind != console_kind::terminal || s.fd < 0) return;
  if (host_graphics_active()) {
    present_picture(s);
    return;
  }
  if (s.picture_shown) {
    s.frame.clear();
    picture_clear(s.protocol, s.frame);
    write_all(s.fd, s.frame.data(), s.frame.size());
    s.picture_shown = false;
    s.writer.invalidate();
  }
  if (g_resized || g_resumed) {
    if (g_resumed) s.mouse_on = false;  // entered afresh, reports off
    g_resized = 0;
    g_resumed = 0;
    s.writer.invalidate();
  }
  // Mouse reports only while the program has a mouse handler: with /p (no
  // pointer device) the terminal keeps its own text selection.
  bool mouse = s.caps.mouse && mouse_reports;
  if (mouse != s.mouse_on) {
    const char* seq = mouse ? term_input_mouse_on : term_input_mouse_off;
    write_all(s.fd, seq, strlen(seq));
    s.mouse_on = mouse;
  }
  term_screen screen;
  int term_rows = 0, term_cols = 0;
  terminal_size(s.fd, &term_rows, &term_cols);
  console_screen_snapshot(&screen, term_rows, term_cols);
  s.frame.clear();
  s.writer.render(screen, s.frame);
  if (!s.frame.empty()) write_all(s.fd, s.frame.data(), s.frame.size());
}

// ---------------------------------------------------------------------------
// Reading the screen back.

int console_rows() { return host_video_rows(); }

uint8_t console_char(int row, int col) {
  if (row < 0 || row >= 50 || col < 0 || col >= 80) return 0;
  return host_video_cells()[(row * 80 + col) * 2];
}

uint8_t console_attr(int row, int col) {
  if (row < 0 || row >= 50 || col < 0 || col >= 80) return 0;
  return host_video_cells()[(row * 80 + col) * 2 + 1];
}

std::string console_text(int row, int col, int count) {
  std::string out;
  for (int c = col; c < col + count && c < 80; ++c) {
    char glyph[4];
    int n = cp437_utf8(console_char(row, c), glyph);
    out.append(glyph, static_cast<size_t>(n));
  }
  return out;
}

std::string console_row_text(int row) { return console_text(row, 0, 80); }

std::string console_screen_text() {
  std::string out;
  for (int r = 0; r < host_video_rows(); ++r) {
    out += console_row_text(r);
    out += '\n';
  }
  return out;
}

void console_screen_snapshot(term_screen* screen, int term_rows, int term_cols) {
  screen->cells = host_video_cells();
  screen->rows = host_video_rows();
  screen->blink = host_video_blink();
  screen->mono = host_video_mono_attrs();
  host_cursor cur = host_video_cursor();
  screen->cursor_row = cur.row;
  screen->cursor_col = cur.col;
  screen->cursor_start = cur.start;
  screen->cursor_end = cur.end;
  screen->term_rows = term_rows;
  screen->term_cols = term_cols;
}

bool console_locale_utf8() { return locale_utf8(); }

// KEYFEED.COM <script> [snap file]: a resident key feeder for tests.
//
// INT 16h functions 00h/10h (read) and 01h/11h (peek) answer from the
// script; when the script has run out, they go to the real keyboard. Every
// other function goes on at once.
//
// Script: printable characters stand for their keys (US layout); names in
// braces for the others: {ENTER} {ESC} {TAB} {STAB} (Shift-Tab) {BKSP} {UP}
// {DOWN} {LEFT} {RIGHT} {HOME} {END} {PGUP} {PGDN} {INS} {DEL} {F1}..{F10}
// {SPACE}, a raw key code as four hex digits ({3B00}), and {SNAP}: when the
// program next asks for a key, the text screen (the active page of the
// current mode, every row of the current line count) is appended to the
// snap file, headed "=== SNAP nn". Line ends in the script are ignored.
//
// Mouse: {CLICK r c} (press and release of the left button on row r, column
// c), {DOWN r c}, {UP r c}, {MOVE r c}. KEYFEED learns the program's mouse
// event handler from its INT 33h calls (AX=000Ch, 0014h) and, when the
// program next asks for a key, calls the handler as the driver would (a move
// first when the cell changes; positions in pixels, 8 per cell). While a
// script has moved the mouse, INT 33h AX=0003h and 0005h answer from it.
//
// A second run while one is resident hands the new script (and snap file) to
// the resident copy, so one DOS session can feed several programs in turn.
// Exit status: 0 done, 2 usage or an unreadable or bad script.
#include <stdio.h>
#include <string.h>

#include "platform/dos/dosrt.h"
#include "platform/dosfile.h"
#include "platform/dos/isr_frame.h"
#include "platform/platform.h"

extern "C" {
void int16_entry();
void int33_entry();
extern u32 old16, old33;
}

namespace {

// Script items: a key code, snap_key, or mouse_item followed by two words:
// the event (kind << 8: 1 move, 2 down, 3 up, 4 click) and the cell (row << 8 | column).
enum {
  max_keys = 1024,
  snap_key = 0xFFFF,
  mouse_item = 0xFFFE,
  query_ax = 0xF04B,
  query_answer = 0x4B46
};
enum { mouse_move = 1, mouse_down = 2, mouse_up = 3, mouse_click = 4 };

// DOS's InDOS flag, found at install: a snap writes a file, which must wait
// until DOS is not inside a call of its own (FreeDOS peeks at the keyboard
// for Ctrl-C while a program writes its output).
u16 g_indos_seg, g_indos_off;

bool dos_busy() { return (g_indos_seg || g_indos_off) && peekb(g_indos_seg, g_indos_off) != 0; }

// What the resident copy reads; a later run fills it anew.
struct feed {
  volatile u16 count;
  volatile u16 pos;
  u16 snaps;
  char snap_file[80];
  u16 keys[max_keys];
};
feed g_feed;

// The program's mouse event handler and the scripted pointer.
struct mouse_state {
  u16 mask, segment, offset;
  bool scripted;  // the script has moved the mouse: INT 33h 03h/05h answer from here
  u16 buttons;
  u16 row, col;
  u16 presses;    // left presses since the last AX=0005h
};
mouse_state g_mouse;

void deliver(u16 conditions) {
  if (!(g_mouse.mask & conditions) || (!g_mouse.segment && !g_mouse.offset)) return;
  dos_regs r = dos_regs_for(conditions);
  r.ebx = g_mouse.buttons;
  r.ecx = g_mouse.col * 8u;
  r.edx = g_mouse.row * 8u;
  dos_farcall((u32)g_mouse.segment << 16 | g_mouse.offset, &r);
}

void mouse_event(u16 kind, u16 row, u16 col) {
  g_mouse.scripted = true;
  if (row != g_mouse.row || col != g_mouse.col) {
    g_mouse.row = row;
    g_mouse.col = col;
    deliver(0x01);
  }
  if (kind == mouse_down || kind == mouse_click) {
    g_mouse.buttons |= 1;
    ++g_mouse.presses;
    deliver(0x02);
  }
  if (kind == mouse_up || kind == mouse_click) {
    g_mouse.buttons &= ~1;
    deliver(0x04);
  }
}

DOS_TRANSIENT u16 char_key(u8 c) {
  static const char row1[] = "1234567890-=", sh1[] = "!@#$%^&*()_+";  // scan 02h..0Dh
  static const char row2[] = "qwertyuiop[]", sh2[] = "QWERTYUIOP{}";  // 10h..1Bh
  static const char row3[] = "asdfghjkl;'`", sh3[] = "ASDFGHJKL:\"~";  // 1Eh..29h
  static const char row4[] = "\\zxcvbnm,./", sh4[] = "|ZXCVBNM<>?";    // 2Bh..35h
  static const struct { const char* plain; const char* shifted; u8 scan; } rows[] = {
      {row1, sh1, 0x02}, {row2, sh2, 0x10}, {row3, sh3, 0x1E}, {row4, sh4, 0x2B}};
  if (c == ' ') return 0x3920;
  for (const auto& r : rows)
    for (int i = 0; r.plain[i]; ++i)
      if (r.plain[i] == c || r.shifted[i] == c) return (u16)((r.scan + i) << 8 | c);
  return c;
}

DOS_TRANSIENT int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = (char)(c | 0x20);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// 0 when the name is not known.
DOS_TRANSIENT u32 named_key(const char* s, int n) {
  static const struct { const char* name; u16 key; } names[] = {
      {"ENTER", 0x1C0D}, {"ESC", 0x011B},  {"TAB", 0x0F09},  {"STAB", 0x0F00}, {"BKSP", 0x0E08},
      {"UP", 0x4800},    {"DOWN", 0x5000}, {"LEFT", 0x4B00}, {"RIGHT", 0x4D00}, {"HOME", 0x4700},
      {"END", 0x4F00},   {"PGUP", 0x4900}, {"PGDN", 0x5100}, {"INS", 0x5200},  {"DEL", 0x5300},
      {"SPACE", 0x3920}, {"F10", 0x4400},  {"SNAP", snap_key}};
  for (const auto& k : names)
    if ((int)strlen(k.name) == n && !strncasecmp(k.name, s, n)) return k.key;
  if (n == 2 && (s[0] == 'F' || s[0] == 'f') && s[1] >= '1' && s[1] <= '9')
    return (u16)((0x3B + s[1] - '1') << 8);
  if (n == 4) {
    u32 v = 0;
    for (int i = 0; i < 4; ++i) {
      int d = hex_digit(s[i]);
      if (d < 0) return 0;
      v = v << 4 | d;
    }
    if (v && v != snap_key && v != mouse_item) return v;
  }
  return 0;
}

void snapshot() {
  u8 mode = peekb(0x40, 0x49);
  u16 segment = mode == 7 ? 0xB000 : 0xB800;
  u16 start = peekw(0x40, 0x4E);  // the active page
  u16 cols = peekw(0x40, 0x4A);
  u16 rows = peekb(0x40, 0x84) + 1;
  if (rows < 25 || rows > 60) rows = 25;
  if (cols < 40 || cols > 132) cols = 80;
  int16_t h = dos_open(g_feed.snap_file, dos_write_only);
  if (h < 0) h = dos_create(g_feed.snap_file);
  if (h < 0) return;
  dos_regs r = dos_regs_for(0x4202);  // to the end
  r.ebx = (u16)h;
  int21(r);
  char line[140];
  int n = snprintf(line, sizeof line, "=== SNAP %02u\r\n", (unsigned)++g_feed.snaps);
  dos_write(h, line, (u16)n);
  for (u16 y = 0; y < rows; ++y) {
    n = 0;
    for (u16 x = 0; x < cols; ++x) {
      u8 c = peekb(segment, (u16)(start + (y * cols + x) * 2));
      line[n++] = c ? (char)c : ' ';
    }
    while (n && line[n - 1] == ' ') --n;
    line[n++] = '\r';
    line[n++] = '\n';
    dos_write(h, line, (u16)n);
  }
  dos_close(h);
}

}  // namespace

extern "C" DOS_ASMCALL u32 int16_handler(dos_frame* f) {
  u16 ax = lo16(f->eax);
  if (ax == query_ax) {
    f->eax = (f->eax & 0xFFFF0000u) | query_answer;
    f->es = dos_get_ds();
    f->ebx = (f->ebx & 0xFFFF0000u) | near_off(&g_feed);
    return 0;
  }
  u8 ah = (u8)(ax >> 8);
  if (ah != 0x00 && ah != 0x10 && ah != 0x01 && ah != 0x11) return 1;
  for (;;) {
    if (g_feed.pos < g_feed.count && g_feed.keys[g_feed.pos] == snap_key) {
      if (dos_busy()) {
        // A peek from inside DOS hears "no key yet": the snap is taken at the
        // program's own next call. A read from inside DOS (keys read through
        // DOS) cannot wait for that; its snap is left out, numbered all the same.
        if (ah == 0x01 || ah == 0x11) {
          f->flags |= dos_flag_zero;
          return 0;
        }
        ++g_feed.snaps;
      } else {
        snapshot();
      }
      g_feed.pos = g_feed.pos + 1;
    } else if (g_feed.pos + 2 < g_feed.count && g_feed.keys[g_feed.pos] == mouse_item) {
      u16 kind = g_feed.keys[g_feed.pos + 1] >> 8, cell = g_feed.keys[g_feed.pos + 2];
      g_feed.pos = g_feed.pos + 3;
      mouse_event(kind, cell >> 8, cell & 0xFF);
      // The program sees the events in its next pass; a read waits no longer.
      if (ah == 0x01 || ah == 0x11) {
        f->flags |= dos_flag_zero;
        return 0;
      }
    } else {
      break;
    }
  }
  if (g_feed.pos >= g_feed.count) return 1;  // the real keyboard from here on
  u16 key = g_feed.keys[g_feed.pos];
  f->eax = (f->eax & 0xFFFF0000u) | key;
  if (ah == 0x00 || ah == 0x10) g_feed.pos = g_feed.pos + 1;
  else f->flags &= ~dos_flag_zero;  // a key is waiting; it stays
  return 0;
}

extern "C" DOS_ASMCALL u32 int33_handler(dos_frame* f) {
  u16 ax = lo16(f->eax);
  if (ax == 0x0000) g_mouse.mask = g_mouse.segment = g_mouse.offset = 0;
  if (ax == 0x000C || ax == 0x0014) {
    g_mouse.mask = lo16(f->ecx);
    g_mouse.segment = f->es;
    g_mouse.offset = lo16(f->edx);
  }
  if (!g_mouse.scripted || (ax != 0x0003 && ax != 0x0005)) return 1;  // the driver's
  if (ax == 0x0003) {
    f->ebx = (f->ebx & 0xFFFF0000u) | g_mouse.buttons;
  } else {
    f->eax = (f->eax & 0xFFFF0000u) | g_mouse.buttons;
    f->ebx = (f->ebx & 0xFFFF0000u) | (lo16(f->ebx) == 0 ? g_mouse.presses : 0);
    if (lo16(f->ebx) == 0) g_mouse.presses = 0;
  }
  f->ecx = (f->ecx & 0xFFFF0000u) | (u16)(g_mouse.col * 8);
  f->edx = (f->edx & 0xFFFF0000u) | (u16)(g_mouse.row * 8);
  return 0;
}

namespace {

// A mouse item in braces: "CLICK r c" and the like. 0 items when it is none.
DOS_TRANSIENT int mouse_words(const char* s, int n, u16* out) {
  static const struct { const char* name; u16 kind; } names[] = {
      {"CLICK", mouse_click}, {"DOWN", mouse_down}, {"UP", mouse_up}, {"MOVE", mouse_move}};
  for (const auto& m : names) {
    int len = (int)strlen(m.name);
    if (n <= len || strncasecmp(s, m.name, len) != 0 || s[len] != ' ') continue;
    int row = -1, col = -1, *v = &row;
    for (int i = len; i < n; ++i) {
      if (s[i] == ' ') {
        if (v == &row && row >= 0) v = &col;
        continue;
      }
      if (s[i] < '0' || s[i] > '9') return 0;
      *v = (*v < 0 ? 0 : *v * 10) + (s[i] - '0');
    }
    if (row < 0 || col < 0 || row > 59 || col > 131) return 0;
    out[0] = mouse_item;
    out[1] = (u16)(m.kind << 8);
    out[2] = (u16)(row << 8 | col);
    return 3;
  }
  return 0;
}

// Parses the script into `out`; -1 and a message on a bad one.
DOS_TRANSIENT int parse_script(const char* text, int len, u16* keys, int max, char* error, int error_size) {
  int n = 0;
  for (int i = 0; i < len; ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') continue;
    u32 key;
    if (c == '{') {
      int j = i + 1;
      while (j < len && text[j] != '}' && j - i < 20) ++j;
      u16 words[3];
      int m = j < len && text[j] == '}' ? mouse_words(text + i + 1, j - i - 1, words) : 0;
      if (m) {
        if (n + m > max) {
          snprintf(error, error_size, "the script has more than %d keys", max);
          return -1;
        }
        for (int k = 0; k < m; ++k) keys[n++] = words[k];
        i = j;
        continue;
      }
      key = j < len && text[j] == '}' ? named_key(text + i + 1, j - i - 1) : 0;
      if (!key) {
        snprintf(error, error_size, "unknown key name at character %d of the script", i + 1);
        return -1;
      }
      i = j;
    } else if ((u8)c < 0x20) {
      snprintf(error, error_size, "control character at character %d of the script", i + 1);
      return -1;
    } else {
      key = char_key((u8)c);
    }
    if (n == max) {
      snprintf(error, error_size, "the script has more than %d keys", max);
      return -1;
    }
    keys[n++] = (u16)key;
  }
  return n;
}

}  // namespace

DOS_TRANSIENT int program_main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    printf("KEYFEED: feeds keys from a script to the programs that follow.\n"
           "Usage: KEYFEED <script> [snap file]\n");
    return 2;
  }
  char text[6144];  // on the stack, which does not stay resident
  int16_t h = dos_open(argv[1], dos_read_only);
  if (h < 0) {
    printf("KEYFEED: %s: cannot open the script\n", argv[1]);
    return 2;
  }
  int32_t len = dos_read(h, text, sizeof text);
  dos_close(h);
  if (len < 0) {
    printf("KEYFEED: %s: cannot read the script\n", argv[1]);
    return 2;
  }
  u16 keys[max_keys];
  char error[80];
  int count = parse_script(text, (int)len, keys, max_keys, error, sizeof error);
  if (count < 0) {
    printf("KEYFEED: %s: %s\n", argv[1], error);
    return 2;
  }
  int items = 0;  // keys, snaps and mouse events, as the script names them
  for (int i = 0; i < count; i += keys[i] == mouse_item ? 3 : 1) ++items;
  char snap[80];
  const char* snap_arg = argc > 2 ? argv[2] : "C:\\SNAPS.TXT";
  if (strlen(snap_arg) >= sizeof snap) {
    printf("KEYFEED: %s: the snap file name is too long\n", snap_arg);
    return 2;
  }
  strcpy(snap, snap_arg);

  dos_regs r = dos_regs_for(query_ax);
  dos_int86(0x16, &r);
  if (lo16(r.eax) == query_answer) {  // hand the script to the resident copy
    u16 seg = r.es, off = lo16(r.ebx);
    asm volatile("cli");
    pokew(seg, off + offsetof(feed, count), 0);
    pokew(seg, off + offsetof(feed, pos), 0);
    pokew(seg, off + offsetof(feed, snaps), 0);
    near_to_far(seg, off + offsetof(feed, snap_file), snap, sizeof snap);
    near_to_far(seg, off + offsetof(feed, keys), keys, (u16)(count * 2));
    pokew(seg, off + offsetof(feed, count), (u16)count);
    asm volatile("sti");
    printf("KEYFEED: %d script items handed to the resident feeder\n", items);
    return 0;
  }

  strcpy(g_feed.snap_file, snap);
  memcpy(g_feed.keys, keys, count * 2);
  r = dos_regs_for(0x3400);
  int21(r);
  g_indos_seg = r.es;
  g_indos_off = lo16(r.ebx);
  g_feed.count = (u16)count;
  old16 = dos_get_vector(0x16);
  dos_set_vector(0x16, ((u32)dos_get_cs() << 16) | near_off((const void*)&int16_entry));
  old33 = dos_get_vector(0x33);
  if (old33) dos_set_vector(0x33, ((u32)dos_get_cs() << 16) | near_off((const void*)&int33_entry));
  printf("KEYFEED: %d script items loaded, resident\n", items);
  fflush(stdout);
  dos_stay_resident();
}

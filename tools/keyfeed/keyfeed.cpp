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
// A second run while one is resident hands the new script (and snap file) to
// the resident copy, so one DOS session can feed several programs in turn.
// Exit status: 0 done, 2 usage or an unreadable or bad script.
#include <stdio.h>
#include <string.h>

#include "platform/dos/dosrt.h"
#include "platform/dosfile.h"
#include "platform/platform.h"

struct dos_frame {
  u32 edi, esi, ebp, esp_, ebx, edx, ecx, eax;
  u16 es, ds, ip, cs, flags;
} __attribute__((packed));
static_assert(sizeof(dos_frame) == 42, "frame of the entry stubs");
extern "C" {
void int16_entry();
extern u32 old16;
}

namespace {

enum { max_keys = 1024, snap_key = 0xFFFF, query_ax = 0xF04B, query_answer = 0x4B46 };

// What the resident copy reads; a later run fills it anew.
struct feed {
  volatile u16 count;
  volatile u16 pos;
  u16 snaps;
  char snap_file[80];
  u16 keys[max_keys];
};
feed g_feed;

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
    if (v && v != snap_key) return v;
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
  while (g_feed.pos < g_feed.count && g_feed.keys[g_feed.pos] == snap_key) {
    snapshot();
    g_feed.pos = g_feed.pos + 1;
  }
  if (g_feed.pos >= g_feed.count) return 1;  // the real keyboard from here on
  u16 key = g_feed.keys[g_feed.pos];
  f->eax = (f->eax & 0xFFFF0000u) | key;
  if (ah == 0x00 || ah == 0x10) g_feed.pos = g_feed.pos + 1;
  else f->flags &= ~dos_flag_zero;  // a key is waiting; it stays
  return 0;
}

namespace {

// Parses the script into `out`; -1 and a message on a bad one.
DOS_TRANSIENT int parse_script(const char* text, int len, u16* keys, int max, char* error, int error_size) {
  int n = 0;
  for (int i = 0; i < len; ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') continue;
    u32 key;
    if (c == '{') {
      int j = i + 1;
      while (j < len && text[j] != '}' && j - i < 12) ++j;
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
    printf("KEYFEED: %d keys handed to the resident feeder\n", count);
    return 0;
  }

  strcpy(g_feed.snap_file, snap);
  memcpy(g_feed.keys, keys, count * 2);
  g_feed.count = (u16)count;
  old16 = dos_get_vector(0x16);
  dos_set_vector(0x16, ((u32)dos_get_cs() << 16) | near_off((const void*)&int16_entry));
  printf("KEYFEED: %d keys loaded, resident\n", count);
  fflush(stdout);
  r = dos_regs_for(0x4900);  // the environment goes
  r.es = peekw(_psp_seg, 0x2C);
  int21(r);
  pokew(_psp_seg, 0x2C, 0);
  extern char __end[];
  r = dos_regs_for(0x3100);
  r.edx = ((u32)__end + 15) >> 4;
  int21(r);
  return 0;
}

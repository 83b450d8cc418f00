// Standard streams of the DOS machine and the printf family.
//
// Standard output goes out in text mode ("\n" as CR LF) through a small
// buffer that is emptied at the end of every call. When it is redirected to
// a file, the file is also committed, so what a program printed is on disk
// even if the machine never comes back (the endless alarm), and a resident
// program's messages are there although it never closes its handles.
#include <stdio.h>
#include <string.h>

#include "platform/dos/dosrt.h"

struct dos_stream {
  u16 handle;
};
static dos_stream g_streams[3] = {{0}, {1}, {2}};
extern "C" {
FILE* const stdin = &g_streams[0];
FILE* const stdout = &g_streams[1];
FILE* const stderr = &g_streams[2];
}

void dos_write_raw(u16 handle, const void* buf, u16 n) {
  dos_regs r = dos_regs_for(0x4000);
  r.ebx = handle;
  r.ecx = n;
  r.edx = near_off(buf);
  int21(r);
}

namespace {

char g_out[256];
u16 g_out_len;
u16 g_out_handle = 1;
signed char g_is_file[3] = {-1, -1, -1};  // -1 not yet asked

bool handle_is_file(u16 h) {
  if (h > 2) return false;
  if (g_is_file[h] < 0) {
    dos_regs r = dos_regs_for(0x4400);  // IOCTL: device information
    r.ebx = h;
    int21(r);
    g_is_file[h] = !carry(r) && !(r.edx & 0x80);
  }
  return g_is_file[h] != 0;
}

void out_flush() {
  if (!g_out_len) return;
  dos_write_raw(g_out_handle, g_out, g_out_len);
  g_out_len = 0;
  if (handle_is_file(g_out_handle)) {
    // A seek by 0 makes DOSBox hand its buffer to the host file; the commit
    // does the same on a DOS with disk buffers.
    dos_regs r = dos_regs_for(0x4201);
    r.ebx = g_out_handle;
    int21(r);
    r = dos_regs_for(0x6800);
    r.ebx = g_out_handle;
    int21(r);
  }
}

void out_select(FILE* f) {
  u16 h = f ? f->handle : 1;
  if (h != g_out_handle) {
    out_flush();
    g_out_handle = h;
  }
}

void out_byte(char c) {
  if (g_out_len + 2u > sizeof g_out) out_flush();
  if (c == '\n') g_out[g_out_len++] = '\r';
  g_out[g_out_len++] = c;
}

// Formatting target: a stream or a bounded buffer.
struct sink {
  bool to_stream;
  char* buf;     // with !to_stream; may be null when size is 0
  size_t size;   // room in buf, including the terminator
  size_t count;  // characters produced (even those cut off)
  void put(char c) {
    if (to_stream) out_byte(c);
    else if (count + 1 < size) buf[count] = c;
    ++count;
  }
  void repeat(char c, int n) {
    while (n-- > 0) put(c);
  }
};

typedef unsigned long long u64;

int format(sink& out, const char* f, va_list ap) {
  char digits[24];
  for (; *f; ++f) {
    if (*f != '%') {
      out.put(*f);
      continue;
    }
    ++f;
    bool left = false, zero = false, plus = false, space = false, alt = false;
    for (;; ++f) {
      if (*f == '-') left = true;
      else if (*f == '0') zero = true;
      else if (*f == '+') plus = true;
      else if (*f == ' ') space = true;
      else if (*f == '#') alt = true;
      else break;
    }
    int width = 0;
    if (*f == '*') {
      width = va_arg(ap, int);
      if (width < 0) {
        left = true;
        width = -width;
      }
      ++f;
    } else {
      while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
    }
    int precision = -1;
    if (*f == '.') {
      ++f;
      precision = 0;
      if (*f == '*') {
        precision = va_arg(ap, int);
        ++f;
      } else {
        while (*f >= '0' && *f <= '9') precision = precision * 10 + (*f++ - '0');
      }
    }
    int longs = 0;  // 2 = long long; h and hh are promoted to int anyway
    for (;; ++f) {
      if (*f == 'l') ++longs;
      else if (*f == 'h' || *f == 'z' || *f == 't' || *f == 'j') continue;
      else break;
    }
    char conv = *f;
    if (!conv) break;
    if (conv == 's' || conv == 'c' || conv == '%') {
      const char* s;
      int len;
      if (conv == 's') {
        s = va_arg(ap, const char*);
        if (!s) s = "(null)";
        len = precision >= 0 ? (int)strnlen(s, precision) : (int)strlen(s);
      } else {
        digits[0] = conv == '%' ? '%' : (char)va_arg(ap, int);
        s = digits;
        len = 1;
      }
      if (!left) out.repeat(' ', width - len);
      for (int i = 0; i < len; ++i) out.put(s[i]);
      if (left) out.repeat(' ', width - len);
      continue;
    }
    u64 v;
    bool negative = false;
    unsigned base = 10;
    const char* set = "0123456789abcdef";
    if (conv == 'd' || conv == 'i') {
      long long sv = longs >= 2 ? va_arg(ap, long long) : (long long)va_arg(ap, long);
      negative = sv < 0;
      v = negative ? -(u64)sv : (u64)sv;
    } else if (conv == 'u' || conv == 'x' || conv == 'X' || conv == 'o' || conv == 'p') {
      v = longs >= 2 ? va_arg(ap, u64) : (u64)va_arg(ap, unsigned long);
      if (conv == 'x' || conv == 'p') base = 16;
      if (conv == 'X') {
        base = 16;
        set = "0123456789ABCDEF";
      }
      if (conv == 'o') base = 8;
      if (conv == 'p') alt = true;
    } else {
      out.put('%');  // unknown conversion: shown as written
      out.put(conv);
      continue;
    }
    int n = 0;
    if ((v >> 32) == 0) {
      u32 w = (u32)v;
      do {
        digits[n++] = set[w % base];
        w /= base;
      } while (w);
    } else {
      do {
        digits[n++] = set[v % base];
        v /= base;
      } while (v);
    }
    if (precision == 0 && n == 1 && digits[0] == '0') n = 0;
    char sign = negative ? '-' : plus ? '+' : space ? ' ' : 0;
    const char* prefix = "";
    if (alt && base == 16 && n) prefix = conv == 'X' ? "0X" : "0x";
    if (alt && base == 8 && (n == 0 || digits[n - 1] != '0')) prefix = "0";
    int zeros = precision > n ? precision - n : 0;
    int total = n + zeros + (sign ? 1 : 0) + (int)strlen(prefix);
    if (zero && !left && precision < 0 && width > total) {
      zeros += width - total;
      total = width;
    }
    if (!left) out.repeat(' ', width - total);
    if (sign) out.put(sign);
    for (const char* p = prefix; *p; ++p) out.put(*p);
    out.repeat('0', zeros);
    while (n) out.put(digits[--n]);
    if (left) out.repeat(' ', width - total);
  }
  return (int)out.count;
}

}  // namespace

extern "C" {

int vfprintf(FILE* f, const char* fmt, va_list ap) {
  out_select(f);
  sink s = {true, 0, 0, 0};
  int n = format(s, fmt, ap);
  out_flush();
  return n;
}
int vprintf(const char* fmt, va_list ap) { return vfprintf(stdout, fmt, ap); }
int printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = vfprintf(stdout, fmt, ap);
  va_end(ap);
  return n;
}
int fprintf(FILE* f, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = vfprintf(f, fmt, ap);
  va_end(ap);
  return n;
}
int vsnprintf(char* buf, size_t size, const char* fmt, va_list ap) {
  sink s = {false, buf, size, 0};
  int n = format(s, fmt, ap);
  if (size) buf[s.count < size ? s.count : size - 1] = 0;
  return n;
}
int snprintf(char* buf, size_t size, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, size, fmt, ap);
  va_end(ap);
  return n;
}
int vsprintf(char* buf, const char* fmt, va_list ap) { return vsnprintf(buf, 0xFFFF, fmt, ap); }
int sprintf(char* buf, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, 0xFFFF, fmt, ap);
  va_end(ap);
  return n;
}
int fputs(const char* s, FILE* f) {
  out_select(f);
  while (*s) out_byte(*s++);
  out_flush();
  return 0;
}
int puts(const char* s) {
  out_select(stdout);
  while (*s) out_byte(*s++);
  out_byte('\n');
  out_flush();
  return 0;
}
int fputc(int c, FILE* f) {
  out_select(f);
  out_byte((char)c);
  if (c == '\n') out_flush();
  return (u8)c;
}
int putc(int c, FILE* f) { return fputc(c, f); }
int putchar(int c) { return fputc(c, stdout); }
int fflush(FILE*) {
  out_flush();
  return 0;
}
int fgetc(FILE* f) {
  out_flush();
  u8 c;
  dos_regs r = dos_regs_for(0x3F00);
  r.ebx = f ? f->handle : 0;
  r.ecx = 1;
  r.edx = near_off(&c);
  int21(r);
  if (carry(r) || lo16(r.eax) != 1) return EOF;
  return c;
}
int getc(FILE* f) { return fgetc(f); }
int getchar(void) { return fgetc(stdin); }

}  // extern "C"

void dos_stdio_flush() { out_flush(); }

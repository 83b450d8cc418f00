// Word wrap: the one rule used by layout, drawing and the help box.
#include "korvane/ui/window/ui_text.h"

namespace {

// Breaks text into display lines no wider than a column limit. wrap_line does all the work: it
// scans one line, chooses its break, and can copy the line out with tabs expanded. Measuring,
// skipping and line-by-line reading all call wrap_line, so every caller agrees on where lines end.
// A wrap_reader holds only the next line's start and the wrap width, so wrap_begin must come
// before wrap_next.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

int16_t char_columns(char c, int16_t col) {
  // A tab fills up to the next multiple of 8: at column 5 it takes 3 columns.
  return c == '\t' ? (int16_t)(8 - col % 8) : (int16_t)1;
}

}  // namespace

const char* wrap_line(const char* p, int16_t wrap, char* out, int16_t out_cap, int16_t* cols,
                      flag16* broken) {
  int16_t col = 0;
  const char* last_blank = 0;
  int16_t last_blank_col = 0;
  const char* end = 0;   // first character not in the line
  const char* next = 0;  // start of the next line, null after the last
  int16_t width = 0;
  *broken = 0;
  const char* s = p;
  for (;;) {
    char c = *s;
    if (c == '\0' || c == '\n') {
      end = s;
      width = col;
      next = (c == '\n' && s[1] != '\0') ? s + 1 : 0;
      break;
    }
    int16_t w = char_columns(c, col);
    if (col + w > wrap) {
      *broken = -1;
      // A blank that overflows becomes the break itself and is dropped. With wrap 10 and
      // "abcdefghij k", the blank at column 10 ends the line at width 10, and the next line starts
      // at "k".
      if (is_blank(c) && col <= wrap) {
        end = s;
        width = col;
        next = s + 1;
      } else if (last_blank) {
        end = last_blank;
        width = last_blank_col;
        next = last_blank + 1;
      } else {
        end = s;
        width = col;
        next = s;
        // Without this, a wrap of 0 would return next == p, and callers looping on the result
        // would never advance.
        if (end == p) {  // a wrap narrower than one character: take it anyway
          end = s + 1;
          width = w;
          next = s + 1;
        }
      }
      if (*next == '\n') {
        // The break fell on the line's end: the line break itself is used up.
        next = next[1] != '\0' ? next + 1 : 0;
      } else if (*next == '\0') {
        next = 0;
      }
      break;
    }
    if (is_blank(c)) {
      last_blank = s;
      last_blank_col = col;
    }
    col = (int16_t)(col + w);
    ++s;
  }
  if (out) {
    int16_t n = 0;
    int16_t oc = 0;
    for (const char* q = p; q < end; ++q) {
      int16_t w = char_columns(*q, oc);
      for (int16_t k = 0; k < w; ++k) {
        // Columns past out_cap - 1 are dropped, keeping room for the NUL.
        if (n < out_cap - 1) out[n++] = (*q == '\t') ? ' ' : *q;
      }
      oc = (int16_t)(oc + w);
    }
    out[n] = '\0';
  }
  *cols = width;
  return next;
}

void text_measure(const char* text, int16_t wrap, int16_t* lines, int16_t* width) {
  *lines = 0;
  *width = 0;
  if (!text || !*text) return;
  const char* p = text;
  while (p) {
    int16_t cols;
    flag16 broken;
    p = wrap_line(p, wrap, 0, 0, &cols, &broken);
    // Shorter broken lines still count as wrap wide.
    if (broken && cols < wrap) cols = wrap;
    if (cols > *width) *width = cols;
    ++*lines;
  }
}

const char* wrap_skip_lines(const char* text, int16_t wrap, int16_t count) {
  if (!text || !*text) return 0;
  const char* p = text;
  for (int16_t i = 0; i < count && p; ++i) {
    int16_t cols;
    flag16 broken;
    p = wrap_line(p, wrap, 0, 0, &cols, &broken);
  }
  return p;
}

void wrap_begin(wrap_reader* reader, const char* text, int16_t wrap) {
  reader->next = (text && *text) ? text : 0;
  reader->wrap = wrap;
}

int16_t wrap_next(wrap_reader* reader, char* line) {
  if (!reader->next) return -1;
  int16_t cols;
  flag16 broken;
  reader->next = wrap_line(reader->next, reader->wrap, line, wrap_line_cap, &cols, &broken);
  int16_t n = 0;
  while (line[n]) ++n;
  return n;
}

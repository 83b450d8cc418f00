// Word wrap of screen texts. Tabs advance to the next multiple of 8 columns.
// A line ends at a line break or at the end of the text; a longer line breaks
// after the last blank or tab within its first wrap + 1 columns (that blank is
// dropped), and a line without such a blank breaks after wrap columns.
#pragma once

#include "platform/types.h"

// Longest line a reader hands out (a screen row), plus the NUL.
enum { wrap_line_cap = 81 };

// Reads one line from `p`. `out` (may be null) receives the line with tabs
// expanded to blanks, cut to out_cap - 1 characters; `cols` its width and
// `broken` -1 when the line was broken by the wrap rather than ended by a line
// break or the text's end. Returns the start of the next line, or null after
// the last line.
const char* wrap_line(const char* p, int16_t wrap, char* out, int16_t out_cap, int16_t* cols,
                      flag16* broken);

// Lines and widest line of `text` (a broken line counts as `wrap` wide). An
// empty or null text has 0 lines and width 0.
void text_measure(const char* text, int16_t wrap, int16_t* lines, int16_t* width);

// The text after its first `count` wrapped lines; null when nothing is left.
const char* wrap_skip_lines(const char* text, int16_t wrap, int16_t count);

// One wrapped line at a time.
struct wrap_reader {
  const char* next;
  int16_t wrap;
};
void wrap_begin(wrap_reader* reader, const char* text, int16_t wrap);
// Fills `line` (wrap_line_cap bytes) and returns its length, or -1 when the
// text has no more lines.
int16_t wrap_next(wrap_reader* reader, char* line);

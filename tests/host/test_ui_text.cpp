// The word-wrap rule shared by layout, drawing and the help box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvane/ui/window/ui_text.h"

namespace {

std::vector<std::string> lines_of(const char* text, int wrap) {
  std::vector<std::string> out;
  wrap_reader r;
  wrap_begin(&r, text, static_cast<int16_t>(wrap));
  char line[wrap_line_cap];
  while (wrap_next(&r, line) >= 0) out.push_back(line);
  return out;
}

TEST(UiWrap, Lines) {
  struct wrap_case {
    const char* text;
    int wrap;
    std::vector<std::string> lines;
    int measured_width;
  };
  const wrap_case cases[] = {
      {"", 10, {}, 0},
      {"short", 10, {"short"}, 5},
      {"exactly10!", 10, {"exactly10!"}, 10},
      {"one two three", 7, {"one two", "three"}, 7},      // blank at column 7 (W + 1) dropped
      {"one two three", 6, {"one", "two", "three"}, 6},   // broken lines count W wide
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}, 4},        // no blank: after W columns
      {"a\tb", 20, {"a       b"}, 9},                     // tab to the next multiple of 8
      {"\tx", 4, {"", "x"}, 4},                            // a tab past W is a blank: dropped
      {"line one\nline two", 20, {"line one", "line two"}, 8},
      {"first\n\nthird", 20, {"first", "", "third"}, 5},
      {"ends with a break\n", 20, {"ends with a break"}, 17},
      {"abcde \nfg", 5, {"abcde", "fg"}, 5},               // the break uses up the line break
      {"a b c d e f", 3, {"a b", "c d", "e f"}, 3},
  };
  for (const wrap_case& c : cases) {
    EXPECT_EQ(c.lines, lines_of(c.text, c.wrap)) << "\"" << c.text << "\" at " << c.wrap;
    int16_t lines, width;
    text_measure(c.text, static_cast<int16_t>(c.wrap), &lines, &width);
    EXPECT_EQ(static_cast<int>(c.lines.size()), lines) << c.text;
    EXPECT_EQ(c.measured_width, width) << c.text;
  }
  int16_t lines = 7, width = 7;
  text_measure(nullptr, 10, &lines, &width);
  EXPECT_EQ(0, lines);
  EXPECT_EQ(0, width);
}

TEST(UiWrap, SkipLines) {
  const char* text = "one two three four";
  // Lines at 8: "one two", "three", "four".
  EXPECT_STREQ("three four", wrap_skip_lines(text, 8, 1));
  EXPECT_STREQ("four", wrap_skip_lines(text, 8, 2));
  EXPECT_EQ(nullptr, wrap_skip_lines(text, 8, 3));
  EXPECT_STREQ(text, wrap_skip_lines(text, 8, 0));
}

}  // namespace

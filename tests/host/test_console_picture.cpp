// The terminal picture: what the kitty, sixel and half-block renderings of a
// frame buffer hold, and which way a terminal's answers choose.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "platform/host/console_picture.h"

namespace {

// A 640 x 480 frame: the left half colour 1 (red), the right half colour 2
// (blue), the bottom 240 rows colour 3 (white) on the right.
struct test_frame {
  // Each pixel indexes into rgb, three bytes per entry; only the first four of its sixteen entries
  // are set. frame points at this object's own members, so a copy would still point at the
  // original's.
  std::vector<uint8_t> pixels = std::vector<uint8_t>(640 * 480);
  uint8_t rgb[48] = {};
  picture_frame frame;
  test_frame() {
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) pixels[y * 640 + x] = x < 320 ? 1 : (y < 240 ? 2 : 3);
    const uint8_t colours[4][3] = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {255, 255, 255}};
    memcpy(rgb, colours, sizeof colours);
    frame.pixels = pixels.data();
    frame.rgb = rgb;
  }
};

// Gathers 6 bits per character and emits a byte whenever 8 are held. '=' padding and anything else
// outside the table is skipped, and the !c test stops strchr from matching the table's own
// terminator.
std::string base64_decode(const std::string& in) {
  std::string out;
  int val = 0, bits = 0;
  for (char c : in) {
    const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char* p = strchr(table, c);
    if (!p || !c) continue;
    val = val << 6 | static_cast<int>(p - table);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((val >> bits) & 0xFF);
    }
  }
  return out;
}

TEST(ConsolePicture, HalfBlocksFitTheTerminalAndAverageTheirPixels) {
  test_frame f;
  std::string out;
  picture_terminal term;
  term.rows = 30;
  term.cols = 100;
  picture_render(f.frame, picture_protocol::half_blocks_truecolor, term, out);
  // 4:3 in 100 x 30 cells of 1 x 2: 60 pixel rows -> 80 columns, centred.
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J", 0), 0u) << "cleared first";
  EXPECT_NE(out.find("\x1b[1;11H"), std::string::npos) << "first row at column 11";
  EXPECT_NE(out.find("\x1b[30;11H"), std::string::npos) << "30 rows";
  EXPECT_EQ(out.find("\x1b[31;"), std::string::npos);
  // Each cell is an upper half block, with the top pixel as foreground and the bottom pixel as
  // background; in the red half both are red.
  EXPECT_NE(out.find("\x1b[38;2;255;0;0m\x1b[48;2;255;0;0m\xe2\x96\x80"), std::string::npos);
  EXPECT_NE(out.find("\x1b[38;2;0;0;255m\x1b[48;2;0;0;255m"), std::string::npos);
  EXPECT_NE(out.find("\x1b[48;2;255;255;255m"), std::string::npos);
  size_t blocks = 0;
  for (size_t p = 0; (p = out.find("\xe2\x96\x80", p)) != std::string::npos; p += 3) ++blocks;
  // Every cell is drawn: 80 columns by 30 rows gives 2400 blocks.
  EXPECT_EQ(blocks, 80u * 30u);

  out.clear();
  picture_render(f.frame, picture_protocol::half_blocks_256, term, out);
  // The cube index is 16 + 36r + 6g + b, with channels scaled to 0..5: red is 16 + 180 = 196, blue
  // 16 + 5 = 21, white 16 + 180 + 30 + 5 = 231.
  EXPECT_NE(out.find("\x1b[38;5;196m"), std::string::npos) << "red in the 256-colour cube";
  EXPECT_NE(out.find("\x1b[38;5;21m"), std::string::npos) << "blue";
  EXPECT_NE(out.find("\x1b[48;5;231m"), std::string::npos) << "white";
  EXPECT_EQ(out.find("38;2;"), std::string::npos);
}

TEST(ConsolePicture, SixelHasThePaletteAndEightyBands) {
  test_frame f;
  std::string out;
  picture_terminal term;  // no pixel size: 1:1 from the top-left corner
  picture_render(f.frame, picture_protocol::sixel, term, out);
  size_t start = out.find("\x1bP0;1;0q\"1;1;640;480");
  ASSERT_NE(start, std::string::npos);
  // Sixel colour registers are in percent, so 255 becomes 100.
  EXPECT_NE(out.find("#1;2;100;0;0"), std::string::npos);
  EXPECT_NE(out.find("#2;2;0;0;100"), std::string::npos);
  EXPECT_NE(out.find("#3;2;100;100;100"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 2), "\x1b\\");
  size_t bands = 0;
  for (size_t p = start; (p = out.find('-', p)) != std::string::npos; ++p) ++bands;
  // Each band is six pixel rows and ends with '-', so 480 rows make 80 bands.
  EXPECT_EQ(bands, 80u);
  // A full band of red: 320 columns of all six pixels set ('~').
  EXPECT_NE(out.find("#1!320~"), std::string::npos);

  // A window of 320 x 240 pixels over 40 x 12 cells: the picture halves.
  out.clear();
  term.rows = 12;
  term.cols = 40;
  term.pixel_width = 320;
  term.pixel_height = 240;
  // Cells here are 320 / 40 = 8 by 240 / 12 = 20 pixels, and the 640 x 480 frame is scaled down to
  // fit the window.
  picture_render(f.frame, picture_protocol::sixel, term, out);
  EXPECT_NE(out.find("\"1;1;320;240"), std::string::npos) << out.substr(0, 80);

  // A larger window, 1600 x 1200 pixels over 200 x 60 cells of 8 x 20: the
  // picture stays 640 x 480, on 80 x 24 cells centred in the 200 x 60, and
  // every cell is painted black first.
  out.clear();
  term.rows = 60;
  term.cols = 200;
  term.pixel_width = 1600;
  term.pixel_height = 1200;
  // 640 / 8 = 80 columns and 480 / 20 = 24 rows. Centring gives column (200 - 80) / 2 + 1 = 61 and
  // row (60 - 24) / 2 + 1 = 19. Colour 16 in the 256 palette is black.
  picture_render(f.frame, picture_protocol::sixel, term, out);
  EXPECT_NE(out.find("\x1b[19;61H\x1bP0;1;0q\"1;1;640;480"), std::string::npos) << out.substr(0, 80);
  EXPECT_NE(out.find("\x1b[48;5;16m\x1b[1;1H" + std::string(200, ' ')), std::string::npos);
  EXPECT_NE(out.find("\x1b[60;1H" + std::string(200, ' ')), std::string::npos);
}

// A small sixel reader (ImageMagick 6's own reads even its own sixel files as
// black): colour registers with percentages, "!" repeats, "$" and "-".
bool sixel_read(const std::string& in, int* w, int* h, std::vector<int>* rgb) {
  // Every pixel starts at -1, so a pixel the sixel never paints matches no colour and counts as
  // wrong.
  size_t q = in.find('q');
  if (q == std::string::npos || sscanf(in.c_str() + q + 1, "\"1;1;%d;%d", w, h) != 2) return false;
  rgb->assign(static_cast<size_t>(*w) * *h * 3, -1);
  int reg[256][3] = {}, colour = 0, x = 0, band = 0;
  size_t i = in.find('#', q);
  auto number = [&](size_t& at) {
    int n = 0;
    while (at < in.size() && in[at] >= '0' && in[at] <= '9') n = n * 10 + (in[at++] - '0');
    return n;
  };
  // Reading stops at the escape that opens the string terminator.
  while (i < in.size() && in[i] != '\x1b') {
    char c = in[i];
    if (c == '#') {
      ++i;
      colour = number(i);
      if (in[i] == ';') {
        i += 3;  // ";2;"
        for (int k = 0; k < 3; ++k) {
          // Scaling by 255 / 100 is exact for 0 and 100, the only percentages these frames use.
          reg[colour][k] = number(i) * 255 / 100;
          if (in[i] == ';') ++i;
        }
      }
    } else if (c == '$') {
      x = 0;
      ++i;
    } else if (c == '-') {
      x = 0;
      band += 6;
      ++i;
    } else {
      int run = 1;
      if (c == '!') {
        ++i;
        run = number(i);
        c = in[i];
      }
      // A sixel character is '?' plus six bits, bit k setting row band + k. Pixels past the raster
      // size are dropped.
      int bits = c - '?';
      for (int r = 0; r < run; ++r, ++x)
        for (int k = 0; k < 6; ++k)
          if ((bits >> k) & 1 && x < *w && band + k < *h)
            for (int j = 0; j < 3; ++j) (*rgb)[((band + k) * *w + x) * 3 + j] = reg[colour][j];
      ++i;
    }
  }
  return true;
}

TEST(ConsolePicture, SixelReadsBackAsTheFrame) {
  test_frame f;
  // Stripes and a diagonal, so that bands, runs and colours all matter.
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) f.pixels[y * 640 + x] = static_cast<uint8_t>(x == y ? 0 : (x / 7 + y / 5) % 4);
  std::string out;
  picture_render(f.frame, picture_protocol::sixel, picture_terminal(), out);
  int w = 0, h = 0;
  std::vector<int> rgb;
  ASSERT_TRUE(sixel_read(out.substr(out.find("\x1bP")), &w, &h, &rgb));
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  int wrong = 0;
  // Every channel of every pixel is compared against the frame's palette.
  for (int i = 0; i < 640 * 480; ++i)
    for (int k = 0; k < 3; ++k) wrong += rgb[i * 3 + k] != f.rgb[f.pixels[i] * 3 + k];
  EXPECT_EQ(wrong, 0);
}

TEST(ConsolePicture, KittyChunksCarryThePixelsAsRgb) {
  test_frame f;
  std::string out;
  picture_terminal term;
  term.rows = 24;
  term.cols = 80;
  picture_render(f.frame, picture_protocol::kitty, term, out);
  // Deleting all earlier pictures comes first, at offset 0.
  EXPECT_EQ(out.find("\x1b_Ga=d,d=A,q=2\x1b\\"), 0u) << "earlier pictures go first";
  // f=24 is RGB. The picture takes 64 x 24 cells, which is 4:3 if a cell is twice as tall as wide.
  EXPECT_NE(out.find("a=T,f=24,q=2,C=1,s=640,v=480,c=64,r=24,m=1;"), std::string::npos);
  std::string data;
  size_t p = 0, chunks = 0;
  bool last_seen = false;
  // Walks each graphics command and joins the payloads of all but the delete. Each payload is at
  // most 4096 characters, and only the final one may carry m=0.
  while ((p = out.find("\x1b_G", p)) != std::string::npos) {
    size_t semi = out.find(';', p), end = out.find("\x1b\\", p);
    std::string keys = out.substr(p + 3, semi - p - 3);
    if (keys.find("a=d") == std::string::npos) {
      ++chunks;
      EXPECT_FALSE(last_seen) << "a chunk after the last";
      last_seen = keys.find("m=0") != std::string::npos;
      EXPECT_LE(end - semi - 1, 4096u);
      data += out.substr(semi + 1, end - semi - 1);
    }
    p = end;
  }
  EXPECT_TRUE(last_seen);
  std::string rgb = base64_decode(data);
  ASSERT_EQ(rgb.size(), 640u * 480u * 3u);
  // The first pixel is red, the end of the top row blue and the last pixel white.
  EXPECT_EQ(rgb.substr(0, 3), std::string("\xFF\x00\x00", 3));
  EXPECT_EQ(rgb.substr(639 * 3, 3), std::string("\x00\x00\xFF", 3));
  EXPECT_EQ(rgb.substr((479 * 640 + 639) * 3, 3), std::string("\xFF\xFF\xFF", 3));
  // 640 x 480 x 3 = 921 600 bytes make 1 228 800 base64 characters, which is 300 chunks of 4096.
  EXPECT_EQ(chunks, (rgb.size() / 3 * 4 + 4095) / 4096);
}

// A kitty OK wins even without truecolor. A refusal falls back to half blocks whose depth follows
// the truecolor flag. The 4 must be a whole attribute, keys typed around the answer come back in
// rest, and an unfinished answer leaves complete false.
TEST(ConsolePicture, TerminalAnswersChooseTheWay) {
  struct answer_case {
    const char* what;
    std::string answer;
    bool truecolor;
    picture_protocol want;
    bool complete;
    std::string rest;
  } cases[] = {
      {"kitty answers OK", "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", false, picture_protocol::kitty, true, ""},
      {"kitty refuses", "\x1b_Gi=31;ENOTSUPPORTED:x\x1b\\\x1b[?62;22c", true,
       picture_protocol::half_blocks_truecolor, true, ""},
      {"sixel in the attributes", "\x1b[?63;1;4;22c", false, picture_protocol::sixel, true, ""},
      {"14 is not 4", "\x1b[?64;14;22c", false, picture_protocol::half_blocks_256, true, ""},
      {"keys around the answer", "ab\x1b[?62;4c\r", false, picture_protocol::sixel, true, "ab\r"},
      {"no answer yet", "", true, picture_protocol::half_blocks_truecolor, false, ""},
      {"answer cut short", "\x1b[?62;4", false, picture_protocol::half_blocks_256, false, ""},
  };
  for (const answer_case& c : cases) {
    SCOPED_TRACE(c.what);
    bool complete = true;
    // complete starts true and rest starts as "junk", so each case shows the call sets both.
    std::string rest = "junk";
    EXPECT_EQ(picture_protocol_from_answer(c.answer, c.truecolor, &complete, &rest), c.want);
    EXPECT_EQ(complete, c.complete);
    EXPECT_EQ(rest, c.rest);
  }
  // The query asks kitty with a=q and ends with the primary device attributes request, whose
  // answer carries the attribute list.
  EXPECT_NE(strstr(picture_query_text, "a=q"), nullptr);
  EXPECT_STREQ(picture_query_text + strlen(picture_query_text) - 3, "\x1b[c");
}

}  // namespace

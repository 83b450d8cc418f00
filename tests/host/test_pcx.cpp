// The PCX kit and the splash on the virtual PC: pictures written by encoders
// we did not write (ImageMagick, netpbm's ppmtopcx) decode to exactly what
// ImageMagick reads back from the same files; malformed files fail without
// drawing outside the picture; the splash's roads (/m, no file, a picture
// and its one key).
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "korvane/flash/startup.h"
#include "korvane/screens/pcx.h"
#include "korvane/screens/splash.h"
#include "platform/graphics.h"
#include "platform/host/console.h"
#include "platform/host/graphics_host.h"
#include "platform/host/term_input_host.h"
#include "platform/host/video_host.h"
#include "platform/host/vpc.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

bool have_tool(const char* name) {
  std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return system(cmd.c_str()) == 0;
}

// ImageMagick itself (a "convert" that is something else does not count).
bool have_magick() { return system("convert -version 2>/dev/null | grep -q ImageMagick") == 0; }

int shell(const std::string& cmd) { return system((cmd + " 2>/dev/null").c_str()); }

// A picture as ImageMagick reads it: width, height and 8-bit RGB.
struct rgb_picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// `via_netpbm`: netpbm's pcxtoppm decodes, ImageMagick only converts its PPM
// to raw RGB.
rgb_picture magick_read(const std::filesystem::path& file, bool via_netpbm = false) {
  rgb_picture p;
  std::string size_cmd = "convert '" + file.string() + "' -format '%w %h' info:";
  FILE* f = popen(size_cmd.c_str(), "r");
  if (!f) return p;
  if (fscanf(f, "%d %d", &p.width, &p.height) != 2) p.width = p.height = 0;
  pclose(f);
  std::filesystem::path raw = file;
  raw += ".rgb";
  std::string cmd = via_netpbm ? "pcxtoppm '" + file.string() + "' | convert - -depth 8 'rgb:" + raw.string() + "'"
                               : "convert '" + file.string() + "' -depth 8 'rgb:" + raw.string() + "'";
  if (shell(cmd) != 0) return {};
  std::string bytes = kvtest::read_file(raw);
  p.rgb.assign(bytes.begin(), bytes.end());
  if (p.rgb.size() != static_cast<size_t>(p.width) * p.height * 3) p.width = p.height = 0;
  return p;
}

class Pcx : public ::testing::Test {
 protected:
  kvtest::temp_dir dir;
  void SetUp() override {
    host_video_reset(host_display::vga);
    host_input_reset();
    host_drives_reset(dir.path().string());
    pcx_set_buffer(no_block, 0);
  }
  void TearDown() override {
    pcx_set_buffer(no_block, 0);
    host_input_reset();
    host_video_reset(host_display::vga);
  }
  // Mode 12h through the kit.
  void graphics() {
    ASSERT_EQ(pcx_select_display(pcx_display_vga16), pcx_ok);
    ASSERT_EQ(pcx_set_mode(pcx_mode_graphics), pcx_ok);
    ASSERT_TRUE(host_graphics_active());
  }
  // Frame buffer pixels at or right of `width` or below `height` that are
  // not 0 (nothing may be drawn there).
  static int drawn_outside(int width, int height) {
    const uint8_t* fb = host_graphics_pixels();
    int n = 0;
    for (int y = 0; y < gfx_height; ++y)
      for (int x = 0; x < gfx_width; ++x)
        if ((x >= width || y >= height) && fb[y * gfx_width + x] != 0) ++n;
    return n;
  }
};

// The picture kinds, each from the encoder that writes it.
struct encoded_kind {
  const char* name;
  int bits, planes;      // what the file must declare
  const char* make;      // shell command: $SRC (a 16-colour PPM) -> $OUT
  int colours;           // colours of the source picture
  bool via_netpbm;       // the reference reading is netpbm's (see below)
};

const encoded_kind kinds[] = {
    {"4 planes of 1 bit (ppmtopcx)", 1, 4, "ppmtopcx -planes 4 $SRC > $OUT", 16, false},
    {"1 plane of 4 bits (ppmtopcx)", 4, 1, "ppmtopcx -packed $SRC > $OUT", 16, false},
    // ImageMagick 6 reads every 1-bit picture as black (1) and white (0),
    // whatever its header's two colours, so it even inverts ppmtopcx's black
    // and white; netpbm's reader takes the header's colours, as this kit does.
    {"1 plane of 1 bit (ppmtopcx)", 1, 1, "ppmtopcx $SRC > $OUT", 2, true},
    {"8 bits, 256-colour palette (ImageMagick)", 8, 1, "convert $SRC -type Palette $OUT", 16, false},
};

std::string substitute(std::string s, const std::string& src, const std::string& out) {
  size_t p;
  while ((p = s.find("$SRC")) != std::string::npos) s.replace(p, 4, "'" + src + "'");
  while ((p = s.find("$OUT")) != std::string::npos) s.replace(p, 4, "'" + out + "'");
  return s;
}

TEST_F(Pcx, PicturesOfOtherEncodersDecodeAsImageMagickReadsThem) {
  if (!have_magick() || !have_tool("ppmtopcx"))
    GTEST_SKIP() << "needs ImageMagick and netpbm (scripts/setup.sh installs them)";
  struct size { int w, h; } sizes[] = {{640, 480}, {37, 11}, {9, 2}, {1, 17}};
  for (const encoded_kind& k : kinds) {
    for (const size& sz : sizes) {
      SCOPED_TRACE(std::string(k.name) + " " + std::to_string(sz.w) + "x" + std::to_string(sz.h));
      std::string src = (dir / "src.ppm").string(), out = (dir / "pic.pcx").string();
      // A deterministic picture of many shapes, cut down to the kind's colours.
      std::string draw = "convert -size " + std::to_string(sz.w) + "x" + std::to_string(sz.h) +
                         " -seed 11 plasma:red-navy -swirl 90 +dither -colors " +
                         std::to_string(k.colours) + " -depth 8 'ppm:" + src + "'";
      ASSERT_EQ(shell(draw), 0);
      ASSERT_EQ(shell(substitute(k.make, src, out)), 0);
      std::string file = kvtest::read_file(out);
      ASSERT_GE(file.size(), 128u);
      ASSERT_EQ(static_cast<uint8_t>(file[3]), k.bits) << "the encoder wrote another kind";
      ASSERT_EQ(static_cast<uint8_t>(file[65]), k.planes) << "the encoder wrote another kind";
      rgb_picture want = magick_read(out, k.via_netpbm);
      ASSERT_EQ(want.width, sz.w);
      ASSERT_EQ(want.height, sz.h);

      host_video_reset(host_display::vga);
      graphics();
      uint8_t palette[pcx_palette_bytes];
      ASSERT_EQ(pcx_read_palette(pcx_display_vga16, "PIC.PCX", palette), pcx_ok);
      ASSERT_EQ(pcx_set_palette(palette), pcx_ok);
      ASSERT_EQ(pcx_display_file("pic.pcx", 0, 0, 0), pcx_ok);
      ASSERT_LE(palette[0], 16);
      const uint8_t* fb = host_graphics_pixels();
      int wrong = 0;
      for (int y = 0; y < sz.h; ++y)
        for (int x = 0; x < sz.w; ++x) {
          uint8_t c = fb[y * gfx_width + x];
          ASSERT_LT(c, palette[0]);
          const uint8_t* got = palette + 1 + c * 3;
          const uint8_t* exp = &want.rgb[(static_cast<size_t>(y) * sz.w + x) * 3];
          if (memcmp(got, exp, 3) != 0 && wrong++ < 3)
            ADD_FAILURE() << "pixel " << x << "," << y << ": colour " << int(c) << " = " << int(got[0])
                          << "," << int(got[1]) << "," << int(got[2]) << ", ImageMagick " << int(exp[0])
                          << "," << int(exp[1]) << "," << int(exp[2]);
          // The display shows the palette's colours with the DAC's six bits.
          uint8_t r, g, b;
          host_graphics_colour(c, &r, &g, &b);
          if (r != got[0] >> 2 || g != got[1] >> 2 || b != got[2] >> 2) ++wrong;
        }
      EXPECT_EQ(wrong, 0);
      EXPECT_EQ(drawn_outside(sz.w, sz.h), 0);
    }
  }
}

// ------------------------------------------------------------ malformed files

// A 16 x 2 picture of 4 planes (2 bytes a plane line), every byte a literal
// below C0h, then the header's fields changed by the case.
std::string planar_file(int width = 16, int height = 2) {
  std::string h(128, '\0');
  h[0] = 0x0A;
  h[1] = 5;
  h[2] = 1;
  h[3] = 1;
  h[8] = static_cast<char>((width - 1) & 0xFF);
  h[9] = static_cast<char>((width - 1) >> 8);
  h[10] = static_cast<char>((height - 1) & 0xFF);
  h[11] = static_cast<char>((height - 1) >> 8);
  for (int i = 0; i < 48; ++i) h[16 + i] = static_cast<char>(i * 5);
  h[65] = 4;
  int bpl = (width + 7) / 8;
  h[66] = static_cast<char>(bpl & 0xFF);
  h[67] = static_cast<char>(bpl >> 8);
  std::string data;
  for (int y = 0; y < height; ++y)
    for (int i = 0; i < bpl * 4; ++i) data += static_cast<char>(0x40 + (y + i) % 0x70);  // literals
  return h + data;
}

std::string with_byte(std::string s, size_t at, uint8_t v) {
  s[at] = static_cast<char>(v);
  return s;
}

// An 8-bit picture of `colours` different pixel values (w = colours, h = 1)
// with its 256-colour palette.
std::string eight_bit_file(int colours, bool marker = true) {
  std::string h(128, '\0');
  h[0] = 0x0A;
  h[1] = 5;
  h[2] = 1;
  h[3] = 8;
  h[8] = static_cast<char>(colours - 1);
  h[65] = 1;
  h[66] = static_cast<char>(colours);
  std::string data;
  for (int i = 0; i < colours; ++i) data += {static_cast<char>(0xC1), static_cast<char>(i * 7)};
  std::string pal(769, '\0');
  pal[0] = marker ? 0x0C : 0x0B;
  for (int i = 1; i < 769; ++i) pal[i] = static_cast<char>(i);
  return h + data + pal;
}

TEST_F(Pcx, MalformedFilesAreNotSuitableAndDrawNothingOutside) {
  std::string good = planar_file();
  std::string big_run = good.substr(0, 128) + std::string("\xC9\x11", 2);  // 9 bytes into a line of 8
  struct bad_case {
    const char* what;
    std::string bytes;
    int16_t result;
    bool header_bad = true;  // also the palette cannot be read (16-colour
                             // palettes come from the header alone)
  } cases[] = {
      {"empty file", "", pcx_not_suitable},
      {"header cut short", good.substr(0, 100), pcx_not_suitable},
      {"not a PCX file", with_byte(good, 0, 0x0B), pcx_not_suitable},
      {"version 3", with_byte(good, 1, 3), pcx_not_suitable},
      {"not run-length encoded", with_byte(good, 2, 0), pcx_not_suitable},
      {"2 planes", with_byte(good, 65, 2), pcx_not_suitable},
      {"2 bits a pixel", with_byte(good, 3, 2), pcx_not_suitable},
      {"xmax below xmin", with_byte(good, 4, 20), pcx_not_suitable},
      {"641 pixels wide", planar_file(641, 1), pcx_not_suitable},
      {"481 rows", planar_file(8, 481), pcx_not_suitable},
      {"bytes a line too few", with_byte(good, 66, 1), pcx_not_suitable},
      {"line longer than the kit takes", with_byte(with_byte(good, 66, 0x01), 67, 0x01), pcx_not_suitable},
      {"pixels cut short", good.substr(0, good.size() - 3), pcx_not_suitable, false},
      {"run value missing at the end", good.substr(0, 128 + 8) + "\xC2", pcx_not_suitable, false},
      {"a run past the line's end", big_run, pcx_not_suitable, false},
      {"8 bits with 17 colours", eight_bit_file(17), pcx_not_suitable},
      {"8 bits without the palette marker", eight_bit_file(4, false), pcx_not_suitable},
  };
  for (const bad_case& c : cases) {
    SCOPED_TRACE(c.what);
    kvtest::write_file(dir / "bad.pcx", c.bytes);
    host_video_reset(host_display::vga);
    graphics();
    uint32_t far_before = host_far_used();
    uint8_t palette[pcx_palette_bytes];
    memset(palette, 0xEE, sizeof palette);
    int16_t read = pcx_read_palette(pcx_display_vga16, "bad.pcx", palette);
    if (c.header_bad) EXPECT_NE(read, pcx_ok);
    if (read != pcx_ok) EXPECT_EQ(palette[0], 0) << "a failed read leaves no colours";
    EXPECT_EQ(pcx_display_file("bad.pcx", 0, 0, 0), c.result);
    // At most the picture's own first row can have been drawn.
    EXPECT_EQ(drawn_outside(16, 1), 0);
    EXPECT_EQ(host_far_used(), far_before);
  }
  // The good file and the 8-bit file of 16 colours are shown.
  for (const std::string& ok : {good, eight_bit_file(16)}) {
    kvtest::write_file(dir / "ok.pcx", ok);
    EXPECT_EQ(pcx_display_file("ok.pcx", 0, 0, 0), pcx_ok);
  }
  EXPECT_EQ(pcx_display_file("none.pcx", 0, 0, 0), pcx_no_file);
}

TEST_F(Pcx, EightBitPictureMapsItsColoursInOrder) {
  kvtest::write_file(dir / "e.pcx", eight_bit_file(3));
  graphics();
  uint8_t palette[pcx_palette_bytes];
  ASSERT_EQ(pcx_read_palette(pcx_display_vga16, "e.pcx", palette), pcx_ok);
  ASSERT_EQ(pcx_display_file("e.pcx", 0, 0, 0), pcx_ok);
  // Pixel values 0, 7, 14 become colours 0, 1, 2 with palette entries 0, 7, 14.
  const uint8_t* fb = host_graphics_pixels();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(fb[i], i);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(palette[1 + i * 3 + k], static_cast<uint8_t>((i * 7 * 3 + k + 1) & 0xFF));
  }
}

TEST_F(Pcx, PlacementClipsAtTheScreenEdge) {
  kvtest::write_file(dir / "p.pcx", planar_file(16, 2));
  graphics();
  ASSERT_EQ(pcx_display_file("p.pcx", 630, 479, 0), pcx_ok);
  const uint8_t* fb = host_graphics_pixels();
  int drawn = 0;
  for (int i = 0; i < gfx_width * gfx_height; ++i) drawn += fb[i] != 0;
  EXPECT_GT(drawn, 0);
  for (int y = 0; y < gfx_height; ++y)
    for (int x = 0; x < gfx_width; ++x)
      if (fb[y * gfx_width + x]) EXPECT_TRUE(y == 479 && x >= 630) << x << "," << y;
  // The frame buffer's rectangle of written pixels (what fuzz_pcx checks)
  // is the picture's place, cut at the screen's edge.
  uint16_t left, top, right, bottom;
  ASSERT_TRUE(host_graphics_drawn(&left, &top, &right, &bottom));
  EXPECT_EQ(std::vector<int>({left, top, right, bottom}), std::vector<int>({630, 479, 640, 480}));
  ASSERT_EQ(pcx_display_file("p.pcx", 3, 5, 0), pcx_ok);
  ASSERT_TRUE(host_graphics_drawn(&left, &top, &right, &bottom));
  EXPECT_EQ(std::vector<int>({left, top, right, bottom}), std::vector<int>({3, 5, 640, 480}));
  // A mode set starts it afresh.
  graphics();
  EXPECT_FALSE(host_graphics_drawn(&left, &top, &right, &bottom));
  EXPECT_EQ(pcx_display_file("p.pcx", 0, 0, 1), pcx_bad_type) << "mode 12h has one page";
}

// ------------------------------------------------------------ the kit's rules

TEST_F(Pcx, WorkBufferRulesAndDisplayTypes) {
  kvtest::write_file(dir / "k.pcx", planar_file(640, 480));
  far_block small = far_alloc(2047), fits = far_alloc(2048);
  ASSERT_NE(small, no_block);
  EXPECT_EQ(pcx_set_buffer(small, 2047), pcx_bad_buffer);
  EXPECT_EQ(pcx_set_buffer(fits, 4096), pcx_bad_buffer) << "larger than the block";
  graphics();
  uint32_t far_before = host_far_used();
  // The kit's own buffer (allocated for the call and freed), then the
  // caller's 2048 bytes: the same picture.
  ASSERT_EQ(pcx_display_file("k.pcx", 0, 0, 0), pcx_ok);
  EXPECT_EQ(host_far_used(), far_before);
  std::vector<uint8_t> own(host_graphics_pixels(), host_graphics_pixels() + gfx_width * gfx_height);
  ASSERT_EQ(pcx_set_buffer(fits, 2048), pcx_ok);
  graphics();
  ASSERT_EQ(pcx_display_file("k.pcx", 0, 0, 0), pcx_ok);
  EXPECT_EQ(std::vector<uint8_t>(host_graphics_pixels(), host_graphics_pixels() + gfx_width * gfx_height), own);
  EXPECT_EQ(pcx_set_buffer(no_block, 0), pcx_ok);
  far_free(small);
  far_free(fits);

  EXPECT_EQ(pcx_check_display(pcx_display_vga16), pcx_ok);
  EXPECT_EQ(pcx_check_display(3), pcx_no_display);
  EXPECT_EQ(pcx_check_display(26), pcx_bad_type);
  EXPECT_EQ(pcx_select_display(25), pcx_ok);
  EXPECT_EQ(pcx_select_display(26), pcx_bad_type);
  EXPECT_EQ(pcx_set_mode(pcx_mode_graphics), pcx_no_mode) << "only type 7 has a graphics mode here";
  EXPECT_EQ(pcx_set_mode(pcx_mode_text), pcx_ok);
  EXPECT_EQ(host_video_mode(), 3);
  host_video_reset(host_display::ega);
  EXPECT_EQ(pcx_check_display(pcx_display_vga16), pcx_no_display);
  uint8_t palette[pcx_palette_bytes] = {17};
  EXPECT_EQ(pcx_set_palette(palette), pcx_bad_palette);
}

// ------------------------------------------------------------ the splash

struct splash_watch {
  bool called = false;
  uint8_t mode = 0;
  uint32_t generation = 0;
  std::vector<uint8_t> frame;
  std::string screen;
  std::vector<uint16_t> keys;  // pushed at the wait
} watch;

// The splash waits for input: look at the screen, then press the keys.
void at_wait() {
  if (watch.called) {
    ADD_FAILURE() << "a second wait";
    exit(99);
  }
  watch.called = true;
  watch.mode = host_video_mode();
  watch.generation = host_graphics_generation();
  if (host_graphics_active())
    watch.frame.assign(host_graphics_pixels(), host_graphics_pixels() + gfx_width * gfx_height);
  watch.screen = console_row_text(7) + "\n" + console_row_text(23);
  for (uint16_t k : watch.keys) host_key_push(k);
}

class Splash : public Pcx {
 protected:
  void SetUp() override {
    Pcx::SetUp();
    watch = splash_watch();
    host_script_on_exhausted(at_wait);
  }
  void make_picture() {
    std::string cmd = std::string("python3 '") + KORVANE_SOURCE_DIR + "/tools/splash/make_splash.py' '" +
                      (dir / "korva30.pcx").string() + "'";
    ASSERT_EQ(shell(cmd), 0);
  }
};

TEST_F(Splash, PictureWaitsForOneExtendedKeyAndShowsTheDecodedPicture) {
  make_picture();
  watch.keys = {0x5000, 0x1C0D};  // cursor down, then an Enter that must stay
  uint32_t far_before = host_far_used();
  splash_show(0);
  ASSERT_TRUE(watch.called);
  EXPECT_EQ(watch.mode, gfx_mode_vga16);
  EXPECT_EQ(host_video_mode(), 3) << "back to text mode";
  EXPECT_FALSE(host_graphics_active());
  EXPECT_EQ(host_far_used(), far_before) << "the work buffer is released";
  ASSERT_EQ(bios_key_waiting(), -1) << "one key ends the picture";
  EXPECT_EQ(bios_key_read(), 0x1C0D);
  EXPECT_EQ(console_row_text(7).find("Korvane"), std::string::npos) << "no title screen";

  // The frame buffer during the wait is the picture as ImageMagick reads it.
  if (!have_magick()) GTEST_SKIP() << "needs ImageMagick";
  rgb_picture want = magick_read(dir / "korva30.pcx");
  ASSERT_EQ(want.width, 640);
  ASSERT_EQ(want.height, 480);
  ASSERT_EQ(watch.frame.size(), static_cast<size_t>(640 * 480));
  host_video_reset(host_display::vga);
  graphics();
  uint8_t palette[pcx_palette_bytes];
  ASSERT_EQ(pcx_read_palette(pcx_display_vga16, "korva30.pcx", palette), pcx_ok);
  int wrong = 0;
  for (size_t i = 0; i < watch.frame.size(); ++i)
    wrong += memcmp(palette + 1 + watch.frame[i] * 3, &want.rgb[i * 3], 3) != 0;
  EXPECT_EQ(wrong, 0);
}

TEST_F(Splash, WithoutThePictureTheTitleScreenFollowsTheModeSwitch) {
  watch.keys = {0x1C0D};
  uint32_t generation = host_graphics_generation();
  splash_show(0);
  ASSERT_TRUE(watch.called);
  EXPECT_EQ(watch.mode, 3);
  EXPECT_GE(watch.generation, generation + 2) << "mode 12h was set and left";
  EXPECT_NE(watch.screen.find("Korvane"), std::string::npos) << watch.screen;
  EXPECT_NE(watch.screen.find("<Enter> to continue"), std::string::npos) << watch.screen;
}

TEST_F(Splash, MonochromeOptionAndBadPicturesGiveTheTitleScreen) {
  make_picture();
  watch.keys = {0x1C0D};
  uint32_t generation = host_graphics_generation();
  splash_show(option_mono);
  ASSERT_TRUE(watch.called);
  EXPECT_EQ(watch.generation, generation) << "/m never switches to graphics";
  EXPECT_NE(watch.screen.find("Korvane"), std::string::npos);

  // A picture that is not suitable: back to text, the title screen.
  kvtest::write_file(dir / "korva30.pcx", with_byte(planar_file(), 65, 3));
  watch = splash_watch();
  watch.keys = {0x1C0D};
  splash_show(0);
  ASSERT_TRUE(watch.called);
  EXPECT_EQ(watch.mode, 3);
  EXPECT_NE(watch.screen.find("Korvane"), std::string::npos);

  // No VGA: the title screen.
  make_picture();
  host_video_reset(host_display::ega);
  watch = splash_watch();
  watch.keys = {0x1C0D};
  generation = host_graphics_generation();
  splash_show(0);
  ASSERT_TRUE(watch.called);
  EXPECT_EQ(watch.generation, generation);
  EXPECT_NE(watch.screen.find("Korvane"), std::string::npos);
}

}  // namespace

// ------------------------------------------------------------ whole program

namespace {

struct korvane_run {
  kvtest::temp_dir dir;
  korvane_run() {
    kvtest::write_file(dir / "machine.ini", "[area 1]\nsize = 4096\nname = Area one\n");
    std::filesystem::create_directories(dir / "start");
  }
  kvtest::run_result run(const std::string& script, std::vector<std::string> args = {}) {
    kvtest::write_file(dir / "keys.txt", script);
    std::filesystem::remove(dir / "screens.txt");
    return kvtest::run_program(KORVANE_BIN, args, dir / "start",
                               {"KORVANE_MACHINE=" + dir.path().string(),
                                "KORVANE_INPUT=" + (dir / "keys.txt").string()});
  }
  std::vector<std::string> snaps() {
    std::vector<std::string> out;
    std::string text = kvtest::read_file(dir / "screens.txt");
    size_t pos = 0;
    while ((pos = text.find("=== SNAP ", pos)) != std::string::npos) {
      size_t start = text.find('\n', pos) + 1;
      size_t end = text.find("=== SNAP ", start);
      out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
      pos = start;
    }
    return out;
  }
};

}  // namespace

TEST(SplashRun, PictureInTheStartFolderThenOneKeyLeadsToTheMainMenu) {
  korvane_run k;
  std::string cmd = std::string("python3 '") + KORVANE_SOURCE_DIR + "/tools/splash/make_splash.py' '" +
                    (k.dir / "start" / "korva30.pcx").string() + "'";
  ASSERT_EQ(shell(cmd), 0);
  // The picture: no text on the screen; one cursor key; the main menu
  // (Down x3 and Enter leave by Exit Program).
  kvtest::run_result r = k.run("snap\nkey 4800\nsnap\nkey 5000\nkey 5000\nkey 5000\nkey 1C0D\n");
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> s = k.snaps();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].find_first_not_of("\n "), std::string::npos) << "graphics, no text:\n" << s[0];
  EXPECT_NE(s[1].find("MAIN MENU"), std::string::npos) << s[1];

  // /m: the title screen, whatever the folder holds.
  r = k.run("snap\nkey 1C0D\nkey 5000\nkey 5000\nkey 5000\nkey 1C0D\n", {"/m"});
  EXPECT_EQ(r.status, 0) << r.err;
  s = k.snaps();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_NE(s[0].find("<Enter> to continue"), std::string::npos) << s[0];
}

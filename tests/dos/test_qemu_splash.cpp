// KORVANE.EXE's splash on a real VGA (FreeDOS under QEMU): QEMU's picture of
// the screen in mode 12h, taken while the splash waits for its key, is pixel
// for pixel the picture our PCX kit decodes on the host, its colour numbers
// shown through the DAC as QEMU widens the DAC's six bits. Two kinds of
// picture: korva30.pcx as our script draws it (four planes of one bit) and,
// with netpbm, a packed one (one plane of four bits) smaller than the screen
// whose 16 colours use 48 different DAC values.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "dos_runner.h"
#include "host_run.h"

namespace fs = std::filesystem;

namespace {

const int width = 640, height = 480;

// QEMU's VGA widens a 6-bit DAC component v to 8 bits as v << 2 with v's
// lowest bit copied into the two new bits (0 -> 0, 1 -> 7, 2 -> 8, 62 -> 248,
// 63 -> 255), not as v * 255 / 63 (1 -> 4 there). Measured on QEMU 7.2 over
// all 64 values with pictures like the packed one below (this test's two
// pictures show 58 of them).
uint8_t qemu_dac_to_8(uint8_t v) {
  v &= 0x3F;
  return (uint8_t)(v << 2 | (v & 1) * 3);
}

// The screen PCXTEST's host build left in `dump` (four planes of 38400
// bytes, then 16 DAC colours), as 640 x 480 RGB triplets as QEMU shows them.
std::string expected_rgb(const std::string& dump) {
  std::string rgb;
  if (dump.size() != 4u * 38400 + 48) return rgb;
  const uint8_t* planes = reinterpret_cast<const uint8_t*>(dump.data());
  const uint8_t* dac = planes + 4 * 38400;
  rgb.resize((size_t)width * height * 3);
  for (int i = 0; i < width * height; ++i) {
    int number = 0;
    for (int p = 0; p < 4; ++p) number |= ((planes[p * 38400 + i / 8] >> (7 - i % 8)) & 1) << p;
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = (char)qemu_dac_to_8(dac[number * 3 + c]);
  }
  return rgb;
}

// The pixels of QEMU's screendump (P6, 8 bits a component); "" when it is
// not a 640 x 480 picture.
std::string ppm_pixels(const std::string& ppm) {
  int w = 0, h = 0, max = 0, n = 0;
  if (sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &n) != 3 || w != width || h != height ||
      max != 255 || (size_t)n >= ppm.size())
    return "";
  std::string pixels = ppm.substr((size_t)n + 1);
  return pixels.size() == (size_t)width * height * 3 ? pixels : "";
}

// "" when equal, else how many pixels differ and the first one.
std::string picture_difference(const std::string& want, const std::string& got) {
  long differ = 0, first = -1;
  for (long i = 0; i < (long)width * height; ++i)
    if (want.compare(i * 3, 3, got, i * 3, 3) != 0) {
      if (first < 0) first = i;
      ++differ;
    }
  if (!differ) return "";
  char line[160];
  auto u = [](char c) { return (unsigned)(uint8_t)c; };
  snprintf(line, sizeof line, "%ld pixels differ; the first at x %ld y %ld: want %u,%u,%u got %u,%u,%u",
           differ, first % width, first / width, u(want[first * 3]), u(want[first * 3 + 1]),
           u(want[first * 3 + 2]), u(got[first * 3]), u(got[first * 3 + 1]), u(got[first * 3 + 2]));
  return line;
}

// A 637 x 479 picture in 16 colours (bands, with single pixels set apart)
// as a PPM; colour k's components take the DAC values (3k + j) * 63 / 47,
// with low bits that the DAC drops.
std::string packed_source() {
  const int w = 637, h = 479;
  uint8_t colours[16][3];
  for (int k = 0; k < 16; ++k)
    for (int j = 0; j < 3; ++j) {
      int n = k * 3 + j;
      colours[k][j] = (uint8_t)((n * 63 / 47) << 2 | (n & 3));
    }
  std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int k = (x / 23 + y / 17 * 3 + ((x + y) % 7 == 0 ? 5 : 0)) % 16;
      ppm.append(reinterpret_cast<const char*>(colours[k]), 3);
    }
  return ppm;
}

TEST(QemuSplash, ScreendumpInMode12hIsTheHostsDecodedPicture) {
  std::string skip = dos_machine_missing(dos_machine::qemu);
  if (!skip.empty()) GTEST_SKIP() << "QEMU: " << skip;
  fs::path dir = dos_test_folder("qemu-splash");
  fs::path host = dos_test_folder("qemu-splash-host");  // not on the diskette
  for (const char* p : {"KORVANE.EXE", "FLASHSVC.COM"})
    fs::copy_file(fs::path(KORVANE_DOS_BIN_DIR) / p, dir / p);
  std::string make = std::string("python3 '") + KORVANE_SOURCE_DIR + "/tools/splash/make_splash.py' '" +
                     (dir / "KORVA30.PCX").string() + "'";
  ASSERT_EQ(system(make.c_str()), 0);
  fs::copy_file(dir / "KORVA30.PCX", host / "SPLASH.PCX");
  bool netpbm = system("command -v ppmtopcx >/dev/null") == 0;
  std::vector<std::string> pictures = {"SPLASH"};
  if (netpbm) {
    write_text_file(host / "PACKED.PPM", packed_source());
    std::string cmd = "ppmtopcx -packed < '" + (host / "PACKED.PPM").string() + "' > '" +
                      (host / "PACKED.PCX").string() + "' 2>/dev/null";
    ASSERT_EQ(system(cmd.c_str()), 0);
    std::string pcx = read_text_file(host / "PACKED.PCX");
    ASSERT_GT(pcx.size(), 128u);
    ASSERT_EQ(pcx[3], 4) << "4 bits a pixel";
    ASSERT_EQ(pcx[65], 1) << "in one plane";
    fs::copy_file(host / "PACKED.PCX", dir / "PACKED.PCX");
    pictures.push_back("PACKED");
  }
  fs::create_directories(dir / "DEMO");
  write_text_file(dir / "DEMO" / "machine.ini",
                  "[service]\nversion = 2\nsystem_id = DEMO\n[area 1]\ntype = 1\nsize = 65536\n"
                  "name = System BIOS\n");

  // Each picture: KORVANE.EXE shows it as korva30.pcx; QEMU's picture once
  // it holds still, one key ends it, then Exit Program from the main menu.
  std::vector<dos_command> commands = {{"FLASHSVC.COM A:\\DEMO"}};
  dos_run_options options{.timeout_seconds = 120, .machine = dos_machine::qemu};
  for (size_t i = 0; i < pictures.size(); ++i) {
    if (i > 0) {
      commands.push_back({"DEL KORVA30.PCX", false});
      commands.push_back({"REN " + pictures[i] + ".PCX KORVA30.PCX", false});
    }
    commands.push_back({"KORVANE.EXE"});
    options.keys.push_back({.sendkey = "spc", .screendump = pictures[i] + ".PPM"});
    options.keys.push_back({"MAIN MENU", "ctrl-end"});
    options.keys.push_back({"", "ret"});
  }
  commands.push_back({"FLASHSVC.COM /U"});
  dos_run_result dos = dos_run(dir, commands, options);
  ASSERT_EQ(dos.error, "");
  ASSERT_FALSE(dos.timed_out);
  ASSERT_FALSE(dos.machine_reset);
  printf("QEMU run with %zu splash pictures: %.2f s\n", pictures.size(), dos.seconds);
  EXPECT_EQ(dos.commands.front().status, 0) << dos.commands.front().output;
  EXPECT_EQ(dos.commands.back().status, 0) << "the service was still resident";

  for (size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE(pictures[i]);
    const dos_command_result& run = dos.commands[1 + 3 * i];
    EXPECT_EQ(run.status, 0) << "Exit Program";
    EXPECT_EQ(run.output, "");
    host_run_result decoded = host_run(PCXTEST_HOST_BIN, "PCXTEST.EXE",
                                       {pictures[i] + ".PCX", pictures[i] + ".BIN"}, host);
    ASSERT_EQ(decoded.status, 0) << decoded.out << decoded.err;
    std::string want = expected_rgb(read_text_file(host / (pictures[i] + ".BIN")));
    ASSERT_FALSE(want.empty());
    std::string got = ppm_pixels(read_text_file(dir / (pictures[i] + ".PPM")));
    ASSERT_FALSE(got.empty()) << "no 640 x 480 screendump";
    EXPECT_EQ(picture_difference(want, got), "");
  }
}

}  // namespace

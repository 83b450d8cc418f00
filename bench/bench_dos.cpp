// The DOS programs' figures:
//  1. bytes of code per code segment, data, bss, near heap and stack of each
//     program (from the link's .sizes files);
//  2. conventional memory free in DOSBox before and with FLASHSVC.COM and
//     KEYFEED.COM resident (DOS's MEM);
//  3. the wall time of one headless DOSBox run of TARNVIK.EXE, against a run
//     of the same DOSBox with an empty batch file (the floor);
//  4. the near heap and stack that a dialog of the UI engine uses (UITEST.EXE);
//  5. the near heap, stack and conventional memory left while the file open
//     dialog shows 400 files (FDLGTEST.EXE);
//  6. KORVANE.EXE's save of a 1 MiB area (a 16-file chain) and its verify,
//     each against DOSBox's own COPY of the same bytes, as ratios.
//
//   bench_dos [build folder]     (default: the folder above this program)
// Needs the DOS build and dosbox; says so and ends otherwise.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void spill(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// Seconds of one DOSBox run of `batch` in `dir`.
double dosbox_run(const fs::path& dir, const std::string& batch) {
  spill(dir / "RUN.BAT", batch);
  spill(dir / "dosbox.conf",
        "[sdl]\nautolock=false\n[cpu]\ncore=normal\ncputype=386\ncycles=fixed 30000\n"
        "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[dos]\nxms=true\nems=false\numb=true\n");
  std::string cmd = "cd '" + dir.string() + "' && HOME='" + dir.string() +
                    "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox -conf dosbox.conf "
                    "-noconsole -c 'mount c \"" + dir.string() +
                    "\"' -c c: -c 'call RUN.BAT' -c exit >/dev/null 2>&1";
  auto t0 = std::chrono::steady_clock::now();
  int rc = system(cmd.c_str());
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return rc == 0 ? s : -1;
}

int free_kb(const fs::path& file) {
  std::smatch m;
  std::string text = slurp(file);
  if (std::regex_search(text, m, std::regex("([0-9]+) Kb free conventional"))) return std::stoi(m[1]);
  return -1;
}

// The best of three DOSBox runs of `batch`.
double best_run(const fs::path& dir, const std::string& batch) {
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    double t = dosbox_run(dir, batch);
    if (t > 0 && t < best) best = t;
  }
  return best;
}

void save_verify_figures(const fs::path& dos, const fs::path& dir) {
  const uint32_t area_size = 1u << 20;
  fs::copy_file(dos / "KORVANE.EXE", dir / "KORVANE.EXE", fs::copy_options::overwrite_existing);
  fs::create_directories(dir / "MB");
  fs::create_directories(dir / "IMG");
  spill(dir / "MB" / "machine.ini", "[area 1]\ntype = 1\nsize = 1048576\nname = System BIOS\n");
  std::string area(area_size, 0);
  for (uint32_t i = 0; i < area_size; ++i) area[i] = (char)((i * 7 + (i >> 16)) & 0xFF);
  spill(dir / "MB" / "AREA1.BIN", area);
  // Keys: the title screen, then the main menu (focus kept between runs of it).
  const std::string exit_keys = "{DOWN}{DOWN}{DOWN}{ENTER}";
  const std::string path_keys = "{ENTER}{DEL}{DEL}{DEL}{DEL}{DEL}{DEL}{DEL}{DEL}{DEL}{DEL}{DEL}{DEL}"
                                "C:\\IMG\\S.BIO{ENTER}";
  spill(dir / "NONE.TXT", "{ENTER}" + exit_keys);
  spill(dir / "SAVE.TXT", "{ENTER}{DOWN}{ENTER}" + path_keys + "Bench{ENTER}{DOWN}{DOWN}{ENTER}");
  spill(dir / "VERIFY.TXT", "{ENTER}{ENTER}" + path_keys + "{SNAP}{ENTER}" + exit_keys);
  auto korvane_batch = [](const char* keys) {
    return std::string("@ECHO OFF\r\nFLASHSVC.COM C:\\MB > NUL\r\nKEYFEED.COM ") + keys +
           " C:\\VSNAP.TXT > NUL\r\nKORVANE.EXE > NUL\r\nFLASHSVC.COM /U > NUL\r\n";
  };
  double korvane_floor = best_run(dir, korvane_batch("NONE.TXT"));
  double save = best_run(dir, korvane_batch("SAVE.TXT"));
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir / "IMG")) files += e.is_regular_file() ? 1 : 0;
  double verify = best_run(dir, korvane_batch("VERIFY.TXT"));
  bool passed = slurp(dir / "VSNAP.TXT").find("PASSED.") != std::string::npos;
  double empty = best_run(dir, "@ECHO OFF\r\n");
  // One COPY of 1 MiB is lost in the noise of a DOSBox start: time eight.
  const int copies = 8;
  std::string copy_batch = "@ECHO OFF\r\n";
  for (int i = 0; i < copies; ++i) copy_batch += "COPY C:\\MB\\AREA1.BIN C:\\CP.BIN > NUL\r\n";
  double copy = best_run(dir, copy_batch);
  bool copied = fs::exists(dir / "CP.BIN") && fs::file_size(dir / "CP.BIN") == area_size;
  double save_s = save - korvane_floor, verify_s = verify - korvane_floor, copy_s = (copy - empty) / copies;
  if (files != 16 || !passed || !copied || copy_s <= 0.001) {
    printf("6. save and verify of 1 MiB in DOSBox: not measured (%zu image files, verify %s, "
           "COPY %s %.3f s)\n", files, passed ? "passed" : "did not pass", copied ? "done" : "failed", copy_s);
    return;
  }
  printf("6. 1 MiB in DOSBox (best of 3, start-up subtracted): save %.2f s, verify %.2f s, "
         "COPY %.2f s; save/COPY %.2f, verify/COPY %.2f\n",
         save_s, verify_s, copy_s, save_s / copy_s, verify_s / copy_s);
  printf("RESULT | DOSBox save 1 MiB / COPY | %.2f | <= 1.5\n", save_s / copy_s);
  printf("RESULT | DOSBox verify 1 MiB / COPY | %.2f | <= 1.5\n", verify_s / copy_s);
}

}  // namespace

int main(int argc, char** argv) {
  // The build folder is the one above this program's own (found through
  // /proc, not argv[0], which "./bench_x" or a PATH lookup leave relative).
  fs::path build = argc > 1 ? fs::absolute(fs::path(argv[1]))
                            : fs::canonical("/proc/self/exe").parent_path().parent_path();
  fs::path dos = build / "dos";
  if (!fs::exists(dos / "TARNVIK.EXE")) {
    printf("bench_dos: no DOS programs in %s\n", dos.c_str());
    return 0;
  }
  printf("1. sizes in bytes (code per segment, data, bss, near heap, stack)\n");
  for (const char* p : {"KORVANE.EXE", "TARNVIK.EXE"}) {
    std::string s = slurp(dos / (std::string(p) + ".sizes"));
    for (char& c : s)
      if (c == '\n') c = ';';
    printf("   %-12s %s\n", p, s.c_str());
  }
  for (const char* p : {"FLASHSVC.COM", "KEYFEED.COM"})
    printf("   %-12s file %ju\n", p, (uintmax_t)fs::file_size(dos / p));
  if (system("command -v dosbox >/dev/null 2>&1") != 0) {
    printf("bench_dos: dosbox is not installed; no DOSBox figures\n");
    return 0;
  }
  char tmpl[] = "/tmp/bench_dosXXXXXX";
  fs::path dir = mkdtemp(tmpl);
  for (const char* p : {"TARNVIK.EXE", "FLASHSVC.COM", "KEYFEED.COM"}) fs::copy_file(dos / p, dir / p);
  fs::create_directories(dir / "MACHINE");
  spill(dir / "MACHINE" / "machine.ini",
        "[area 1]\ntype = 1\nsize = 131072\nreboot = 1\nname = System BIOS\n"
        "[area 2]\ntype = 2\nsize = 8192\nfile = 0\nname = Boot Block\n");
  spill(dir / "KEYS.TXT", "{ESC}");
  dosbox_run(dir, "@ECHO OFF\r\nMEM > M0.TXT\r\nFLASHSVC.COM C:\\MACHINE > NUL\r\nMEM > M1.TXT\r\n"
                  "KEYFEED.COM KEYS.TXT > NUL\r\nMEM > M2.TXT\r\n");
  int m0 = free_kb(dir / "M0.TXT"), m1 = free_kb(dir / "M1.TXT"), m2 = free_kb(dir / "M2.TXT");
  printf("2. conventional memory free: %d KB; with FLASHSVC %d KB (it keeps %d KB); "
         "with KEYFEED too %d KB (it keeps %d KB)\n",
         m0, m1, m0 - m1, m2, m1 - m2);
  double floor = 1e9, run = 1e9;
  for (int i = 0; i < 3; ++i) {  // the best of three
    double f = dosbox_run(dir, "@ECHO OFF\r\n");
    double r = dosbox_run(dir, "@ECHO OFF\r\nTARNVIK.EXE > T.TXT\r\n");
    if (f > 0 && f < floor) floor = f;
    if (r > 0 && r < run) run = r;
  }
  printf("3. one DOSBox run of TARNVIK.EXE: %.2f s; an empty run: %.2f s (ratio %.2f)\n", run,
         floor, run / floor);
  if (fs::exists(dos / "test" / "UITEST.EXE")) {
    fs::copy_file(dos / "test" / "UITEST.EXE", dir / "UITEST.EXE");
    spill(dir / "KEYS.TXT", "{ENTER}");
    dosbox_run(dir, "@ECHO OFF\r\nKEYFEED.COM KEYS.TXT > NUL\r\nUITEST.EXE > NUL\r\n");
    std::string use = slurp(dir / "MEMUSE.TXT");
    while (!use.empty() && (use.back() == '\n' || use.back() == '\r')) use.pop_back();
    printf("4. UITEST.EXE (a dialog of the UI engine), deepest use in bytes: %s "
           "(of a 12288-byte stack)\n", use.c_str());
  }
  if (fs::exists(dos / "test" / "FDLGTEST.EXE")) {
    // The file open dialog over the main menu (KORVANE.EXE's code segments
    // without its entry) on a folder of 400 files, with both resident tools.
    fs::copy_file(dos / "test" / "FDLGTEST.EXE", dir / "FDLGTEST.EXE");
    fs::create_directories(dir / "MANY");
    for (int i = 0; i < 400; ++i) {
      char name[16];
      snprintf(name, sizeof name, "F%04d.BIO", i);
      spill(dir / "MANY" / name, "x");
    }
    spill(dir / "KEYS.TXT", "{TAB}{END}{ESC}");
    dosbox_run(dir, "@ECHO OFF\r\nFLASHSVC.COM C:\\MACHINE > NUL\r\nKEYFEED.COM KEYS.TXT > NUL\r\n"
                    "FDLGTEST.EXE C:\\MANY C:\\MEMFD.TXT > NUL\r\n");
    unsigned long heap = 0, stack = 0, free_bytes = 0;
    std::string use = slurp(dir / "MEMFD.TXT");
    if (sscanf(use.c_str(), "heap %lu stack %lu free %lu", &heap, &stack, &free_bytes) == 3) {
      // KORVANE.EXE is larger than FDLGTEST.EXE by its further code.
      auto code_total = [&](const char* program) {
        std::string sizes = slurp(dos / program);
        static const std::regex code_line("code \\w+ ([0-9]+)");
        long total = 0;
        for (auto it = std::sregex_iterator(sizes.begin(), sizes.end(), code_line);
             it != std::sregex_iterator(); ++it)
          total += std::stol((*it)[1]);
        return total;
      };
      long extra = code_total("KORVANE.EXE.sizes") - code_total("test/FDLGTEST.EXE.sizes");
      printf("5. file open dialog on 400 files (FDLGTEST.EXE): near heap peak %lu bytes, stack peak "
             "%lu bytes, conventional memory free %lu bytes (%lu KB); KORVANE.EXE has %ld bytes "
             "more code, so about %ld KB free with it\n",
             heap, stack, free_bytes, free_bytes / 1024, extra, ((long)free_bytes - extra) / 1024);
    }
  }
  save_verify_figures(dos, dir);
  fs::remove_all(dir);
  return 0;
}

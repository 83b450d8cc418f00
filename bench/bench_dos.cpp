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
//  6. korvane's save of a 1 MiB area (a 16-file chain) and its verify, timed
//     by the guest's BIOS ticks in DOSBox and in QEMU with FreeDOS, against
//     FreeDOS's COPY /B of the same bytes in the same boot (see below).
//
//   bench_dos [--save-verify] [build folder]
// (default: the folder above this program; --save-verify: figure 6 alone).
// Needs the DOS build and dosbox (QEMU, mtools and the FreeDOS diskette for
// figure 6); says so and ends otherwise.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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

// ---------------------------------------------------------------- 6. save and verify, timed in the guest
//
// Each measure is timed by the guest's own BIOS tick count (TICKS.COM
// stamps it into a file before and after), many operations a stamp, and
// every measure runs in turn in each round of one boot, so that the
// emulator's start-up and a busy host moment touch none of them unevenly.
// The peer is FreeDOS's shell, FreeCOM, doing COPY /B of the same bytes in
// the same boot; in DOSBox it is FreeCOM too (taken from the FreeDOS
// diskette), because DOSBox's own COPY runs outside the emulated machine and
// takes no guest time at all.

const double ticks_per_second = 1193182.0 / 65536.0;
const uint32_t ticks_per_day = 0x1800B0;

// Where the guest keeps things: the area and programs on one drive, the
// saved chain and the copies on another (QEMU: two 2.88 MB diskettes, as
// three copies of 1 MiB do not fit on one).
struct guest_drives {
  std::string prog;  // the programs, the machine folder, the stamps
  std::string data;  // IMG\ (the saved chain) and CP\ (the copied one)
};

struct timing_plan {
  int rounds;
  int per_stamp;  // operations between two stamps
};

std::string timing_batch(const guest_drives& d, const timing_plan& plan) {
  const std::string p = d.prog, x = d.data;
  std::string b = "@ECHO OFF\r\nFLASHSVC.COM " + p + "\\MB > NUL\r\n";
  auto line = [&](const std::string& s) { b += s + "\r\n"; };
  auto stamp = [&](const char* name) { line("TICKS.COM " + p + "\\T.TXT " + name); };
  const std::string chain = x + "\\IMG\\S.BIO", n = std::to_string(plan.per_stamp);
  // The chain the copies and verifies read: the first save, untimed.
  line("DOSBENCH.EXE SAVE 1 " + chain + " >> " + p + "\\DB.TXT");
  // The copies run from one FOR line each, as the operations run from one
  // DOSBENCH line: the shell reads the batch file again for every line.
  std::string times = "(";
  for (int i = 0; i < plan.per_stamp; ++i) times += (i ? " " : "") + std::to_string(i + 1);
  times += ")";
  auto repeat = [&](const std::string& command) { line("FOR %%I IN " + times + " DO " + command); };
  for (int r = 0; r < plan.rounds; ++r) {
    stamp("save");
    line("DOSBENCH.EXE SAVE " + n + " " + chain + " >> " + p + "\\DB.TXT");
    stamp("end");
    stamp("copy_chain");
    repeat("COPY /B /Y " + x + "\\IMG\\*.* " + x + "\\CP > NUL");
    stamp("end");
    // Copies go again before the next save, which needs the room for a
    // whole chain free (on QEMU's diskettes).
    line("DEL " + x + "\\CP\\S.B* > NUL");
    stamp("copy_area");
    repeat("COPY /B /Y " + p + "\\MB\\AREA1.BIN " + x + "\\CP.BIN > NUL");
    stamp("end");
    line("DEL " + x + "\\CP.BIN > NUL");
    stamp("verify");
    line("DOSBENCH.EXE VERIFY " + n + " " + chain + " >> " + p + "\\DB.TXT");
    stamp("end");
    stamp("copy_nul");
    repeat("COPY /B " + p + "\\MB\\AREA1.BIN NUL > NUL");
    repeat("COPY /B " + x + "\\IMG\\*.* NUL > NUL");
    stamp("end");
  }
  line("FLASHSVC.COM /U > NUL");
  return b;
}

// Seconds per operation of each measure, one figure a round, from the
// stamps' "NAME TICKS" lines (each measure followed by "end").
std::map<std::string, std::vector<double>> stamp_times(const std::string& text, int per_stamp) {
  std::map<std::string, std::vector<double>> out;
  std::istringstream in(text);
  std::string name, open;
  unsigned long ticks = 0, at = 0;
  while (in >> name >> ticks) {
    if (name != "end") {
      open = name;
      at = ticks;
    } else if (!open.empty()) {
      unsigned long span = ticks >= at ? ticks - at : ticks + ticks_per_day - at;  // midnight
      out[open].push_back(span / ticks_per_second / per_stamp);
      open.clear();
    }
  }
  return out;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The 1 MiB area, its machine folder and the guest programs in `dir`.
bool stage_guest_files(const fs::path& build, const fs::path& dir, const fs::path& freecom) {
  const fs::path dos = build / "dos";
  fs::create_directories(dir / "MB");
  for (const fs::path& p : {dos / "FLASHSVC.COM", dos / "bench" / "TICKS.COM",
                            dos / "bench" / "DOSBENCH.EXE"}) {
    if (!fs::exists(p)) return false;
    fs::copy_file(p, dir / p.filename(), fs::copy_options::overwrite_existing);
  }
  if (!freecom.empty()) fs::copy_file(freecom, dir / "COMMAND.COM", fs::copy_options::overwrite_existing);
  const uint32_t area_size = 1u << 20;
  spill(dir / "MB" / "machine.ini", "[area 1]\ntype = 1\nsize = 1048576\nname = System BIOS\n");
  std::string area(area_size, 0);
  for (uint32_t i = 0; i < area_size; ++i) area[i] = (char)((i * 7 + (i >> 16)) & 0xFF);
  spill(dir / "MB" / "AREA1.BIN", area);
  return true;
}

int run_quiet(const std::string& cmd) { return system((cmd + " >/dev/null 2>&1").c_str()); }
std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

// What the run gave: stamps and DOSBENCH's complaints, or why there are none.
struct guest_run {
  std::string stamps, complaints, error;
  size_t chain_files = 0;
};

guest_run dosbox_timing(const fs::path& build, const fs::path& dir, const fs::path& freecom,
                        const timing_plan& plan) {
  guest_run g;
  if (!stage_guest_files(build, dir, freecom)) {
    g.error = "the bench's DOS programs are not built";
    return g;
  }
  fs::create_directories(dir / "IMG");
  fs::create_directories(dir / "CP");
  spill(dir / "RUN.BAT", timing_batch({"C:", "C:"}, plan));
  spill(dir / "dosbox.conf",
        "[sdl]\nautolock=false\n[cpu]\ncore=normal\ncputype=386\ncycles=fixed 30000\n"
        "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n[dos]\nxms=true\nems=false\numb=true\n");
  std::string cmd = "cd " + q(dir) + " && HOME=" + q(dir) +
                    " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 900 dosbox -conf dosbox.conf "
                    "-noconsole -c 'mount c \"" + dir.string() +
                    "\"' -c c: -c 'COMMAND.COM /C RUN.BAT' -c exit";
  if (run_quiet(cmd) != 0) g.error = "DOSBox did not finish";
  g.stamps = slurp(dir / "T.TXT");
  g.complaints = slurp(dir / "DB.TXT");
  if (fs::exists(dir / "IMG"))
    for (const auto& e : fs::directory_iterator(dir / "IMG")) g.chain_files += e.is_regular_file();
  return g;
}

// QEMU boots a 2.88 MB diskette made from the FreeDOS one (its boot sector,
// kernel, shell and CONFIG.SYS) with the programs and the area; a second
// one in drive B: takes the chain and its copies.
guest_run qemu_timing(const fs::path& build, const fs::path& dir, const fs::path& freedos,
                      const timing_plan& plan) {
  guest_run g;
  setenv("MTOOLS_SKIP_CHECK", "1", 1);
  fs::path files = dir / "A", a = dir / "a.img", b = dir / "b.img";
  fs::create_directories(files);
  std::string boot = slurp(freedos).substr(0, 512);
  spill(dir / "boot.bin", boot);
  for (const char* f : {"KERNEL.SYS", "COMMAND.COM", "CONFIG.SYS"})
    if (run_quiet("mcopy -n -i " + q(freedos) + " ::/" + f + " " + q(files / f)) != 0) {
      g.error = freedos.string() + " has no " + f;
      return g;
    }
  if (!stage_guest_files(build, files, "")) {
    g.error = "the bench's DOS programs are not built";
    return g;
  }
  spill(files / "RUN.BAT", timing_batch({"A:", "B:"}, plan));
  // The batch ends by writing to the isa-debug-exit port: QEMU exits at once.
  spill(files / "KVEXIT.COM", std::string("\xB0\x00\xE6\xF4\xCD\x20", 6));
  spill(files / "AUTOEXEC.BAT", "@ECHO OFF\r\nCALL A:\\RUN.BAT\r\nA:\\KVEXIT.COM\r\n");
  bool made = run_quiet("mformat -C -f 2880 -B " + q(dir / "boot.bin") + " -i " + q(a) + " ::") == 0 &&
              run_quiet("mcopy -n -i " + q(a) + " " + q(files / "KERNEL.SYS") + " ::/") == 0 &&
              run_quiet("cd " + q(files) + " && mcopy -s -n -i " + q(a) + " COMMAND.COM CONFIG.SYS " +
                        "AUTOEXEC.BAT RUN.BAT KVEXIT.COM FLASHSVC.COM TICKS.COM DOSBENCH.EXE MB ::/") == 0 &&
              run_quiet("mformat -C -f 2880 -i " + q(b) + " ::") == 0 &&
              run_quiet("mmd -i " + q(b) + " ::/IMG ::/CP") == 0;
  if (!made) {
    g.error = "mtools could not make the diskettes";
    return g;
  }
  std::string cmd = "timeout 900 qemu-system-i386 -display none -nic none -serial none -parallel none "
                    "-drive file=" + a.string() + ",format=raw,if=floppy -drive file=" + b.string() +
                    ",format=raw,if=floppy,index=1 -boot a -m 4 "
                    "-device isa-debug-exit,iobase=0xf4,iosize=0x04 -no-reboot";
  int rc = system((cmd + " >/dev/null 2>&1").c_str());
  if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 1) g.error = "QEMU did not end through the batch";
  run_quiet("mcopy -n -i " + q(a) + " ::/T.TXT ::/DB.TXT " + q(dir));
  g.stamps = slurp(dir / "T.TXT");
  g.complaints = slurp(dir / "DB.TXT");
  FILE* list = popen(("mdir -b -i " + q(b) + " ::/IMG 2>/dev/null").c_str(), "r");
  if (list) {
    char row[256];
    while (fgets(row, sizeof row, list)) g.chain_files += strchr(row, '.') != nullptr;
    pclose(list);
  }
  return g;
}

void report_guest(const char* machine, const guest_run& g, const timing_plan& plan) {
  if (!g.error.empty() || !g.complaints.empty() || g.chain_files != 16) {
    printf("6. %s: save and verify not measured (%s%s; %zu chain files)\n", machine,
           g.error.empty() ? "" : g.error.c_str(), g.complaints.c_str(), g.chain_files);
    return;
  }
  auto t = stamp_times(g.stamps, plan.per_stamp);
  for (const char* m : {"save", "copy_chain", "copy_area", "verify", "copy_nul"})
    if (t[m].size() != (size_t)plan.rounds) {
      printf("6. %s: save and verify not measured (%zu of %d rounds of %s stamped)\n", machine,
             t[m].size(), plan.rounds, m);
      return;
    }
  std::vector<double> save_chain, save_area, verify;
  for (int r = 0; r < plan.rounds; ++r) {
    save_chain.push_back(t["save"][r] / t["copy_chain"][r]);
    save_area.push_back(t["save"][r] / t["copy_area"][r]);
    verify.push_back(t["verify"][r] / t["copy_nul"][r]);
  }
  printf("6. %s, 1 MiB, guest BIOS ticks, %d rounds of %d operations a stamp, medians (ms per "
         "operation):\n   save %.0f, COPY /B of its chain %.0f, COPY /B of the area file %.0f; "
         "verify %.0f, COPY /B of area and chain to NUL %.0f\n"
         "   save / COPY chain %.2f, save / COPY area file %.2f, verify / COPY to NUL %.2f "
         "(medians of the rounds' ratios)\n",
         machine, plan.rounds, plan.per_stamp, median(t["save"]) * 1e3, median(t["copy_chain"]) * 1e3,
         median(t["copy_area"]) * 1e3, median(t["verify"]) * 1e3, median(t["copy_nul"]) * 1e3,
         median(save_chain), median(save_area), median(verify));
  // The save's peer is the copy of the 16 files it writes: the copy of the
  // one area file shows what making 16 files instead of one costs on that
  // machine (a DOS floppy writes its directory and FAT for each).
  printf("RESULT | %s save 1 MiB / COPY /B of its chain | %.2f | <= 1.5\n", machine, median(save_chain));
  printf("RESULT | %s save 1 MiB / COPY /B of the one area file | %.2f | -\n", machine, median(save_area));
  printf("RESULT | %s verify 1 MiB / COPY /B of area and chain to NUL | %.2f | <= 1.5\n", machine,
         median(verify));
}

// The FreeDOS diskette: KORVANE_FREEDOS_IMG, else the shared one beside the
// sources; "" when there is none.
fs::path freedos_image() {
  const char* env = getenv("KORVANE_FREEDOS_IMG");
  fs::path p = env && *env ? fs::path(env)
                           : (fs::path(KORVANE_SOURCE_DIR) / ".." / "shared" / "freedos" / "boot-1440k.img")
                                 .lexically_normal();
  return fs::exists(p) ? p : fs::path();
}

void save_verify_figures(const fs::path& build, const fs::path& dir) {
  fs::path freedos = freedos_image();
  if (freedos.empty()) {
    printf("6. save and verify: not measured (no FreeDOS diskette for the peer, FreeCOM's COPY; "
           "set KORVANE_FREEDOS_IMG)\n");
    return;
  }
  setenv("MTOOLS_SKIP_CHECK", "1", 1);
  fs::path freecom = dir / "FREECOM.COM";
  if (run_quiet("mcopy -n -i " + q(freedos) + " ::/COMMAND.COM " + q(freecom)) != 0) {
    printf("6. save and verify: not measured (mtools cannot take COMMAND.COM from %s)\n",
           freedos.c_str());
    return;
  }
  if (run_quiet("command -v dosbox") != 0)
    printf("6. DOSBox: not measured (dosbox is not installed)\n");
  else
    report_guest("DOSBox", dosbox_timing(build, dir / "dosbox", freecom, {5, 16}), {5, 16});
  if (run_quiet("command -v qemu-system-i386") != 0) {
    printf("6. QEMU: not measured (qemu-system-i386 is not installed)\n");
    return;
  }
  report_guest("QEMU", qemu_timing(build, dir / "qemu", freedos, {7, 1}), {7, 1});
}

}  // namespace

int main(int argc, char** argv) {
  // The build folder is the one above this program's own (found through
  // /proc, not argv[0], which "./bench_x" or a PATH lookup leave relative).
  bool only_save_verify = argc > 1 && !strcmp(argv[1], "--save-verify");
  if (only_save_verify) --argc, ++argv;
  fs::path build = argc > 1 ? fs::absolute(fs::path(argv[1]))
                            : fs::canonical("/proc/self/exe").parent_path().parent_path();
  fs::path dos = build / "dos";
  if (only_save_verify) {
    char tmpl[] = "/tmp/bench_dosXXXXXX";
    fs::path dir = mkdtemp(tmpl);
    save_verify_figures(build, dir);
    fs::remove_all(dir);
    return 0;
  }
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
  save_verify_figures(build, dir);
  fs::remove_all(dir);
  return 0;
}

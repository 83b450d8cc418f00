// disk: a bootable rescue diskette image. DOS comes from a FreeDOS boot
// diskette the user names (its boot sector, kernel and shell, taken with
// mtools); korvane, tarnvik, the splash picture, the image chains and the
// recovery set are added, each chain checked first as an update checks it.
// Everything is decided and measured before the first byte is written: a
// chain that does not check, files that do not fit, or a diskette that is
// not one leave nothing behind.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>

#include "korvane/image/image_chain.h"
#include "tools/kit/kit.h"

// posix_spawnp below passes this to each mtools child, so the children inherit the kit's
// environment, including the MTOOLS_SKIP_CHECK that kit_disk sets before its first mtools call.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as "", which device_description relies on when a sysfs entry
// is absent.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Only ASCII letters change; the diskette's names are kept in upper case, so two names that differ
// only in case meet in the same by_name slot.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  return s;
}

// A temporary folder, removed with everything in it when the kit is done.
struct work_dir {
  fs::path path;
  // mkdtemp fills in the XXXXXX of tmpl in place; path is set only on success, so a failed make
  // leaves the destructor nothing to remove.
  std::string make() {
    const char* tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvane-kit-XXXXXX";
    if (!mkdtemp(tmpl.data())) return "cannot make a temporary folder: " + std::string(strerror(errno));
    path = tmpl;
    return "";
  }
  // Runs on every return of kit_disk, early or not, so no temporary folder outlives the kit;
  // errors while removing are ignored.
  ~work_dir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// Runs an mtools command with its output in `log`: true when it succeeded.
bool mtool(std::vector<std::string> args, const fs::path& log) {
  // argv points into the strings of `args`, which is why args is taken by value and lives until
  // the spawn is done.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input from /dev/null keeps an mtools question from waiting on the terminal; O_TRUNC
  // means the log holds only the last command's output, which is what the error messages show.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Standard error goes to the same log as standard output.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid;
  // posix_spawnp searches PATH; a nonzero rc means the program never started.
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  // Success needs a normal exit with status 0; a child killed by a signal counts as failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Walks PATH entry by entry, e.g. "/a:/b" checks /a/NAME then /b/NAME; start <= size also visits a
// trailing empty entry.
bool on_path(const char* name) {
  const char* path = getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    if (access((p.substr(start, end - start) + "/" + name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The geometry of a FAT12 diskette from its boot sector.
struct fat_geometry {
  uint32_t cluster = 0;     // bytes
  uint32_t clusters = 0;    // data clusters
  uint32_t root_entries = 0;
};

// Reads the standard FAT boot sector fields. For the usual 1440 KB layout (512-byte sectors, 1 per
// cluster, 1 reserved, 2 FATs of 9, 224 root entries, 2880 sectors): root_sectors = 14, meta = 1 +
// 18 + 14 = 33, clusters = 2847, cluster = 512.
bool read_geometry(const std::string& boot, fat_geometry* g) {
  if (boot.size() < 512 || (uint8_t)boot[510] != 0x55 || (uint8_t)boot[511] != 0xAA) return false;
  auto u16 = [&](size_t at) { return (uint32_t)(uint8_t)boot[at] | (uint32_t)(uint8_t)boot[at + 1] << 8; };
  uint32_t sector = u16(11), per_cluster = (uint8_t)boot[13], reserved = u16(14);
  uint32_t fats = (uint8_t)boot[16], root = u16(17), total = u16(19), fat_sectors = u16(22);
  if (sector != 512 || per_cluster == 0 || fats == 0 || total == 0) return false;
  uint32_t root_sectors = (root * 32 + sector - 1) / sector;
  uint32_t meta = reserved + fats * fat_sectors + root_sectors;
  // Rejects metadata that fills the disk, which keeps total - meta positive for the division
  // below.
  if (meta >= total) return false;
  g->cluster = sector * per_cluster;
  // Integer division drops a partial cluster at the end of the disk.
  g->clusters = (total - meta) / per_cluster;
  g->root_entries = root;
  return true;
}

// A file to put in the diskette's root: its name there and its bytes.
struct disk_file {
  std::string name;
  std::string bytes;
  std::string from;  // where it comes from, for messages
};

// The folder of the DOS programs: --dos DIR, else dos/ beside the kit.
fs::path dos_folder(const kit_args& a) {
  // --dos wins; otherwise dos/ beside the kit's own executable, or a relative "dos" from the
  // working folder when /proc/self/exe cannot be read.
  if (a.has("--dos")) return a.get("--dos");
  char self[PATH_MAX];
  // readlink adds no terminator, hence sizeof - 1 and the explicit 0 below.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "dos";
  self[n] = 0;
  return fs::path(self).parent_path() / "dos";
}

// What a block or character device is, for the question before it is
// written over: its size, its model and what of it is mounted.
std::string device_description(const std::string& path, const struct stat& st, bool* mounted) {
  // Only block devices get details; a character device is described by its path alone and reported
  // as not mounted.
  std::string text = path;
  *mounted = false;
  if (S_ISBLK(st.st_mode)) {
    char link[PATH_MAX];
    // The sysfs link named by major:minor ends in the kernel's name for the device, used below to
    // match its partitions.
    std::string sys = "/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" +
                      std::to_string(minor(st.st_rdev));
    ssize_t n = readlink(sys.c_str(), link, sizeof link - 1);
    std::string name = n > 0 ? fs::path(std::string(link, (size_t)n)).filename().string() : "";
    std::string size = slurp(sys + "/size");
    if (!size.empty())
      text += ": " + std::to_string(strtoull(size.c_str(), nullptr, 10) * 512 / 1000000) + " MB";
    std::string model = slurp(sys + "/device/model");
    while (!model.empty() && (model.back() == '\n' || model.back() == ' ')) model.pop_back();
    if (!model.empty()) text += ", " + model;
    std::ifstream mounts("/proc/mounts");
    for (std::string line; std::getline(mounts, line);) {
      std::string dev = line.substr(0, line.find(' '));
      std::string base = fs::path(dev).filename().string();
      // A mount line counts when its device is the path itself or its base name starts with the
      // device's name, so a mounted partition of the device is caught too.
      if (dev == path || (!name.empty() && base.rfind(name, 0) == 0)) {
        *mounted = true;
        // Adds the line's first two fields: the mounted device and where it is mounted.
        text += "\n  mounted: " + line.substr(0, line.find(' ', line.find(' ') + 1));
      }
    }
  }
  return text;
}

// The diskette's AUTOEXEC.BAT: what is on it, and korvane started when asked.
std::string autoexec(const std::vector<std::pair<std::string, std::string>>& listed, bool start) {
  // CRLF line ends, as DOS batch files use.
  std::string s = "@ECHO OFF\r\nECHO Korvane rescue diskette\r\nECHO.\r\n";
  s += "ECHO   KORVANE.EXE    the flash update program\r\n";
  s += "ECHO   TARNVIK.EXE    shows the header of an image file\r\n";
  for (const auto& [name, what] : listed) {
    std::string n = name;
    size_t p = 0;  // a % in a name is the batch file's own %
    while ((p = n.find('%', p)) != std::string::npos) n.insert(p, "%"), p += 2;
    // Pads the name to 15 columns, with at least one space; the width is counted after % doubling.
    s += "ECHO   " + n + std::string(n.size() < 15 ? 15 - n.size() : 1, ' ') + what + "\r\n";
  }
  s += "ECHO.\r\n";
  if (start) s += "KORVANE.EXE\r\n";
  return s;
}

std::string files_text(size_t n) { return std::to_string(n) + (n == 1 ? " file" : " files"); }

}  // namespace

int kit_disk(int argc, char** argv) {
  kit_args a;
  // Parsing starts at argv[2], past the program and the verb; every check below runs only while e
  // is still empty, so just the first error is reported.
  std::string e = kit_parse_args(argc, argv, 2, {"--start", "--force", "--device"},
                                 {"--freedos", "--size", "--recovery", "--system-id", "--dos"}, &a);
  if (e.empty() && a.words.empty()) e = "disk takes OUT.IMG";
  if (e.empty() && !a.has("--freedos")) e = "disk needs --freedos FREEDOS.IMG, a FreeDOS boot diskette";
  if (e.empty() && a.has("--size") && a.get("--size") != "1440" && a.get("--size") != "2880")
    e = "--size takes 1440 or 2880";
  if (e.empty() && a.has("--system-id") && !a.has("--recovery"))
    e = "--system-id names the recovery chain of --recovery";
  std::string id = a.get("--system-id");
  // The id is checked as part of the file name it produces: "X1" gives BIOSX1.REC, and 4
  // characters fill the 8 of the base.
  if (e.empty() && a.has("--system-id") &&
      (id.empty() || id.size() > 4 || !kit_dos_name("BIOS" + id + ".REC")))
    e = "--system-id takes the system's id, 1 to 4 characters DOS allows in a name";
  if (!e.empty()) {
    kit_error(e + " (korvane-kit --help)");
    return kit_usage;
  }
  // The first word is the output; the rest are image chains, in order.
  const std::string out = a.words[0];
  const std::string size = a.has("--size") ? a.get("--size") : "1440";
  std::vector<std::string> chains(a.words.begin() + 1, a.words.end());

  // Where it goes: a file that does not exist yet (or --force), or a device
  // named with --device.
  struct stat out_st;
  bool out_exists = stat(out.c_str(), &out_st) == 0;
  // A block or character device is written only with --device, and an existing plain file only
  // with --force.
  bool device = out_exists && (S_ISBLK(out_st.st_mode) || S_ISCHR(out_st.st_mode));
  if (device && !a.has("--device")) {
    kit_error(out + " is a device: nothing was written (--device writes the diskette onto it; "
              "the README shows dd)");
    return kit_refused;
  }
  if (!device && a.has("--device")) {
    kit_error(out + " is not a device: --device writes onto a device only");
    return kit_refused;
  }
  if (out_exists && !device && !a.has("--force")) {
    kit_error(out + " exists: nothing was written (--force writes over it)");
    return kit_refused;
  }
  for (const char* tool : {"mformat", "mcopy"})
    if (!on_path(tool)) {
      kit_error(std::string(tool) + " is not installed (Debian: apt-get install mtools)");
      return kit_refused;
    }
  // Set before the first mtools call so that every child inherits it.
  setenv("MTOOLS_SKIP_CHECK", "1", 1);

  work_dir work;
  e = work.make();
  if (!e.empty()) {
    kit_error(e);
    return kit_refused;
  }
  const fs::path log = work.path / "mtools.log";

  // DOS from the FreeDOS diskette: its boot sector, kernel and shell.
  const std::string freedos = a.get("--freedos");
  std::string boot(512, '\0');
  {
    std::ifstream in(freedos, std::ios::binary);
    in.read(boot.data(), 512);
    // A FreeDOS file shorter than 512 bytes leaves boot empty, which read_geometry rejects.
    boot.resize(in ? 512 : 0);
  }
  fat_geometry fd_geometry;
  if (!fs::is_regular_file(freedos) || !read_geometry(boot, &fd_geometry)) {
    kit_error(freedos + " is not a FreeDOS boot diskette: it has no DOS boot sector");
    return kit_refused;
  }
  std::vector<disk_file> files;
  for (const char* sys : {"KERNEL.SYS", "COMMAND.COM"}) {
    fs::path to = work.path / sys;
    // -n keeps mcopy from asking about overwriting; the file is copied out of the FreeDOS image's
    // root into the work folder.
    if (!mtool({"mcopy", "-n", "-i", freedos, std::string("::/") + sys, to.string()}, log) ||
        !fs::is_regular_file(to)) {
      kit_error(freedos + " is not a FreeDOS boot diskette: it has no " + sys);
      return kit_refused;
    }
    files.push_back({sys, slurp(to), freedos});
  }
  // No host source, so "from" is empty for any message about it.
  files.push_back({"CONFIG.SYS", "FILES=20\r\nBUFFERS=20\r\nSHELL=A:\\COMMAND.COM A:\\ /E:512 /P\r\n", ""});

  // korvane, tarnvik and the splash picture.
  const fs::path dos = dos_folder(a);
  for (const char* program : {"KORVANE.EXE", "TARNVIK.EXE", "korva30.pcx"}) {
    fs::path p = dos / program;
    if (!fs::is_regular_file(p)) {
      kit_error("no " + std::string(program) + " in " + dos.string() +
                " (cmake --build build --target korvane-kit makes it; --dos DIR names another folder)");
      return kit_refused;
    }
    // Stored upper-case on the diskette: korva30.pcx becomes KORVA30.PCX.
    files.push_back({upper(program), slurp(p), p.string()});
  }

  // The chains, each checked whole as an update checks it; the recovery
  // chain's first file is named as the unattended recovery looks for it.
  std::vector<std::pair<std::string, std::string>> listed;
  // Only the first file's name is checked against DOS rules here; the first file goes on the
  // diskette as first_name (BIOS<id>.REC for the recovery chain) while later files keep the names
  // the headers give them.
  auto add_chain = [&](const std::string& first, const std::string& first_name, const char* role) {
    std::string base = fs::path(first).filename().string();
    if (!kit_dos_name(base)) {
      kit_error(first + ": \"" + base + "\" is not a DOS file name (at most 8 characters, a dot and 3)");
      return false;
    }
    // With no area given, the chain is checked for the area its first header describes, and no
    // bytes are read back.
    kit_check c = kit_check_chain(first, nullptr, nullptr);
    if (c.result != image_ok) {
      kit_error(first + ": " + c.message + " (nothing was written)");
      return false;
    }
    fs::path dir = fs::absolute(fs::path(first)).parent_path();
    // Files are read again from the host folder under the names the check found.
    for (size_t i = 0; i < c.files.size(); ++i)
      files.push_back({upper(i == 0 ? first_name : c.files[i].name), slurp(dir / c.files[i].name),
                       (dir / c.files[i].name).string()});
    listed.push_back({upper(first_name), std::string(role) + ", " + files_text(c.files.size()) +
                                             ", type " + std::to_string(c.area.logical_area_type) +
                                             ", " + std::to_string(c.area.logical_area_size) + " bytes"});
    return true;
  };
  // The chains, then the recovery chain; the first one that fails ends the kit before anything is
  // written.
  for (const std::string& chain : chains)
    if (!add_chain(chain, fs::path(chain).filename().string(), "image chain")) return kit_refused;
  if (a.has("--recovery") &&
      !add_chain(a.get("--recovery"), "BIOS" + id + ".REC", "recovery chain of area 1"))
    return kit_refused;
  // Built after the chains so it can list them.
  files.push_back({"AUTOEXEC.BAT", autoexec(listed, a.has("--start")), ""});

  // One file a name: a file two chains share must be the same file.
  std::map<std::string, const disk_file*> by_name;
  std::vector<disk_file> unique;
  // by_name keeps pointers into files, which nothing changes from here on; the first file of a
  // name wins, and an identical later copy is dropped.
  for (const disk_file& f : files) {
    auto it = by_name.find(f.name);
    if (it == by_name.end()) {
      by_name[f.name] = &f;
      continue;
    }
    if (it->second->bytes != f.bytes) {
      kit_error("two different files would be " + f.name + " on the diskette: " +
                it->second->from + " and " + f.from + " (nothing was written)");
      return kit_refused;
    }
  }
  // unique comes out in name order, the map's order.
  for (const auto& [name, f] : by_name) unique.push_back(*f);

  // The diskette, formatted with FreeDOS's boot sector, then measured
  // before anything goes on it.
  fs::path img = work.path / "disk.img";
  // mformat takes the boot sector from a file (-B); -C makes the image file and -f picks the size.
  std::string boot_file = (work.path / "boot.bin").string();
  std::ofstream(boot_file, std::ios::binary) << boot;
  if (!mtool({"mformat", "-C", "-i", img.string(), "-f", size, "-B", boot_file, "-v", "KORVANE", "::"},
             log)) {
    kit_error("mformat could not make a " + size + " KB diskette: " + slurp(log));
    return kit_refused;
  }
  fat_geometry g;
  // The geometry comes from the formatted image, not from the FreeDOS diskette, since --size may
  // differ from it.
  if (!read_geometry(slurp(img).substr(0, 512), &g)) {
    kit_error("mformat made no diskette mtools can read: " + slurp(log));
    return kit_refused;
  }
  uint64_t needed = 0;
  // Each file takes whole clusters: with 512-byte clusters, 1000 bytes need 1024.
  for (const disk_file& f : unique) needed += (f.bytes.size() + g.cluster - 1) / g.cluster * g.cluster;
  uint64_t room = (uint64_t)g.clusters * g.cluster;
  // Each file is counted as one root entry, since all of them go in the root.
  if (needed > room || unique.size() > g.root_entries) {
    std::string more = needed > room ? std::to_string(needed - room) + " bytes more than the diskette holds"
                                     : std::to_string(unique.size()) + " files, more than its root holds";
    kit_error("the files do not fit on a " + size + " KB diskette: " + more +
              (size == "1440" ? " (--size 2880 makes a larger one)" : "") + "; nothing was written");
    return kit_refused;
  }
  // The kernel first, as DOS's own SYS puts it.
  std::stable_sort(unique.begin(), unique.end(), [](const disk_file& x, const disk_file& y) {
    return (x.name == "KERNEL.SYS") > (y.name == "KERNEL.SYS");
  });
  for (const disk_file& f : unique) {
    // Each file is staged under the same name in the work folder, overwritten each time, then
    // copied in under its diskette name.
    fs::path p = work.path / "put";
    std::ofstream(p, std::ios::binary | std::ios::trunc) << f.bytes;
    if (!mtool({"mcopy", "-i", img.string(), p.string(), "::/" + f.name}, log)) {
      kit_error("mcopy could not put " + f.name + " on the diskette: " + slurp(log));
      return kit_refused;
    }
  }
  const std::string image = slurp(img);

  if (device) {
    bool mounted;
    std::string what = device_description(out, out_st, &mounted);
    if (mounted) {
      kit_error("nothing was written: " + what + "\n  unmount it first");
      return kit_refused;
    }
    printf("This writes the %s KB rescue diskette over the start of\n  %s\n"
           "Everything on it is lost. Type yes to go on: ",
           size.c_str(), what.c_str());
    fflush(stdout);
    std::string answer;
    // Only an exact "yes" goes on; end of input counts as no.
    if (!std::getline(std::cin, answer) || answer != "yes") {
      printf("\n");
      kit_error("nothing was written");
      return kit_refused;
    }
    // On Linux, O_EXCL on a block device makes the open fail while the device is in use, as when
    // it is mounted.
    int fd = open(out.c_str(), O_WRONLY | O_EXCL | O_CLOEXEC);
    size_t done = 0;
    // Loops over short writes; a failing write stops the loop and the check below reports it.
    while (fd >= 0 && done < image.size()) {
      ssize_t n = write(fd, image.data() + done, image.size() - done);
      if (n <= 0) break;
      done += (size_t)n;
    }
    // fsync must succeed before success is reported, so the image has reached the device.
    if (fd < 0 || done != image.size() || fsync(fd) != 0 || close(fd) != 0) {
      kit_error("writing " + out + " failed: " + strerror(errno));
      return kit_refused;
    }
  } else {
    fs::path dest = fs::absolute(fs::path(out));
    // The temporary file is in the destination's own folder, so rename stays on one file system
    // and replaces the output in a single step, never leaving it half written.
    std::string tmpl = (dest.parent_path() / ".korvane-kit-XXXXXX").string();
    int fd = mkstemp(tmpl.data());
    if (fd < 0) {
      kit_error("cannot write in " + dest.parent_path().string() + ": " + strerror(errno));
      return kit_refused;
    }
    bool ok = write(fd, image.data(), image.size()) == (ssize_t)image.size();
    // mkstemp creates the file readable by its owner only; the diskette image is made readable by
    // all.
    fchmod(fd, 0644);
    ok = close(fd) == 0 && ok;
    if (!ok || rename(tmpl.c_str(), dest.c_str()) != 0) {
      unlink(tmpl.c_str());
      kit_error("cannot write " + dest.string() + ": " + strerror(errno));
      return kit_refused;
    }
  }
  // Free space is the room left after the whole clusters counted above, in whole KB.
  printf("%s: a bootable %s KB diskette, %s KB free\n", out.c_str(), size.c_str(),
         std::to_string((room - needed) / 1024).c_str());
  for (const auto& [name, what] : listed) printf("  %-13s %s\n", name.c_str(), what.c_str());
  printf("  AUTOEXEC.BAT  %s\n", a.has("--start") ? "starts KORVANE.EXE" : "lists the diskette");
  return kit_ok;
}

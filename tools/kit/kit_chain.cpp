// The chain work of the kit: korvane's chain check and reading run on a
// private virtual PC whose drive C: is the chain's folder, so that every file
// is opened, read and judged by the same code an update runs on DOS.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/owners.h"
#include "korvane/flash/messages.h"
#include "korvane/image/image_chain.h"
#include "platform/farmem.h"
#include "platform/host/vpc.h"
#include "platform/host/vpc_internal.h"
#include "tools/kit/kit.h"

namespace fs = std::filesystem;

void kit_error(const std::string& text) {
  fflush(stdout);
  fprintf(stderr, "korvane-kit: %s\n", text.c_str());
}

bool kit_args::has(const std::string& name) const {
  for (const auto& o : options)
    if (o.first == name) return true;
  return false;
}

std::string kit_args::get(const std::string& name) const {
  for (const auto& o : options)
    if (o.first == name) return o.second;
  return "";
}

std::string kit_parse_args(int argc, char** argv, int first, const std::vector<std::string>& flags,
                           const std::vector<std::string>& with_value, kit_args* out) {
  for (int i = first; i < argc; ++i) {
    std::string a = argv[i];
    if (a.size() < 2 || a.compare(0, 2, "--") != 0) {
      out->words.push_back(a);
      continue;
    }
    bool flag = false, value = false;
    for (const auto& f : flags) flag = flag || f == a;
    for (const auto& v : with_value) value = value || v == a;
    if (!flag && !value) return "unknown option " + a;
    if (out->has(a)) return a + " is given twice";
    if (flag) {
      out->options.push_back({a, ""});
    } else {
      if (i + 1 >= argc) return a + " needs a value";
      out->options.push_back({a, argv[++i]});
    }
  }
  return "";
}

bool kit_dos_name(const std::string& name) {
  static const char allowed[] = "!#$%&'()-@^_`{}~";
  size_t dot = name.find('.');
  std::string base = name.substr(0, dot);
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string::npos && ext.empty()) return false;
  for (const std::string* part : {&base, &ext})
    for (char c : *part) {
      unsigned char u = (unsigned char)c;
      if (!((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
            strchr(allowed, c)))
        return false;
    }
  return true;
}

static std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
  return s;
}

std::string kit_existing_name(const std::string& dir, const std::string& name) {
  DIR* d = opendir(dir.c_str());
  if (!d) return "";
  std::string want = upper(name), found;
  while (dirent* e = readdir(d)) {
    if (upper(e->d_name) == want) {
      found = e->d_name;
      if (found == name) break;  // the exact name first
    }
  }
  closedir(d);
  return found;
}

std::string kit_machine_area(const std::string& dir, const std::string& number, kit_area* out) {
  memset(out, 0, sizeof *out);
  char* end = nullptr;
  long n = strtol(number.c_str(), &end, 10);
  if (number.empty() || *end || n < 1 || n > 19) return "--area takes an area number, 1 to 19";
  std::string ini = (fs::path(dir) / "machine.ini").string();
  std::ifstream in(ini, std::ios::binary);
  if (!in) return ini + ": cannot read the machine profile";
  std::string text((std::istreambuf_iterator<char>(in)), {});
  vpc_profile profile;
  std::string error = vpc_parse_profile(text.data(), text.size(), ini.c_str(), &profile);
  if (!error.empty()) return error;
  if ((size_t)n > profile.areas.size())
    return ini + " has no area " + number + " (the service offers " +
           std::to_string(profile.areas.size()) + ")";
  // The area as the service describes it when korvane asks (function 01h).
  const vpc_area_config& c = profile.areas[n - 1];
  out->info.logical_area_type = c.type;
  out->info.logical_area_size = c.size;
  out->info.file_indicator = c.file;
  out->info.reboot_required = c.reboot;
  out->info.update_load_all = c.load_all;
  memcpy(out->info.log_area_str, c.name.data(), c.name.size() < 24 ? c.name.size() : 24);
  const std::string& res = profile.faults.read_res_str;
  memcpy(out->reserved, res.data(), res.size() < 16 ? res.size() : 16);
  return "";
}

namespace {

// A virtual PC of the kit's own: no areas, no floppy, far memory for the
// largest chain, and drive C: on the chain's folder. Its folder is a
// temporary one, removed when the kit is done.
class private_machine {
 public:
  std::string start(const std::string& c_folder) {
    const char* tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/korvane-kit-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) return "cannot make a temporary folder in " + tmpl;
    folder_ = buf.data();
    std::ofstream(folder_ + "/machine.ini") << "[machine]\nfloppies = 0\n";
    std::string error = host_machine_load(folder_);
    if (!error.empty()) return error;
    // The kit judges a chain, not a PC's memory: a load-all chain of the
    // largest area (32 MiB and its header) must fit, which no profile's
    // memory_kb allows.
    vpc_far_reset(64u << 20);
    host_drives_reset(c_folder);
    return "";
  }
  ~private_machine() {
    if (host_machine_loaded()) host_machine_unload();
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
  }

 private:
  std::string folder_;
};

bool read_header(const std::string& path, area_image* h) {
  memset(h, 0, sizeof *h);
  std::ifstream in(path, std::ios::binary);
  return in.read(reinterpret_cast<char*>(h), sizeof *h) && in.gcount() == (std::streamsize)sizeof *h;
}

std::string field(const char* f, size_t width) { return std::string(f, strnlen(f, width)); }

// The files the chain's headers name, as far as they can be read: what the
// kit shows beside the core's verdict.
std::vector<kit_chain_file> list_files(const std::string& dir, const std::string& first,
                                       const BIOS_info* area) {
  std::vector<kit_chain_file> out;
  std::string name = first;
  uint32_t limit = image_chain_limit(area);
  for (uint32_t i = 0; i < limit; ++i) {
    std::string found = i == 0 ? name : kit_existing_name(dir, name);
    if (found.empty()) break;
    area_image h;
    if (!read_header(dir + "/" + found, &h)) break;
    out.push_back({found, h.start_addr, h.file_data_len});
    if (h.last_file_ind) break;
    name = field(h.next_file, sizeof h.next_file);
    if (name.empty() || name.find_first_of("\\/:") != std::string::npos) break;
  }
  return out;
}

// Copies `length` bytes of a far block out into `raw`.
void copy_out(far_block block, uint32_t offset, uint32_t length, std::vector<uint8_t>* raw) {
  size_t at = raw->size();
  raw->resize(at + length);
  for (uint32_t done = 0; done < length;) {
    uint16_t n = (uint16_t)(length - done < 32768 ? length - done : 32768);
    far_copy_out(block, offset + done, raw->data() + at + done, n);
    done += n;
  }
}

}  // namespace

kit_check kit_check_chain(const std::string& first, const BIOS_info* area,
                          std::vector<uint8_t>* raw) {
  kit_check out;
  fs::path p = fs::absolute(fs::path(first));
  std::string dir = p.parent_path().string(), name = p.filename().string();
  area_image first_header;
  bool readable = read_header(p.string(), &first_header);
  if (area) {
    out.area = *area;
  } else {
    // Without a machine the chain is checked for the area its first file was
    // saved from, with the type it names.
    memset(&out.area, 0, sizeof out.area);
    if (readable) {
      out.area = first_header.bios_info_data;
      out.area.logical_area_type = first_header.log_area_type;
    }
  }

  private_machine machine;
  std::string error = machine.start(dir);
  if (!error.empty()) {
    out.result = image_result_count;
    out.message = error;
    return out;
  }
  out.files = list_files(dir, name, &out.area);
  std::string dos_path = "C:\\" + name;
  image_plan plan;
  image_result r = image_plan_build(dos_path.c_str(), &out.area, plan);
  if (r == image_ok && raw) {
    raw->clear();
    if (out.area.update_load_all) {
      copy_out(plan.buffer.get(), area_image_size, out.area.logical_area_size, raw);
    } else {
      uint32_t end = 0;
      for (;;) {
        copy_out(plan.buffer.get(), area_image_size, plan.loaded_end - end, raw);
        end = plan.loaded_end;
        if (image_plan_at_end(plan)) break;
        r = image_plan_load_next(plan);
        if (r != image_ok) break;
      }
    }
  }
  out.result = r;
  if (r != image_ok) out.message = image_result_text(r);
  return out;
}

// pack, unpack and check: image chains from raw ROM files and back, and the
// verdict an update would give a chain.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/machine_profile.h"
#include "korvane/image/chain_names.h"
#include "korvane/image/image_chain.h"
#include "korvane/image/image_write.h"
#include "korvane/screens/image_dialogs.h"
#include "tools/kit/kit.h"

namespace fs = std::filesystem;

namespace {

// Files are written under a temporary name in their folder and renamed into
// place only when every byte is written, so a failure leaves nothing behind.
struct pending_file {
  // temp is the name mkstemp chose in the destination folder, and final_path is the name rename
  // gives it; both sit in one folder, so the rename stays on one filesystem.
  std::string temp, final_path;
};

// errno is read when this is called, so callers build their message before a later close or unlink
// can change errno.
std::string errno_text() { return strerror(errno); }

// Writes `bytes` to a new temporary file in `dir`. "" or the error.
std::string write_temp(const std::string& dir, const std::string& bytes, std::string* temp) {
  // mkstemp needs a writable, NUL-terminated buffer whose last six characters are XXXXXX, hence
  // the copy into a char vector. The leading dot keeps the temporary file out of plain listings.
  std::string tmpl = dir + "/.korvane-kit-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  int fd = mkstemp(buf.data());
  if (fd < 0) return "cannot write in " + dir + ": " + errno_text();
  *temp = buf.data();
  size_t done = 0;
  // write may take fewer bytes than asked, so the loop resumes at done until every byte is out;
  // with empty bytes the loop never runs and an empty file results.
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    // A zero or negative return ends the write, and the partly written temporary file is removed
    // before returning.
    if (n <= 0) {
      std::string e = "cannot write " + *temp + ": " + errno_text();
      close(fd);
      unlink(temp->c_str());
      return e;
    }
    done += (size_t)n;
  }
  // mkstemp creates the file readable only by its owner; 0644 gives the finished file owner write
  // and read for all.
  fchmod(fd, 0644);
  // close can report a write error that was delayed until then, so a failing close counts as a
  // failed write and the temporary file goes.
  if (close(fd) != 0) {
    unlink(temp->c_str());
    return "cannot write " + *temp + ": " + errno_text();
  }
  return "";
}

// Writes every file or none. Existing files (in any case of their names,
// as DOS finds them) are refused unless `force`.
std::string write_all(const std::string& dir, const std::vector<std::string>& names,
                      const std::vector<std::string>& contents, bool force) {
  // Collects the names already on disk as kit_existing_name found them, possibly in another letter
  // case than the name asked for; these are collected only when force allows.
  std::vector<std::string> replaced;
  // Every name is checked before anything is written, so one refusal leaves the folder exactly as
  // it was.
  for (const std::string& n : names) {
    std::string existing = kit_existing_name(dir, n);
    if (existing.empty()) continue;
    if (!force)
      return (fs::path(dir) / existing).string() +
             " exists: nothing was written (--force writes over it)";
    replaced.push_back(existing);
  }
  std::vector<pending_file> pending;
  // Unlinks every temporary file written so far; each failure path below calls it before
  // returning.
  auto drop = [&] {
    for (const pending_file& p : pending) unlink(p.temp.c_str());
  };
  // names[i] and contents[i] belong together, so both vectors must have the same length.
  for (size_t i = 0; i < names.size(); ++i) {
    pending_file p;
    std::string e = write_temp(dir, contents[i], &p.temp);
    if (!e.empty()) {
      drop();
      return e + " (nothing was written)";
    }
    p.final_path = dir + "/" + names[i];
    pending.push_back(p);
  }
  // A name DOS would find in another case goes, so that one file answers it.
  for (const std::string& r : replaced)
    if (std::find(names.begin(), names.end(), r) == names.end()) unlink((dir + "/" + r).c_str());
  // Renames start only after every temporary file is complete; a rename onto an exact-name file
  // replaces it, which is why only other-case matches were unlinked just above.
  for (const pending_file& p : pending)
    if (rename(p.temp.c_str(), p.final_path.c_str()) != 0) {
      // The message is built before drop runs, so it reports the rename's errno.
      std::string e = "cannot create " + p.final_path + ": " + errno_text();
      drop();
      return e;
    }
  return "";
}

// Reads one regular file whole into out, or sets error and returns false.
bool read_whole(const std::string& path, std::string* out, std::string* error) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    *error = path + ": " + errno_text();
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = path + " is not a file";
    return false;
  }
  // The size is checked from stat before reading, so a file larger than any flash area is refused
  // without being loaded.
  if (st.st_size > profile_area_size_max) {
    *error = path + " holds " + std::to_string(st.st_size) + " bytes; a flash area holds at most " +
             std::to_string(profile_area_size_max);
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  out->assign((std::istreambuf_iterator<char>(in)), {});
  // Reading to the end sets eofbit, so good() is false after a complete read; only a stream that
  // failed without reaching the end counts as a read error.
  if (!in.good() && !in.eof()) {
    *error = path + ": cannot be read";
    return false;
  }
  return true;
}

// A number option: decimal or 0x hexadecimal within [lo, hi].
bool number(const std::string& text, uint64_t lo, uint64_t hi, uint64_t* out) {
  // Base 0 lets strtoull take decimal and 0x hexadecimal, and also a leading 0 as octal. *end
  // rejects trailing text, errno catches overflow, and the '-' test stops strtoull from wrapping a
  // negative value. With [0, 255], "0x10" gives 16, while "256" and "12k" are refused.
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = strtoull(text.c_str(), &end, 0);
  if (errno || *end || text[0] == '-' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// MM/DD/YY-HH:MM, as a save writes it.
bool time_stamp_ok(const std::string& s) {
  // The shape is checked one position at a time: separators at 2, 5, 8 and 11, digits everywhere
  // else, 14 characters in all.
  if (s.size() != 14) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    // Here '0' marks a position that must hold a digit, not a literal zero.
    char want = i == 2 || i == 5 ? '/' : i == 8 ? '-' : i == 11 ? ':' : '0';
    if (want == '0' ? !(s[i] >= '0' && s[i] <= '9') : s[i] != want) return false;
  }
  // two(at) reads the two-digit number at an index: 0 is the month, 3 the day, 9 the hour and 12
  // the minute. The year at 6 may be any of 00 to 99. "06/30/25-14:05" passes; "13/01/25-10:00"
  // fails on the month.
  auto two = [&](size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); };
  return two(0) >= 1 && two(0) <= 12 && two(3) >= 1 && two(3) <= 31 && two(9) <= 23 &&
         two(12) <= 59;
}

// The local time now, as korvane stamps a save.
std::string time_stamp_now() {
  time_t t = time(nullptr);
  struct tm tm;
  // localtime_r fills a caller-owned tm. Its fields become a dos_date and dos_time, so
  // time_stamp_format produces the stamp in the same form a save writes; kit_pack still runs the
  // result through time_stamp_ok.
  localtime_r(&t, &tm);
  dos_date date = {(uint16_t)(tm.tm_year + 1900), (uint8_t)(tm.tm_mon + 1), (uint8_t)tm.tm_mday,
                   (uint8_t)tm.tm_wday};
  dos_time when = {(uint8_t)tm.tm_hour, (uint8_t)tm.tm_min, (uint8_t)tm.tm_sec, 0};
  char out[16] = {};
  time_stamp_format(&date, &when, out);
  return out;
}

std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += (char)c;
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += (char)c;
    }
  }
  return out + "\"";
}

// The result's name for scripts, from korvane's own codes.
const char* result_name(uint8_t r) {
  // image_result_count is not a result of its own and ends up as "error", along with any value
  // outside the enumeration.
  switch ((image_result)r) {
    case image_ok: return "ok";
    case image_no_memory: return "no_memory";
    case image_file_not_found: return "file_not_found";
    case image_not_flash_file: return "not_flash_file";
    case image_invalid_type: return "invalid_type";
    case image_invalid_first_file: return "invalid_first_file";
    case image_invalid_length: return "invalid_length";
    case image_chain_missing: return "chain_missing";
    case image_chain_not_flash: return "chain_not_flash";
    case image_bad_size_or_address: return "bad_size_or_address";
    case image_changed: return "changed";
    case image_cannot_create: return "cannot_create";
    case image_write_failed: return "write_failed";
    case image_result_count: break;
  }
  return "error";
}

// --machine DIR --area N, or nothing (the area from the chain itself).
bool machine_area(const kit_args& a, kit_area* area, bool* given) {
  *given = a.has("--machine") || a.has("--area");
  if (!*given) return true;
  if (!a.has("--machine") || !a.has("--area")) {
    kit_error("--machine DIR and --area N go together");
    return false;
  }
  // kit_machine_area fills area from the two option values; an empty string means it succeeded.
  std::string e = kit_machine_area(a.get("--machine"), a.get("--area"), area);
  if (!e.empty()) kit_error(e);
  return e.empty();
}

// log_area_str need not end in a NUL, so strnlen bounds it by the array size. The result reads
// like: type 3, 65536 bytes, file by file, "NAME".
std::string area_text(const BIOS_info& b) {
  return "type " + std::to_string(b.logical_area_type) + ", " +
         std::to_string(b.logical_area_size) + " bytes, " +
         (b.update_load_all ? "load-all" : "file by file") + ", \"" +
         std::string(b.log_area_str, strnlen(b.log_area_str, sizeof b.log_area_str)) + "\"";
}

}  // namespace

int kit_pack(int argc, char** argv) {
  kit_args a;
  // The first set holds options without a value and the second set holds options that take one;
  // parsing starts after the verb.
  std::string e = kit_parse_args(argc, argv, 2, {"--load-all", "--reboot", "--force"},
                                 {"--machine", "--area", "--type", "--size", "--name", "--title",
                                  "--time", "--reserved"},
                                 &a);
  // Each check runs only while e is empty, so the first problem found is the one reported.
  if (e.empty() && a.words.size() != 2) e = "pack takes RAW.BIN and FIRST.BIO";
  bool by_machine = a.has("--machine") || a.has("--area");
  // The comparison is true both when neither form is given and when both are, which are the two
  // cases to refuse.
  if (e.empty() && by_machine == a.has("--type"))
    e = "pack takes either --machine DIR --area N or --type T";
  // A machine profile supplies the area's description, so these options would contradict it.
  if (e.empty() && by_machine) {
    for (const char* o : {"--size", "--load-all", "--reboot", "--name", "--reserved"})
      if (a.has(o)) e = std::string(o) + " comes from the machine profile with --machine";
  }
  if (!e.empty()) {
    kit_error(e + " (korvane-kit --help)");
    return kit_usage;
  }
  const std::string raw_path = a.words[0], first = a.words[1];
  std::string raw;
  if (!read_whole(raw_path, &raw, &e)) {
    kit_error(e);
    return kit_refused;
  }

  if (raw.empty()) {
    kit_error(raw_path + " is empty: a flash area holds at least one byte");
    return kit_refused;
  }
  kit_area area;
  // The area is zeroed so that name and reserved bytes beyond what memcpy copies stay zero.
  memset(&area, 0, sizeof area);
  bool given;
  if (by_machine) {
    if (!machine_area(a, &area, &given)) return kit_refused;
  } else {
    // Without --size, size is the raw file's length, so the equality check after this block passes
    // trivially.
    uint64_t type, size = raw.size();
    if (!number(a.get("--type"), 0, 255, &type)) {
      kit_error("--type takes an area type, 0 to 255");
      return kit_usage;
    }
    if (a.has("--size") && !number(a.get("--size"), 1, profile_area_size_max, &size)) {
      kit_error("--size takes the area's size in bytes, 1 to " + std::to_string(profile_area_size_max));
      return kit_usage;
    }
    std::string name = a.get("--name"), reserved = a.get("--reserved");
    // These limits bound the memcpy into log_area_str and reserved below.
    if (name.size() > 24 || reserved.size() > 16) {
      kit_error(name.size() > 24 ? "--name holds at most 24 characters"
                                 : "--reserved holds at most 16 characters");
      return kit_usage;
    }
    area.info.logical_area_type = (uint8_t)type;
    area.info.logical_area_size = (uint32_t)size;
    area.info.file_indicator = 1;
    area.info.reboot_required = a.has("--reboot") ? 1 : 0;
    area.info.update_load_all = a.has("--load-all") ? 1 : 0;
    memcpy(area.info.log_area_str, name.data(), name.size());
    memcpy(area.reserved, reserved.data(), reserved.size());
  }
  const uint32_t size = area.info.logical_area_size;
  // The raw file must match the area exactly: a 65535-byte file for a 65536-byte area is refused.
  if (raw.size() != size) {
    kit_error(raw_path + " holds " + std::to_string(raw.size()) + " bytes, the area " +
              std::to_string(size) + ": an update programs the whole area (nothing was written)");
    return kit_refused;
  }
  std::string title = a.get("--title");
  if (title.size() > 31) {
    kit_error("--title holds at most 31 characters");
    return kit_usage;
  }
  // Both a given --time and the current time go through the same format check.
  std::string stamp = a.has("--time") ? a.get("--time") : time_stamp_now();
  if (!time_stamp_ok(stamp)) {
    kit_error("--time takes the form MM/DD/YY-HH:MM, e.g. 06/30/25-14:05");
    return kit_usage;
  }

  // The path is made absolute so that a bare name such as FIRST.BIO still has a non-empty parent
  // folder.
  fs::path fp = fs::absolute(fs::path(first));
  std::string dir = fp.parent_path().string(), name = fp.filename().string();
  // Only the file name has to be DOS-valid, since the chain's names are derived from it; the
  // folder may be anything.
  if (!kit_dos_name(name)) {
    kit_error(first + ": \"" + name +
              "\" is not a DOS file name (at most 8 characters, a dot and 3, no blanks); "
              "korvane on DOS could not open it");
    return kit_refused;
  }
  if (!fs::is_directory(dir)) {
    kit_error(dir + " is not a folder");
    return kit_refused;
  }
  chain_names names;
  chain_names_init(&names, name.c_str());
  const uint32_t count = image_chain_files(size);
  // The capacity counts the names that follow the first, hence count - 1 here and + 1 in the
  // message.
  if (count - 1 > chain_names_capacity(&names)) {
    kit_error("the area needs " + std::to_string(count) + " files; names from " + name +
              " give at most " + std::to_string(chain_names_capacity(&names) + 1));
    return kit_refused;
  }

  // The headers a save writes, completed as the user and the service
  // complete them: the title and time stamp, and what the service leaves in
  // the reserved string when it reads the area.
  area_image h;
  // h is filled for file 0 and then advanced in place for each later file, so the files have to be
  // produced in order 0 to count - 1.
  image_chain_first(&h, &area.info, &names, count);
  memcpy(h.image_title, title.data(), title.size());
  memcpy(h.time_stamp, stamp.data(), 14);
  // The whole reserved field is copied; in the --type path it is zero past the given text.
  memcpy(h.bios_res_str, area.reserved, sizeof h.bios_res_str);
  std::vector<std::string> file_names, contents;
  for (uint32_t i = 0; i < count; ++i) {
    if (i > 0) image_chain_advance(&h, &names, i, count);
    char n[chain_name_size];
    chain_name(&names, (uint16_t)i, n);
    file_names.push_back(n);
    // Each file is the header struct's bytes followed by the slice of raw at start_addr of length
    // file_data_len, as this file's header describes it.
    contents.push_back(std::string(reinterpret_cast<const char*>(&h), sizeof h) +
                       raw.substr(h.start_addr, h.file_data_len));
  }
  // Every chain file is written, or none is.
  e = write_all(dir, file_names, contents, a.has("--force"));
  if (!e.empty()) {
    kit_error(e);
    return kit_refused;
  }
  // The chain as written, judged as an update would judge it.
  kit_check c = kit_check_chain((fs::path(dir) / file_names[0]).string(), &area.info, nullptr);
  // The check is made against area.info, the area the chain was packed for, rather than against
  // the area the first file describes.
  if (c.result != image_ok) {
    for (const std::string& n : file_names) unlink((dir + "/" + n).c_str());
    kit_error("the chain written does not check, and was removed: " + c.message);
    return kit_refused;
  }
  printf("%s: %u file%s for an area of %s\n", (fs::path(dir) / file_names[0]).c_str(),
         (unsigned)count, count == 1 ? "" : "s", area_text(area.info).c_str());
  for (const std::string& n : file_names) printf("  %s\n", n.c_str());
  return kit_ok;
}

int kit_unpack(int argc, char** argv) {
  kit_args a;
  std::string e = kit_parse_args(argc, argv, 2, {"--force"}, {"--machine", "--area"}, &a);
  if (e.empty() && a.words.size() != 2) e = "unpack takes FIRST.BIO and RAW.BIN";
  if (!e.empty()) {
    kit_error(e + " (korvane-kit --help)");
    return kit_usage;
  }
  kit_area area;
  bool given;
  if (!machine_area(a, &area, &given)) return kit_refused;
  fs::path out = fs::absolute(fs::path(a.words[1]));
  // Unlike write_all, this is an exact-name test; write_all is then called with force true because
  // the decision has already been made here.
  if (fs::exists(out) && !a.has("--force")) {
    kit_error(out.string() + " exists: nothing was written (--force writes over it)");
    return kit_refused;
  }
  std::vector<uint8_t> raw;
  // The chain is checked whole, and raw is handed over for the area's bytes; nothing is written
  // unless the result is image_ok.
  kit_check c = kit_check_chain(a.words[0], given ? &area.info : nullptr, &raw);
  if (c.result != image_ok) {
    kit_error(a.words[0] + ": " + c.message);
    return kit_refused;
  }
  // Even a single output file goes through the temporary-file-and-rename path.
  e = write_all(out.parent_path().string(), {out.filename().string()},
                {std::string(raw.begin(), raw.end())}, true);
  if (!e.empty()) {
    kit_error(e);
    return kit_refused;
  }
  printf("%s: %zu bytes from %zu file%s\n", out.c_str(), raw.size(), c.files.size(),
         c.files.size() == 1 ? "" : "s");
  return kit_ok;
}

int kit_check_verb(int argc, char** argv) {
  kit_args a;
  std::string e = kit_parse_args(argc, argv, 2, {"--json"}, {"--machine", "--area"}, &a);
  if (e.empty() && a.words.size() != 1) e = "check takes FIRST.BIO";
  if (!e.empty()) {
    kit_error(e + " (korvane-kit --help)");
    return kit_usage;
  }
  kit_area area;
  bool given;
  if (!machine_area(a, &area, &given)) return kit_usage;
  kit_check c = kit_check_chain(a.words[0], given ? &area.info : nullptr, nullptr);
  if (c.result == image_result_count) {  // the kit itself could not run the check
    kit_error(c.message);
    return kit_refused;
  }
  bool ok = c.result == image_ok;
  // The JSON is built as one string, for example {"chain": "A.BIO", "ok": true, "result": "ok",
  // "area": {...}, "files": [...]}; "message" appears only on failure, and the closing ]} is added
  // when it is printed.
  if (a.has("--json")) {
    std::string j = "{\"chain\": " + json_string(a.words[0]) + ", \"ok\": " + (ok ? "true" : "false") +
                    ", \"result\": \"" + result_name(c.result) + "\"";
    if (!ok) j += ", \"message\": " + json_string(c.message);
    const BIOS_info& b = c.area;
    j += ", \"area\": {\"type\": " + std::to_string(b.logical_area_type) +
         ", \"size\": " + std::to_string(b.logical_area_size) +
         ", \"load_all\": " + (b.update_load_all ? "true" : "false") +
         ", \"name\": " + json_string(std::string(b.log_area_str, strnlen(b.log_area_str, 24))) +
         ", \"from\": " + (given ? "\"machine\"" : "\"chain\"") + "}, \"files\": [";
    for (size_t i = 0; i < c.files.size(); ++i)
      j += std::string(i ? ", " : "") + "{\"name\": " + json_string(c.files[i].name) +
           ", \"start\": " + std::to_string(c.files[i].start) +
           ", \"length\": " + std::to_string(c.files[i].length) + "}";
    printf("%s]}\n", j.c_str());
  } else {
    printf("%s: for an area of %s%s\n", a.words[0].c_str(), area_text(c.area).c_str(),
           given ? "" : " (as its first file describes it)");
    for (const kit_chain_file& f : c.files)
      printf("  %-12s start %8u  length %6u%s\n", f.name.c_str(), (unsigned)f.start,
             (unsigned)f.length, ok ? "  ok" : "");
    if (ok)
      printf("an update takes this chain\n");
    else
      printf("an update refuses this chain: %s\n", c.message.c_str());
  }
  // Exit 0 means an update would take the chain, which is what the help text promises for check.
  return ok ? kit_ok : kit_refused;
}

// The simulated flash service of the virtual PC (INT 15h AH=DBh) and the
// flash routine it hands out.
//
// The routine that flash_prepare copies into the program's buffer is the one
// FLASHSVC.COM hands out on DOS (platform/flash_routine.h): a short jump over
// a header with the magic "KVROUTINE" and the routine's name ("standard"),
// then x86 code. The host cannot run the code, so a routine call reads the
// header and simulates the routine it names. An override routine loaded from
// a .TBL file is recognised by the same header, with or without the jump (its
// name is its own, e.g. "override"); a buffer without the magic is not a
// routine, and calling it fails. Every call is recorded as a machine event,
// with the name of the routine that ran.
//
// The simulated flash behaves like flash: erasing sets every byte to FFh,
// programming can only clear bits, and a program call verifies what it wrote.
#include <string.h>

#include <string>
#include <vector>

#include "common/area_image.h"
#include "platform/flash_routine.h"
#include "platform/flashsvc.h"
#include "platform/host/frames.h"
#include "platform/host/vpc.h"
#include "platform/host/vpc_internal.h"

namespace {

constexpr uint16_t default_routine_size = 2048;
constexpr char routine_magic[10] = "KVROUTINE";
constexpr uint32_t routine_header_size = 32;
constexpr uint32_t scratch_size = 1024;

uint8_t failed = 1;  // AH of a failing call

vpc_area* area_of_type(uint8_t type) {
  for (vpc_area& a : vpc_state().areas)
    if (a.config.type == type) return &a;
  return nullptr;
}

std::string num(uint64_t v) { return std::to_string(v); }

bool image_header(far_block image, area_image* header) {
  return far_size(image) >= sizeof(area_image) &&
         far_copy_out(image, 0, header, sizeof(area_image)) == 0;
}

int area_number(const vpc_area* a) { return a ? (int)(a - vpc_state().areas.data()) + 1 : 0; }

// The routine named by a buffer's header, or "" when the buffer holds none.
std::string routine_name(far_block routine) {
  uint32_t size;
  const uint8_t* p = vpc_far_data(routine, &size);
  int at = p ? flash_routine_header_at(p, size) : -1;  // after the jump of a runnable routine
  if (at < 0) return "";
  p += at;
  std::string name;
  for (uint32_t i = sizeof routine_magic; i < routine_header_size && p[i]; ++i) {
    if (p[i] < 0x21 || p[i] > 0x7E) return "";
    name += (char)p[i];
  }
  return name;
}

}  // namespace

// Writes the header of a simulated routine (for tests that build .TBL files).
void host_routine_header(const char* name, uint8_t out[32]) {
  memset(out, 0, routine_header_size);
  memcpy(out, routine_magic, sizeof routine_magic);
  size_t n = strlen(name);
  if (n > routine_header_size - sizeof routine_magic - 1) n = routine_header_size - sizeof routine_magic - 1;
  memcpy(out + sizeof routine_magic, name, n);
}

uint8_t flash_service_info(flash_service_status* info) {
  const vpc_profile& p = host_machine_profile();
  memset(info, 0, sizeof *info);
  if (!p.present) {
    info->status = 1;
    host_event("service info carry");
    return 1;
  }
  info->status = p.status;
  info->version = p.version;
  info->recovery = p.recovery;
  info->id_kind = p.id_kind;
  memcpy(info->system_id, p.system_id, 4);
  host_event("service info status=" + num(p.status) + " version=" + num(p.version) +
             " recovery=" + num(p.recovery));
  return info->status;
}

uint8_t flash_area_info(uint8_t area_number_in, BIOS_info* info) {
  const vpc_profile& p = host_machine_profile();
  vpc_machine& m = vpc_state();
  bool ok = p.present && area_number_in >= 1 && area_number_in <= m.areas.size() &&
            area_number_in != p.faults.area_info_fails;
  host_event("service area n=" + num(area_number_in) + " result=" + (ok ? "0" : "1"));
  if (!ok) return failed;
  const vpc_area_config& c = m.areas[area_number_in - 1].config;
  memset(info, 0, sizeof *info);
  info->logical_area_type = c.type;
  info->logical_area_size = c.size;
  info->file_indicator = c.file;
  info->reboot_required = c.reboot;
  info->update_load_all = c.load_all;
  memcpy(info->log_area_str, c.name.data(), c.name.size() < 24 ? c.name.size() : 24);
  return 0;
}

uint16_t flash_routine_size(void) {
  const vpc_profile& p = host_machine_profile();
  uint16_t size = !p.present ? 0 : p.faults.routine_size >= 0 ? (uint16_t)p.faults.routine_size
                                                               : default_routine_size;
  host_event("service size bytes=" + num(size));
  return size;
}

uint8_t flash_read(area_image* header, far_block buffer, uint32_t offset) {
  frames_before_work();
  const vpc_profile& p = host_machine_profile();
  vpc_machine& m = vpc_state();
  uint32_t call = ++m.read_calls;
  vpc_area* a = area_of_type(header->log_area_type);
  uint32_t start = header->start_addr, len = header->file_data_len;
  uint32_t buf_size = far_size(buffer);
  std::string why;
  bool ok = p.present && call != p.faults.read_fails && a &&
            (uint64_t)start + len <= a->data.size() && (uint64_t)offset + len <= buf_size &&
            vpc_area_current(*a, &why);
  if (ok) {
    uint32_t size;
    uint8_t* dst = vpc_far_data(buffer, &size);
    memcpy(dst + offset, a->data.data() + start, len);
    if (!p.faults.read_res_str.empty()) {
      memset(header->bios_res_str, 0, sizeof header->bios_res_str);
      memcpy(header->bios_res_str, p.faults.read_res_str.data(), p.faults.read_res_str.size());
    }
  }
  host_event("service read type=" + num(header->log_area_type) + " start=" + num(start) +
             " len=" + num(len) + " result=" + (ok ? "0" : "1") + (why.empty() ? "" : " (" + why + ")"));
  return ok ? 0 : failed;
}

uint8_t flash_prepare(far_block routine, far_block image, far_block scratch,
                      flash_prepare_result* result) {
  frames_before_work();
  const vpc_profile& p = host_machine_profile();
  const vpc_faults& f = p.faults;
  memset(result, 0, sizeof *result);
  uint16_t routine_size = !p.present ? 0 : f.routine_size >= 0 ? (uint16_t)f.routine_size
                                                               : default_routine_size;
  area_image h;
  bool blocks_ok = p.present && image_header(image, &h) && far_size(scratch) >= scratch_size &&
                   far_size(routine) >= routine_size && far_size(routine) > 0;
  if (!blocks_ok || f.prepare_carry) {
    host_event(std::string("service prepare carry") + (blocks_ok ? "" : " (bad blocks)"));
    return 1;
  }
  // The verdict on the image.
  uint8_t verdict = 0;
  vpc_area* a = area_of_type(h.log_area_type);
  if (!image_has_keyword(&h)) {
    verdict = 1;
  } else if (!a) {
    verdict = 4;
  } else if ((uint64_t)h.start_addr + h.file_data_len > a->data.size() ||
             (uint64_t)h.file_data_len + sizeof h > far_size(image)) {
    verdict = 3;
  }
  if (f.prepare_status >= 0) verdict = (uint8_t)f.prepare_status;

  uint8_t header[flash_routine_size_min];  // the same routine FLASHSVC.COM hands out on DOS
  flash_routine_build(header, "standard");
  uint32_t n = routine_size < sizeof header ? routine_size : sizeof header;
  far_fill(routine, 0, 0, far_size(routine) < routine_size ? far_size(routine) : routine_size);
  far_copy_in(routine, 0, header, (uint16_t)n);

  result->reserve_kb = f.reserve_kb;
  result->before_reset = f.before_reset ? 0xFFFF : 0;
  host_event("service prepare type=" + num(h.log_area_type) + " start=" + num(h.start_addr) +
             " len=" + num(h.file_data_len) + " result=" + num(verdict) +
             " reserve_kb=" + num(result->reserve_kb) + " before_reset=" + (f.before_reset ? "1" : "0"));
  return verdict;
}

uint8_t flash_routine_call(far_block routine, uint16_t function, uint8_t unattended,
                           far_block reserve, far_block image, far_block scratch) {
  frames_before_work();
  const vpc_faults& f = host_machine_profile().faults;
  vpc_machine& m = vpc_state();
  std::string name = routine_name(routine);
  static const char* fn_names[] = {"erase", "program", "before_reset"};
  std::string ev = "routine name=" + (name.empty() ? std::string("?") : name) + " fn=" +
                   (function <= 2 ? fn_names[function] : num(function).c_str());
  if (name.empty()) {
    host_event(ev + " result=1 (not a routine)");
    return failed;
  }
  if (function == routine_fn_before_reset) {
    host_event(ev);
    return 0;
  }
  if (function > routine_fn_before_reset) {
    host_event(ev + " result=1 (no such function)");
    return failed;
  }
  ev += " unattended=" + num(unattended);
  area_image h;
  const char* fault = nullptr;
  vpc_area* a = nullptr;
  if (!image_header(image, &h)) fault = "no image";
  else if (far_size(scratch) < scratch_size) fault = "no scratch block";
  else if (f.reserve_kb && far_size(reserve) < (uint32_t)f.reserve_kb * 1024) fault = "no reserve block";
  else if (!(a = area_of_type(h.log_area_type))) fault = "no area of the image's type";
  if (fault) {
    host_event(ev + " result=1 (" + fault + ")");
    return failed;
  }
  ev += " area=" + num(area_number(a));

  if (function == routine_fn_erase) {
    uint32_t call = ++m.erase_calls;
    if (call == f.erase_fails) {
      host_event(ev + " result=1 (fault)");
      return failed;
    }
    // Written over the area file in place, as a flash part erases its own
    // cells: a run cut short leaves the area partly erased, as a power
    // failure would leave the part (and the old file's blocks are reused,
    // not dropped and allocated anew). A write the file refuses is the
    // part's failure, and leaves the area as it was.
    std::string why;
    bool stored = vpc_area_current(*a, &why) && vpc_area_write(*a, 0, (uint32_t)a->data.size(), nullptr, &why);
    host_event(ev + " result=" + (stored ? "0" : "1 (" + why + ")"));
    return stored ? 0 : failed;
  }

  uint32_t call = ++m.program_calls;
  uint32_t start = h.start_addr, len = h.file_data_len;
  if (a->config.load_all) start = 0, len = (uint32_t)a->data.size();
  ev += " start=" + num(start) + " len=" + num(len);
  if (call == f.program_fails) {
    host_event(ev + " result=1 (fault)");
    return failed;
  }
  uint32_t image_size;
  const uint8_t* src = vpc_far_data(image, &image_size);
  if ((uint64_t)start + len > a->data.size() || (uint64_t)len + sizeof h > image_size) {
    host_event(ev + " result=1 (outside the area or the image)");
    return failed;
  }
  src += sizeof h;
  std::string why;
  if (!vpc_area_current(*a, &why)) {
    host_event(ev + " result=1 (" + why + ")");
    return failed;
  }
  // Flash cells only go from 1 to 0; eight at a time (a 16 MiB area byte by
  // byte took longer than writing it to disk). The cells change only when
  // the file has taken the change.
  static std::vector<uint8_t> cells;
  cells.assign(a->data.begin() + start, a->data.begin() + start + len);
  uint8_t* dst = cells.data();
  uint32_t i = 0;
  for (; i + 8 <= len; i += 8) {
    uint64_t d, s;
    memcpy(&d, dst + i, 8);
    memcpy(&s, src + i, 8);
    d &= s;
    memcpy(dst + i, &d, 8);
  }
  for (; i < len; ++i) dst[i] &= src[i];
  bool verified = memcmp(dst, src, len) == 0;
  if (call == f.verify_fails) verified = false;
  bool stored = vpc_area_write(*a, start, len, dst, &why);
  if (!stored) {
    host_event(ev + " result=1 (" + why + ")");
    return failed;
  }
  uint8_t ah = !stored ? failed : verified ? 0 : 4;
  host_event(ev + " result=" + num(ah));
  return ah;
}

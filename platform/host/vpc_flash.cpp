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
// The service keeps the far blocks, the routine and the event log; the work
// is the flash device's (vpc_flash_device.cpp: erasing sets every byte to
// FFh, programming can only clear bits, and a program call verifies what it
// wrote), always reached through the fault layer around it (vpc_faults.cpp),
// which alone decides the profile's seeded faults.
#include <string.h>

#include <string>

#include "common/area_image.h"
#include "platform/flash_routine.h"
#include "platform/flashsvc.h"
#include "platform/host/frames.h"
#include "platform/host/vpc.h"
#include "platform/host/vpc_internal.h"

namespace {

constexpr char routine_magic[10] = "KVROUTINE";
constexpr uint32_t routine_header_size = 32;
constexpr uint32_t scratch_size = 1024;

uint8_t failed = 1;  // AH of a failing call

// The machine's flash, with the profile's faults around it.
const vpc_flash_ops& flash = vpc_flash_with_faults;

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
  bool ok = flash.area_answers(area_number_in);
  host_event("service area n=" + num(area_number_in) + " result=" + (ok ? "0" : "1"));
  if (!ok) return failed;
  const vpc_area_config& c = vpc_state().areas[area_number_in - 1].config;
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
  uint16_t size = flash.routine_size();
  host_event("service size bytes=" + num(size));
  return size;
}

uint8_t flash_read(area_image* header, far_block buffer, uint32_t offset) {
  frames_before_work();
  vpc_area* a = vpc_area_of_type(header->log_area_type);
  uint32_t start = header->start_addr, len = header->file_data_len;
  uint32_t size;
  uint8_t* dst = vpc_far_data(buffer, &size);
  bool fits = dst && (uint64_t)offset + len <= size;
  std::string why;
  bool ok = flash.read(a, start, len, fits ? dst + offset : nullptr, header->bios_res_str, &why);
  host_event("service read type=" + num(header->log_area_type) + " start=" + num(start) +
             " len=" + num(len) + " result=" + (ok ? "0" : "1") + (why.empty() ? "" : " (" + why + ")"));
  return ok ? 0 : failed;
}

uint8_t flash_prepare(far_block routine, far_block image, far_block scratch,
                      flash_prepare_result* result) {
  frames_before_work();
  memset(result, 0, sizeof *result);
  uint16_t routine_size = flash.routine_size();
  area_image h;
  bool blocks_ok = host_machine_profile().present && image_header(image, &h) &&
                   far_size(scratch) >= scratch_size && far_size(routine) >= routine_size && far_size(routine) > 0;
  vpc_prepare_answer answer;
  if (blocks_ok) answer = flash.prepare(h, far_size(image));
  if (!blocks_ok || answer.carry) {
    host_event(std::string("service prepare carry") + (blocks_ok ? "" : " (bad blocks)"));
    return 1;
  }
  uint8_t header[flash_routine_size_min];  // the same routine FLASHSVC.COM hands out on DOS
  flash_routine_build(header, "standard");
  uint32_t n = routine_size < sizeof header ? routine_size : sizeof header;
  far_fill(routine, 0, 0, far_size(routine) < routine_size ? far_size(routine) : routine_size);
  far_copy_in(routine, 0, header, (uint16_t)n);

  result->reserve_kb = answer.reserve_kb;
  result->before_reset = answer.before_reset ? 0xFFFF : 0;
  host_event("service prepare type=" + num(h.log_area_type) + " start=" + num(h.start_addr) +
             " len=" + num(h.file_data_len) + " result=" + num(answer.verdict) +
             " reserve_kb=" + num(result->reserve_kb) + " before_reset=" + (answer.before_reset ? "1" : "0"));
  return answer.verdict;
}

uint8_t flash_routine_call(far_block routine, uint16_t function, uint8_t unattended,
                           far_block reserve, far_block image, far_block scratch) {
  frames_before_work();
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
  uint16_t reserve_kb = flash.reserve_kb();
  if (!image_header(image, &h)) fault = "no image";
  else if (far_size(scratch) < scratch_size) fault = "no scratch block";
  else if (reserve_kb && far_size(reserve) < (uint32_t)reserve_kb * 1024) fault = "no reserve block";
  else if (!(a = vpc_area_of_type(h.log_area_type))) fault = "no area of the image's type";
  if (fault) {
    host_event(ev + " result=1 (" + fault + ")");
    return failed;
  }
  ev += " area=" + num(area_number(a));

  std::string why;
  if (function == routine_fn_erase) {
    // Written over the area file in place, as a flash part erases its own
    // cells: a run cut short leaves the area partly erased, as a power
    // failure would leave the part. A write the file refuses is the part's
    // failure, and leaves the area as it was.
    bool erased = flash.erase(*a, &why);
    host_event(ev + " result=" + (erased ? "0" : "1 (" + why + ")"));
    return erased ? 0 : failed;
  }

  uint32_t start = h.start_addr, len = h.file_data_len;
  if (a->config.load_all) start = 0, len = a->config.size;
  ev += " start=" + num(start) + " len=" + num(len);
  uint32_t image_size;
  const uint8_t* src = vpc_far_data(image, &image_size);  // at least a header: image_header read one
  uint8_t ah = flash.program(*a, start, len, src + sizeof h, image_size - (uint32_t)sizeof h, &why);
  host_event(ev + " result=" + (ah == 1 ? "1 (" + why + ")" : num(ah)));
  return ah;
}

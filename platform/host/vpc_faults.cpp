// The faults a machine profile seeds ([faults] in machine.ini), decided here
// and nowhere else.
//
// For the flash, a layer with the device's own calls wraps the device
// (vpc_flash_device.cpp): each call counts, then either fails as the
// profile says, or goes to the device and its answer is passed on (changed
// where the fault changes an answer: a verify that fails, the preparation's
// verdict). The flash service calls only this layer. The same file decides
// the faults of the machine's other parts: drives that are not ready, the
// free space and the bytes DOS may write, a busy keyboard controller.
#include <string.h>

#include <algorithm>
#include <string>

#include "platform/host/vpc.h"
#include "platform/host/vpc_internal.h"

namespace {

const vpc_flash_ops& device = vpc_flash_device;

const vpc_faults& faults() { return host_machine_profile().faults; }

bool area_answers(int number) { return number != faults().area_info_fails && device.area_answers(number); }

uint16_t routine_size() {
  uint16_t real = device.routine_size();
  return real && faults().routine_size >= 0 ? (uint16_t)faults().routine_size : real;
}

uint16_t reserve_kb() { return faults().reserve_kb; }

bool read(const vpc_area* area, uint32_t start, uint32_t len, uint8_t* out, char* res_str, std::string* why) {
  // Every 00h call counts, the malformed ones too.
  if (++vpc_state().read_calls == faults().read_fails) return false;
  if (!device.read(area, start, len, out, res_str, why)) return false;
  const std::string& text = faults().read_res_str;
  if (!text.empty()) {
    memset(res_str, 0, 16);
    memcpy(res_str, text.data(), std::min<size_t>(text.size(), 16));
  }
  return true;
}

vpc_prepare_answer prepare(const area_image& header, uint32_t image_bytes) {
  const vpc_faults& f = faults();
  vpc_prepare_answer a = device.prepare(header, image_bytes);
  a.carry = a.carry || f.prepare_carry;
  if (f.prepare_status >= 0) a.verdict = (uint8_t)f.prepare_status;
  a.reserve_kb = f.reserve_kb;
  a.before_reset = f.before_reset;
  return a;
}

bool erase(const vpc_area& area, std::string* why) {
  if (++vpc_state().erase_calls == faults().erase_fails) {
    *why = "fault";
    return false;
  }
  return device.erase(area, why);
}

uint8_t program(const vpc_area& area, uint32_t start, uint32_t len, const uint8_t* src, uint32_t src_len,
                std::string* why) {
  uint32_t call = ++vpc_state().program_calls;
  if (call == faults().program_fails) {  // the area is left untouched
    *why = "fault";
    return 1;
  }
  uint8_t ah = device.program(area, start, len, src, src_len, why);
  return ah == 0 && call == faults().verify_fails ? 4 : ah;  // written, then reported as not verified
}

}  // namespace

const vpc_flash_ops vpc_flash_with_faults = {area_answers, routine_size, reserve_kb, read, prepare, erase, program};

// ---------------------------------------------------------------- other parts

bool vpc_drive_not_ready(int drive) {
  if (!host_machine_loaded()) return false;
  return faults().not_ready.find((char)('A' + drive)) != std::string::npos;
}

uint32_t vpc_disk_write_budget(uint32_t len) {
  if (!host_machine_loaded() || faults().disk_write_limit < 0) return len;
  int64_t left = faults().disk_write_limit - vpc_state().disk_written;
  if (left <= 0) return 0;
  return left < len ? (uint32_t)left : len;
}

void vpc_disk_written(uint32_t len) { vpc_state().disk_written += len; }

bool vpc_disk_free_fault(uint64_t* free_bytes) {
  if (faults().disk_free_bytes < 0) return false;
  *free_bytes = (uint64_t)faults().disk_free_bytes;
  return true;
}

bool vpc_kbc_busy(uint32_t reads) { return reads <= faults().kbc_busy_reads; }

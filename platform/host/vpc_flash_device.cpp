// The virtual PC's flash device as a sound machine has it: the areas of the
// machine profile, their cells in the area files (vpc_area_file.cpp). It
// knows nothing of faults: the fault layer (vpc_faults.cpp) wraps it.
#include <string.h>

#include <string>

#include "common/area_image.h"
#include "platform/host/vpc.h"
#include "platform/host/vpc_internal.h"

namespace {

constexpr uint16_t default_routine_size = 2048;

bool present() { return host_machine_profile().present; }

bool area_answers(int number) {
  return present() && number >= 1 && (size_t)number <= vpc_state().areas.size();
}

uint16_t routine_size() { return present() ? default_routine_size : 0; }

uint16_t reserve_kb() { return 0; }

bool read(const vpc_area* area, uint32_t start, uint32_t len, uint8_t* out, char* /*res_str*/,
          std::string* why) {
  if (!present() || !area || !out || (uint64_t)start + len > area->config.size) return false;
  return vpc_area_read(*area, start, len, out, why);
}

vpc_prepare_answer prepare(const area_image& h, uint32_t image_bytes) {
  vpc_prepare_answer a;
  const vpc_area* area = vpc_area_of_type(h.log_area_type);
  a.verdict = flash_prepare_verdict(&h, area != nullptr, area ? area->config.size : 0);
  // The host also knows the image block's size: data its header claims
  // beyond the block cannot be programmed either.
  if (a.verdict == 0 && (uint64_t)h.file_data_len + sizeof h > image_bytes) a.verdict = 3;
  return a;
}

bool erase(const vpc_area& area, std::string* why) { return vpc_area_erase(area, why); }

uint8_t program(const vpc_area& area, uint32_t start, uint32_t len, const uint8_t* src, uint32_t src_len,
                std::string* why) {
  if ((uint64_t)start + len > area.config.size || len > src_len) {
    *why = "outside the area or the image";
    return 1;
  }
  bool verified;
  if (!vpc_area_program(area, start, len, src, &verified, why)) return 1;
  return verified ? 0 : 4;
}

}  // namespace

vpc_area* vpc_area_of_type(uint8_t type) {
  for (vpc_area& a : vpc_state().areas)
    if (a.config.type == type) return &a;
  return nullptr;
}

const vpc_flash_ops vpc_flash_device = {area_answers, routine_size, reserve_kb, read, prepare, erase, program};

// The BIOS flash service on DOS: INT 15h AH=DBh and the far call into the
// flash routine. Every register a call loads is saved and restored by
// dos_int86 / dos_farcall.
#include "platform/flashsvc.h"

#include <string.h>

#include "common/area_image.h"
#include "platform/dos/dosrt.h"

namespace {

dos_regs service_call(u8 function) {
  dos_regs r = dos_regs_for(0xDB00 | function);
  r.flags = dos_flag_carry;  // a BIOS without the hook returns carry untouched
  return r;
}
// Carry with AH = 0 still reads as a failure.
u8 status_of(const dos_regs& r) {
  u8 ah = ah_of(r);
  if (carry(r) && ah == 0) return 1;
  return ah;
}

}  // namespace

// A missing block would make the service or the routine write at 0000:0000,
// over the interrupt vectors: such calls fail here.
uint8_t flash_read(area_image* header, far_block buffer, uint32_t offset) {
  if (buffer == no_block) return 1;
  u32 at = ((u32)buffer << 4) + offset;
  dos_regs r = service_call(0x00);
  r.esi = near_off(header);
  r.es = lin_seg(at);
  r.edi = lin_off(at);
  dos_int86(0x15, &r);
  if (!carry(r)) return 0;
  return status_of(r);
}

uint8_t flash_area_info(uint8_t area_number, BIOS_info* info) {
  dos_regs r = service_call(0x01);
  r.ecx = area_number;
  dos_int86(0x15, &r);
  if (carry(r)) return status_of(r);
  far_to_near(info, r.es, lo16(r.edi), sizeof(BIOS_info));
  return 0;
}

uint16_t flash_routine_size(void) {
  dos_regs r = service_call(0x02);
  dos_int86(0x15, &r);
  return carry(r) ? 0 : lo16(r.ebx);
}

uint8_t flash_prepare(far_block routine, far_block image, far_block scratch,
                      flash_prepare_result* result) {
  if (routine == no_block || image == no_block || scratch == no_block) {
    result->reserve_kb = 0;
    result->before_reset = 0;
    return 1;
  }
  dos_regs r = service_call(0x03);
  r.es = routine;
  r.edi = 0;
  r.ds = image;
  r.esi = 0;
  r.ebx = scratch;
  r.edx = 0;
  dos_int86(0x15, &r);
  if (carry(r)) {
    result->reserve_kb = 0;
    result->before_reset = 0;
    return status_of(r);
  }
  result->reserve_kb = lo16(r.ebx);
  result->before_reset = lo16(r.edx);
  return ah_of(r);
}

uint8_t flash_service_info(flash_service_status* info) {
  dos_regs r = service_call(0x04);
  dos_int86(0x15, &r);
  memset(info, 0, sizeof *info);
  if (carry(r)) {
    info->status = 1;
    return 1;
  }
  info->status = ah_of(r);
  info->version = (u8)r.eax;
  info->recovery = (u8)(r.ecx >> 8);
  info->id_kind = (u8)r.ecx;
  info->system_id[0] = (char)(u8)r.ebx;
  info->system_id[1] = (char)(u8)(r.ebx >> 8);
  info->system_id[2] = (char)(u8)r.edx;
  info->system_id[3] = (char)(u8)(r.edx >> 8);
  return info->status;
}

uint8_t flash_routine_call(far_block routine, uint16_t function, uint8_t unattended,
                           far_block reserve, far_block image, far_block scratch) {
  if (routine == no_block || image == no_block || scratch == no_block) return 1;
  dos_regs r = dos_regs_for(function);
  r.ecx = (u32)unattended << 8;
  r.es = reserve;  // 0:0 when nothing is reserved
  r.edi = 0;
  r.ds = image;
  r.esi = 0;
  r.ebx = scratch;
  r.edx = 0;
  dos_farcall((u32)routine << 16, &r);
  return ah_of(r);
}

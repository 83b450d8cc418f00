// The system BIOS flash service (INT 15h AH=DBh, functions 00h-04h) and the far
// call into the flash routine it hands out. Each call returns the status the
// callers read (AH, with carry folded in as described per function).
#pragma once

#include "platform/types.h"
#include "platform/farmem.h"

struct area_image;
struct BIOS_info;

// 00h: reads the piece that the header's area type, start_addr and
// file_data_len name into `buffer` at `offset`. 0 = done; nonzero = failure.
// The service may leave bytes in the header (bios_res_str).
uint8_t flash_read(area_image* header, far_block buffer, uint32_t offset);

// 01h: 0 and `info` filled, or nonzero when there is no such area.
uint8_t flash_area_info(uint8_t area_number, BIOS_info* info);

// 02h: bytes of the flash routine; 0 when the service set carry.
uint16_t flash_routine_size(void);

struct flash_prepare_result {
  uint16_t reserve_kb;     // BX: kilobytes to reserve, 0 = none
  uint16_t before_reset;   // DX: FFFFh when routine function 2 must run before a reset
};
// 03h: fills `routine` (from offset 0) and judges the image (header then data
// at offset 0 of `image`). Returns AH: 0 accepted, 1..5 the service's verdicts,
// 1 also for carry with AH 0. `result` is zeroed when carry was set.
uint8_t flash_prepare(far_block routine, far_block image, far_block scratch,
                      flash_prepare_result* result);

struct flash_service_status {
  uint8_t status;          // AH, 0 = supported; 1 when carry was set
  uint8_t version;         // AL
  uint8_t recovery;        // CH
  uint8_t id_kind;         // CL
  char system_id[4];       // BL, BH, DL, DH
};
// 04h: fills `info`; returns its status.
uint8_t flash_service_info(flash_service_status* info);

enum flash_routine_function {
  routine_fn_erase = 0, routine_fn_program = 1, routine_fn_before_reset = 2
};
// Far call to the first byte of `routine` with AX = function, CH = unattended,
// ES:DI = reserve (none when no_block), DS:SI = image, BX:DX = scratch.
// Returns AH.
uint8_t flash_routine_call(far_block routine, uint16_t function, uint8_t unattended,
                           far_block reserve, far_block image, far_block scratch);

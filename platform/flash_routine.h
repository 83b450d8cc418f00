// The flash routine that our flash services hand out (FLASHSVC.COM on DOS,
// the virtual PC on the host), and the layout an override routine (.TBL file)
// must have to run on both machines. The core never includes this.
//
//   offset 0   EB 20          jmp short over the header (a PC far-calls byte 0)
//   offset 2   "KVROUTINE\0"  the header: magic, then the routine's name
//   offset 12  name           up to 21 printable characters, zero-padded
//   offset 34  x86 code       asks the resident service for its routine entry
//                             (INT 15h AX=DBF0h: AX = 4B56h "KV", ES:BX = entry)
//                             and far-calls it with the caller's AX, BX, CX,
//                             DX, SI, DI, DS and ES; no service: AH = 1.
//
// The code holds no address, so a routine copied to a file and loaded again
// (an override .TBL) runs wherever it is loaded and whichever copy of the
// service is resident. The host cannot run the code; it reads the header.
// A header at offset 0 (without the jump and the code) is also recognised by
// the host, for routines that only ever run there.
#pragma once

#include <stdint.h>
#include <string.h>

enum {
  flash_routine_header_offset = 2,
  flash_routine_header_size = 32,
  flash_routine_name_max = 21,
  flash_routine_code_offset = 34,
  flash_routine_size_min = 81,
  // The return address the routine's far call leaves, from its first byte.
  flash_routine_return_offset = 0x44,
  flash_routine_entry_function = 0xF0,  // INT 15h AX=DBF0h
  flash_routine_entry_signature = 0x4B56
};

static const char flash_routine_magic[10] = {'K', 'V', 'R', 'O', 'U', 'T', 'I', 'N', 'E', 0};

static const uint8_t flash_routine_code[flash_routine_size_min - flash_routine_code_offset] = {
    0x55,                    // push bp
    0x89, 0xe5,              // mov bp, sp
    0x83, 0xec, 0x04,        // sub sp, 4          [bp-4] entry offset, [bp-2] segment
    0x50, 0x53, 0x06,        // push ax, bx, es
    0xb8, 0xf0, 0xdb,        // mov ax, DBF0h
    0xf9,                    // stc
    0xcd, 0x15,              // int 15h
    0x72, 0x15,              // jc absent
    0x3d, 0x56, 0x4b,        // cmp ax, 4B56h
    0x75, 0x10,              // jne absent
    0x89, 0x5e, 0xfc,        // mov [bp-4], bx
    0x8c, 0x46, 0xfe,        // mov [bp-2], es
    0x07, 0x5b, 0x58,        // pop es, bx, ax
    0xff, 0x5e, 0xfc,        // call far [bp-4]
    0x89, 0xec, 0x5d, 0xcb,  // mov sp, bp; pop bp; retf
    0x07, 0x5b, 0x58,        // absent: pop es, bx, ax
    0xb4, 0x01,              // mov ah, 1
    0x89, 0xec, 0x5d, 0xcb   // mov sp, bp; pop bp; retf
};

// Writes the routine named `name` into `out` (at least flash_routine_size_min bytes).
static inline void flash_routine_build(uint8_t* out, const char* name) {
  memset(out, 0, flash_routine_size_min);
  out[0] = 0xEB;
  out[1] = flash_routine_code_offset - 2;
  memcpy(out + flash_routine_header_offset, flash_routine_magic, sizeof flash_routine_magic);
  size_t n = strlen(name);
  if (n > flash_routine_name_max) n = flash_routine_name_max;
  memcpy(out + flash_routine_header_offset + sizeof flash_routine_magic, name, n);
  memcpy(out + flash_routine_code_offset, flash_routine_code, sizeof flash_routine_code);
}

// The offset of the header in a routine of `size` bytes (0 or 2), or -1.
static inline int flash_routine_header_at(const uint8_t* p, uint32_t size) {
  if (size >= flash_routine_header_offset + flash_routine_header_size && p[0] == 0xEB &&
      memcmp(p + flash_routine_header_offset, flash_routine_magic, sizeof flash_routine_magic) == 0)
    return flash_routine_header_offset;
  if (size >= flash_routine_header_size &&
      memcmp(p, flash_routine_magic, sizeof flash_routine_magic) == 0)
    return 0;
  return -1;
}

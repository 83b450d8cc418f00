// SVCTEST.COM [override.tbl]: a DOS test program for the flash service.
// Calls every service function through the DOS platform layer (the calls
// korvane makes) and prints what came back, one fact a line:
//   info, area n, size, read, prepare, routine, erase, program, readback.
// The image it programs is area 4 (type 4) filled with (i * 7 + 3) & 255;
// with an argument, the routine is loaded from that file instead of the one
// the service prepared (an override routine).
// SVCTEST.COM /C: a Ctrl-C waits in the keyboard buffer, BREAK is ON and the
// program's own INT 23h handler counts, while the service reads a piece of
// area 1: DOS finds the Ctrl-C during the service's file I/O, and the
// service's handler, not ours, must take it.
// SVCTEST.COM /BREAK [ON|OFF]: sets DOS's BREAK state, or prints it.
#include <stdio.h>
#include <string.h>

#include "common/area_image.h"
#include "platform/dos/dosrt.h"
#include "platform/platform.h"

namespace {

u16 g_ctrl_c_count;
u8 g_count_handler[6];  // inc word [cs:g_ctrl_c_count]; iret

bool key_waiting(u16* key) {
  dos_regs r = dos_regs_for(0x0100);
  dos_int86(0x16, &r);
  *key = lo16(r.eax);
  return !(r.flags & dos_flag_zero);
}

int ctrl_c_case() {
  dos_regs r = dos_regs_for(0x3300);
  int21(r);
  u8 break_was = (u8)r.edx;
  u16 off = near_off(&g_ctrl_c_count);
  const u8 code[6] = {0x2E, 0xFF, 0x06, (u8)off, (u8)(off >> 8), 0xCF};
  memcpy(g_count_handler, code, sizeof code);
  u32 old23 = dos_get_vector(0x23);
  dos_set_vector(0x23, ((u32)dos_get_cs() << 16) | near_off(g_count_handler));

  far_block buf = far_alloc(0x200);
  area_image h;
  memset(&h, 0, sizeof h);
  h.log_area_type = 1;
  h.start_addr = 0x10000;
  h.file_data_len = 0x100;
  r = dos_regs_for(0x3301);
  r.edx = 1;
  int21(r);
  r = dos_regs_for(0x0500);  // Ctrl-C into the keyboard buffer
  r.ecx = 0x2E03;
  dos_int86(0x16, &r);
  u16 key = 0;
  bool queued = key_waiting(&key) && (key & 0xFF) == 3;
  uint8_t rs = flash_read(&h, buf, 0);  // no DOS call of ours between
  bool still = key_waiting(&key);
  r = dos_regs_for(0x3301);
  r.edx = break_was;
  int21(r);
  dos_set_vector(0x23, old23);
  while (key_waiting(&key)) {
    r = dos_regs_for(0x0000);
    dos_int86(0x16, &r);
  }
  uint8_t piece[4];
  far_copy_out(buf, 0, piece, sizeof piece);
  printf("ctrl-c queued %s\n", queued ? "yes" : "no");
  printf("read status=%u first=%02x %02x %02x %02x\n", rs, piece[0], piece[1], piece[2], piece[3]);
  printf("ctrl-c %s\n", still ? "still waiting" : "taken");
  printf("our ctrl-c handler ran %u times\n", g_ctrl_c_count);
  return 0;
}

}  // namespace

int program_main(int argc, char** argv) {
  // A .COM owns all memory at start; keep 64 KB so that far blocks can be had.
  dos_regs r = dos_regs_for(0x4A00);
  r.es = _psp_seg;
  r.ebx = 0x1000;
  int21(r);
  if (argc > 1 && strcmp(argv[1], "/C") == 0) return ctrl_c_case();
  if (argc > 1 && strcmp(argv[1], "/BREAK") == 0) {
    r = dos_regs_for(argc > 2 ? 0x3301 : 0x3300);  // straight to DOS: nothing puts it back
    r.edx = argc > 2 && strcmp(argv[2], "ON") == 0 ? 1 : 0;
    int21(r);
    if (argc < 3) printf("break %s\n", (r.edx & 0xFF) ? "on" : "off");
    return 0;
  }

  flash_service_status st;
  uint8_t s = flash_service_info(&st);
  printf("info status=%u version=%u recovery=%u kind=%u id=%.4s\n", s, st.version, st.recovery,
         st.id_kind, st.system_id);
  uint8_t count = 0;
  for (uint8_t n = 1; n <= 20; ++n) {
    BIOS_info info;
    if (flash_area_info(n, &info) != 0) break;
    ++count;
    printf("area %u type=%u size=%lu file=%u reboot=%u all=%u name=%.24s\n", n,
           info.logical_area_type, (unsigned long)info.logical_area_size, info.file_indicator,
           info.reboot_required, info.update_load_all, info.log_area_str);
  }
  printf("areas %u\n", count);
  uint16_t size = flash_routine_size();
  printf("size %u\n", size);

  // A piece of area 1 (type 1) at 64 KB, then one that runs past its end.
  far_block buf = far_alloc(0x20010);
  area_image h;
  memset(&h, 0, sizeof h);
  h.log_area_type = 1;
  h.start_addr = 0x10000;
  h.file_data_len = 0x100;
  uint8_t piece[16];
  uint8_t rs = flash_read(&h, buf, 16);
  far_copy_out(buf, 16, piece, sizeof piece);
  printf("read status=%u first=%02x %02x %02x %02x res=%.16s\n", rs, piece[0], piece[1], piece[2],
         piece[3], h.bios_res_str);
  uint8_t before[16], after[16];  // exactly the piece: the bytes around it stay zero
  far_copy_out(buf, 0, before, sizeof before);
  far_copy_out(buf, 16 + 0x100, after, sizeof after);
  bool untouched = true;
  for (int i = 0; i < 16; ++i) untouched &= before[i] == 0 && after[i] == 0;
  printf("read around the piece %s\n", untouched ? "untouched" : "CHANGED");
  h.start_addr = 0x1FF00;
  h.file_data_len = 0x200;
  printf("read past the end status=%u\n", flash_read(&h, buf, 0));
  h.start_addr = 0;  // the whole area: more than one 64 KB segment
  h.file_data_len = 0x20000;
  rs = flash_read(&h, buf, 3);
  uint8_t tail[4];
  far_copy_out(buf, 3 + 0x1FFFC, tail, 4);
  printf("read whole status=%u last=%02x %02x %02x %02x\n", rs, tail[0], tail[1], tail[2], tail[3]);

  // The image for area 4 and the routine.
  const uint32_t len = 32768;
  far_block image = far_alloc(sizeof(area_image) + len);
  far_block routine = far_alloc(size > 2048 ? size : 2048);
  far_block scratch = far_alloc(1024);
  memset(&h, 0, sizeof h);
  strcpy(h.flash_keyword, "FLASH");
  h.log_area_type = 4;
  h.file_data_len = len;
  h.last_file_ind = 0xFF;
  far_copy_in(image, 0, &h, sizeof h);
  uint8_t row[256];
  for (uint32_t at = 0; at < len; at += sizeof row) {
    for (unsigned i = 0; i < sizeof row; ++i) row[i] = (uint8_t)((at + i) * 7 + 3);
    far_copy_in(image, sizeof h + at, row, sizeof row);
  }
  flash_prepare_result pr;
  uint8_t ps = flash_prepare(routine, image, scratch, &pr);
  uint8_t head[24];
  far_copy_out(routine, 0, head, sizeof head);
  printf("prepare status=%u reserve=%u before_reset=%04x\n", ps, pr.reserve_kb, pr.before_reset);
  printf("routine %02x %02x %.8s %.8s\n", head[0], head[1], (const char*)head + 2,
         (const char*)head + 12);

  if (argc > 1) {  // the override routine from a file
    int16_t f = dos_open(argv[1], dos_read_only);
    int32_t got = f >= 0 ? far_file_read(f, routine, 0, far_size(routine)) : -1;
    if (f >= 0) dos_close(f);
    printf("override %s bytes=%ld\n", argv[1], (long)got);
  }
  if (ps != 0 && argc < 2) {
    printf("routine not called\n");  // a refused image leaves no routine to call
    return 0;
  }
  far_block reserve = pr.reserve_kb ? far_alloc((uint32_t)pr.reserve_kb * 1024) : (far_block)no_block;
  printf("erase %u\n", flash_routine_call(routine, routine_fn_erase, 0, reserve, image, scratch));
  printf("program %u\n", flash_routine_call(routine, routine_fn_program, 0, reserve, image, scratch));
  printf("before_reset %u\n", flash_routine_call(routine, routine_fn_before_reset, 0, reserve, image, scratch));

  // Read the area back and compare it with the image.
  far_block back = far_alloc(len);
  h.start_addr = 0;
  rs = flash_read(&h, back, 0);
  printf("readback status=%u differs at %ld\n", rs, (long)far_compare(back, 0, image, sizeof h, len));
  // Programming again over the same bytes changes nothing and verifies.
  printf("program again %u\n", flash_routine_call(routine, routine_fn_program, 1, reserve, image, scratch));
  return 0;
}

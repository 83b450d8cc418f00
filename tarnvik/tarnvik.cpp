// tarnvik: prints the header of one data image file field by field and says
// whether its factory checksum byte matches.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "common/area_image.h"
#include "common/pgname.h"
#include "platform/platform.h"

static const char banner_format[] = "%s (Show FLASH Data Image Header -- Release 1.1)\n";

static void print_init_help() {
  printf(banner_format, Pgmnm);
  printf("Usage: tarnvik%s <image name>\n", program_file_extension());
}

// Prints a fixed-width string field after its label, cut at its first zero
// byte or its width, so a field without a zero byte never runs on into its
// neighbours. The field's bytes are the header's, not ours: they go out as
// the PC's characters, so control bytes in them show and never act.
static void print_field(const char* label, const char* field, unsigned width) {
  unsigned length = 0;
  while (length < width && field[length]) ++length;
  printf("%s", label);
  print_pc_text(field, static_cast<uint16_t>(length));
  printf("\n");
}

static const char* true_false(uint8_t value) { return value ? "TRUE" : "FALSE"; }

static void print_header(area_image* h) {
  const BIOS_info& info = h->bios_info_data;
  print_field("Image Title: ", h->image_title, sizeof h->image_title);
  printf("BIOS INFO\n\tLogical Area Type: %d\n", (int)info.logical_area_type);
  printf("\tLogical Area Size: 0x%lx\n", (unsigned long)info.logical_area_size);
  printf("\tLoad From File --- : %s\n", true_false(info.file_indicator));
  printf("\tReboot Required -- : %s\n", true_false(info.reboot_required));
  printf("\tUpdate All Of Image: %s\n", true_false(info.update_load_all));
  print_field("\tLogical Area String: ", info.log_area_str, sizeof info.log_area_str);
  print_field("Time Stamp --------- : ", h->time_stamp, sizeof h->time_stamp);
  printf("This File Start Addr : 0x%lx\n", (unsigned long)h->start_addr);
  printf("This File Data Length: 0x%lx\n", (unsigned long)h->file_data_len);
  printf("Logical Area Type -- : %d\n", (int)h->log_area_type);
  printf("Last File in Chain   : %s\n", true_false(h->last_file_ind));
  print_field("FLASH keyword ------ : ", h->flash_keyword, sizeof h->flash_keyword);
  print_field("Next File Name ----- : ", h->next_file, sizeof h->next_file);
  print_field("BIOS Reserved String : ", h->bios_res_str, sizeof h->bios_res_str);
}

int program_main(int argc, char** argv) {
  set_pgname(argc > 0 ? argv[0] : "");
  if (argc < 2 || argv[1][0] == '?' || argv[1][0] == 'h' || argv[1][0] == 'H') {
    print_init_help();
    return 1;
  }
  printf(banner_format, Pgmnm);

  int16_t file = dos_open(argv[1], dos_read_only);
  if (file < 0) {
    printf("File not found\n");
    return 1;
  }
  area_image* header = static_cast<area_image*>(calloc(1, sizeof(area_image)));
  if (!header) {
    dos_close(file);
    printf("Insufficient Memory\n");
    return 1;
  }
  int32_t got = dos_read(file, header, sizeof(area_image));
  dos_close(file);

  // A file too short for a whole header is not an image, whatever its bytes.
  if (got != (int32_t)sizeof(area_image) || !image_has_keyword(header)) {
    printf("Invalid FLASH Data Image\n");
    free(header);
    return 1;
  }
  print_header(header);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(header);
  if (bytes[factory_checksum_offset] == CalcFactoryCheckSum(header))
    printf("\n\n** APPROVED FOR MANUFACTURING **\n");
  free(header);
  return 0;
}

// The image checks with their messages, for the operations that call them.
#include "korvane/app/image_report.h"

#include <string.h>

#include "common/owners.h"
#include "korvane/flash/messages.h"
#include "korvane/screens/message_box.h"
#include "platform/dosfile.h"

void image_report(image_result result, int16_t unattended, int16_t notice_flag) {
  if (notice_flag) wait_notice_hide_if_up();
  message_box(msg_error, image_result_text(result), unattended);
}

flag16 check_image_fields(const area_image* header, const BIOS_info* entry,
                          int16_t unattended, int16_t notice_flag, int16_t first_file) {
  image_result r = image_check_fields(header, entry, first_file);
  if (r == image_ok) return -1;
  image_report(r, unattended, notice_flag);
  return 0;
}

flag16 check_image_header(const area_image* header, const char* path, const BIOS_info* entry,
                          int16_t unattended, int16_t notice_flag, int16_t first_file) {
  image_result r = image_check_fields(header, entry, first_file);
  // The chain is walked only once the header fields pass, so a failure gives exactly one message.
  if (r == image_ok) r = image_walk_chain(header, path, entry);
  if (r != image_ok) {
    image_report(r, unattended, notice_flag);
    return 0;
  }
  // On success the notice is still taken down here, since the walk is over.
  if (notice_flag) wait_notice_hide_if_up();
  return -1;
}

far_block load_image(const char* path, int16_t unattended, far_block reuse,
                     const BIOS_info* entry, int16_t notice_flag) {
  // A fresh buffer comes from the plan, which reads and checks the whole chain as an update would.
  if (reuse == no_block) {
    image_plan plan;
    image_result r = image_plan_build(path, entry, plan);
    if (r != image_ok) {
      image_report(r, unattended, notice_flag);
      return no_block;
    }
    // The notice comes down where the walk over a chain ends.
    if (notice_flag && !plan.first.last_file_ind && !entry->update_load_all)
      wait_notice_hide_if_up();
    // release() takes the buffer from the plan's owner, so it is not freed when plan goes out of
    // scope.
    return plan.buffer.release();
  }

  // The owner frees the reused buffer on each failure return below; only the release at the end
  // keeps it.
  far_block_owner buffer(reuse);
  dos_file_owner file(dos_open(path, dos_read_only));
  // r narrows as each step succeeds: a file that opens but gives a short header read becomes
  // image_not_flash_file.
  image_result r = image_file_not_found;
  if (file.open()) {
    area_image header;
    memset(&header, 0, sizeof header);
    r = image_not_flash_file;
    if (dos_read(file.get(), &header, sizeof header) == (int32_t)sizeof header) {
      // The header goes to offset 0 of the buffer, where callers find it, and the data follows at
      // area_image_size.
      far_copy_in(buffer.get(), 0, &header, sizeof header);
      r = image_check_fields(&header, entry, 0);
      // For example, a start_addr of 30000h plus 10000h bytes in a 40000h area reaches its end, so
      // -1 is passed below instead of 0.
      uint32_t end = header.start_addr + header.file_data_len;
      if (r == image_ok)
        r = image_read_data(file.get(), buffer.get(), area_image_size, header.file_data_len,
                            end == entry->logical_area_size ? -1 : 0);
    }
  }
  if (r != image_ok) {
    image_report(r, unattended, notice_flag);
    return no_block;
  }
  return buffer.release();
}

// The image checks with their messages, as the operations of the program have
// them (load_image, check_image_header): each failure is shown, once,
// with message_box (the alarm when unattended), and the caller only cleans
// up. The checks themselves are the silent ones of image_chain.
#pragma once

#include "common/area_image.h"
#include "korvane/image/image_chain.h"
#include "platform/farmem.h"

// Checks the keyword, the type against `entry` and (first_file set) a
// start_addr of 0, then walks the rest of the chain. -1 usable, 0 after a
// failure message. With notice_flag set the please-wait notice is taken down
// before any message and at the end of the walk.
flag16 check_image_header(const area_image* header, const char* path, const BIOS_info* entry,
                          int16_t unattended, int16_t notice_flag, int16_t first_file);

// Loads the image at `path` into a new buffer when `reuse` is no_block: the
// whole chain is read and checked as an update programs it (image_plan_build),
// and the buffer holds the first file, or the whole chain for a load-all
// area. With `reuse` given, the file is a later one of a chain, loaded into
// that buffer with its own header checks and its length. Returns the buffer,
// header at offset 0, or no_block after a failure message; the buffer, a
// reused one too, is then freed.
far_block load_image(const char* path, int16_t unattended, far_block reuse,
                     const BIOS_info* entry, int16_t notice_flag);

// The header checks without the walk (keyword, type, start_addr of a first
// file), with the same messages: -1 usable, 0 after a failure message. The
// verify checks the later files of a chain with it, once the first file's
// walk has found them all.
flag16 check_image_fields(const area_image* header, const BIOS_info* entry,
                          int16_t unattended, int16_t notice_flag, int16_t first_file);

// Shows the message of an image refusal (the notice taken down first when
// notice_flag is set).
void image_report(image_result result, int16_t unattended, int16_t notice_flag);

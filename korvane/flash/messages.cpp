/*
 * Holds every message the front ends show and maps result codes to them. image_result_text covers
 * image refusals. op_result_text covers the op_result codes from op_not_for_system up and passes
 * any other value to image_result_text, so one call serves both ranges. Several codes share a
 * text: an uncreatable file reads as not found, a failed write as lack of disk space, op_bad_type
 * as an invalid type, and op_no_routine as not for this system.
 */
#include "korvane/flash/messages.h"

// These texts have external linkage through messages.h, so a front end can show one directly; the
// static texts further down are reached only through op_result_text.
const char text_no_memory[] =
    "Insufficient Memory to completed specified action. Free additional memory and try again";
const char text_file_not_found[] =
    "The specified file cannot be located on the specified device. Please try again. "
    "<Enter> to continue.";
const char text_not_flash_file[] =
    "The loaded file is not a valid FLASH Data File. Consult your Customer Service "
    "representative for the correct FLASH Data File.";
const char text_invalid_type[] =
    "The selected FLASH Data Image has an invalid type.  This data image cannot be used to "
    "update the selected FLASH memory area.";
const char text_invalid_first_file[] =
    "The selected FLASH Data File is an invalid first file of a chained file structure. "
    "Please check your files again and select the correct first file for the FLASH Data "
    "Area to Verify or Update.";
const char text_invalid_length[] =
    "The selected FLASH Data File is corrupted. An invalid length was detected. Check the "
    "data file for validity.";
const char text_flash_read_failed[] =
    "The Read of FLASH memory failed. The cause is unknown. Either this machine doesn't "
    "support FLASH memory or there is a hardware error.";
const char text_disk_space[] =
    "There is insuffecient free disk space to complete the selected operation. Select "
    "another drive or change removable disks.";
const char text_chain_missing[] =
    "The selected FLASH Data Image consists of multiple data files. One of the files in this "
    "set cannot be located. This FLASH Data File series has been corrupted.";
const char text_chain_not_flash[] =
    "The selected FLASH Data Image consists of multiple data files. One of these files is not "
    "a valid FLASH Data file format. This FLASH Data File series has been corrupted.";
const char text_bad_size_or_address[] =
    "The selected FLASH Data Image has in invalid size or address. Check the FLASH Data File "
    "for validity.";
const char text_not_for_system[] =
    "The selected FLASH Data File cannot be used for updating FLASH memory. Either this FLASH "
    "Data File is invalid for this system or the information contained in this File is "
    "corrupted.";
// Shown only after the erase: the files were all checked before it, so only a
// file changed or unreadable since then gets here.
const char text_image_changed[] =
    "A file of the FLASH Data Image changed or could not be read after the image was checked. "
    "The FLASH memory area has been erased and is only partly re-programmed: update it again "
    "before the system is reset.";

// Every path returns one of the arrays above, so the result is never null; a value with no case of
// its own takes the default.
const char* image_result_text(image_result result) {
  switch (result) {
    case image_no_memory: return text_no_memory;
    case image_file_not_found: return text_file_not_found;
    case image_not_flash_file: return text_not_flash_file;
    case image_invalid_type: return text_invalid_type;
    case image_invalid_first_file: return text_invalid_first_file;
    case image_invalid_length: return text_invalid_length;
    case image_chain_missing: return text_chain_missing;
    case image_chain_not_flash: return text_chain_not_flash;
    case image_bad_size_or_address: return text_bad_size_or_address;
    // A file that cannot be created gets the same text as one that cannot be opened, and a failed
    // write gets the disk-space text, as messages.h notes for a short write.
    case image_cannot_create: return text_file_not_found;
    case image_write_failed: return text_disk_space;
    // image_changed has no text of its own beyond the default, so it and any unknown image_result
    // show the same message.
    case image_changed:
    default: return text_image_changed;
  }
}

// Texts only op_result_text gives.
static const char text_wrong_version[] =
    "The selected FLASH Data File is not the correct version to use for updating FLASH "
    "memory. Check the data file for validity.";
static const char text_video_conflict[] =
    "There is a conflict between FLASH memory and Video BIOS.  There may be address conflicts "
    "between 0C0000 or 0E0000 or both.\n\nRemove add-in modules that conflict at these "
    "addresses and retry the FLASH Update.";
static const char text_no_reserve[] =
    "Insufficient Memory to reserve memory requested by system BIOS. Free additional memory "
    "and try operation again";
static const char text_erase_failed[] =
    "The erasure of the FLASH memory failed. A hardware error exists in this system.";
static const char text_verify_failed[] =
    "The re-programmed area of FLASH memory failed to VERIFY. A hardware error condition "
    "exists.";
static const char text_program_failed[] =
    "The re-programming of FLASH memory FAILED. Failure of re-programming indicates a "
    "hardware error.";
static const char text_too_many_files[] =
    "The selected FLASH memory area is too large to be saved into FLASH Data Files.";
// The embedded newline and tab make this text print on two lines, the second indented.
static const char text_data_differ[] =
    "The Verify of the specified file and the FLASH memory area \n\tFAILED.";

// Takes a plain byte so both enums fit. For example, prepare_update turns the service's verdict 2
// into op_not_for_system + 1, which is op_wrong_version and gives text_wrong_version. op_ok has no
// case and would reach image_result_text, so callers pass only failures.
const char* op_result_text(uint8_t result) {
  switch (result) {
    // A missing routine is reported with the same text as the service's refusal of the image.
    case op_not_for_system:
    case op_no_routine: return text_not_for_system;
    case op_wrong_version: return text_wrong_version;
    // These two share the texts of the matching image refusals, so the user sees the same words
    // whether the image check or the service found the fault.
    case op_bad_size_or_address: return text_bad_size_or_address;
    case op_bad_type: return text_invalid_type;
    case op_video_conflict: return text_video_conflict;
    case op_no_memory: return text_no_memory;
    case op_no_reserve: return text_no_reserve;
    case op_erase_failed: return text_erase_failed;
    case op_program_failed: return text_program_failed;
    case op_verify_failed: return text_verify_failed;
    case op_flash_read_failed: return text_flash_read_failed;
    case op_disk_space: return text_disk_space;
    case op_too_many_files: return text_too_many_files;
    case op_data_differ: return text_data_differ;
    // Anything below op_not_for_system, or past op_data_differ, is read as an image_result.
    default: return image_result_text((image_result)result);
  }
}

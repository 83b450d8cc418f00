#include "korvane/flash/messages.h"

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

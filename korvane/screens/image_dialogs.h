// The dialogs that show a data image header: the information of a save and
// the confirmation of an update.
#pragma once

#include "common/area_image.h"
#include "platform/dosfile.h"

// The time stamp of a saved image, MM/DD/YY-HH:MM (the year modulo 100, the
// seconds dropped), into `out`: 14 characters and a NUL.
void time_stamp_format(const dos_date* date, const dos_time* time, char* out);

// Stamps the header with the date and time, lets the user type its title
// (and change the area size), shows the number of files and the names.
// -1 to go on, 0 cancelled.
int16_t image_info_dialog(area_image* header, int16_t file_count, const char* file_name);

// Shows the loaded image's title, time stamp and reserved string and asks
// whether to program it. -1 to go on, 0 cancelled.
int16_t image_confirm_dialog(const area_image* header);

// The dialogs that show a data image header: the information of a save and
// the confirmation of an update.
#pragma once

#include "common/area_image.h"

// Stamps the header with the date and time, lets the user type its title
// (and change the area size), shows the number of files and the names.
// -1 to go on, 0 cancelled.
int16_t image_info_dialog(area_image* header, int16_t file_count, const char* file_name);

// Shows the loaded image's title, time stamp and reserved string and asks
// whether to program it. -1 to go on, 0 cancelled.
int16_t image_confirm_dialog(const area_image* header);

// Between the drawing and the help box: taking the shown box off the screen
// while what lies under it is redrawn, and putting it back afterwards.
#pragma once

// Puts back the cells under the shown box and drops the saved copy; the box
// stays logically open.
void help_box_take_off(void);
// Saves the cells under the box again and draws it.
void help_box_put_back(void);

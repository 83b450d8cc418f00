// TEMPORARY while the file dialogs are being built; replaced by them.
#include "korvane/screens/file_dialog.h"

int16_t file_open_dialog(char* name) { name[0] = 0; return 0; }
int16_t file_save_dialog(char* name) { name[0] = 0; return 0; }

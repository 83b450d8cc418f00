#pragma once

// Writes korvane's usage text for the program base name `name`.
void usage_print(const char* name);

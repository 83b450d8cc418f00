// The host's VGA graphics: while mode 12h is set the virtual PC has a
// 640 x 480 frame buffer of colour numbers 0..15, the attribute controller's
// 16 palette registers and the DAC's 256 colours (six bits each), as a VGA
// has them after the BIOS set the mode.
#pragma once

#include <stdint.h>

// Called by the video adapter on every mode set: mode 12h gets a cleared
// frame buffer and the BIOS's default palette; any other mode drops it.
void host_graphics_mode_set(uint8_t mode);
// True while mode 12h is set.
bool host_graphics_active();
// The frame buffer: 640 x 480 colour numbers, row after row (zeros when
// graphics is not active).
const uint8_t* host_graphics_pixels();
// The colour a colour number shows: the DAC register its palette register
// names, six bits a component.
void host_graphics_colour(uint8_t number, uint8_t* r, uint8_t* g, uint8_t* b);
// The 16 colours as the terminal shows them: 8 bits a component (the DAC's
// six bits widened), 48 bytes.
void host_graphics_rgb(uint8_t* rgb48);
// Counts every change of the frame buffer or the palette (a new picture to
// show).
uint32_t host_graphics_generation();
// The rectangle every pixel written since the last mode set lies in, right
// and bottom exclusive (tests: nothing drawn outside a picture). False, and
// an empty rectangle, while nothing was written.
bool host_graphics_drawn(uint16_t* left, uint16_t* top, uint16_t* right, uint16_t* bottom);

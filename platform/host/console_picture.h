// The terminal picture: the VGA frame buffer of the virtual PC as a terminal
// shows it, scaled to fit the terminal and centred.
//
// - kitty: the kitty graphics protocol (the pixels as RGB, the terminal
//   scales them into the cells given);
// - sixel: DEC sixel graphics with the 16 colours as its palette;
// - half blocks: "▀" cells with the upper pixel as foreground and the lower
//   one as background colour, in 24-bit colour, or in the 256-colour palette
//   for terminals without truecolor.
// Pure: the bytes are appended to a string; console.cpp writes them.
#pragma once

#include <stdint.h>

#include <string>

enum class picture_protocol { half_blocks_truecolor, half_blocks_256, sixel, kitty };

struct picture_frame {
  const uint8_t* pixels = nullptr;  // width x height colour numbers 0..15
  const uint8_t* rgb = nullptr;     // 16 colours, 8 bits a component
  int width = 640, height = 480;
};

struct picture_terminal {
  int rows = 25, cols = 80;
  int pixel_width = 0, pixel_height = 0;  // the window in pixels, 0 when unknown
};

// Appends what clears the terminal and shows `frame` on it.
void picture_render(const picture_frame& frame, picture_protocol protocol, const picture_terminal& term,
                    std::string& out);
// Appends what removes a picture shown with `protocol` (kitty images stay
// until deleted) and clears the screen.
void picture_clear(picture_protocol protocol, std::string& out);

// The protocol a terminal offers from its answers to the query
// picture_query_text (a kitty graphics query followed by a primary device
// attributes request): kitty when the graphics query was answered OK, sixel
// when the device attributes list 4, else half blocks (truecolor when
// `truecolor`). `complete` is set once the device attributes answer is
// there (every terminal sends one). `rest` gets the bytes that belong to
// neither answer (keys typed meanwhile).
extern const char picture_query_text[];
picture_protocol picture_protocol_from_answer(const std::string& answer, bool truecolor, bool* complete,
                                              std::string* rest);

// What the terminal can do, from its terminfo description (TERM), the
// locale and COLORTERM: cursor addressing, the alternate screen, keypad
// mode and the key sequences, mouse reports, colours and the character set.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

enum class term_colours { none, basic16, palette256, truecolor };

struct term_caps {
  std::string name;            // TERM
  bool usable = true;          // can address the cursor
  std::string enter_ca, exit_ca;        // alternate screen (smcup / rmcup)
  std::string keypad_on, keypad_off;    // application keypad (smkx / rmkx)
  bool mouse = true;           // sends xterm mouse reports (kmous)
  bool xterm_keys = true;      // takes the xterm and kitty keyboard modes
  term_colours colours = term_colours::palette256;
  bool utf8 = true;            // the locale's character set is UTF-8
  // Line drawing without UTF-8: the terminal's alternate character set
  // (acsc, smacs, rmacs); empty when it has none (plain ASCII then).
  std::string acs_pairs, acs_on, acs_off;
  // Repeats the character just written (ECMA-48 REP, CSI n b; terminfo's
  // rep in its standard form): a run of one glyph costs a few bytes.
  bool repeat = false;
  // Key sequences terminfo names (those that start with ESC), with the BIOS
  // key code each gives.
  std::vector<std::pair<std::string, uint16_t>> keys;
};

// An xterm-like terminal in a UTF-8 locale: what a terminal gets when its
// description cannot be read (tests, and the fallback for terminfo-less
// systems that still set TERM to a known xterm name).
term_caps term_caps_default();

// Reads the description of `term` (the TERM value; null or empty: unknown)
// with the locale's UTF-8-ness and the COLORTERM value. A terminal with no
// description, or one without cursor addressing, is not usable.
term_caps term_caps_load(const char* term, bool utf8_locale, const char* colorterm);

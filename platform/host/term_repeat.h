// Whether the terminal really repeats a character (ECMA-48 REP, CSI n b).
// Its description is not enough: many terminals call themselves xterm
// (TERM=xterm-256color) without taking REP, and tmux repeats only ASCII.
// So a terminal whose description has it is asked once, at the start: a
// line character at the top-left, two repeats of it and a request for the
// cursor position, then the primary device attributes, which every terminal
// answers. The repeat works when the cursor stands three cells on.
#pragma once

#include <string>

extern const char repeat_probe_text[];
// What clears the probe's character away again.
extern const char repeat_probe_clear[];

// From the terminal's answers so far: whether the probe's character was
// repeated. `complete` is set once the device attributes answer is there;
// `rest` gets the bytes that belong to neither answer (keys typed meanwhile).
bool repeat_from_answer(const std::string& answer, bool* complete, std::string* rest);

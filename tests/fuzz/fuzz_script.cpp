// Fuzz target: KORVANE_INPUT scripts. A script is loaded and, when it is
// accepted, delivered to a program that reads every key until the script is
// used up. A refused script adds nothing; an accepted one ends after no more
// waits for input than it has bytes (a command or a character typed, a
// wait each) and ticks.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "platform/host/console.h"
#include "platform/host/term_input_host.h"
#include "platform/input.h"

namespace {

bool g_empty = false;

void script_empty() {
  g_empty = true;
  host_key_push(0x011B);  // the reader is waiting; let it return
}

void no_snap(const std::string&) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    ready = true;
    setenv("KORVANE_FAST_TIME", "1", 1);
    console_open_headless();
    host_snap_hook = no_snap;
  }
  if (size > 4096) return 0;
  host_input_reset();
  host_script_on_exhausted(script_empty);
  std::string text(reinterpret_cast<const char*>(data), size), error;
  // "ticks N" waits N times: long waits only cost time here.
  size_t ticks = 0;
  for (size_t at = 0; (at = text.find("ticks", at)) != std::string::npos; at += 5)
    ticks += strtoul(text.c_str() + at + 5, nullptr, 10) % 1000001;
  if (ticks > 5000) return 0;
  if (!host_script_load(text, &error)) {
    if (error.empty()) abort();  // refused without a reason
    g_empty = false;
    input_idle();
    if (!g_empty) abort();  // a refused script left something behind
    return 0;
  }
  g_empty = false;
  for (size_t waits = 0; !g_empty; ++waits) {
    if (waits > text.size() + ticks + 1) abort();  // the script never ends
    while (bios_key_waiting()) bios_key_read();
    input_idle();
  }
  while (bios_key_waiting()) bios_key_read();
  return 0;
}

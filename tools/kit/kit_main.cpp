// korvane-kit's command line: one verb, its words and options.
#include <stdio.h>
#include <string.h>

#include "platform/host/vpc.h"
#include "tools/kit/kit.h"

namespace {

// Printed to stdout with status kit_ok when help is asked for, and to stderr with status kit_usage
// when no verb is given at all.
const char usage[] =
    "korvane-kit: the technician's kit for korvane\n"
    "\n"
    "  korvane-kit disk OUT.IMG --freedos FREEDOS.IMG [--size 1440|2880]\n"
    "              [--recovery FIRST.BIO [--system-id ID]] [--start] [--dos DIR]\n"
    "              [--force] [--device] [CHAIN.BIO ...]\n"
    "      a bootable rescue diskette image: DOS from the FreeDOS boot diskette named,\n"
    "      KORVANE.EXE, TARNVIK.EXE, korva30.pcx, each image chain named (checked\n"
    "      first), the recovery chain as BIOS<ID>.REC (BIOS.REC without --system-id),\n"
    "      and an AUTOEXEC.BAT that starts korvane (--start) or lists the diskette\n"
    "  korvane-kit pack RAW.BIN FIRST.BIO (--machine DIR --area N | --type T [--size S]\n"
    "              [--load-all] [--reboot] [--name NAME] [--reserved TEXT])\n"
    "              [--title T] [--time MM/DD/YY-HH:MM] [--force]\n"
    "      a raw file of an area's bytes -> the image chain a save of the area writes\n"
    "  korvane-kit unpack FIRST.BIO RAW.BIN [--machine DIR --area N] [--force]\n"
    "      an image chain -> the area's raw bytes, the chain checked whole first\n"
    "  korvane-kit check FIRST.BIO [--machine DIR --area N] [--json]\n"
    "      the chain walked as an update walks it: each file's piece and the verdict\n"
    "\n"
    "Without --machine, unpack and check take the area the first file describes.\n"
    "Nothing is written over an existing file without --force. Exit status: 0 done\n"
    "(check: an update takes the chain), 1 refused, 2 a wrong command line.\n";

}  // namespace

int main(int argc, char** argv) {
  host_set_program_name("korvane-kit");
  // Help is recognised only as the first argument, so a verb followed by --help goes to that
  // verb's own parsing.
  if (argc < 2 || !strcmp(argv[1], "--help") || !strcmp(argv[1], "-h") || !strcmp(argv[1], "help")) {
    // Without a verb, the text is an error report: it goes to stderr, and the exit status below is
    // the one for a wrong command line.
    fputs(usage, argc < 2 ? stderr : stdout);
    return argc < 2 ? kit_usage : kit_ok;
  }
  // pack, unpack and check each receive the whole argv and parse it from index 2 onward, which
  // skips the program name and the verb.
  std::string verb = argv[1];
  if (verb == "pack") return kit_pack(argc, argv);
  if (verb == "unpack") return kit_unpack(argc, argv);
  if (verb == "check") return kit_check_verb(argc, argv);
  if (verb == "disk") return kit_disk(argc, argv);
  // An unknown verb gets the same exit status as any other malformed command line, and the message
  // names the four verbs.
  kit_error("no verb \"" + verb + "\": disk, pack, unpack or check (korvane-kit --help)");
  return kit_usage;
}

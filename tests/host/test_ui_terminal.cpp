// The terminal console end to end: korvane on a pseudo-terminal enters the
// alternate screen, centres the PC screen in a larger terminal, repaints on
// resize, asks for a larger terminal, and restores the terminal on exit and
// on a fatal signal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/host/term_caps.h"
#include "platform/host/term_repeat.h"
#include "test_support.h"

namespace {

struct pty_child {
  int master = -1;
  pid_t pid = -1;
  std::string out;
  kvtest::temp_dir machine;  // an empty profile: the default machine, no areas

  // The terminal korvane is told it runs on; the tests never depend on the
  // environment they were started from.
  std::vector<std::pair<std::string, std::string>> env = {
      {"TERM", "xterm-256color"}, {"LC_ALL", "C.UTF-8"}, {"COLORTERM", ""}, {"NO_COLOR", ""}};
  std::vector<std::string> args;
  bool keep_profile = false;  // the test wrote its own machine.ini

  bool start(int rows, int cols) {
    if (!keep_profile) kvtest::write_file(machine / "machine.ini", "");
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return false;
    if (pid == 0) {
      setenv("KORVANE_MACHINE", machine.path().c_str(), 1);
      for (const auto& [name, value] : env) {
        if (value.empty()) unsetenv(name.c_str());
        else setenv(name.c_str(), value.c_str(), 1);
      }
      if (chdir(machine.path().c_str()) != 0) _exit(127);  // no splash picture here
      std::vector<char*> argv{const_cast<char*>(KORVANE_BIN)};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(KORVANE_BIN, argv.data());
      _exit(127);
    }
    return true;
  }
  // Reads until `text` has appeared (after `from`), or the time is up.
  bool read_until(const std::string& text, size_t from = 0, int ms = 5000) {
    for (int waited = 0; waited < ms; waited += 20) {
      if (out.find(text, from) != std::string::npos) return true;
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        char buf[4096];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return out.find(text, from) != std::string::npos;
        out.append(buf, static_cast<size_t>(n));
      }
    }
    return out.find(text, from) != std::string::npos;
  }
  int wait_exit() {
    read_until("\x1b[?1049l");
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }
  void resize(int rows, int cols) {
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ioctl(master, TIOCSWINSZ, &ws);
    kill(pid, SIGWINCH);
  }
  ~pty_child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
  }
};

TEST(UiTerminal, EntersPaintsAndRestoresOnExit) {
  pty_child c;
  ASSERT_TRUE(c.start(30, 100));
  struct termios before;
  ASSERT_EQ(0, tcgetattr(c.master, &before));
  ASSERT_TRUE(c.read_until("to continue"));
  // The alternate screen as xterm's description has it, then the keypad in
  // application mode.
  EXPECT_EQ(0u, c.out.find("\x1b[?1049h\x1b[22;0;0t\x1b[?7l"));
  EXPECT_NE(std::string::npos, c.out.find("\x1b[2J\x1b[?1h\x1b="));
  // Centred in the larger terminal, the margins black (the palette's own
  // black, not the theme's): the screen's first row is the terminal's
  // third, its first column the 11th. This terminal answers no probe, so
  // no repeats.
  EXPECT_NE(std::string::npos, c.out.find("\x1b[38;5;248;48;5;16m\x1b[1;1H" + std::string(100, ' ')));
  EXPECT_NE(std::string::npos, c.out.find("\x1b[3;11H"));
  ASSERT_EQ(1, write(c.master, "\r", 1));
  ASSERT_TRUE(c.read_until("MAIN MENU"));
  EXPECT_NE(std::string::npos, c.out.find("╔"));
  // Raw mode while it runs.
  struct termios raw;
  ASSERT_EQ(0, tcgetattr(c.master, &raw));
  EXPECT_EQ(0u, raw.c_lflag & (ICANON | ECHO));

  // A resize repaints everything; a small terminal gets the request.
  size_t mark = c.out.size();
  c.resize(20, 60);
  ASSERT_TRUE(c.read_until("please enlarge the terminal (now 60 x 20).", mark));
  mark = c.out.size();
  c.resize(30, 100);
  ASSERT_TRUE(c.read_until("MAIN MENU", mark));
  EXPECT_NE(std::string::npos, c.out.find("\x1b[0m\x1b[2J", mark));

  // Exit Program is the last choice of the main menu.
  ASSERT_EQ(4, write(c.master, "\x1b[A\r", 4));
  int status = c.wait_exit();
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  size_t leave = c.out.rfind("\x1b[?1049l");
  ASSERT_NE(std::string::npos, leave);
  // The alternate screen is left cleared with the cursor home, so that a
  // terminal resized during the run gives the shell its screen back as it
  // was (no cells and no pending line wrap carried over).
  EXPECT_NE(std::string::npos,
            c.out.find("\x1b[?1l\x1b>\x1b[0m\x1b[2J\x1b[H\x1b[0 q\x1b[?7h\x1b[?25h\x1b[?1049l\x1b[23;0;0t"));
  EXPECT_NE(std::string::npos, c.out.find("\x1b[?25h", c.out.rfind("\x1b[0 q")));
}

TEST(UiTerminal, MouseClicksLandOnTheCentredScreen) {
  pty_child c;
  ASSERT_TRUE(c.start(30, 100));  // the screen's corner at the terminal's row 3, column 11
  ASSERT_TRUE(c.read_until("to continue"));
  ASSERT_EQ(1, write(c.master, "\r", 1));
  ASSERT_TRUE(c.read_until("MAIN MENU"));
  // "Exit Program" stands on the screen's row 10 from column 5; a double
  // click on its row 10, column 8 is the terminal's row 13, column 19
  // (1-based, as SGR reports count).
  const std::string click = "\x1b[<0;19;13M\x1b[<0;19;13m";
  const std::string twice = click + click;
  ASSERT_EQ(static_cast<ssize_t>(twice.size()), write(c.master, twice.data(), twice.size()));
  int status = c.wait_exit();
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST(UiTerminal, FatalSignalRestoresTheTerminal) {
  pty_child c;
  ASSERT_TRUE(c.start(30, 100));
  ASSERT_TRUE(c.read_until("to continue"));
  size_t mark = c.out.size();
  kill(c.pid, SIGTERM);
  ASSERT_TRUE(c.read_until("\x1b[?1049l", mark));
  int status = 0;
  waitpid(c.pid, &status, 0);
  c.pid = -1;
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(SIGTERM, WTERMSIG(status));
}

TEST(UiTerminal, EightyByTwentyFourShowsTheScreen) {
  pty_child c;
  ASSERT_TRUE(c.start(24, 80));
  ASSERT_TRUE(c.read_until("to continue"));
  ASSERT_EQ(1, write(c.master, "\r", 1));
  ASSERT_TRUE(c.read_until("MAIN MENU"));
  EXPECT_EQ(std::string::npos, c.out.find("please enlarge"));
  ASSERT_EQ(4, write(c.master, "\x1b[A\r", 4));
  int status = c.wait_exit();
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST(UiTerminal, KeysBehindTheSizeRequestAreThrownAway) {
  pty_child c;
  ASSERT_TRUE(c.start(20, 60));
  ASSERT_TRUE(c.read_until("Ctrl-C quits."));
  // Typed blind, these would leave the title and open the Verify menu.
  ASSERT_EQ(7, write(c.master, "\r\x1b[B\r\r", 7));
  ASSERT_FALSE(c.read_until("MAIN MENU", 0, 500));
  size_t mark = c.out.size();
  c.resize(25, 80);
  ASSERT_TRUE(c.read_until("to continue", mark));
  ASSERT_FALSE(c.read_until("MAIN MENU", mark, 300));
  // Ctrl-C behind the request leaves, the terminal restored.
  c.resize(20, 60);
  ASSERT_TRUE(c.read_until("Ctrl-C quits.", mark));
  mark = c.out.size();
  ASSERT_EQ(1, write(c.master, "\x03", 1));
  ASSERT_TRUE(c.read_until("\x1b[?1049l", mark));
  int status = 0;
  waitpid(c.pid, &status, 0);
  c.pid = -1;
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(SIGINT, WTERMSIG(status));
}

// What the terminal's description, the locale and the options change. Each
// case runs to the main menu and out again through Exit Program.
struct terminal_case {
  const char* name;
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> args;
  std::vector<std::string> present, absent;
};

void PrintTo(const terminal_case& c, std::ostream* os) { *os << c.name; }

class UiTerminalKinds : public ::testing::TestWithParam<terminal_case> {};

TEST_P(UiTerminalKinds, DrawsAsTheTerminalDescribesItself) {
  const terminal_case& tc = GetParam();
  pty_child c;
  for (const auto& e : tc.env)
    for (auto& d : c.env)
      if (d.first == e.first) d.second = e.second;
  c.args = tc.args;
  ASSERT_TRUE(c.start(25, 80));
  ASSERT_TRUE(c.read_until("to continue"));
  ASSERT_EQ(1, write(c.master, "\r", 1));
  // Blanks between words are skipped where the terminal already shows them.
  ASSERT_TRUE(c.read_until("MENU"));
  ASSERT_TRUE(c.read_until("Program"));
  // Exit Program is the last entry; Up from the first reaches it. Up as
  // the terminal's own description sends it (keypad mode: ESC O A).
  ASSERT_EQ(4, write(c.master, "\x1bOA\r", 4));
  int status = c.wait_exit();
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  for (const std::string& p : tc.present) EXPECT_NE(std::string::npos, c.out.find(p)) << testing::PrintToString(p);
  for (const std::string& a : tc.absent) EXPECT_EQ(std::string::npos, c.out.find(a)) << testing::PrintToString(a);
}

// The VGA's bright cyan from the 256 colours: the windows of the colour look.
const std::string blue = "48;5;87m";
const std::string mouse_on = "\x1b[?1000h", kitty_on = "\x1b[>31u", double_corner = "\xe2\x95\x94";

INSTANTIATE_TEST_SUITE_P(
    table, UiTerminalKinds,
    ::testing::Values(
        // 256 colours: the VGA's colours from the cube, never the themed 16.
        terminal_case{"xterm_256", {}, {}, {"\x1b[38;5;248;48;5;16m", blue, mouse_on, kitty_on, double_corner},
                      {"\x1b[37;40m"}},
        // NO_COLOR: the monochrome look, as with /m.
        terminal_case{"no_color", {{"NO_COLOR", "1"}}, {}, {"MENU"}, {blue}},
        terminal_case{"truecolor", {{"COLORTERM", "truecolor"}}, {}, {"38;2;170;170;170;48;2;0;0;0m"}, {"38;5;"}},
        // Plain xterm describes 8 colours, but every xterm has the 256.
        terminal_case{"xterm_8", {{"TERM", "xterm"}}, {}, {"\x1b[38;5;248;48;5;16m"}, {"\x1b[37;40m"}},
        // The Linux console: its 8 colours (and their bright forms).
        terminal_case{"linux_console", {{"TERM", "linux"}}, {}, {"\x1b[37;40m", double_corner}, {"38;5;"}},
        // st: keypad mode, so that Delete and Insert send what its
        // description names.
        terminal_case{"st", {{"TERM", "st-256color"}}, {}, {"\x1b[?1h\x1b=", "38;5;"}, {}},
        // A VT100: no colours, no mouse, no xterm keyboard modes.
        terminal_case{"vt100", {{"TERM", "vt100"}}, {}, {"\x1b[0;7m"}, {mouse_on, kitty_on, "38;5;", "\x1b[37", ";40m"}},
        // No UTF-8: frames in the terminal's line-drawing set.
        terminal_case{"c_locale", {{"LC_ALL", "C"}}, {}, {"\x1b(0lqqqq"}, {double_corner, "\xe2"}},
        // /p: no pointer device, so no mouse reports: the terminal keeps its
        // own selection.
        terminal_case{"no_pointer", {}, {"/p"}, {"MENU"}, {mouse_on}}));

// Runs of a glyph go out as a repeat only to terminals whose description
// has the standard one (tmux and rxvt-unicode have none), and of those only
// to one that shows it takes it when asked at the start.
TEST(UiTerminal, RepeatOnlyWhereTheDescriptionHasIt) {
  const std::pair<const char*, bool> terms[] = {{"xterm-256color", true}, {"vte-256color", true},
                                                {"tmux-256color", false}, {"rxvt-unicode-256color", false},
                                                {"vt100", false}};
  for (const auto& t : terms) EXPECT_EQ(t.second, term_caps_load(t.first, true, "").repeat) << t.first;
}

TEST(UiTerminal, RepeatProbeAnswersAreReadAmongKeys) {
  struct answer_case {
    const char* what;
    std::string answer;
    bool repeats, complete;
    std::string rest;
  } cases[] = {
      {"repeated", "\x1b[1;4R\x1b[?62;22c", true, true, ""},
      {"not repeated", "\x1b[1;2R\x1b[?1;2c", false, true, ""},
      {"keys around the answers", "a\x1b[1;4Rb\x1b[?6c\r", true, true, "ab\r"},
      {"no attributes yet", "\x1b[1;4R", true, false, ""},
      {"answer cut short", "\x1b[1;4", false, false, ""},
      {"no position at all", "\x1b[?62c", false, true, ""},
      {"a key like a position without a row", "\x1b[;4R\x1b[?62c", false, true, "\x1b[;4R"},
  };
  for (const answer_case& c : cases) {
    SCOPED_TRACE(c.what);
    bool complete = !c.complete;
    std::string rest = "junk";
    EXPECT_EQ(c.repeats, repeat_from_answer(c.answer, &complete, &rest));
    EXPECT_EQ(c.complete, complete);
    EXPECT_EQ(c.rest, rest);
  }
}

TEST(UiTerminal, RepeatOnlyForATerminalThatTakesIt) {
  struct probe_case {
    const char* what;
    const char* answer;  // to the probe's cursor position and attributes requests
    bool repeats;
  } cases[] = {
      {"the cursor three cells on", "\x1b[1;4R\x1b[?62;22c", true},
      // A terminal that calls itself xterm without the repeat, or repeats
      // only ASCII (tmux): the cursor one cell on.
      {"the cursor one cell on", "\x1b[1;2R\x1b[?62;22c", false},
  };
  for (const probe_case& pc : cases) {
    SCOPED_TRACE(pc.what);
    pty_child c;
    ASSERT_TRUE(c.start(30, 100));
    ASSERT_TRUE(c.read_until("\x1b[6n\x1b[c"));
    ASSERT_EQ((ssize_t)strlen(pc.answer), write(c.master, pc.answer, strlen(pc.answer)));
    ASSERT_TRUE(c.read_until("to continue"));
    size_t probe = c.out.find("\x1b[c");
    bool blanks_repeated = c.out.find("\x1b[1;1H \x1b[99b", probe) != std::string::npos;
    EXPECT_EQ(pc.repeats, blanks_repeated);
    EXPECT_NE(std::string::npos, c.out.find("\x1b[H\x1b[2K", probe)) << "the probe's character cleared";
  }
}

TEST(UiTerminal, ATerminalThatCannotPlaceTheCursorIsRefused) {
  for (const char* term : {"dumb", "no-such-terminal"}) {
    pty_child c;
    c.env[0].second = term;
    ASSERT_TRUE(c.start(25, 80));
    int status = 0;
    c.read_until("needs one that can");
    waitpid(c.pid, &status, 0);
    c.pid = -1;
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(1, WEXITSTATUS(status));
    EXPECT_NE(std::string::npos, c.out.find("korvane: the terminal \"" + std::string(term) + "\"")) << c.out;
    EXPECT_EQ(std::string::npos, c.out.find("\x1b[")) << "nothing drawn";
  }
}

// A terminal just good enough to follow the frames: cursor placement
// (CSI row;col H, CSI n C), clearing (CSI 2 J), repeats (CSI n b) and UTF-8
// text; every other sequence is passed over. The frames write only the cells that changed, so a text
// is looked for on the screen they build, not in the bytes.
struct screen_model {
  std::vector<std::vector<std::string>> cells;
  int row = 0, col = 0;
  std::string last;  // the character last written, for REP
  screen_model(int rows, int cols) : cells(rows, std::vector<std::string>(cols, " ")) {}
  std::string row_text(int r) const {
    std::string s;
    for (const std::string& c : cells[r]) s += c;
    return s;
  }
  // The offset in `stream` after which `text` first stands on the screen,
  // or npos.
  static size_t first_shown(const std::string& stream, const std::string& text, int rows, int cols) {
    screen_model m(rows, cols);
    size_t i = 0;
    while (i < stream.size()) {
      unsigned char b = static_cast<unsigned char>(stream[i]);
      if (b == 0x1b && i + 1 < stream.size()) {
        char kind = stream[i + 1];
        if (kind == '[') {
          size_t j = i + 2;
          while (j < stream.size() && (stream[j] < 0x40 || stream[j] > 0x7e)) ++j;
          if (j >= stream.size()) break;
          std::string params = stream.substr(i + 2, j - i - 2);
          if (stream[j] == 'H') {
            int r = 1, c = 1;
            sscanf(params.c_str(), "%d;%d", &r, &c);
            m.row = r - 1;
            m.col = c - 1;
          } else if (stream[j] == 'C') {
            m.col += params.empty() ? 1 : atoi(params.c_str());
          } else if (stream[j] == 'J' && params == "2") {
            m = screen_model(rows, cols);
          } else if (stream[j] == 'b' && !m.last.empty()) {
            // REP: the last character again, as often as asked.
            for (int k = params.empty() ? 1 : atoi(params.c_str()); k > 0; --k) {
              if (m.row >= 0 && m.row < rows && m.col >= 0 && m.col < cols) m.cells[m.row][m.col] = m.last;
              ++m.col;
            }
            if (m.row >= 0 && m.row < rows && m.row_text(m.row).find(text) != std::string::npos) return j + 1;
          }
          i = j + 1;
        } else if (kind == ']' || kind == 'P' || kind == '_') {
          size_t st = stream.find_first_of("\x07\x1b", i + 2);
          while (st != std::string::npos && stream[st] == 0x1b && st + 1 < stream.size() && stream[st + 1] != '\\')
            st = stream.find_first_of("\x07\x1b", st + 1);
          i = st == std::string::npos ? stream.size() : st + (stream[st] == 0x1b ? 2 : 1);
        } else {
          i += kind == '(' || kind == ')' ? 3 : 2;
        }
        continue;
      }
      if (b < 0x20) {
        ++i;
        continue;
      }
      size_t n = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
      m.last = stream.substr(i, n);
      if (m.row >= 0 && m.row < rows && m.col >= 0 && m.col < cols) {
        m.cells[m.row][m.col] = m.last;
        if (m.row_text(m.row).find(text) != std::string::npos) return i + n;
      }
      ++m.col;
      i += n;
    }
    return std::string::npos;
  }
};

// The wait notice of a save reaches the terminal before the flash is read:
// a frame goes out when work starts, not only when the program next waits
// for a key. With the first read failing, the notice is down again before
// the error box waits, so only a frame sent at the start of the work shows
// it; a save that succeeds shows it too, though it ends at the main menu.
TEST(UiTerminal, TheWaitNoticeIsShownBeforeTheFlashIsRead) {
  struct notice_case {
    const char* what;
    const char* faults;
    const char* box;  // the box that ends the save, if any
  } cases[] = {
      {"the first read fails", "[faults]\nread_fails = 1\n", "The Read of FLASH memory failed."},
      {"a save of four files", "", nullptr},
  };
  for (const notice_case& n : cases) {
    SCOPED_TRACE(n.what);
    pty_child c;
    kvtest::write_file(c.machine / "machine.ini",
                       std::string("[area 1]\nsize = 262144\nname = System BIOS\n") + n.faults);
    c.keep_profile = true;
    ASSERT_TRUE(c.start(25, 80));
    ASSERT_TRUE(c.read_until("to continue"));
    ASSERT_EQ(1, write(c.master, "\r", 1));
    ASSERT_TRUE(c.read_until("MENU"));
    size_t mark = c.out.size();
    ASSERT_EQ(4, write(c.master, "\x1bOB\r", 4));  // Save
    ASSERT_TRUE(c.read_until("System BIOS", mark));
    mark = c.out.size();
    ASSERT_EQ(1, write(c.master, "\r", 1));  // the first area
    ASSERT_TRUE(c.read_until("Path", mark));
    std::string name;
    for (int i = 0; i < 10; ++i) name += "\x1b[3~";
    name += "C:\\SYS.BIO\r";
    ASSERT_EQ(static_cast<ssize_t>(name.size()), write(c.master, name.data(), name.size()));
    ASSERT_TRUE(c.read_until("Number of Files", mark));  // "Data Image Information"
    ASSERT_EQ(2, write(c.master, "T\r", 2));  // the title, and the save starts
    if (n.box) {
      ASSERT_TRUE(c.read_until("Continue", mark));
      ASSERT_EQ(1, write(c.master, "\r", 1));
    }
    ASSERT_EQ(7, write(c.master, "\x1bOB\x1bOB\r", 7));  // Exit Program, two down from Save
    int status = c.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    size_t notice = screen_model::first_shown(c.out, "** Please Wait **", 25, 80);
    EXPECT_NE(std::string::npos, notice) << "the notice never reached the terminal";
    if (n.box) EXPECT_LT(notice, screen_model::first_shown(c.out, n.box, 25, 80));
    if (!n.box) EXPECT_EQ(128u + 65536u, kvtest::read_file(c.machine / "SYS.BIO").size());
  }
}

TEST(UiTerminal, TheResetIsAnnouncedAfterTheTerminalIsRestored) {
  pty_child c;
  kvtest::write_file(c.machine / "machine.ini", "[area 1]\nsize = 1024\nreboot = 1\n");
  kvtest::write_file(c.machine / "SYS.BIO",
                     kvtest::header_bytes(kvtest::make_header("Demo", 1, 1024, 0, 1024, true, "")) +
                         std::string(1024, '\x5A'));
  c.keep_profile = true;
  ASSERT_TRUE(c.start(25, 80));
  ASSERT_TRUE(c.read_until("to continue"));
  ASSERT_EQ(1, write(c.master, "\r", 1));
  ASSERT_TRUE(c.read_until("MENU"));
  ASSERT_EQ(7, write(c.master, "\x1bOB\x1bOB\r", 7));  // Update
  ASSERT_TRUE(c.read_until("Update"));
  size_t mark = c.out.size();
  ASSERT_EQ(1, write(c.master, "\r", 1));  // System BIOS
  ASSERT_TRUE(c.read_until("Path", mark));
  std::string name;
  for (int i = 0; i < 12; ++i) name += "\x1b[3~";
  name += "SYS.BIO\r";
  ASSERT_EQ(static_cast<ssize_t>(name.size()), write(c.master, name.data(), name.size()));
  ASSERT_TRUE(c.read_until("Demo", mark));
  mark = c.out.size();
  ASSERT_EQ(1, write(c.master, "\r", 1));  // program it
  ASSERT_TRUE(c.read_until("Continue", mark));
  ASSERT_EQ(1, write(c.master, "\r", 1));
  int status = c.wait_exit();
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(4, WEXITSTATUS(status));
  c.read_until("reset\r\n", c.out.rfind("\x1b[?1049l"));
  size_t left = c.out.rfind("\x1b[?1049l");
  ASSERT_NE(std::string::npos, left);
  EXPECT_NE(std::string::npos, c.out.find("korvane: the machine was reset", left)) << c.out.substr(left);
}

}  // namespace

// The terminal console end to end: ui_demo on a pseudo-terminal enters the
// alternate screen, repaints on resize, asks for a larger terminal, and
// restores the terminal on exit and on a fatal signal.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace {

std::string demo_path() {
  std::string bin = KORVANE_BIN;  // <build>/korvane
  return bin.substr(0, bin.rfind('/')) + "/tools/ui_demo/ui_demo";
}

struct pty_child {
  int master = -1;
  pid_t pid = -1;
  std::string out;

  bool start(int rows, int cols) {
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return false;
    if (pid == 0) {
      std::string path = demo_path();
      execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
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
  if (access(demo_path().c_str(), X_OK) != 0) GTEST_SKIP() << "ui_demo not built";
  pty_child c;
  ASSERT_TRUE(c.start(30, 100));
  struct termios before;
  ASSERT_EQ(0, tcgetattr(c.master, &before));
  ASSERT_TRUE(c.read_until("MAIN MENU"));
  EXPECT_EQ(0u, c.out.find("\x1b[?1049h\x1b[?7l"));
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

  ASSERT_EQ(1, write(c.master, "q", 1));
  int status = c.wait_exit();
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status));
  size_t leave = c.out.rfind("\x1b[?1049l");
  ASSERT_NE(std::string::npos, leave);
  EXPECT_NE(std::string::npos, c.out.find("\x1b[?25h", c.out.rfind("\x1b[0 q")));
}

TEST(UiTerminal, FatalSignalRestoresTheTerminal) {
  if (access(demo_path().c_str(), X_OK) != 0) GTEST_SKIP() << "ui_demo not built";
  pty_child c;
  ASSERT_TRUE(c.start(30, 100));
  ASSERT_TRUE(c.read_until("MAIN MENU"));
  size_t mark = c.out.size();
  kill(c.pid, SIGTERM);
  ASSERT_TRUE(c.read_until("\x1b[?1049l", mark));
  int status = 0;
  waitpid(c.pid, &status, 0);
  c.pid = -1;
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(SIGTERM, WTERMSIG(status));
}

}  // namespace

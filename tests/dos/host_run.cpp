/*
 * Starts a host program with posix_spawn in a folder, with a chosen argv[0], standard input from
 * /dev/null and its output and errors caught in two files there that are read back and removed
 * after the child ends. It also turns one list of KEYFEED-style key names into the host's input
 * script, and brings screen dumps from either machine to the same UTF-8 rows.
 */
#include "host_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "dos_runner.h"
#include "platform/host/console_writer.h"

extern char** environ;

host_run_result host_run(const std::string& program, const std::string& argv0,
                         const std::vector<std::string>& args, const std::filesystem::path& cwd,
                         const std::vector<std::string>& env) {
  host_run_result r;
  std::vector<std::string> a = {argv0};
  a.insert(a.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> e;
  // An inherited variable is left out when an entry of `env` names the same variable, compared up
  // to and including '='. So "TERM=dumb" replaces the inherited TERM, and the entries of `env` are
  // appended after the rest.
  for (char** p = environ; *p; ++p) {
    std::string v = *p;
    bool replaced = false;
    for (const auto& x : env)
      if (v.substr(0, v.find('=') + 1) == x.substr(0, x.find('=') + 1)) replaced = true;
    if (!replaced) e.push_back(v);
  }
  e.insert(e.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (auto& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);

  // Output goes to files rather than pipes, so a plain waitpid is enough and nothing has to be
  // drained while the child runs.
  std::filesystem::path out = cwd / ".host_out", err = cwd / ".host_err";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  // When the spawn fails, status stays -1.
  if (posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data()) == 0) {
    int status;
    waitpid(pid, &status, 0);
    // A child ended by a signal also reports -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  r.out = read_text_file(out);
  r.err = read_text_file(err);
  std::error_code ec;
  std::filesystem::remove(out, ec);
  std::filesystem::remove(err, ec);
  return r;
}

// KEYFEED takes the names run together with no separator, e.g. {"{ENTER}", "ab"} gives
// "{ENTER}ab".
std::string keyfeed_script(const std::vector<std::string>& keys) {
  std::string s;
  for (const auto& k : keys) s += k;
  return s;
}

std::string host_input_script(const std::vector<std::string>& keys) {
  // Each name maps to a BIOS key word in hex, the scan code then the character, e.g. {ENTER} gives
  // scan 1Ch and CR 0Dh.
  static const std::pair<const char*, const char*> named[] = {
      {"{SNAP}", "snap"}, {"{ENTER}", "key 1C0D"}, {"{DOWN}", "key 5000"},
      {"{DEL}", "key 5300"}, {"{BKSP}", "key 0E08"}, {"{ESC}", "key 011B"}};
  std::string s;
  for (const auto& k : keys) {
    bool done = false;
    for (const auto& [name, line] : named)
      if (k == name) {
        s += std::string(line) + "\n";
        done = true;
      }
    if (done) continue;
    // "{CLICK 3 10}" loses "{CLICK " (7 characters) and the closing brace, giving "click 3 10".
    if (k.rfind("{CLICK ", 0) == 0) {
      s += "click " + k.substr(7, k.size() - 8) + "\n";
    } else if (k.size() == 6 && k[0] == '{' && k[5] == '}' &&
               k.find_first_not_of("0123456789ABCDEFabcdef", 1) == 5) {
      s += "key " + k.substr(1, 4) + "\n";
    } else if (!k.empty() && k[0] == '{') {
      ADD_FAILURE() << "no host form for " << k;
    } else {
      s += "text ";
      // The host script escapes a backslash by doubling it.
      for (char c : k) s += c == '\\' ? std::string("\\\\") : std::string(1, c);
      s += "\n";
    }
  }
  return s;
}

std::string screen_utf8(const std::string& bytes, bool cp437) {
  std::string out, line;
  auto flush = [&] {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
    line.clear();
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = (unsigned char)bytes[i];
    // Only the CR of a CR LF pair is dropped, so DOS and host files give the same rows, while a
    // lone CR is kept.
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (c == '\n') {
      flush();
      continue;
    }
    if (!cp437) {
      line += (char)c;
      continue;
    }
    char u[4];
    // In code page 437 a 00h cell is shown as a blank.
    int n = cp437_utf8(c ? c : ' ', u);
    line.append(u, (size_t)n);
  }
  // A last row with no LF is still kept, but a trailing LF adds no empty row.
  if (!line.empty()) flush();
  return out;
}

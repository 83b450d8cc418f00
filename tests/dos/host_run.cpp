#include "host_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "dos_runner.h"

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

  std::filesystem::path out = cwd / ".host_out", err = cwd / ".host_err";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid;
  if (posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data()) == 0) {
    int status;
    waitpid(pid, &status, 0);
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

// Starts a program the way a user's session would, but with data, settings and
// runtime folders of its own under `home`: the tests and benchmarks that run the real
// executable share this so each run starts from empty folders. The program's output
// goes to `log` (not a pipe), so nothing it leaves running holds the caller's pipes.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vellumo::testing {

// The caller's environment with data, settings and runtime folders under `home`. The
// caller's own folders are left out: of two entries of one name the program would read
// the first.
inline std::vector<std::string> private_environment(const std::filesystem::path& home) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry = *e;
    if (!entry.starts_with("XDG_DATA_HOME=") && !entry.starts_with("XDG_CONFIG_HOME=") &&
        !entry.starts_with("XDG_RUNTIME_DIR="))
      env.emplace_back(entry);
  }
  env.push_back("XDG_DATA_HOME=" + (home / "data").string());
  env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
  env.push_back("XDG_RUNTIME_DIR=" + (home / "runtime").string());
  return env;
}

// A list of texts as the null-ended array exec takes; it points into `texts`.
inline std::vector<char*> exec_array(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// The new process's id, or -1 when it could not be started. It starts in
// `working_folder` where one is given, else in the caller's.
inline pid_t launch_with_private_folders(const std::string& program, std::vector<std::string> args,
                                         const std::filesystem::path& home, const std::filesystem::path& log,
                                         const std::filesystem::path& working_folder = {}) {
  args.insert(args.begin(), program);
  std::vector<std::string> env = private_environment(home);
  const std::vector<char*> argv = exec_array(args), envp = exec_array(env);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (!working_folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : pid;
}

// As launch_with_private_folders, but as a shell runs a command in the foreground of its
// terminal: a stand-in for the shell leads a session of its own whose controlling
// terminal is a new pseudo-terminal, and starts the program in a process group of its
// own made the terminal's foreground (its children join it), the program's input that
// terminal, its output `log`. The shell waits for the program and ends after it,
// ignoring SIGTERM and SIGHUP meanwhile; while it runs the program's group has a parent
// in its session, so a stop the terminal sends stops it as under a real shell. `terminal`
// is the terminal's other end: a Ctrl+Z written there sends the group SIGTSTP. The
// shell's id (the caller's child), with the program's in `program_pid`, or -1.
inline pid_t launch_in_terminal(const std::string& program, std::vector<std::string> args,
                                const std::filesystem::path& home, const std::filesystem::path& log, int& terminal,
                                pid_t& program_pid) {
  args.insert(args.begin(), program);
  std::vector<std::string> env = private_environment(home);
  const std::vector<char*> argv = exec_array(args), envp = exec_array(env);
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) return -1;
  int told[2];
  if (pipe2(told, O_CLOEXEC) != 0) {
    close(out);
    return -1;
  }
  // Only calls that are safe after a fork of a threaded process, up to the exec.
  const pid_t shell = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (shell == 0) {
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTTOU, &ignore, nullptr);
    const pid_t child = fork();
    if (child == 0) {
      setpgid(0, 0);
      tcsetpgrp(0, getpid());
      ignore.sa_handler = SIG_DFL;
      sigaction(SIGTTOU, &ignore, nullptr);
      dup2(out, 1);
      dup2(out, 2);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    setpgid(child, child);
    (void)!write(told[1], &child, sizeof child);
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTERM, &ignore, nullptr);
    sigaction(SIGHUP, &ignore, nullptr);
    int status = 0;
    while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    _exit(0);
  }
  close(out);
  close(told[1]);
  program_pid = -1;
  const bool known = shell > 0 && read(told[0], &program_pid, sizeof program_pid) == sizeof program_pid;
  close(told[0]);
  return known && program_pid > 0 ? shell : -1;
}

}  // namespace vellumo::testing

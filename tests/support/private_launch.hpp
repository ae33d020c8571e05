// Starts a program the way a user's session would, but with data, settings and
// runtime folders of its own under `home`: the tests and benchmarks that run the real
// executable share this so each run starts from empty folders. The program's output
// goes to `log` (not a pipe), so nothing it leaves running holds the caller's pipes.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vellumo::testing {

// The new process's id, or -1 when it could not be started. It starts in
// `working_folder` where one is given, else in the caller's.
inline pid_t launch_with_private_folders(const std::string& program, std::vector<std::string> args,
                                         const std::filesystem::path& home, const std::filesystem::path& log,
                                         const std::filesystem::path& working_folder = {}) {
  args.insert(args.begin(), program);
  std::vector<std::string> env;
  // The caller's own folders are left out: of two entries of one name the program
  // would read the first.
  for (char** e = environ; *e; ++e) {
    const std::string_view entry = *e;
    if (!entry.starts_with("XDG_DATA_HOME=") && !entry.starts_with("XDG_CONFIG_HOME=") &&
        !entry.starts_with("XDG_RUNTIME_DIR="))
      env.emplace_back(entry);
  }
  env.push_back("XDG_DATA_HOME=" + (home / "data").string());
  env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
  env.push_back("XDG_RUNTIME_DIR=" + (home / "runtime").string());
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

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

}  // namespace vellumo::testing

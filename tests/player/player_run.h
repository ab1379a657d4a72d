// Runs of the zembra-player executable for the tests that drive it from outside, and
// what they leave in a directory.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "backends/support/subprocess.h"

namespace ZembraFunctions::player::testing {

inline const std::vector<std::string> kNoDisplay = {"DISPLAY=", "WAYLAND_DISPLAY="};

// Runs the player with args; by default with no display, so nothing opens a window.
inline ZembraFunctions::testing::Finished RunPlayer(std::vector<std::string> args,
                                                    const std::vector<std::string>& env = kNoDisplay,
                                                    std::chrono::seconds timeout = std::chrono::seconds(60)) {
  args.insert(args.begin(), ZEMBRA_PLAYER_PATH);
  return ZembraFunctions::testing::RunProgram(args, env, timeout);
}

// Names of the entries in directory.
inline std::set<std::string> FilesIn(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// One entry of a directory as a test compares it: its kind and what it holds (a file's
// bytes, a link's target); a directory's entries are not looked into.
struct Entry {
  char kind = '?';  // f file, l symbolic link, d directory, p FIFO
  std::string content;
  bool operator==(const Entry&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << e.kind << "(" << e.content.size() << " bytes)";
}

// What directory holds, entry by entry, without following anything; empty if it is missing.
inline std::map<std::string, Entry> Snapshot(const std::string& directory) {
  std::map<std::string, Entry> entries;
  std::error_code missing;
  for (const auto& item : std::filesystem::directory_iterator(directory, missing)) {
    const std::string path = item.path().string();
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) continue;
    Entry e;
    if (S_ISREG(st.st_mode)) e = {'f', ReadFile(path)};
    else if (S_ISLNK(st.st_mode)) e = {'l', std::filesystem::read_symlink(item.path()).string()};
    else if (S_ISDIR(st.st_mode)) e.kind = 'd';
    else if (S_ISFIFO(st.st_mode)) e.kind = 'p';
    entries[item.path().filename().string()] = e;
  }
  return entries;
}

// The player started in the background, with no display, stdout and stderr into
// output_path.out and .err (or stdout into stdout_fd), for tests that signal it mid-way.
// The destructor kills it if it still runs.
class PlayerProcess {
 public:
  PlayerProcess(std::vector<std::string> args, const std::string& output_path, int stdout_fd = -1) {
    args.insert(args.begin(), ZEMBRA_PLAYER_PATH);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (!entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY=")) env_strings.push_back(entry);
    }
    std::vector<char*> env;
    for (std::string& e : env_strings) env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (stdout_fd >= 0)
      posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
    else
      posix_spawn_file_actions_addopen(&actions, 1, (output_path + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (output_path + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error) throw std::runtime_error("cannot start the player");
  }
  ~PlayerProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  PlayerProcess(const PlayerProcess&) = delete;
  PlayerProcess& operator=(const PlayerProcess&) = delete;

  void Signal(int signal) const { kill(pid_, signal); }

  // Waits until it ends (false if it runs past timeout); exit_code and signal as RunProgram gives.
  bool Wait(std::chrono::seconds timeout, ZembraFunctions::testing::Finished& result) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return true;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace ZembraFunctions::player::testing

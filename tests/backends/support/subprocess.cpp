// Spawning test child processes with posix_spawn, and collecting their output.
#include "subprocess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <stdexcept>

// Starts programs through posix_spawnp, each in a process group of its own, and makes sure they
// are reaped. RunProgram collects both output streams through pipes until they close or the
// deadline passes, then waits for the exit status. Child leaves the program running and remembers
// whether it has been reaped, so that its pid is not signalled or waited for afterwards. Both go
// through Spawn, which reports a failed start by throwing.
extern char** environ;

namespace ZembraFunctions::testing {
namespace {

// The null-terminated char* array that posix_spawnp expects. The pointers lead into storage, so
// they are taken only once it is complete, and storage must not change afterwards. Moving an Argv
// keeps them valid, but a copy would point into the original's strings.
struct Argv {
  std::vector<std::string> storage;
  std::vector<char*> pointers;
  explicit Argv(std::vector<std::string> strings) : storage(std::move(strings)) {
    for (std::string& s : storage) pointers.push_back(s.data());
    pointers.push_back(nullptr);
  }
};

// The parent's environment with the extra entries replacing those of the same name.
Argv Environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    // Compares only the part before '=': an extra "DISPLAY=:5" drops an inherited "DISPLAY=:0", so
    // the child does not get the name twice.
    for (const std::string& x : extra) replaced |= x.substr(0, x.find('=')) == name;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return Argv(std::move(env));
}

// A descriptor of -1 leaves that stream as inherited, or means there is nothing to keep.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int out_fd, int err_fd,
            int keep_fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  if (err_fd >= 0) posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  // The parent's descriptors are close-on-exec, so the flag is lifted just for the spawn and set
  // again before any throw.
  if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, 0);
  // Its own process group, so stopping it also stops what it started.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  Argv args(argv);
  Argv environment = Environment(env);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, args.pointers[0], &actions, &attr, args.pointers.data(), environment.pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (keep_fd >= 0) fcntl(keep_fd, F_SETFD, FD_CLOEXEC);
  // posix_spawnp returns the error number instead of setting errno.
  if (error) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
  return pid;
}

}  // namespace

Finished RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    std::chrono::seconds timeout) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = Spawn(argv, env, out[1], err[1], -1);
  // The parent's write ends must go, or the reads below would never see end of file.
  close(out[1]);
  close(err[1]);
  Finished result;
  std::array<pollfd, 2> fds{{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}}};
  std::string* sinks[2] = {&result.out, &result.err};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int open_pipes = 2;
  while (open_pipes > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      // The negative pid signals the whole group, including helpers the program started. The
      // waitpid below then finds SIGKILL, and exit_code stays -1.
      kill(-pid, SIGKILL);
      ADD_FAILURE() << argv[0] << " did not finish within " << timeout.count() << " s";
      break;
    }
    // Waiting on both pipes at once keeps a program from blocking on a full stderr while only
    // stdout is read.
    if (poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        // poll skips negative descriptors, and the cleanup loop uses the same mark to avoid
        // closing twice.
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  for (pollfd& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, int keep_fd,
             const std::string& stderr_path) {
  const int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // Not the test's own stdout: a child that outlives a crashed test (an X server) would
  // hold ctest's pipe open and turn the crash into a timeout.
  const int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
  try {
    pid_ = Spawn(argv, env, out, err, keep_fd);
  } catch (...) {
    close(out);
    close(err);
    throw;
  }
  // The child holds its own duplicates, so the parent's copies are closed whether or not the start
  // succeeded.
  close(out);
  close(err);
}

Child::~Child() {
  if (!Running()) return;
  kill(-pid_, SIGTERM);
  // Up to 200 waits of 10 ms, about two seconds, to end on SIGTERM before SIGKILL follows.
  for (int i = 0; i < 200 && Running(); ++i) usleep(10000);
  if (Running()) kill(-pid_, SIGKILL);
  int status = 0;
  if (!reaped_) waitpid(pid_, &status, 0);
}

bool Child::Running() {
  if (reaped_) return false;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the program runs. The result is kept because a reaped
  // pid may be given to another process.
  if (waitpid(pid_, &status, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

}  // namespace ZembraFunctions::testing

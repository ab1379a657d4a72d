// Child processes for tests: run a program to the end and collect what it printed, or keep
// one running (an X server, the player) and stop it when the test is done.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace ZembraFunctions::testing {

struct Finished {
  int exit_code = -1;  // -1 when killed by a signal
  int signal = 0;
  std::string out, err;
};

// Runs argv[0] (looked up in PATH) with the extra environment "NAME=value" entries, and
// stdin from /dev/null. Kills it and fails the test if it runs longer than timeout.
Finished RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                    std::chrono::seconds timeout = std::chrono::seconds(60));

// A program running in the background; the destructor terminates it and waits.
class Child {
 public:
  // keep_fd, if not -1, stays open in the child under the same number.
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}, int keep_fd = -1,
        const std::string& stderr_path = "/dev/null");
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
  // Whether it is still running; reaps it if not.
  bool Running();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

}  // namespace ZembraFunctions::testing

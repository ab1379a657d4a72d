// A private PulseAudio server for the player's sound tests: a user-mode daemon of the test's
// own, with a null sink and a socket, runtime dir, state and cookie in a temporary
// directory, so nothing of the machine's sound setup is touched or needed.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "backends/support/subprocess.h"
#include "player_files.h"

namespace ZembraFunctions::player::testing {

class PulseServer {
 public:
  static constexpr const char* kSink = "zembra_test";

  // Empty when the daemon can be started, else why not (for GTEST_SKIP). CI installs the
  // daemon, so there a missing one fails the test instead of skipping it.
  static std::string Missing() {
    if (const char* ci = std::getenv("CI"); ci && std::string_view(ci) == "true") return {};
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t from = 0; from <= dirs.size();) {
      const std::size_t to = std::min(dirs.find(':', from), dirs.size());
      if (access((dirs.substr(from, to - from) + "/pulseaudio").c_str(), X_OK) == 0) return {};
      from = to + 1;
    }
    return "pulseaudio is not installed (Debian: pulseaudio, pulseaudio-utils)";
  }

  // Starts the daemon and waits until it answers; throws std::runtime_error if it does not.
  // Root may run a user-mode daemon too: PulseAudio only warns about it.
  PulseServer() {
    std::filesystem::create_directories(dir_ / "run");
    std::filesystem::permissions(dir_ / "run", std::filesystem::perms::owner_all);
    WriteBytes(dir_ / "client.conf", "autospawn = no\n");
    // Clients in this process and in the children it starts all find this server and no other.
    env_ = {"PULSE_SERVER=unix:" + (dir_ / "run/native"), "PULSE_COOKIE=" + (dir_ / "cookie"),
            "PULSE_CLIENTCONFIG=" + (dir_ / "client.conf")};
    const std::vector<std::string> daemon_env = {
        "HOME=" + (dir_ / ""),                 "XDG_RUNTIME_DIR=" + (dir_ / "run"),
        "PULSE_RUNTIME_PATH=" + (dir_ / "run"), "PULSE_STATE_PATH=" + (dir_ / "state"),
        "PULSE_CONFIG_PATH=" + (dir_ / "config"), "DISPLAY=",
        "DBUS_SESSION_BUS_ADDRESS=disabled:"};
    daemon_ = std::make_unique<ZembraFunctions::testing::Child>(
        std::vector<std::string>{"pulseaudio", "-n", "--daemonize=no", "--system=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                 "--realtime=no", "--high-priority=no", "--log-target=file:" + (dir_ / "log"),
                                 "-L", std::string("module-null-sink rate=44100 sink_name=") + kSink,
                                 "-L",
                                 "module-native-protocol-unix socket=" + (dir_ / "run/native") +
                                     " auth-cookie=" + (dir_ / "cookie")},
        daemon_env);
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (Pactl(std::vector<std::string>{"info"}).exit_code == 0) return;
      if (!daemon_->Running()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    throw std::runtime_error("pulseaudio did not come up; its log is in " + (dir_ / "log"));
  }

  // For the children of a test: "NAME=value" entries.
  const std::vector<std::string>& Env() const { return env_; }

  // Points this process's own clients at the server, until the returned guard goes.
  class InProcess {
   public:
    explicit InProcess(const std::vector<std::string>& env) {
      for (const std::string& entry : env) {
        const std::string name = entry.substr(0, entry.find('='));
        const char* old = std::getenv(name.c_str());
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        setenv(name.c_str(), entry.substr(entry.find('=') + 1).c_str(), 1);
      }
    }
    ~InProcess() {
      for (const auto& [name, old] : saved_) old ? setenv(name.c_str(), old->c_str(), 1) : unsetenv(name.c_str());
    }
    InProcess(const InProcess&) = delete;
    InProcess& operator=(const InProcess&) = delete;

   private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  };
  InProcess UseInThisProcess() const { return InProcess(env_); }

  ZembraFunctions::testing::Finished Pactl(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"pactl"};
    argv.insert(argv.end(), args.begin(), args.end());
    return ZembraFunctions::testing::RunProgram(argv, env_, std::chrono::seconds(20));
  }

  std::string Log() const { return dir_ / "log"; }

  // Stops the daemon with SIGSTOP, as a server that hangs, until the guard goes.
  class Frozen {
   public:
    explicit Frozen(pid_t pid) : pid_(pid) { kill(pid_, SIGSTOP); }
    ~Frozen() { kill(pid_, SIGCONT); }
    Frozen(const Frozen&) = delete;
    Frozen& operator=(const Frozen&) = delete;

   private:
    pid_t pid_;
  };
  Frozen Freeze() const { return Frozen(daemon_->Pid()); }

  // Ends the daemon at once, as a server that crashes.
  void Kill() {
    kill(daemon_->Pid(), SIGKILL);
    while (daemon_->Running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

 private:
  TempDir dir_;
  std::vector<std::string> env_;
  std::unique_ptr<ZembraFunctions::testing::Child> daemon_;
};

}  // namespace ZembraFunctions::player::testing

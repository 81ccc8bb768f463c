#pragma once
// talmir-cli (or a tool the tests compare it with) run as the user runs it: a child process with its own
// arguments and environment, its standard output and error read to the end.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace talmir::clitest {

struct CliResult {
  int exitCode = -1;     // -1 when a signal ended the process
  int endedBySignal = 0;
  std::string out;
  std::string err;
  std::chrono::steady_clock::duration ran{};  // from the start to the end
};

class CliProcess {
 public:
  // Where the program's standard output goes: a pipe the test reads, or
  // nowhere it can write (closed, as `>&-` leaves it, or /dev/full).
  enum class Output { Pipe, Closed, Full };

  struct Setup {
    std::vector<std::string> args;               // after the program's name
    std::map<std::string, std::string> env;      // set on top of this process's environment
    bool errOnTerminal = false;                  // standard error on a pseudo-terminal of its own
    // When set: the folder the program sees as /run/lock, the lock folder,
    // through a mount namespace of its own (as the same user), so that its
    // locks are the test's to look at and no other program's are touched.
    std::string lockDir;
    std::vector<std::string> unset;              // variables taken out of the environment
    std::string program;                         // the program's path when not talmir-cli's
    // When set, with lockDir: the folder the program sees as /sys/class/tty,
    // in the same namespace, so that a pseudo-terminal's folder there can
    // name a USB adapter's chip.
    std::string sysfsTty{};
    Output output = Output::Pipe;
  };

  // Starts the program; throws std::runtime_error when it cannot.
  explicit CliProcess(const Setup& setup);
  // Kills the program if it still runs.
  ~CliProcess();
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  void Signal(int signal) const;
  // Waits for the end and reads what the program wrote; kills it after
  // `limit` (the result then says SIGKILL).
  CliResult Wait(std::chrono::milliseconds limit = std::chrono::seconds(30));

 private:
  int pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;  // a pipe, or the master of the terminal
  std::chrono::steady_clock::time_point started_;
  std::optional<CliResult> result_;
};

// Runs the program to its end.
CliResult RunCli(std::vector<std::string> args, std::map<std::string, std::string> env = {});
CliResult RunCli(const CliProcess::Setup& setup);
// Runs another program to its end: `args` from its path on.
CliResult RunProgram(std::vector<std::string> args, std::map<std::string, std::string> env = {});

}  // namespace talmir::clitest

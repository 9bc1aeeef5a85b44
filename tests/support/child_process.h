// A program started by a test: its standard input and output are pipes to
// the test, its standard error is the test's own (so its messages show up in
// the test log). Every wait takes a deadline.
//
//   testsupport::ChildProcess peer(testsupport::programPath("bus-peer"), {"listen", "a.b"},
//                                  {.env = {"PLATFORM_ROOT=/tmp/x"}, .mergeStderr = true});
//   ASSERT_EQ(peer.readLine(5s), "ready");
//   peer.writeLine("quit");
//   EXPECT_EQ(peer.wait(5s), 0);
//
// The destructor kills the program if it still runs and reaps it. The child
// is also told to die if the thread that started it ends, so a crashed test
// leaves nothing behind. One ChildProcess is used from one thread at a time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

class ChildProcess {
 public:
  struct Options {
    std::vector<std::string> env = {};       // "NAME=value" set on top of the inherited environment
    std::vector<std::string> unsetEnv = {};  // names removed from the inherited environment
    std::optional<int> cpu = std::nullopt;   // pin the program to this CPU (benchmarks)
    bool mergeStderr = false;                // read its standard error with its output
  };

  // Starts program (a path) with args (not counting argv[0]). Throws
  // std::runtime_error if it cannot be started.
  ChildProcess(std::string program, std::vector<std::string> args);
  ChildProcess(std::string program, std::vector<std::string> args, Options options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line of its standard output without the newline; nullopt if the
  // deadline passes or the output ends first.
  std::optional<std::string> readLine(std::chrono::milliseconds deadline);
  // Reads lines until one equals `line`; false on deadline or end of output.
  // The lines passed over are appended to `skipped` when it is given.
  bool waitForLine(std::string_view line, std::chrono::milliseconds deadline,
                   std::vector<std::string>* skipped = nullptr);
  // Everything it writes until its output ends or the deadline passes.
  std::string readAll(std::chrono::milliseconds deadline);

  // Writes to its standard input; false if it has closed it.
  bool write(std::string_view text);
  bool writeLine(std::string_view line) { return write(std::string(line) + "\n"); }
  void closeStdin();

  // Its exit status once it ends: the exit code, or 128 + the signal that
  // ended it. nullopt if it is still running when the deadline passes.
  std::optional<int> wait(std::chrono::milliseconds deadline);
  // Sends a signal (default SIGKILL).
  void kill(int signal = 9);
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;             // the program; -1 once reaped
  int pidfd_ = -1;             // pidfd to wait on, or -1 where unsupported
  int stdin_ = -1;             // write end of its standard input
  int stdout_ = -1;            // read end of its standard output
  std::string buffer_;         // output read but not yet returned
  std::optional<int> status_;  // exit status once reaped
};

// The folder holding the running test program; every built program sits there.
std::string programDirectory();
// The path of a program built beside the running one.
std::string programPath(std::string_view name);

}  // namespace testsupport

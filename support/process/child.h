// A program started by one of ours (the demo launcher, a test, a benchmark),
// with pipes to its standard input and output. Every wait takes a deadline,
// either a point in time or a span from now (see deadline.h).
//
//   process::Child peer(process::programPath("bus-peer"), {"listen", "a.b"},
//                       {.env = {"PLATFORM_ROOT=/tmp/x"}, .mergeStderr = true});
//   if (peer.readLine(5s) != "ready") ...
//   peer.writeLine("quit");
//   std::optional<int> status = peer.wait(5s);   // 0, or nullopt if it lingers
//
// The destructor stops the program if it still runs (see Options::stopGrace)
// and reaps it. The program is also told to die if the thread that started
// it ends, so a crash of ours leaves nothing behind. One Child is used from
// one thread at a time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/process/deadline.h"

namespace process {

class Child {
 public:
  struct Options {
    std::vector<std::string> env = {};       // "NAME=value" set on top of the inherited environment
    std::vector<std::string> unsetEnv = {};  // names removed from the inherited environment
    std::optional<int> cpu = std::nullopt;   // pin the program to this CPU (benchmarks)
    bool mergeStderr = false;                // read its standard error with its output
    std::string stderrFile = {};             // else append its standard error here; empty: ours
    bool pipeStdin = true;                   // else /dev/null
    bool pipeStdout = true;                  // else ours
    int extraOutputFd = -1;        // give it a pipe as this descriptor (3 or more): readExtraLine
    int deathSignal = 9;           // what it gets when the thread that started it ends
    bool newProcessGroup = false;  // keep it out of our process group (Ctrl-C reaches us only)
    // How long the destructor lets it end after SIGTERM before it sends
    // SIGKILL; zero: SIGKILL at once.
    std::chrono::milliseconds stopGrace{0};
    // Reads of its output give up early once this holds (Ctrl-C in a tool).
    // wait() and stop() do not, so it can still be ended cleanly afterwards.
    std::function<bool()> interrupted = {};
  };

  // Starts program (a path) with args (not counting argv[0]). Throws
  // std::runtime_error if it cannot be started.
  Child(std::string program, std::vector<std::string> args);
  Child(std::string program, std::vector<std::string> args, Options options);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The next line of its standard output without the newline; nullopt if the
  // deadline passes, the output ends or the wait is interrupted first.
  std::optional<std::string> readLine(Deadline deadline);
  // The next line of the extra descriptor (see Options::extraOutputFd).
  std::optional<std::string> readExtraLine(Deadline deadline);
  // Reads lines until one equals `line`; false on deadline, end of output or
  // interruption. The lines passed over are appended to `skipped` when given.
  bool waitForLine(std::string_view line, Deadline deadline,
                   std::vector<std::string>* skipped = nullptr);
  // Everything it writes until its output ends or the deadline passes.
  std::string readAll(Deadline deadline);

  // Writes to its standard input; false if it has closed it.
  bool write(std::string_view text);
  bool writeLine(std::string_view line) { return write(std::string(line) + "\n"); }
  void closeStdin();

  // Its exit status once it ends: the exit code, or 128 + the signal that
  // ended it. nullopt if it is still running when the deadline passes.
  std::optional<int> wait(Deadline deadline);
  bool running() { return !wait(Clock::now()); }
  // Sends a signal (default SIGKILL).
  void kill(int signal = 9);
  // Ends it if it still runs: SIGTERM, then SIGKILL if it is still there
  // after `grace` (at once for zero); returns once it is reaped.
  void stop(std::chrono::milliseconds grace);
  pid_t pid() const { return pid_; }

 private:
  std::optional<std::string> readFrom(int fd, std::string& buffer, Deadline deadline);
  bool interrupted() const { return interrupted_ && interrupted_(); }

  pid_t pid_ = -1;                       // the program
  int pidfd_ = -1;                       // pidfd to wait on, or -1 where unsupported
  int stdin_ = -1;                       // write end of its standard input
  int stdout_ = -1;                      // read end of its standard output
  int extra_ = -1;                       // read end of its extra descriptor
  std::string outBuffer_;                // output read but not yet returned
  std::string extraBuffer_;              // the same for the extra descriptor
  std::optional<int> status_;            // exit status once reaped
  std::chrono::milliseconds stopGrace_;  // see Options::stopGrace
  std::function<bool()> interrupted_;    // see Options::interrupted
};

}  // namespace process

// A program started by the demo, with pipes to its standard input and output.
//
//   demo::Child host("/path/ondeck-host", {"--app", "com.spotify.client"}, options);
//   std::optional<std::string> line = host.readLine(deadline);
//   host.writeLine("play 0");
//   host.stop(std::chrono::seconds(2));   // SIGTERM, then SIGKILL if it lingers
//
// Every wait takes a deadline, and gives up early once demo::interrupted()
// holds (Ctrl-C). The destructor stops the program if it still runs. A child
// is also told to die if the demo itself dies. One Child belongs to one thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace demo {

using Clock = std::chrono::steady_clock;

// Whether SIGINT or SIGTERM has reached the demo (after installSignalHandlers()).
bool interrupted();
void installSignalHandlers();

class Child {
 public:
  struct Options {
    bool pipeStdin = false;  // else /dev/null
    bool pipeStdout = true;  // else the demo's own
    std::string stderrFile;  // append its standard error here; empty: the demo's own
    int extraOutputFd = -1;  // give it a pipe as this descriptor, read by addressPipe()
  };

  // Throws std::runtime_error when the program cannot be started.
  Child(const std::string& program, const std::vector<std::string>& args, const Options& options);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The next line of its output; nullopt at the deadline, at the end of its
  // output, or on interruption.
  std::optional<std::string> readLine(Clock::time_point deadline);
  // The next line of the extra descriptor (see Options::extraOutputFd).
  std::optional<std::string> readExtraLine(Clock::time_point deadline);
  bool writeLine(const std::string& line);
  void closeStdin();

  // Its exit status (the code, or 128 + signal) once it ends, or nullopt at the deadline.
  std::optional<int> wait(Clock::time_point deadline);
  // Asks it to end (SIGTERM), then kills it if it is still there after `grace`.
  void stop(std::chrono::milliseconds grace);
  bool running();
  pid_t pid() const { return pid_; }

 private:
  std::optional<std::string> readFrom(int fd, std::string& buffer, Clock::time_point deadline);
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  int extra_ = -1;
  std::string outBuffer_;
  std::string extraBuffer_;
  std::optional<int> status_;
};

// The folder of the running program (its siblings are found there).
std::string programDirectory();

}  // namespace demo

// Starting a program with pipes, for ChildProcess and PrivateBus.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testsupport::detail {

struct SpawnRequest {
  std::string program;                // path of the program
  std::vector<std::string> args;      // arguments after argv[0]
  std::vector<std::string> env;       // "NAME=value" set on top of the inherited environment
  std::vector<std::string> unsetEnv;  // names removed from the inherited environment
  std::optional<int> cpu;             // CPU to pin the program to
  int deathSignal = 9;                // sent to it when the starting thread ends
  bool pipeStdin = false;             // give it a pipe as standard input (else /dev/null)
  bool pipeStdout = false;            // give it a pipe as standard output (else ours)
  bool mergeStderr = false;           // send its standard error into the output pipe
  bool pipeFd3 = false;               // give it a pipe as descriptor 3 (read by us)
};

struct Spawned {
  pid_t pid = -1;
  int stdinFd = -1;   // write end, or -1
  int stdoutFd = -1;  // read end, or -1
  int fd3 = -1;       // read end of descriptor 3, or -1
};

// Starts the program; throws std::runtime_error (with the reason) if it
// cannot be started.
Spawned spawn(const SpawnRequest& request);

// Waits for pid to end, up to the deadline; its status (exit code, or 128 +
// signal) or nullopt. pidfd may be -1.
std::optional<int> waitFor(pid_t pid, int pidfd, std::chrono::milliseconds deadline);

// Reads from fd into buffer until it holds a newline; the line, or nullopt
// on deadline or end of input.
std::optional<std::string> readLine(int fd, std::string& buffer,
                                    std::chrono::milliseconds deadline);

}  // namespace testsupport::detail

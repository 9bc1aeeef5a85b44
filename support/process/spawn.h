// Starting a program with pipes: the fork and exec behind process::Child.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace process::detail {

struct SpawnRequest {
  std::string program;                // path of the program
  std::vector<std::string> args;      // arguments after argv[0]
  std::vector<std::string> env;       // "NAME=value" set on top of the inherited environment
  std::vector<std::string> unsetEnv;  // names removed from the inherited environment
  std::optional<int> cpu;             // CPU to pin the program to
  int deathSignal = 9;                // sent to it when the starting thread ends
  bool newProcessGroup = false;       // put it in a process group of its own
  bool pipeStdin = false;             // give it a pipe as standard input (else /dev/null)
  bool pipeStdout = false;            // give it a pipe as standard output (else ours)
  bool mergeStderr = false;           // send its standard error into the output pipe
  std::string stderrFile;             // else append its standard error to this file, if given
  int extraOutputFd = -1;             // give it a pipe as this descriptor (read by us), if >= 3
};

struct Spawned {
  pid_t pid = -1;
  int stdinFd = -1;   // write end, or -1
  int stdoutFd = -1;  // read end, or -1
  int extraFd = -1;   // read end of the extra descriptor, or -1
};

// Starts the program; throws std::runtime_error (with the reason) if it
// cannot be started, std::invalid_argument for a request that makes no sense.
Spawned spawn(const SpawnRequest& request);

}  // namespace process::detail

/*
 * Runs one program and owns its pipes and process id until it has been reaped. Reads poll a pipe
 * and collect bytes in a buffer for that stream, handing out one line at a time; waits reap the
 * program and keep its exit status in status_. Once that is set no signal is sent, because the
 * system may give the process id to another program. The destructor stops the program first, then
 * closes the descriptors.
 */
#include "support/process/child.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "support/process/spawn.h"

namespace process {
namespace {

// With an interruption to notice, a wait looks at it at least this often.
constexpr std::chrono::milliseconds kInterruptCheck{100};

// Leaves -1 behind, so a second call cannot close a number since given to another file.
void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Follows the shell's convention: an end by SIGKILL (9) gives 137, by SIGTERM (15) 143.
int decodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 255;
}

}  // namespace

Child::Child(std::string program, std::vector<std::string> args)
    : Child(std::move(program), std::move(args), Options{}) {}

Child::Child(std::string program, std::vector<std::string> args, Options options)
    : stopGrace_(options.stopGrace), interrupted_(std::move(options.interrupted)) {
  detail::SpawnRequest request;
  request.program = std::move(program);
  request.args = std::move(args);
  request.env = std::move(options.env);
  request.unsetEnv = std::move(options.unsetEnv);
  request.cpu = options.cpu;
  request.deathSignal = options.deathSignal;
  request.newProcessGroup = options.newProcessGroup;
  request.pipeStdin = options.pipeStdin;
  request.pipeStdout = options.pipeStdout;
  request.mergeStderr = options.mergeStderr;
  request.stderrFile = std::move(options.stderrFile);
  request.extraOutputFd = options.extraOutputFd;
  detail::Spawned s = detail::spawn(request);
  pid_ = s.pid;
  stdin_ = s.stdinFd;
  stdout_ = s.stdoutFd;
  extra_ = s.extraFd;
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

Child::~Child() {
  stop(stopGrace_);
  for (int* fd : {&stdin_, &stdout_, &extra_, &pidfd_}) closeFd(*fd);
}

// Buffered lines come first, even past the deadline or after an interruption. If a read brings
// "a\nb\nc", this call returns a, the next returns b without touching the descriptor, and c stays
// in the buffer until its newline arrives.
std::optional<std::string> Child::readFrom(int fd, std::string& buffer, Deadline deadline) {
  for (;;) {
    auto nl = buffer.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      return line;
    }
    if (fd < 0 || interrupted()) return std::nullopt;
    std::chrono::milliseconds left = deadline.left();
    // When this shorter poll times out before the deadline, the loop goes round and asks
    // interrupted() again.
    if (interrupted_) left = std::min(left, kInterruptCheck);
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return std::nullopt;
    if (r == 0) {
      if (deadline.passed()) return std::nullopt;
      continue;
    }
    char chunk[4096];
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;  // its output ended
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

std::optional<std::string> Child::readLine(Deadline deadline) {
  return readFrom(stdout_, outBuffer_, deadline);
}

std::optional<std::string> Child::readExtraLine(Deadline deadline) {
  return readFrom(extra_, extraBuffer_, deadline);
}

bool Child::waitForLine(std::string_view line, Deadline deadline,
                        std::vector<std::string>* skipped) {
  while (std::optional<std::string> got = readLine(deadline)) {
    if (*got == line) return true;
    if (skipped) skipped->push_back(*got);
  }
  return false;
}

std::string Child::readAll(Deadline deadline) {
  std::string out;
  while (std::optional<std::string> line = readLine(deadline)) out += *line + "\n";
  out += outBuffer_;  // a last line without a newline
  outBuffer_.clear();
  return out;
}

// A pipe may take only part of the text, so the rest goes round again. A full pipe blocks this
// call, with no deadline, until the program reads. spawn() ignores SIGPIPE, so a closed reader
// shows as a failed write.
bool Child::write(std::string_view text) {
  while (!text.empty()) {
    if (stdin_ < 0) return false;
    ssize_t n = ::write(stdin_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void Child::closeStdin() {
  closeFd(stdin_);
}

std::optional<int> Child::wait(Deadline deadline) {
  while (!status_ && pid_ > 0) {
    int status = 0;
    // This check comes before the deadline test, so a deadline already passed, as in running(),
    // still notices and reaps a program that has ended.
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      if (WIFEXITED(status) || WIFSIGNALED(status)) status_ = decodeStatus(status);
      continue;
    }
    if (r < 0 && errno != EINTR) {
      status_ = 255;  // reaped elsewhere: it has ended, how is unknown
      break;
    }
    std::chrono::milliseconds left = deadline.left();
    if (left.count() == 0) break;
    // The pidfd becomes readable when the program ends; without one, the loop looks again every 2
    // ms.
    if (pidfd_ >= 0) {
      pollfd p{pidfd_, POLLIN, 0};
      poll(&p, 1, static_cast<int>(left.count()));
    } else {
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(2)));
    }
  }
  return status_;
}

void Child::kill(int signal) {
  if (!status_ && pid_ > 0) ::kill(pid_, signal);
}

void Child::stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0 || wait(Clock::now())) return;
  if (grace.count() > 0) {
    ::kill(pid_, SIGTERM);
    if (wait(grace)) return;
  }
  ::kill(pid_, SIGKILL);
  // The five seconds are one round of waiting, not a limit: only a reaped program ends the loop.
  while (!wait(std::chrono::seconds(5))) {
  }
}

}  // namespace process

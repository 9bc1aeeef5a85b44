/*
 * Runs a child program with pipes on its standard input and output and lets a test talk to it line
 * by line. The reading methods share `buffer_`, which keeps input that has not been returned yet.
 * The exit status is kept in `status_` once collected, and from then on the process id is not used
 * again, since the system may give it to another process.
 */
#include "tests/support/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <stdexcept>

#include "tests/support/spawn.h"

namespace testsupport {

ChildProcess::ChildProcess(std::string program, std::vector<std::string> args)
    : ChildProcess(std::move(program), std::move(args), Options{}) {}

ChildProcess::ChildProcess(std::string program, std::vector<std::string> args, Options options) {
  detail::SpawnRequest request;
  request.program = std::move(program);
  request.args = std::move(args);
  request.env = std::move(options.env);
  request.unsetEnv = std::move(options.unsetEnv);
  request.cpu = options.cpu;
  request.pipeStdin = true;
  request.pipeStdout = true;
  request.mergeStderr = options.mergeStderr;
  detail::Spawned s = detail::spawn(request);
  pid_ = s.pid;
  stdin_ = s.stdinFd;
  stdout_ = s.stdoutFd;
  // On failure this is -1, which the destructor does not close.
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

ChildProcess::~ChildProcess() {
  // A child without a collected status is killed and then reaped, so that no zombie stays behind;
  // an interrupted waitpid is repeated.
  if (!status_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int st;
    while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
  }
  for (int fd : {stdin_, stdout_, pidfd_}) {
    if (fd >= 0) close(fd);
  }
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds deadline) {
  return detail::readLine(stdout_, buffer_, deadline);
}

bool ChildProcess::waitForLine(std::string_view line, std::chrono::milliseconds deadline,
                               std::vector<std::string>* skipped) {
  // The deadline covers the whole search, not one line. On success the matching line is not put in
  // `skipped`; on a timeout the lines passed over are still there.
  auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() < 0) left = std::chrono::milliseconds(0);
    auto got = readLine(left);
    if (!got) return false;
    if (*got == line) return true;
    if (skipped) skipped->push_back(*got);
  }
}

std::string ChildProcess::readAll(std::chrono::milliseconds deadline) {
  auto end = std::chrono::steady_clock::now() + deadline;
  std::string out;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    auto line = readLine(left);
    if (!line) break;
    out += *line + "\n";
  }
  // For output "a\nb" the loop adds "a\n" and this adds "b". Clearing the buffer keeps a later
  // read from returning it twice.
  out += buffer_;  // a last line without a newline
  buffer_.clear();
  return out;
}

bool ChildProcess::write(std::string_view text) {
  // A pipe may take just part of the text, so the loop goes on with the rest.
  while (!text.empty()) {
    if (stdin_ < 0) return false;
    ssize_t n = ::write(stdin_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void ChildProcess::closeStdin() {
  if (stdin_ >= 0) close(stdin_);
  // Makes a second call harmless and a later write of text return false.
  stdin_ = -1;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds deadline) {
  // After a timeout the status stays empty and the caller may wait again.
  if (!status_ && pid_ > 0) status_ = detail::waitFor(pid_, pidfd_, deadline);
  return status_;
}

void ChildProcess::kill(int signal) {
  if (!status_ && pid_ > 0) ::kill(pid_, signal);
}

std::string programDirectory() {
  char buf[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) throw std::runtime_error("cannot read /proc/self/exe");
  std::string path(buf, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/'));
}

std::string programPath(std::string_view name) {
  return programDirectory() + "/" + std::string(name);
}

}  // namespace testsupport

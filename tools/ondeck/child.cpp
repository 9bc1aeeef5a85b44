/*
 * Starts a program with fork and exec, and talks to it in lines of text over pipes. The
 * constructor makes the pipes and keeps the demo's ends; reads go through one shared loop that
 * gathers bytes in a buffer per pipe and hands out whole lines. wait() reaps the process and
 * remembers its status, and running() and stop() are built on it. The signal handlers only set a
 * flag, which the read loop checks.
 */
#include "tools/ondeck/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace demo {
namespace {

std::atomic<bool> gInterrupted{false};

void onSignal(int) {
  gInterrupted = true;
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// An exit code is passed on as it is, so exit(3) gives 3; a death by signal becomes 128 plus its
// number, so SIGTERM (15) gives 143.
int decodeStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 255;
}

}  // namespace

bool interrupted() {
  return gInterrupted.load();
}

void installSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a child that went away shows up as a failed write
}

Child::Child(const std::string& program, const std::vector<std::string>& args,
             const Options& options) {
  // -1 marks an end that does not exist, so failed() can close all six whichever pipe could not be
  // made.
  int in[2] = {-1, -1}, out[2] = {-1, -1}, extra[2] = {-1, -1};
  auto failed = [&](const char* what) {
    std::string reason = std::string(what) + ": " + std::strerror(errno);
    for (int* p : {in, out, extra}) {
      closeFd(p[0]);
      closeFd(p[1]);
    }
    throw std::runtime_error("cannot start " + program + " (" + reason + ")");
  };
  if (options.pipeStdin && ::pipe2(in, O_CLOEXEC) != 0) failed("pipe");
  if (options.pipeStdout && ::pipe2(out, O_CLOEXEC) != 0) failed("pipe");
  if (options.extraOutputFd >= 0 && ::pipe2(extra, O_CLOEXEC) != 0) failed("pipe");
  int errFd = -1;
  if (!options.stderrFile.empty()) {
    errFd = ::open(options.stderrFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (errFd < 0) failed("open its log");
  }

  // Built before fork, as allocating memory is not async-signal-safe. The pointers borrow from
  // program and args, which stay alive until the exec.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // Taken before fork: if the demo dies before the death signal is set, the child sees another
  // parent and leaves.
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) failed("fork");
  if (pid == 0) {
    // In the child: only async-signal-safe calls until exec.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    ::setpgid(0, 0);  // Ctrl-C reaches the demo, which stops its children itself
    int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(options.pipeStdin ? in[0] : devNull, 0);
    if (options.pipeStdout) ::dup2(out[1], 1);
    if (errFd >= 0) ::dup2(errFd, 2);
    if (options.extraOutputFd >= 0) ::dup2(extra[1], options.extraOutputFd);
    ::execv(program.c_str(), argv.data());
    const char msg[] = "ondeck: cannot run a program\n";
    ssize_t ignored = ::write(2, msg, sizeof msg - 1);
    (void)ignored;
    ::_exit(127);
  }
  pid_ = pid;
  // The child holds its own copies of these ends. Left open here, the write ends would keep
  // readFrom() from ever seeing the end of the output.
  closeFd(in[0]);
  closeFd(out[1]);
  closeFd(extra[1]);
  if (errFd >= 0) ::close(errFd);
  stdin_ = in[1];
  stdout_ = out[0];
  extra_ = extra[0];
}

Child::~Child() {
  stop(std::chrono::milliseconds(2000));
  closeFd(stdin_);
  closeFd(stdout_);
  closeFd(extra_);
}

// Takes a line already in the buffer first, so buffered lines are returned even after the deadline
// or Ctrl-C. Text after the last newline stays in the buffer and is not returned when the output
// ends.
std::optional<std::string> Child::readFrom(int fd, std::string& buffer,
                                           Clock::time_point deadline) {
  for (;;) {
    size_t nl = buffer.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      return line;
    }
    if (fd < 0 || interrupted()) return std::nullopt;
    auto now = Clock::now();
    if (now >= deadline) return std::nullopt;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    pollfd p{fd, POLLIN, 0};
    // Sleeps 100 ms at most, so the flag is checked again soon even when the signal did not cut
    // this poll short.
    int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 100)));
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (r <= 0) continue;
    char chunk[4096];
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;  // its output ended
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

std::optional<std::string> Child::readLine(Clock::time_point deadline) {
  return readFrom(stdout_, outBuffer_, deadline);
}

std::optional<std::string> Child::readExtraLine(Clock::time_point deadline) {
  return readFrom(extra_, extraBuffer_, deadline);
}

bool Child::writeLine(const std::string& line) {
  if (stdin_ < 0) return false;
  std::string text = line + "\n";
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(stdin_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void Child::closeStdin() {
  closeFd(stdin_);
}

std::optional<int> Child::wait(Clock::time_point deadline) {
  // Once waitpid has reaped the process its pid may be reused, so the stored status answers later
  // calls.
  if (status_) return status_;
  if (pid_ < 0) return std::nullopt;
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      status_ = decodeStatus(status);
      return status_;
    }
    if (r < 0 && errno != EINTR) {
      status_ = 255;
      return status_;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool Child::running() {
  return pid_ >= 0 && !wait(Clock::now());
}

// Sends nothing once a status is stored, since the pid may then belong to another process.
void Child::stop(std::chrono::milliseconds grace) {
  if (pid_ < 0 || status_) return;
  if (wait(Clock::now())) return;
  ::kill(pid_, SIGTERM);
  if (wait(Clock::now() + grace)) return;
  ::kill(pid_, SIGKILL);
  wait(Clock::now() + std::chrono::seconds(5));
}

std::string programDirectory() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : self.parent_path().string();
}

}  // namespace demo

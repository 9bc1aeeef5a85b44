/*
 * Starts a child program with optional pipes on descriptors 0, 1 and 3, and gives the parent timed
 * waits for the child's end and for lines of its output. spawn prepares everything that allocates,
 * forks, then blocks on a close-on-exec error pipe until the child has either replaced itself or
 * reported why it could not. The pid and pipe ends it returns belong to the caller, who passes
 * them on to waitFor and readLine. Bytes read past a line stay in the caller's buffer, so calls on
 * one descriptor must share one buffer.
 */
#include "tests/support/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testsupport::detail {
namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point end) {
  // A negative timeout would make poll wait without end, so a passed deadline gives 0.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Later steps win: inherited variables, then removals, then additions, so a name in both unsetEnv
// and env ends up set. Only the first '=' splits: A=b=c gives A the value b=c.
std::vector<std::string> buildEnvironment(const SpawnRequest& request) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& name : request.unsetEnv) vars.erase(name);
  for (const auto& entry : request.env) {
    auto eq = entry.find('=');
    if (eq == std::string::npos)
      throw std::runtime_error("environment entry without '=': " + entry);
    vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  std::vector<std::string> out;
  for (auto& [k, v] : vars) out.push_back(k + "=" + v);
  return out;
}

void makePipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + strerror(errno));
}

// Resetting to -1 makes a second close, or closing a pipe never opened, do nothing.
void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

Spawned spawn(const SpawnRequest& request) {
  // Writing to a pipe whose reader has gone must fail, not kill the test.
  signal(SIGPIPE, SIG_IGN);

  // Built before the fork because allocating is not async-signal-safe. The pointer arrays point
  // into these strings, which must stay unchanged until exec.
  std::vector<std::string> envStrings = buildEnvironment(request);
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings;
  argStrings.push_back(request.program);
  argStrings.insert(argStrings.end(), request.args.begin(), request.args.end());
  std::vector<char*> argv;
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  int in[2] = {-1, -1}, out[2] = {-1, -1}, three[2] = {-1, -1}, err[2] = {-1, -1};
  try {
    if (request.pipeStdin) makePipe(in);
    if (request.pipeStdout) makePipe(out);
    if (request.pipeFd3) makePipe(three);
    makePipe(err);  // carries errno from a failed exec
  } catch (...) {
    for (int* p : {in, out, three, err}) closeFd(p[0]), closeFd(p[1]);
    throw;
  }

  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    prctl(PR_SET_PDEATHSIG, request.deathSignal);
    // A parent that died before prctl took effect would send no death signal; the changed parent
    // id reveals it.
    if (getppid() != parent) _exit(127);
    // An ignored signal stays ignored across exec, so the program would inherit our setting.
    signal(SIGPIPE, SIG_DFL);
    if (request.cpu) {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(*request.cpu, &set);
      sched_setaffinity(0, sizeof set, &set);
    }
    // The error pipe must survive until exec: keep it clear of 0-3.
    int errFd = fcntl(err[1], F_DUPFD_CLOEXEC, 10);
    int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    dup2(request.pipeStdin ? in[0] : devnull, 0);
    if (request.pipeStdout) {
      dup2(out[1], 1);
      if (request.mergeStderr) dup2(out[1], 2);
    }
    if (request.pipeFd3) dup2(three[1], 3);
    // Descriptor 3 survives only if piped. Closing errFd here would look to the parent like a
    // successful exec.
    for (int fd = 3 + (request.pipeFd3 ? 1 : 0); fd < 1024; ++fd) {
      if (fd != errFd) close(fd);
    }
    execve(request.program.c_str(), argv.data(), envp.data());
    int e = errno;
    ssize_t ignored = ::write(errFd, &e, sizeof e);
    (void)ignored;
    _exit(127);
  }
  int forkErrno = errno;
  closeFd(in[0]);
  closeFd(out[1]);
  closeFd(three[1]);
  // While the parent holds this write end, the read below can never see end of file.
  closeFd(err[1]);
  if (pid < 0) {
    closeFd(in[1]), closeFd(out[0]), closeFd(three[0]), closeFd(err[0]);
    throw std::runtime_error(std::string("fork: ") + strerror(forkErrno));
  }
  int execErrno = 0;
  ssize_t n;
  do {
    // A successful exec closes the child's end and gives 0 bytes; a failed one delivers a whole
    // errno.
    n = read(err[0], &execErrno, sizeof execErrno);
  } while (n < 0 && errno == EINTR);
  closeFd(err[0]);
  if (n == static_cast<ssize_t>(sizeof execErrno)) {
    waitpid(pid, nullptr, 0);
    closeFd(in[1]), closeFd(out[0]), closeFd(three[0]);
    throw std::runtime_error("cannot run " + request.program + ": " + strerror(execErrno));
  }
  return Spawned{pid, in[1], out[0], three[0]};
}

// The status is checked before the deadline, so a deadline of 0 still reaps a child that has
// ended.
std::optional<int> waitFor(pid_t pid, int pidfd, std::chrono::milliseconds deadline) {
  auto end = Clock::now() + deadline;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      // Signal 9 gives 137, the same as a plain exit code of 137.
      if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
      continue;
    }
    if (r < 0 && errno != EINTR) return std::nullopt;
    int left = remainingMs(end);
    if (left == 0) return std::nullopt;
    if (pidfd >= 0) {
      // A pidfd turns readable when its process ends; without one the loop checks every 2 ms or
      // sooner.
      pollfd p{pidfd, POLLIN, 0};
      poll(&p, 1, left);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 2)));
    }
  }
}

std::optional<std::string> readLine(int fd, std::string& buffer,
                                    std::chrono::milliseconds deadline) {
  auto end = Clock::now() + deadline;
  for (;;) {
    // Buffered lines come first, even with fd -1: "a\nb\nc" yields "a", then "b", while "c" waits
    // for its newline.
    auto nl = buffer.find('\n');
    if (nl != std::string::npos) {
      std::string line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      return line;
    }
    if (fd < 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, remainingMs(end));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    char chunk[4096];
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    buffer.append(chunk, static_cast<size_t>(n));
  }
}

}  // namespace testsupport::detail

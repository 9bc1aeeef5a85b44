/*
 * Starts a program with fork and exec and reports a failed exec to the caller as an exception.
 * Arguments and environment are built before the fork, so the child need not allocate memory; it
 * then sets up its own process, puts the pipe ends in place and calls exec. A close-on-exec pipe
 * tells the parent the outcome: an errno value means exec failed, and end of file is taken as a
 * start.
 */
#include "support/process/spawn.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>

extern char** environ;

namespace process::detail {
namespace {

// Later steps win: inherited variables, then removals, then the request's entries, so a name both
// unset and set ends up set. Entries split at the first '=': A=b=c sets A to b=c.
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
      throw std::invalid_argument("environment entry without '=': " + entry);
    vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  std::vector<std::string> out;
  for (auto& [k, v] : vars) out.push_back(k + "=" + v);
  return out;
}

void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The descriptors the parent holds while it starts the program; whatever is
// still held when it goes is closed.
struct Descriptors {
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int extra[2] = {-1, -1};
  int err[2] = {-1, -1};  // carries errno from a failed exec
  int stderrFile = -1;
  ~Descriptors() {
    for (int* p : {in, out, extra, err}) closeFd(p[0]), closeFd(p[1]);
    closeFd(stderrFile);
  }
};

void makePipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + strerror(errno));
}

void check(const SpawnRequest& request) {
  if (request.extraOutputFd >= 0 && request.extraOutputFd < 3)
    throw std::invalid_argument("the extra output descriptor must be 3 or more");
  // The limit matches the child's closing loop, which covers 3 to 1023.
  if (request.extraOutputFd >= 1024)
    throw std::invalid_argument("the extra output descriptor must be below 1024");
  if (request.mergeStderr && !request.stderrFile.empty())
    throw std::invalid_argument("standard error goes either with the output or to a file");
  if (request.mergeStderr && !request.pipeStdout)
    throw std::invalid_argument("standard error can only be merged into a piped output");
}

}  // namespace

Spawned spawn(const SpawnRequest& request) {
  check(request);
  // Writing to a pipe whose reader has gone must fail, not kill the caller.
  signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> envStrings = buildEnvironment(request);
  std::vector<char*> envp;
  // These pointers lead into envStrings, which must stay unchanged until exec.
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings;
  argStrings.push_back(request.program);
  argStrings.insert(argStrings.end(), request.args.begin(), request.args.end());
  std::vector<char*> argv;
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  Descriptors d;
  if (request.pipeStdin) makePipe(d.in);
  if (request.pipeStdout) makePipe(d.out);
  if (request.extraOutputFd >= 0) makePipe(d.extra);
  makePipe(d.err);
  if (!request.stderrFile.empty()) {
    d.stderrFile =
        open(request.stderrFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (d.stderrFile < 0) {
      throw std::runtime_error("cannot open " + request.stderrFile + ": " + strerror(errno));
    }
  }

  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    prctl(PR_SET_PDEATHSIG, request.deathSignal);
    // If the parent ended before prctl took effect, no death signal will come for it, so the child
    // leaves by itself.
    if (getppid() != parent) _exit(127);
    if (request.newProcessGroup) setpgid(0, 0);
    // An ignored signal stays ignored across exec, so the program would otherwise inherit SIG_IGN.
    signal(SIGPIPE, SIG_DFL);
    if (request.cpu) {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(*request.cpu, &set);
      sched_setaffinity(0, sizeof set, &set);
    }
    // The error pipe must survive until exec: keep it clear of the
    // descriptors handed over.
    int errFd = fcntl(d.err[1], F_DUPFD_CLOEXEC, std::max(10, request.extraOutputFd + 1));
    int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    dup2(request.pipeStdin ? d.in[0] : devnull, 0);
    if (request.pipeStdout) {
      dup2(d.out[1], 1);
      if (request.mergeStderr) dup2(d.out[1], 2);
    }
    if (d.stderrFile >= 0) dup2(d.stderrFile, 2);
    if (request.extraOutputFd >= 0) dup2(d.extra[1], request.extraOutputFd);
    // Comes after the dup2 calls, which need the original pipe ends. It also closes descriptors
    // the caller had open without close-on-exec. errFd lies above the extra descriptor: 3 puts it
    // at 10 or higher, 12 at 13 or higher.
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != errFd && fd != request.extraOutputFd) close(fd);
    }
    execve(request.program.c_str(), argv.data(), envp.data());
    int e = errno;
    ssize_t ignored = ::write(errFd, &e, sizeof e);
    (void)ignored;
    _exit(127);
  }
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + strerror(errno));
  // With this write end still open in the parent, the read below would hang after a successful
  // exec, never seeing end of file.
  closeFd(d.err[1]);
  int execErrno = 0;
  ssize_t n;
  do {
    n = read(d.err[0], &execErrno, sizeof execErrno);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof execErrno)) {
    // Reaps the failed child here, since the caller gets no process id to wait for.
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    throw std::runtime_error("cannot run " + request.program + ": " + strerror(execErrno));
  }
  Spawned s{pid, d.in[1], d.out[0], d.extra[0]};
  // The destructor closes what remains, including the parent's copies of the child's ends; if the
  // write end of the output stayed open here, a reader would never see the output end.
  d.in[1] = d.out[0] = d.extra[0] = -1;  // the caller's now
  return s;
}

}  // namespace process::detail

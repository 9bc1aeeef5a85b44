#include "support/process/process_status.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace process {

long statusKb(pid_t pid, const char* field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const std::string wanted = std::string(field) + ":";
  std::string name;
  long value = -1;
  while (status >> name) {
    if (name == wanted) {
      status >> value;
      break;
    }
    status.ignore(1 << 20, '\n');
  }
  return value;
}

namespace {

// The entries of a folder of /proc/PID; 0 when it is not there.
size_t entriesOf(pid_t pid, const char* folder) {
  namespace fs = std::filesystem;
  std::error_code gone;
  fs::directory_iterator it("/proc/" + std::to_string(pid) + "/" + folder, gone);
  return static_cast<size_t>(std::distance(it, fs::directory_iterator()));
}

}  // namespace

size_t openDescriptors(pid_t pid) {
  return entriesOf(pid, "fd");
}

int threadCount(pid_t pid) {
  return static_cast<int>(entriesOf(pid, "task"));
}

int connectToLoopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace process
